// Pairs of pictures with a known mapping between them, cut from one larger
// picture (a shared photo or the drawn sample scene): the first an exact
// window, the second the scene seen through a chosen turn, zoom and,
// optionally, a change of viewpoint (a homography), placed so that the two
// overlap by a chosen share. The truth maps the second's local frame
// (pixel (x, y) covering [x, x + 1) × [y, y + 1)) into the first's.
#pragma once

#include <QImage>
#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/Homography.h"
#include "raster/TColorRaster.h"

namespace vl::test {

struct PairCut {
    // The second picture's turn against the first, degrees.
    double turnDegrees = 0;
    // How much larger the scene appears in the second picture.
    double zoom = 1;
    // Share of the first picture's area the second covers.
    double overlap = 0.5;
    // Where the second lies from the first, degrees (0 right, 90 down).
    double directionDegrees = 0;
    // Turns of the second picture's camera about its vertical and its
    // horizontal axis, degrees, with a focal length of the picture's width:
    // non-zero makes the truth a homography.
    double yawDegrees = 0;
    double pitchDegrees = 0;
};

struct GroundTruthPair {
    HostPtr<TColorRaster> first;
    HostPtr<TColorRaster> second;
    Homography truth;
};

// The drawn sample scene as one flat picture (four bytes per pixel in the
// plug-in's order: B, G, R, A).
QImage SampleScenePicture(int width, int height);

// Cuts a pair of equal pictures with the picture's aspect, as large as fits
// in picture up to maximumWidth. Returns false when no size of at least a
// fifth of maximumWidth fits.
bool CutPair(const QImage& picture, const PairCut& cut, int32_t maximumWidth, GroundTruthPair& pair);

}  // namespace vl::test
