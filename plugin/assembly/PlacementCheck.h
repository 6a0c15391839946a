// The check every proposed placement passes before it is accepted: the
// second picture, warped into the first's frame, must cover enough of the
// smaller picture, and over that overlap its detail must correlate with the
// first's. A placement found on repeated texture (the windows of two
// different facades), or a shift peak that stands for no real overlap,
// fails here, whatever the stage that proposed it.
//
// Detail is the difference of levels 1 and 2 of the alignment pyramids:
// the pictures at half the working scale less their blur at a quarter.
// Plain grey values would correlate wherever two skies or two plain walls
// meet, whatever their placement, and the finest detail would count a few
// tenths of a pixel of misfit, a change of sharpness or compression as
// disagreement. The proposal is first refined as a homography (unless it is
// one already), so that the misfit of a similarity on a view from a little
// aside (which a similarity cannot express) does not count against content
// that truly overlaps; the refinement may not carry the overlap's centre far
// from where the proposal puts it.
#pragma once

#include <cstdint>
#include <limits>

#include "assembly/TGreyPlane.h"
#include "geometry/Homography.h"

namespace vl {

// The detail correlation over the overlap must exceed this. Photos of one
// scene placed right agree at 0.92 to 0.99 (parallax, exposure and
// compression bring it down); wrong placements on like texture, found by
// features on facades of windows, stay below 0.56, and two skies below 0.15.
inline constexpr double kCheckCorrelationMin = 0.75;
// The overlap must hold at least this share of the smaller picture ...
inline constexpr double kCheckOverlapShareMin = 0.1;
// ... and this many pixels of the first (working scale), for the
// correlation to mean anything.
inline constexpr int64_t kCheckOverlapPixelsMin = 4000;
// The refinement may move the overlap's centre by this share of the
// overlap's size (the square root of its area) at most: a similarity's
// misfit on the shared photos moves it by up to 1.5 %.
inline constexpr double kCheckDriftShareMax = 0.05;

struct PlacementCheck {
    // Zero-mean normalised correlation of the detail over the overlap; not
    // a number when either side is flat there or nothing overlaps.
    double correlation = std::numeric_limits<double>::quiet_NaN();
    // Overlap pixels (first picture's) over the smaller picture's covered
    // pixels (the second's counted in the first's frame).
    double overlapShare = 0;
    // In pixels of the working scale.
    int64_t overlapPixels = 0;
    // How far the homography refinement moved the overlap's centre in the
    // second picture (working-scale pixels); not a number when nothing
    // overlaps.
    double drift = std::numeric_limits<double>::quiet_NaN();
    // The overlap's centre in the first picture's frame, and the proposal
    // refined as a homography (the proposal itself when that failed).
    DoublePoint overlapCentre;
    Homography refined;
    bool accepted = false;
};

// Checks mapping (second's local frame → first's, working-scale pixels) on
// the pictures' alignment pyramids, which need three levels: pictures
// smaller than that fail. Without refine, mapping is taken as its own
// refinement: a homography the direct alignment already brought to the
// working scale gains nothing from being aligned again at the detail level.
PlacementCheck CheckPlacement(const GreyPyramid& first, const GreyPyramid& second, const Homography& mapping,
                              bool refine = true);

}  // namespace vl
