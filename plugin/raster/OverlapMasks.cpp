// Overlap masks and alpha ramps: how much of each of two overlapping
// pictures shows, per pixel. Masks hold 255 on the first picture's side and 0
// on the second's; a ramp of width w runs over 2w pixels. Every loop walks
// only the stored columns of the raster it writes. The coverage byte is the
// last byte of a pixel: alpha for four bytes, the value itself for one.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "geometry/DoubleLine.h"
#include "raster/AlphaRun.h"
#include "raster/TRaster.h"

namespace vl {

namespace {

constexpr int32_t kTopLeftBit = 1;
constexpr int32_t kTopRightBit = 2;
constexpr int32_t kBottomRightBit = 4;
constexpr int32_t kBottomLeftBit = 8;
constexpr int32_t kTopCorners = kTopLeftBit | kTopRightBit;
constexpr int32_t kRightCorners = kTopRightBit | kBottomRightBit;
constexpr int32_t kBottomCorners = kBottomRightBit | kBottomLeftBit;
constexpr int32_t kLeftCorners = kTopLeftBit | kBottomLeftBit;

// Where neither picture clearly lies on one side, both show half.
constexpr uint8_t kEvenMaskValue = 127;

// The weighted mix of two bytes with t in 0..255.
constexpr int32_t Mix(int32_t from, int32_t to, int32_t t) {
    return ((to - from) * t + from * 256) >> 8;
}

// Ramp position 0..255 of fraction in [0, 1].
int32_t RampStep(double fraction) {
    return TruncateToInt(fraction * 255);
}

// The first of the columns first .. end - 1 (exact integers) at which
// column < limit, or column <= limit when inclusive, stops holding; end when
// it holds for all. A NaN limit fails every comparison.
int32_t FirstColumnNotBelow(double limit, bool inclusive, int32_t first, int32_t end) {
    if (!(limit > first)) return inclusive && limit == first ? first + 1 : first;
    if (!(limit < end)) return end;
    return static_cast<int32_t>(inclusive ? std::floor(limit) + 1 : std::ceil(limit));
}

void PutMaskValue(uint8_t* pixel, int32_t bytesPerPixel, uint8_t value) {
    if (bytesPerPixel == 1) {
        pixel[0] = value;
    } else {
        pixel[0] = pixel[1] = pixel[2] = value;
    }
}

// Writes one ramp mask into mask: fill is the mask's rectangle in the
// frame whose origin is the overlap's top-left, and only the stored columns
// are written.
class RampMaskPainter {
public:
    RampMaskPainter(TRaster& mask, const IntRect& overlap)
        : mask_(mask),
          overlap_(overlap),
          fill_(mask.GetBounds().Offset(-overlap.TopLeft())),
          firstColumn_(mask.ClampToStoredLeft(0)),
          endColumn_(mask.ClampToStoredRight(mask.Width())),
          bytesPerPixel_(mask.BytesPerPixel()),
          height_(mask.Height()) {}

    // An edge of one rectangle lies inside the other (bits: its two
    // corners): a ramp across the overlap over 2 × width pixels, d counting
    // from the side of the rectangle whose edge it is; swapped when that
    // rectangle is the second one.
    void EdgeRamp(int32_t bits, bool swapped, int32_t width) {
        const int32_t near = swapped ? 0 : 255, far = swapped ? 255 : 0;
        const int32_t span = 2 * width;
        const auto ramp = [&](int32_t d) -> uint8_t {
            if (d >= span) return static_cast<uint8_t>(far);
            return static_cast<uint8_t>(Mix(near, far, RampStep(static_cast<double>(d) / span)));
        };
        switch (bits) {
            case kTopCorners:
                ForEachRow([&](int32_t y) { return ramp(fill_.bottom - y); });
                break;
            case kBottomCorners:
                ForEachRow([&](int32_t y) { return ramp(y - fill_.top); });
                break;
            case kRightCorners:
                ForEachColumn([&](int32_t x) { return ramp(x - fill_.left); });
                break;
            case kLeftCorners:
                ForEachColumn([&](int32_t x) { return ramp(fill_.right - x); });
                break;
            default:
                break;  // two corners of a rectangle always share an edge
        }
    }

