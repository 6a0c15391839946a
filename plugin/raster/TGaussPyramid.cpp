#include "raster/TGaussPyramid.h"

#include <cstring>

#include "raster/TRaster.h"

namespace vl {

TGaussPyramid::TGaussPyramid(const TRaster& raster, PyramidBorder borderMode)
    : TBasePyramid(raster.Width(), raster.Height(), raster.BytesPerPixel(), raster.LevelCount(), borderMode) {
    const std::size_t rowBytes = static_cast<std::size_t>(Width()) * static_cast<std::size_t>(Channels());
    if (rowBytes > 0) {
        for (int32_t y = 0; y < Height(); ++y)
            std::memcpy(PixelAddress(0, y, 0), raster.PixelAddress(0, y), rowBytes);
    }
    FillBorders(0);
    for (int32_t level = 1; level < LevelCount(); ++level) {
        Reduce(level);
        FillBorders(level);
    }
}

void TGaussPyramid::Reduce(int32_t level) {
    const auto& w = PyramidKernel();
    const int32_t channels = Channels();
    const unsigned char* fine = LevelBuffer(level - 1);
    // The window's five rows of the finer level, each from its first column;
    // the taps are summed in the same order as ever (rows, then columns).
    const std::ptrdiff_t tapStep = channels;
    for (int32_t y = 0; y < LevelHeight(level); ++y) {
        const unsigned char* rows[kKernelSize];
        for (int r = 0; r < kKernelSize; ++r)
            rows[r] = fine + ElementIndex(-kKernelRadius, 2 * y + r - kKernelRadius, level - 1);
        unsigned char* out = PixelAddress(0, y, level);
        for (int32_t x = 0; x < LevelWidth(level); ++x, out += channels) {
            const std::ptrdiff_t column = static_cast<std::ptrdiff_t>(2 * x) * channels;
            for (int32_t e = 0; e < channels; ++e) {
                float s = 0;
                for (int r = 0; r < kKernelSize; ++r) {
                    const unsigned char* tap = rows[r] + column + e;
                    for (int c = 0; c < kKernelSize; ++c) s += w[r][c] * tap[c * tapStep];
                }
                out[e] = ClampSum(s);
            }
        }
    }
}

}  // namespace vl
