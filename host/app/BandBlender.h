// Multi-band blending of the panorama, one tile at a time. Each photo is
// taken over the pixels its seams give it (the preview's owner, or, where
// that photo does not show a pixel at full size, the photo the pixel lies
// deepest inside), warped with its exposure gains into a Laplacian pyramid
// of kLevels bands over the part of the tile within kMargin of those pixels,
// and weighted level by level by the Gaussian pyramid of its seam mask; the
// weighted sums, normalised and collapsed, are the tile. Fine detail thus
// switches sharply at the seam while broad tones blend over a width of about
// 2^kLevels pixels.
//
// Tiles are padded by kMargin, aligned to the coarsest level's grid, so that
// a tile's pixels come out as they would from the whole panorama in one
// piece: tiles join without a visible edge. Values are kept as floats
// throughout (no 8-bit steps inside the blend), so smooth skies do not band.
// The memory a tile needs is fixed by its size, whatever the panorama's.
#pragma once

#include <QRect>
#include <QRgb>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/GainTables.h"
#include "app/PhotoWarp.h"
#include "app/SeamFinder.h"

namespace vl::host {

class BandBlender {
public:
    static constexpr int kLevels = 5;
    static constexpr int kAlignment = 1 << kLevels;
    // Pixels beyond a tile (and beyond a photo's seam mask) that its coarsest
    // band still depends on.
    static constexpr int kMargin = 3 << kLevels;

    // Four floats: blue, green, red and a weight.
    typedef float Pixel __attribute__((vector_size(16)));

    // A thread's buffers, reused from tile to tile.
    struct Workspace {
        std::vector<uint16_t> owners;
        std::vector<float> depth;
        std::vector<int> previewColumns;
        std::vector<std::vector<Pixel>> sums;     // per level, the padded tile
        std::vector<std::vector<Pixel>> pyramid;  // per level, one photo's part
        std::vector<Pixel> scratch;
    };

    // photos, tables and seams must outlive the blender; seams were found on
    // a preview at previewScale.
    BandBlender(const std::vector<PhotoWarp>& photos, const GainTables& tables, const SeamFinder& seams,
                double previewScale, QSize panorama);

    // Blends the panorama pixels of tile into rows of out, stride pixels
    // apart; pixels no photo shows are transparent or white.
    void Blend(const QRect& tile, bool transparent, QRgb* out, std::ptrdiff_t stride, Workspace& work) const;

private:
    void FindOwners(const QRect& padded, Workspace& work, std::vector<QRect>& owned) const;
    void AddPhoto(int photo, const QRect& padded, const QRect& part, Workspace& work) const;
    void Warp(int photo, const QRect& part, const uint16_t* owners, const QRect& padded, Pixel* out) const;

    const std::vector<PhotoWarp>& photos_;
    const GainTables& tables_;
    const SeamFinder& seams_;
    double previewScale_;
    QSize panorama_;
};

}  // namespace vl::host