    // The rectangles overlap at a corner of c (bits) inside o: the seam is
    // the diagonal of the overlap that misses the inside corner, with 255 on
    // the side of c.
    void CornerRamp(const IntRect& o, const IntRect& c, int32_t bits, int32_t width) {
        int32_t start = 0, run = 0, rise = 0;
        int32_t leftValue = 0, rightValue = 255;
        switch (bits) {
            case kTopLeftBit:
                start = o.right;
                run = c.left - o.right;
                rise = o.bottom - c.top;
                break;
            case kTopRightBit:
                start = o.left;
                run = c.right - o.left;
                rise = o.bottom - c.top;
                leftValue = 255;
                rightValue = 0;
                break;
            case kBottomRightBit:
                start = c.right;
                run = o.left - c.right;
                rise = c.bottom - o.top;
                leftValue = 255;
                rightValue = 0;
                break;
            default:
                start = c.left;
                run = o.right - c.left;
                rise = c.bottom - o.top;
                break;
        }
        const double slope = static_cast<double>(run) / (rise == 0 ? 1 : rise);
        const int32_t halfWidth = std::abs(slope) > 1 ? TruncateToInt(width * std::abs(slope)) : width;
        const double span = 2.0 * halfWidth;
        // Per row: the left value before the ramp's start, the ramp up to its
        // end inclusive, the right value beyond; x = column + fill.left.
        const int32_t firstX = firstColumn_ + fill_.left, endX = endColumn_ + fill_.left;
        for (int32_t row = 0; row < height_; ++row) {
            const double rampStart = start - overlap_.left + slope * (row + fill_.top) - halfWidth;
            const int32_t rampFirst = FirstColumnNotBelow(rampStart, false, firstX, endX) - fill_.left;
            const int32_t rampEnd =
                std::max(FirstColumnNotBelow(rampStart + span, true, firstX, endX) - fill_.left, rampFirst);
            FillColumns(row, firstColumn_, rampFirst, static_cast<uint8_t>(leftValue));
            for (int32_t column = rampFirst; column < rampEnd; ++column) {
                const int32_t x = column + fill_.left;
                const int32_t t = span > 0 ? RampStep((x - rampStart) / span) % 256 : 0;
                PutMaskValue(mask_.PixelAddress(column, row), bytesPerPixel_,
                             static_cast<uint8_t>(Mix(leftValue, rightValue, t)));
            }
            FillColumns(row, rampEnd, endColumn_, static_cast<uint8_t>(rightValue));
        }
    }

    // One rectangle contains the other, or they cross without a corner
    // inside: the even value everywhere.
    void Even() {
        ForEachRow([](int32_t) { return kEvenMaskValue; });
    }

private:
    // Columns [from, to) of row get value.
    void FillColumns(int32_t row, int32_t from, int32_t to, uint8_t value) {
        if (to <= from) return;
        if (bytesPerPixel_ == 1) {
            std::memset(mask_.PixelAddress(from, row), value, static_cast<std::size_t>(to - from));
            return;
        }
        for (int32_t column = from; column < to; ++column)
            PutMaskValue(mask_.PixelAddress(column, row), bytesPerPixel_, value);
    }
    template <class ValueAt>
    void ForEachPixel(ValueAt valueAt) {
        for (int32_t row = 0; row < height_; ++row) {
            const int32_t y = row + fill_.top;
            for (int32_t column = firstColumn_; column < endColumn_; ++column)
                PutMaskValue(mask_.PixelAddress(column, row), bytesPerPixel_,
                             valueAt(column + fill_.left, y));
        }
    }
    // A value per column (the ramp runs across the overlap): one-byte masks
    // compute the first row and copy it.
    template <class ValueAt>
    void ForEachColumn(ValueAt valueAt) {
        if (bytesPerPixel_ != 1 || height_ == 0 || endColumn_ <= firstColumn_) {
            ForEachPixel([&](int32_t x, int32_t) { return valueAt(x); });
            return;
        }
        for (int32_t column = firstColumn_; column < endColumn_; ++column)
            *mask_.PixelAddress(column, 0) = valueAt(column + fill_.left);
        for (int32_t row = 1; row < height_; ++row)
            std::memcpy(mask_.PixelAddress(firstColumn_, row), mask_.PixelAddress(firstColumn_, 0),
                        static_cast<std::size_t>(endColumn_ - firstColumn_));
    }
    // A value per row (the ramp runs down or up the overlap).
    template <class ValueAt>
    void ForEachRow(ValueAt valueAt) {
        for (int32_t row = 0; row < height_; ++row)
            FillColumns(row, firstColumn_, endColumn_, valueAt(row + fill_.top));
    }

