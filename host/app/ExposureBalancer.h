// Exposure balance: a gain per photo that makes overlapping photos agree,
// fitted by least squares in linear light over every overlap of the
// preview. For each pair of photos the means of what both show (clipped
// values left out) should agree once multiplied by the gains; a weak pull
// toward a gain of 1 fixes the common scale, and the gains are then scaled
// so that their mean in the logarithm is 0 (the panorama's exposure stays
// the photos' average) and so that no photo's highlights are pushed past
// white. Gains are fitted per channel; they are used per channel only when
// they differ between channels by more than kChannelSpread (cameras whose
// colour balance differs), otherwise every channel takes the photo's common
// gain.
#pragma once

#include <vector>

#include "app/GainTables.h"
#include "app/PanoramaPreview.h"

namespace vl::host {

class ExposureBalancer {
public:
    static constexpr double kChannelSpread = 0.01;

    explicit ExposureBalancer(const PanoramaPreview& preview);

    // One set of gains per photo, in the preview's photo order.
    const std::vector<ChannelGains>& Gains() const { return gains_; }
    bool PerChannel() const { return perChannel_; }

private:
    std::vector<ChannelGains> gains_;
    bool perChannel_ = false;
};

}  // namespace vl::host
