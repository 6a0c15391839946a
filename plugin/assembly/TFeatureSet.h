// The local features of one picture: keypoint positions in the picture's
// local frame (pixel (x, y) covers [x, x + 1) × [y, y + 1)) and a
// 128-value descriptor for each, found on a reduced copy of the picture
// and kept in host memory, so that they can stay cached while the picture
// is unchanged.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/DoublePoint.h"

namespace vl {

class TFeatureSet : public THostObject {
public:
    static constexpr int32_t kDescriptorLength = 128;

    // An empty set for a picture of the given size, found at detectionScale
    // (the reduced copy's size over the picture's).
    TFeatureSet(int32_t width, int32_t height, double detectionScale);
    TFeatureSet(const TFeatureSet&) = delete;
    TFeatureSet& operator=(const TFeatureSet&) = delete;
    virtual ~TFeatureSet() = default;

    // Appends a keypoint and its descriptor (kDescriptorLength values).
    void Add(DoublePoint position, const float* descriptor);
    void Reserve(int32_t count);
    // The feature library failed on this picture: the set is not to be
    // trusted or kept.
    void MarkIncomplete() { complete_ = false; }

    int32_t Count() const { return static_cast<int32_t>(positions_.size()); }
    DoublePoint Position(int32_t i) const { return positions_[static_cast<std::size_t>(i)]; }
    // Count() × kDescriptorLength values, row by row.
    const float* Descriptors() const { return descriptors_.data(); }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    double DetectionScale() const { return detectionScale_; }
    bool Complete() const { return complete_; }

private:
    int32_t width_;
    int32_t height_;
    double detectionScale_;
    bool complete_ = true;
    HostVector<DoublePoint> positions_;
    HostVector<float> descriptors_;
};

}  // namespace vl