    TRaster& mask_;
    const IntRect overlap_;
    const IntRect fill_;
    const int32_t firstColumn_;
    const int32_t endColumn_;
    const int32_t bytesPerPixel_;
    const int32_t height_;
};

}  // namespace

void TRaster::GetOverlapRects(const IntRect& a, const IntRect& b, const IntRect& self, IntRect& aLocal,
                              IntRect& bLocal, IntRect& selfInOverlap, IntRect& overlap) {
    overlap = a.Intersect(b);
    aLocal = overlap.Offset(-a.TopLeft());
    bLocal = overlap.Offset(-b.TopLeft());
    selfInOverlap = self.Offset(-overlap.TopLeft());
}

void TRaster::GetOverlapRects(const TRaster& a, const TRaster& b, IntRect& aLocal, IntRect& bLocal,
                              IntRect& selfInOverlap, IntRect& overlap) const {
    GetOverlapRects(a.GetBounds(), b.GetBounds(), bounds_, aLocal, bLocal, selfInOverlap, overlap);
}

int32_t TRaster::CornersInside(const IntRect& o, const IntRect& c, int32_t& cornerBits) {
    cornerBits = 0;
    if (!o.Intersects(c)) return -1;
    if (o.Contains(c)) return 0;
    int32_t count = 0;
    for (int k = 0; k < 4; ++k) {
        if (o.Contains(c.Corner(k))) {
            cornerBits |= 1 << k;
            ++count;
        }
    }
    return count;
}

void TRaster::MakeRampMask(const IntRect& a, const IntRect& b, int32_t width) {
    RampMaskPainter painter(*this, a.Intersect(b));
    int32_t bits = 0;
    int32_t inside = CornersInside(b, a, bits);
    bool swapped = false;
    if (inside == 0) {
        inside = CornersInside(a, b, bits);
        swapped = true;
    }
    if (inside == 2)
        painter.EdgeRamp(bits, swapped, width);
    else if (inside == 1)
        painter.CornerRamp(swapped ? a : b, swapped ? b : a, bits, width);
    else
        painter.Even();
}

void TRaster::FeatherAlpha(const TRaster& other, int32_t width, const IntRect& clip) {
    const IntRect otherBounds = other.GetBounds();
    if (!bounds_.Intersects(otherBounds)) return;
    // The mask's values follow from the whole overlap, wherever it is cut.
    const IntRect area = bounds_.Intersect(otherBounds).Intersect(clip);
    if (area.IsEmpty()) return;
    const HostPtr<TRaster> mask = NewMask(area);
    mask->MakeRampMask(bounds_, otherBounds, width);

    const IntPoint offset = area.TopLeft() - bounds_.TopLeft();
    // A local: the pixel writes below could otherwise alias the field.
    const int32_t bytesPerPixel = bytesPerPixel_, alphaByte = bytesPerPixel - 1;
    const int32_t firstColumn = mask->ClampToStoredLeft(0),
                  endColumn = mask->ClampToStoredRight(mask->Width());
    if (firstColumn >= endColumn) return;
    for (int32_t row = 0; row < mask->Height(); ++row) {
        const uint8_t* m = mask->PixelAddress(firstColumn, row);
        uint8_t* pixel = PixelAddress(firstColumn + offset.x, row + offset.y) + alphaByte;
        for (int32_t column = firstColumn; column < endColumn; ++column, ++m, pixel += bytesPerPixel) {
            if (*m == 0) {
                *pixel = 0;
            } else if (*m < 255) {
                *pixel = static_cast<uint8_t>((*m * *pixel) >> 8);
            }
        }
    }
}

void TRaster::FadeAlongLine(const DoubleLine& seam, IntPoint start, IntPoint end, double x0, double dxPerRow,
                            int32_t side, int32_t width, bool clearAbove) {
    // Locals: the pixel writes below could otherwise alias the fields.
    const int32_t bytesPerPixel = bytesPerPixel_, alphaByte = bytesPerPixel - 1;
    const int32_t firstColumn = ClampToStoredLeft(0), endColumn = ClampToStoredRight(width_);
    if (endColumn <= firstColumn) return;
    // Clears the alpha of columns [from, to) of row y.
    const auto clearColumns = [&](int32_t y, int32_t from, int32_t to) {
        if (to <= from) return;
        if (bytesPerPixel == 4) {
            SetAlphaRun(PixelAddress(from, y), to - from, 0);
            return;
        }
        uint8_t* alpha = PixelAddress(from, y) + alphaByte;
        for (int32_t x = from; x < to; ++x, alpha += bytesPerPixel) *alpha = 0;
    };
    const auto clearRows = [&](int32_t from, int32_t to) {
        for (int32_t y = std::max(from, 0); y < std::min(to, height_); ++y)
            clearColumns(y, firstColumn, endColumn);
    };
    const auto firstColumnNotBelow = [&](double limit, bool inclusive) {
        return FirstColumnNotBelow(limit, inclusive, firstColumn, endColumn);
    };

    if (clearAbove) clearRows(0, start.y);

    for (int32_t y = start.y; y < end.y && y < height_; ++y, x0 += dxPerRow) {
        if (y < 0) continue;
        const bool same = seam.Side({0, y + 0.01}) == side;
        // Columns left of x0, the ramp up to x0 + width inclusive, and beyond.
        const int32_t rampStart = firstColumnNotBelow(x0, false);
        const int32_t rampEnd = std::max(firstColumnNotBelow(x0 + width, true), rampStart);
        if (same) clearColumns(y, firstColumn, rampStart);
        uint8_t* alpha = PixelAddress(firstColumn, y) + alphaByte + (rampStart - firstColumn) * bytesPerPixel;
        for (int32_t x = rampStart; x < rampEnd; ++x, alpha += bytesPerPixel) {
            int32_t t = width > 0 ? RampStep((x - x0) / width) : 0;
            if (!same) t = 255 - t;
            *alpha = static_cast<uint8_t>((*alpha * t) >> 8);
        }
        if (!same) clearColumns(y, rampEnd, endColumn);
    }

    if (seam.Side({1.0, static_cast<double>(end.y)}) == side) clearRows(end.y, height_);
}

}  // namespace vl
