// Channel and alpha operations of four-byte rasters. Overlaps are taken by
// position and restricted to the columns both rasters store.
#include "raster/TColorRaster.h"

#include <algorithm>
#include <cstring>

#include "raster/AlphaRun.h"

namespace vl {
namespace {

constexpr int32_t kAlphaByte = 3;
// The code stores length − 1 in one byte, so this limit keeps it within range.
constexpr int32_t kMaxRunLength = 255;

// The overlap of two rasters in the absolute frame, limited to the columns
// both store.
IntRect StoredOverlap(const TRaster& a, const TRaster& b) {
    return a.StoredBounds().Intersect(b.StoredBounds());
}

}  // namespace

TColorRaster::TColorRaster(const IntRect& bounds) : TRaster(bounds, 4) {}

TColorRaster::TColorRaster(const IntRect& bounds, int32_t storedLeft, int32_t rowLength)
    : TRaster(bounds, 4, storedLeft, rowLength) {}

HostPtr<TRaster> TColorRaster::LevelAsRaster(int32_t level) const {
    level = std::clamp(level, 0, LevelCount() - 1);
    // The new raster is as wide as the level's row length, not its visible width, so a single copy
    // can take over all rows at once.
    HostPtr<TRaster> raster(new TColorRaster(IntRect{0, 0, LevelRowLength(level), LevelHeight(level)}));
    std::memcpy(raster->Data(), LevelData(level), static_cast<std::size_t>(raster->StoredPixelCount()) * 4);
    return raster;
}

void TColorRaster::SetChannel(int32_t channel, const TRaster& mono) {
    if (channel < 0 || channel > kAlphaByte) return;
    const IntRect overlap = StoredOverlap(*this, mono);
    if (overlap.IsEmpty()) return;
    // Pixel addresses are taken in each raster's own frame, so the shared corner is converted once
    // for each side.
    const IntPoint own = overlap.TopLeft() - GetBounds().TopLeft();
    const IntPoint other = overlap.TopLeft() - mono.GetBounds().TopLeft();
    // The step follows the source's pixel size; with a wider source the first byte of each pixel
    // is taken.
    const int32_t step = mono.BytesPerPixel();
    for (int32_t row = 0; row < overlap.Height(); ++row) {
        uint8_t* dst = PixelAddress(own.x, own.y + row) + (kAlphaByte - channel);
        const uint8_t* src = mono.PixelAddress(other.x, other.y + row);
        for (int32_t x = 0; x < overlap.Width(); ++x, dst += 4, src += step) *dst = *src;
    }
}

void TColorRaster::AddAlpha(const TRaster& other) {
    const IntRect overlap = StoredOverlap(*this, other);
    if (overlap.IsEmpty()) return;
    const IntPoint own = overlap.TopLeft() - GetBounds().TopLeft();
    const IntPoint theirs = overlap.TopLeft() - other.GetBounds().TopLeft();
    const int32_t step = other.BytesPerPixel();
    for (int32_t row = 0; row < overlap.Height(); ++row) {
        uint8_t* dst = PixelAddress(own.x, own.y + row) + kAlphaByte;
        // The last byte of the source pixel is read, which is byte 3, the alpha, for four-byte
        // pixels.
        const uint8_t* src = other.PixelAddress(theirs.x, theirs.y + row) + (step - 1);
        for (int32_t x = 0; x < overlap.Width(); ++x, dst += 4, src += step)
            *dst = static_cast<uint8_t>(std::min(255, *dst + *src));
    }
}

HostBuffer TColorRaster::EncodeAlpha() const {
    const int32_t count = StoredPixelCount();
    const uint8_t* pixels = Data();
    // One walker serves both passes below, so the counted runs and the written runs cannot differ.
    // Runs ignore row ends and may continue into the next row.
    auto forEachRun = [&](auto&& emit) {
        int32_t i = 0;
        while (i < count) {
            const uint8_t* at = pixels + 4 * static_cast<std::size_t>(i);
            const uint8_t value = at[kAlphaByte];
            // The run is capped by the pixels left, so the scan stops at the end of the buffer.
            // For example, 300 equal pixels of value 255 become the pairs (254, 255) and (44,
            // 255).
            const int32_t length = AlphaRunLength(at, value, std::min(kMaxRunLength, count - i));
            emit(length, value);
            i += length;
        }
    };
    // Counting first allows the buffer to be allocated at its exact size, two bytes per run.
    std::size_t runs = 0;
    forEachRun([&](int32_t, uint8_t) { ++runs; });
    HostBuffer code(2 * runs);
    uint8_t* out = code.data();
    forEachRun([&](int32_t length, uint8_t value) {
        *out++ = static_cast<uint8_t>(length - 1);
        *out++ = value;
    });
    return code;
}

void TColorRaster::DecodeAlpha(const IntRect& rect, const uint8_t* code, std::size_t length) {
    const IntRect local = rect.Intersect(GetBounds()).Offset(-GetBounds().TopLeft());
    if (local.IsEmpty() || code == nullptr) return;
    // The code covers whole stored rows, not just rect, so the position is tracked over all stored
    // columns and clipping happens only when writing.
    const int32_t rowStart = StoredLeft(), rowEnd = StoredRight();
    if (rowEnd <= rowStart) return;
    int32_t x = rowStart, y = 0;
    // The code runs row by row: it is read no further than the last row of rect.
    for (std::size_t pair = 0; pair + 1 < length && y < local.bottom; pair += 2) {
        int32_t remaining = code[pair] + 1;
        const uint8_t value = code[pair + 1];
        while (remaining > 0 && y < local.bottom) {
            // A run is split at the row end. With stored columns 0 to 9 and x = 7, a run of 5 sets
            // 3 pixels here and 2 in the next row.
            const int32_t run = std::min(remaining, rowEnd - x);
            // Rows above rect are still walked through to keep the position right, but nothing is
            // written there.
            if (y >= local.top && y < local.bottom) {
                const int32_t from = std::max(x, local.left), to = std::min(x + run, local.right);
                if (to > from) SetAlphaRun(PixelAddress(from, y), to - from, value);
            }
            remaining -= run;
            x += run;
            if (x == rowEnd) {
                x = rowStart;
                ++y;
            }
        }
    }
}

void TColorRaster::SetPixel(int32_t row, int32_t column, uint32_t value) {
    if (row < 0 || row >= Height() || column < StoredLeft() || column >= StoredRight()) return;
    uint8_t* pixel = PixelAddress(column, row);
    // Writing the lowest byte first puts alpha, the top byte of value, at byte 3 whatever the byte
    // order of the machine.
    for (int i = 0; i < 4; ++i) pixel[i] = static_cast<uint8_t>(value >> (8 * i));
}

void TColorRaster::SetGrey(int32_t row, int32_t column, uint8_t g) {
    // The multiplication copies g into all four bytes: 0x7F becomes 0x7F7F7F7F.
    SetPixel(row, column, g * 0x01010101u);
}

void TColorRaster::MakeCheckerboard(int32_t size, int32_t square) {
    if (Width() != size || Height() != size) Remake(IntRect{0, 0, size, size});
    // This also guards the division below; the size has already been adjusted by then.
    if (square <= 0) return;
    // Rounds down to whole squares: size 10 with squares of 4 gives 2 per side, and rows and
    // columns 8 and 9 are not painted.
    const int32_t squares = size / square;
    for (int32_t i = 0; i < squares; ++i) {
        for (int32_t row = i * square; row < (i + 1) * square; ++row) {
            for (int32_t j = 0; j < squares; ++j) {
                const uint32_t colour = (i % 2) == (j % 2) ? kOpaqueBlack : kOpaqueWhite;
                for (int32_t column = j * square; column < (j + 1) * square; ++column)
                    SetPixel(row, column, colour);
            }
        }
    }
}

HostPtr<TMonoRaster> TColorRaster::ExtractAlpha() const {
    HostPtr<TMonoRaster> alpha(new TMonoRaster(GetBounds()));
    // The stored columns may differ from the visible ones, so only those inside the width are
    // copied.
    const int32_t storedLeft = std::max(StoredLeft(), 0), storedRight = std::min(StoredRight(), Width());
    for (int32_t y = 0; y < Height(); ++y) {
        uint8_t* out = alpha->PixelAddress(0, y);
        // Columns that are not stored come out as 0, meaning transparent.
        std::memset(out, 0, static_cast<std::size_t>(Width()));
        if (storedRight <= storedLeft) continue;
        const uint8_t* pixel = PixelAddress(storedLeft, y) + kAlphaByte;
        for (int32_t x = storedLeft; x < storedRight; ++x, pixel += 4) out[x] = *pixel;
    }
    return alpha;
}

}  // namespace vl
