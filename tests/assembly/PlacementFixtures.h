// Pictures for the placement tests: pairs cut with a known mapping from the
// drawn sample scene (drawn once per test program), and plain pictures.
#pragma once

#include <QImage>
#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/Homography.h"
#include "raster/TColorRaster.h"
#include "support/GroundTruthPairs.h"

namespace vl::test {

// The scene the pairs are cut from, and the widest pair cut from it.
inline constexpr int kSceneWidth = 1200;
inline constexpr int kSceneHeight = 900;
inline constexpr int32_t kScenePairWidth = 400;

inline const QImage& ScenePicture() {
    static const QImage scene = SampleScenePicture(kSceneWidth, kSceneHeight);
    return scene;
}

inline GroundTruthPair ScenePair(const PairCut& cut, int32_t width = kScenePairWidth) {
    GroundTruthPair pair;
    CutPair(ScenePicture(), cut, width, pair);
    return pair;
}

// An opaque picture of one colour.
inline HostPtr<TColorRaster> FlatPicture(int32_t width, int32_t height, uint32_t colour) {
    HostPtr<TColorRaster> raster(new TColorRaster(IntRect{0, 0, width, height}));
    raster->FillRect(colour, kAllRect);
    return raster;
}

// The largest distance between where mapping and the pair's truth put the
// second picture's corners.
inline double CornerError(const Homography& mapping, const GroundTruthPair& pair) {
    return CornerDistance(mapping, pair.truth, pair.second->Width(), pair.second->Height());
}

}  // namespace vl::test
