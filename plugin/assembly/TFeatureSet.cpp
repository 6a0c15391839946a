/*
 * Stores keypoints and descriptors in two parallel arrays, where keypoint i owns the 128 floats
 * from i × 128.
 */
#include "assembly/TFeatureSet.h"

namespace vl {

TFeatureSet::TFeatureSet(int32_t width, int32_t height, double detectionScale)
    : width_(width), height_(height), detectionScale_(detectionScale) {}

void TFeatureSet::Add(DoublePoint position, const float* descriptor) {
    descriptors_.insert(descriptors_.end(), descriptor, descriptor + kDescriptorLength);
    try {
        positions_.push_back(position);
    } catch (...) {
        // Takes the descriptor back when the position cannot be stored; otherwise later
        // descriptors would be paired with the wrong keypoints.
        descriptors_.resize(descriptors_.size() - kDescriptorLength);
        throw;
    }
}

void TFeatureSet::Reserve(int32_t count) {
    positions_.reserve(static_cast<std::size_t>(count));
    descriptors_.reserve(static_cast<std::size_t>(count) * kDescriptorLength);
}

}  // namespace vl
