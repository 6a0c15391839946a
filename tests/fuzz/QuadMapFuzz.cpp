// Corners from outside (composition files, piece lists) reach the projective
// maps and the warps: whatever the quadrilateral, however degenerate, mapping,
// scanning and warping must end, read only the source's pixels and write only
// the result's.
//
// Input: eight doubles (the corners x0, y0 .. x3, y3, native byte order),
// then one byte of flags: 1 grow, 2 bilinear, 4 filtered.
#include <cstring>
#include <random>

#include "FuzzSupport.h"
#include "geometry/TQuadMap.h"
#include "raster/TColorRaster.h"
#include "raster/TMonoRaster.h"

namespace {

constexpr std::size_t kCornerBytes = 8 * sizeof(double);
constexpr uint8_t kGrow = 1, kBilinear = 2, kFiltered = 4;
// Results larger than this are skipped: they only cost time.
constexpr int64_t kMaxResultPixels = int64_t{1} << 22;
const vl::IntRect kSourceRect{0, 0, 37, 29};

vl::HostPtr<vl::TColorRaster> Source() {
    vl::HostPtr<vl::TColorRaster> raster(new vl::TColorRaster(kSourceRect));
    std::mt19937 random(1);
    for (int32_t y = 0; y < kSourceRect.bottom; ++y)
        for (int32_t x = 0; x < kSourceRect.right; ++x)
            raster->SetPixel(y, x, static_cast<uint32_t>(random()));
    return raster;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < kCornerBytes + 1) return 0;
    double values[8];
    std::memcpy(values, data, kCornerBytes);
    vl::DoubleQuad quad;
    for (int k = 0; k < 4; ++k) quad[k] = {values[2 * k], values[2 * k + 1]};
    const uint8_t flags = data[kCornerBytes];

    vl::fuzz::RunInput([&] {
        vl::TQuadMap map(kSourceRect, quad, (flags & kGrow) != 0);
        if (map.GetBounds().Area() > kMaxResultPixels) return;
        const vl::HostPtr<vl::TColorRaster> colour = Source();
        const vl::TMonoRaster grey(*colour);
        if (flags & kFiltered) {
            colour->MapToRasterFiltered(map);
            grey.MapToRasterFiltered(map);
        } else if (flags & kBilinear) {
            colour->MapToRasterBilinear(map);
            grey.MapToRasterBilinear(map);
        } else {
            colour->MapToRaster(map);
            grey.MapToRaster(map);
        }
    });
    return 0;
}
