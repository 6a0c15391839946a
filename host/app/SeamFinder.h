// Seams: which photo each preview pixel of the panorama is taken from. Every
// pixel starts with the photo it lies deepest inside (the largest edge
// weight, a split by distance); then, pair by pair, the part of each overlap
// that the two photos share is split again along the path of least cost
// found by dynamic programming: a path through every row of the overlap
// (or every column, when the photos sit above each other) moving at most one
// pixel sideways a step. A pixel's cost is the largest difference between
// the two gained photos within kClearance panorama pixels, so a path keeps
// clear of whatever one photo shows and the other does not (a moving person
// is taken whole from one photo), plus a small pull toward the distance
// split where the photos agree. Where both photos show a pixel, the one
// whose edge lies within kEdgeGuard keeps out of the path and leaves the
// pixel to the other: a photo's outermost rows often differ from the rest,
// and a seam along a photo's edge would show them.
#pragma once

#include <cstdint>
#include <vector>

#include "app/GainTables.h"
#include "app/PanoramaPreview.h"

namespace vl::host {

class SeamFinder {
public:
    static constexpr uint16_t kNoPhoto = 0xFFFF;
    // Panorama pixels a seam keeps from a difference.
    static constexpr double kClearance = 12;
    // Photo pixels near its edge that a photo leaves to another one.
    static constexpr float kEdgeGuard = 8;

    // gains are the photos' exposure gains (differences are measured after them).
    SeamFinder(const PanoramaPreview& preview, const std::vector<ChannelGains>& gains);

    // The photo preview pixel (x, y) is taken from, or kNoPhoto.
    uint16_t Owner(int x, int y) const { return owners_[std::size_t(y) * width_ + x]; }

private:
    void SplitPair(const PanoramaPreview& preview, const GainTables& tables, int first, int second);

    int width_;
    std::vector<uint16_t> owners_;
    int clearance_;  // in preview pixels
};

}  // namespace vl::host
