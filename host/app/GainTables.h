// Exposure gains as the blend applies them: a gain per photo and channel
// multiplies the photo's values in linear light (the sRGB curve undone),
// and a table per photo and channel maps each 8-bit value to its gained
// value, back on the sRGB curve and on the 0..255 scale but not rounded, so
// the blend keeps the fraction.
#pragma once

#include <array>
#include <vector>

#include "services/HostDocument.h"

namespace vl::host {

// One photo's gains for blue, green and red.
using ChannelGains = std::array<double, kCompositeChannels>;

// An sRGB value (0..1) in linear light, and back.
double SrgbToLinear(double value);
double LinearToSrgb(double value);

class GainTables {
public:
    static constexpr int kEntries = 256;

    // One table set per photo, in the photos' order.
    explicit GainTables(const std::vector<ChannelGains>& gains);

    const float* Table(int photo, int channel) const { return tables_[photo][channel].data(); }

private:
    std::vector<std::array<std::array<float, kEntries>, kCompositeChannels>> tables_;
};

}  // namespace vl::host
