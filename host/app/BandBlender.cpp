#include "app/BandBlender.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace vl::host {

namespace {

using Pixel = BandBlender::Pixel;

// A seam's own photo outranks any edge weight.
constexpr float kSeamOwner = std::numeric_limits<float>::infinity();
constexpr int kWeight = 3;  // the weight's place in a Pixel
constexpr float kMaxValue = 255;
// Pixels of a level beyond the tile's own that the finer level's expand reads.
constexpr int kCollapseReach = 2;

int FloorAligned(int value) {
    const int a = BandBlender::kAlignment;
    return (value >= 0 ? value / a : -((-value + a - 1) / a)) * a;
}

int CeilAligned(int value) {
    return -FloorAligned(-value);
}

// The rectangle grown to the coarsest level's grid.
QRect Aligned(const QRect& r) {
    return QRect(QPoint(FloorAligned(r.left()), FloorAligned(r.top())),
                 QPoint(CeilAligned(r.right() + 1) - 1, CeilAligned(r.bottom() + 1) - 1));
}

// Index i of a line of n reflected at its ends without repeating them.
int Reflect(int i, int n) {
    if (n == 1) return 0;
    if (i < 0) return -i;
    if (i >= n) return 2 * n - 2 - i;
    return i;
}

// One step down the Gaussian pyramid: the 5-tap binomial filter, every
// second pixel kept. width and height are even.
void Reduce(const Pixel* in, int width, int height, Pixel* out, std::vector<Pixel>& scratch) {
    const int half = width / 2;
    scratch.resize(std::size_t(half) * height);
    for (int y = 0; y < height; ++y) {
        const Pixel* row = in + std::size_t(y) * width;
        Pixel* target = scratch.data() + std::size_t(y) * half;
        for (int o = 0; o < half; ++o) {
            const int x = 2 * o;
            const bool inner = x >= 2 && x + 2 < width;
            const Pixel& a = row[inner ? x - 2 : Reflect(x - 2, width)];
            const Pixel& b = row[inner ? x - 1 : Reflect(x - 1, width)];
            const Pixel& d = row[inner ? x + 1 : Reflect(x + 1, width)];
            const Pixel& e = row[inner ? x + 2 : Reflect(x + 2, width)];
            target[o] = a + e + 4 * (b + d) + 6 * row[x];
        }
    }
    const float scale = 1.0f / 256;
    for (int o = 0; o < height / 2; ++o) {
        const int y = 2 * o;
        const Pixel* a = scratch.data() + std::size_t(Reflect(y - 2, height)) * half;
        const Pixel* b = scratch.data() + std::size_t(Reflect(y - 1, height)) * half;
        const Pixel* c = scratch.data() + std::size_t(y) * half;
        const Pixel* d = scratch.data() + std::size_t(Reflect(y + 1, height)) * half;
        const Pixel* e = scratch.data() + std::size_t(Reflect(y + 2, height)) * half;
        Pixel* target = out + std::size_t(o) * half;
        for (int x = 0; x < half; ++x) target[x] = (a[x] + e[x] + 4 * (b[x] + d[x]) + 6 * c[x]) * scale;
    }
}

// What an expanded picture does to the picture it is expanded onto: adds
// to it (collapsing bands), or is taken from its colour, leaving the weight
// (a Gaussian level becoming a band).
enum class Onto { kAdd, kSubtractColour };

// One step up: the picture at twice the size, filtered with the same kernel
// and laid onto out as onto says; only the pixels of window (in the larger
// picture's coordinates) are made.
void Expand(const Pixel* in, int width, int height, Pixel* out, std::vector<Pixel>& scratch,
            const QRect& window, Onto onto) {
    const int wide = 2 * width;
    scratch.resize(std::size_t(wide) * height);
    const int firstRow = std::max(0, window.top() / 2 - 1),
              lastRow = std::min(height - 1, window.bottom() / 2 + 1);
    for (int y = firstRow; y <= lastRow; ++y) {
        const Pixel* row = in + std::size_t(y) * width;
        Pixel* target = scratch.data() + std::size_t(y) * wide;
        // Both pixels an input pixel makes, the window's ends rounded out to
        // whole pairs (the scratch row has room for them).
        const int last = window.right() / 2;
        auto pair = [&](int i, int left, int right) {
            target[2 * i] = row[left] + row[right] + 6 * row[i];
            target[2 * i + 1] = 4 * (row[i] + row[right]);
        };
        int i = window.left() / 2;
        if (i == 0) pair(0, Reflect(-1, width), Reflect(1, width)), ++i;
        for (const int inner = std::min(last, width - 2); i <= inner; ++i) pair(i, i - 1, i + 1);
        for (; i <= last; ++i) pair(i, Reflect(i - 1, width), Reflect(i + 1, width));
    }
    const Pixel scale = onto == Onto::kAdd ? Pixel{1, 1, 1, 1} / 64 : Pixel{-1, -1, -1, 0} / 64;
    for (int y = window.top(); y <= window.bottom(); ++y) {
        const int j = y / 2;
        const Pixel* row = scratch.data() + std::size_t(j) * wide;
        const Pixel* below = scratch.data() + std::size_t(Reflect(j + 1, height)) * wide;
        Pixel* target = out + std::size_t(y) * wide;
        if (y % 2) {
            for (int x = window.left(); x <= window.right(); ++x)
                target[x] += 4 * (row[x] + below[x]) * scale;
        } else {
            const Pixel* above = scratch.data() + std::size_t(Reflect(j - 1, height)) * wide;
            for (int x = window.left(); x <= window.right(); ++x)
                target[x] += (above[x] + below[x] + 6 * row[x]) * scale;
        }
    }
}

// A photo coordinate mirrored at the photo's edges 0 and size (further out
// the photo's sampling clamps).
double Mirrored(double t, double size) {
    if (t < 0) return -t;
    if (t >= size) return 2 * size - t;
    return t;
}

// A pixel index mirrored in the same way, within 0 .. size - 1.
int MirroredIndex(int i, int size) {
    if (i < 0) i = -i - 1;
    if (i >= size) i = 2 * size - 1 - i;
    return std::clamp(i, 0, size - 1);
}

// A level's weighted sums as colour: divided by their weight.
Pixel Normalised(const Pixel& sum) {
    if (sum[kWeight] <= 0) return Pixel{0, 0, 0, 0};
    Pixel value = sum / sum[kWeight];
    value[kWeight] = 0;
    return value;
}

// Rounded to the nearest level (halves up, as the value is never negative).
uint8_t Byte(float value) {
    return uint8_t(std::clamp(value, 0.0f, kMaxValue) + 0.5f);
}

}  // namespace

BandBlender::BandBlender(const std::vector<PhotoWarp>& photos, const GainTables& tables,
                         const SeamFinder& seams, double previewScale, QSize panorama)
    : photos_(photos), tables_(tables), seams_(seams), previewScale_(previewScale), panorama_(panorama) {}

void BandBlender::Blend(const QRect& tile, bool transparent, QRgb* out, std::ptrdiff_t stride,
                        Workspace& work) const {
    const QRect padded = Aligned(tile.adjusted(-kMargin, -kMargin, kMargin, kMargin));
    std::vector<QRect> owned(photos_.size());
    FindOwners(padded, work, owned);

    work.sums.resize(kLevels + 1);
    for (int level = 0; level <= kLevels; ++level)
        work.sums[level].assign(std::size_t(padded.width() >> level) * (padded.height() >> level),
                                Pixel{0, 0, 0, 0});
    for (std::size_t photo = 0; photo < photos_.size(); ++photo) {
        if (owned[photo].isEmpty()) continue;
        const QRect part =
            Aligned(owned[photo].adjusted(-kMargin, -kMargin, kMargin, kMargin)).intersected(padded);
        AddPhoto(int(photo), padded, part, work);
    }

    // Collapse: each level's normalised band plus the coarser levels spread
    // up, over the part of each level that the tile's pixels depend on.
    auto needed = [&](int level) {
        const QRect inTile = tile.translated(-padded.topLeft());
        return QRect(QPoint((inTile.left() >> level) - kCollapseReach,
                            (inTile.top() >> level) - kCollapseReach),
                     QPoint((inTile.right() >> level) + kCollapseReach,
                            (inTile.bottom() >> level) + kCollapseReach))
            .intersected(QRect(0, 0, padded.width() >> level, padded.height() >> level));
    };
    const QRect coarsest = needed(kLevels);
    for (int y = coarsest.top(); y <= coarsest.bottom(); ++y)
        for (int x = coarsest.left(); x <= coarsest.right(); ++x) {
            Pixel& sum = work.sums[kLevels][std::size_t(y) * (padded.width() >> kLevels) + x];
            sum = Normalised(sum);
        }
    for (int level = kLevels - 1; level >= 0; --level) {
        const int w = padded.width() >> level, h = padded.height() >> level;
        const QRect window = needed(level);
        std::vector<Pixel>& sums = work.sums[level];
        for (int y = window.top(); y <= window.bottom(); ++y)
            for (int x = window.left(); x <= window.right(); ++x) {
                Pixel& sum = sums[std::size_t(y) * w + x];
                sum = Normalised(sum);
            }
        Expand(work.sums[level + 1].data(), w / 2, h / 2, sums.data(), work.scratch, window, Onto::kAdd);
    }

    const QRgb background = transparent ? qRgba(0, 0, 0, 0) : qRgb(255, 255, 255);
    const int width = padded.width();
    for (int y = 0; y < tile.height(); ++y) {
        const std::size_t row =
            std::size_t(tile.top() - padded.top() + y) * width + std::size_t(tile.left() - padded.left());
        QRgb* target = out + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < tile.width(); ++x) {
            if (work.owners[row + x] == SeamFinder::kNoPhoto) {
                target[x] = background;
                continue;
            }
            const Pixel& value = work.sums[0][row + x];
            target[x] = qRgb(Byte(value[2]), Byte(value[1]), Byte(value[0]));
        }
    }
}

// Each pixel of the padded tile goes to the photo its seam gives it when
// that photo shows it, else to the photo it lies deepest inside; owned gets
// each photo's bounding box of its pixels.
void BandBlender::FindOwners(const QRect& padded, Workspace& work, std::vector<QRect>& owned) const {
    const std::size_t width = padded.width();
    work.owners.assign(width * padded.height(), SeamFinder::kNoPhoto);
    work.depth.assign(work.owners.size(), -1);
    const int previewRight = int(std::ceil(panorama_.width() * previewScale_)) - 1;
    const int previewBottom = int(std::ceil(panorama_.height() * previewScale_)) - 1;
    work.previewColumns.resize(width);
    for (std::size_t x = 0; x < width; ++x)
        work.previewColumns[x] = std::clamp(int((padded.left() + int(x)) * previewScale_), 0, previewRight);
    for (std::size_t photo = 0; photo < photos_.size(); ++photo) {
        const PhotoWarp& warp = photos_[photo];
        // A whole-pixel shift of an opaque photo shows every pixel of its bounds.
        const bool opaqueShift = warp.IsWholePixelShift() && !warp.Alpha();
        const QRect area = warp.Bounds().intersected(padded);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const int previewY = std::clamp(int(y * previewScale_), 0, previewBottom);
            const std::size_t row = std::size_t(y - padded.top()) * width;
            for (int x = area.left(); x <= area.right(); ++x) {
                const std::size_t at = row + std::size_t(x - padded.left());
                float& depth = work.depth[at];
                if (depth == kSeamOwner) continue;
                double u = x - warp.ShiftX() + 0.5, v = y - warp.ShiftY() + 0.5;
                if (!opaqueShift && (!warp.SourcePoint(x, y, &u, &v) || !warp.Shows(u, v))) continue;
                if (seams_.Owner(work.previewColumns[x - padded.left()], previewY) == photo) {
                    depth = kSeamOwner;
                } else {
                    const float weight = warp.EdgeWeight(u, v);
                    if (weight <= depth) continue;
                    depth = weight;
                }
                work.owners[at] = uint16_t(photo);
            }
        }
    }
    struct Box {
        int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    };
    std::vector<Box> boxes(photos_.size());
    for (int y = 0; y < padded.height(); ++y) {
        const uint16_t* row = work.owners.data() + std::size_t(y) * width;
        // Runs of one owner, as neighbours mostly share theirs.
        for (int x = 0; x < padded.width();) {
            const uint16_t owner = row[x];
            const int start = x;
            while (x < padded.width() && row[x] == owner) ++x;
            if (owner == SeamFinder::kNoPhoto) continue;
            Box& box = boxes[owner];
            box.left = std::min(box.left, start), box.right = std::max(box.right, x - 1);
            box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
        }
    }
    for (std::size_t photo = 0; photo < photos_.size(); ++photo)
        if (boxes[photo].left <= boxes[photo].right)
            owned[photo] = QRect(QPoint(boxes[photo].left, boxes[photo].top),
                                 QPoint(boxes[photo].right, boxes[photo].bottom))
                               .translated(padded.topLeft());
}

// Adds a photo's Laplacian pyramid over part of the padded tile, weighted
// by its seam mask's Gaussian pyramid, to the tile's sums.
void BandBlender::AddPhoto(int photo, const QRect& padded, const QRect& part, Workspace& work) const {
    work.pyramid.resize(kLevels + 1);
    work.pyramid[0].resize(std::size_t(part.width()) * part.height());
    Warp(photo, part, work.owners.data(), padded, work.pyramid[0].data());
    for (int level = 0; level < kLevels; ++level) {
        const int w = part.width() >> level, h = part.height() >> level;
        work.pyramid[level + 1].resize(std::size_t(w / 2) * (h / 2));
        Reduce(work.pyramid[level].data(), w, h, work.pyramid[level + 1].data(), work.scratch);
    }
    // Each Gaussian level but the coarsest becomes a band: the next level
    // spread up is taken from its colour; the weight stays the mask's.
    for (int level = 0; level < kLevels; ++level) {
        const int w = part.width() >> level, h = part.height() >> level;
        Expand(work.pyramid[level + 1].data(), w / 2, h / 2, work.pyramid[level].data(), work.scratch,
               QRect(0, 0, w, h), Onto::kSubtractColour);
    }
    for (int level = 0; level <= kLevels; ++level) {
        const int w = part.width() >> level, h = part.height() >> level;
        const int sumsWidth = padded.width() >> level;
        const int left = (part.left() - padded.left()) >> level, top = (part.top() - padded.top()) >> level;
        for (int y = 0; y < h; ++y) {
            const Pixel* band = work.pyramid[level].data() + std::size_t(y) * w;
            Pixel* sums = work.sums[level].data() + std::size_t(top + y) * sumsWidth + left;
            for (int x = 0; x < w; ++x) {
                const float weight = band[x][kWeight];
                if (weight <= 0) continue;
                Pixel weighted = band[x] * weight;
                weighted[kWeight] = weight;
                sums[x] += weighted;
            }
        }
    }
}

// The photo's gained colours over part, its seam mask as the weight.
// Beyond the photo its picture is mirrored at the edge, as a photo's edge
// rows (often lighter or darker than the rows inside) would spread far into
// the coarse bands if they were repeated.
void BandBlender::Warp(int photo, const QRect& part, const uint16_t* owners, const QRect& padded,
                       Pixel* out) const {
    const PhotoWarp& warp = photos_[photo];
    const float* tables[kCompositeChannels];
    for (int c = 0; c < kCompositeChannels; ++c) tables[c] = tables_.Table(photo, c);
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const uint16_t* ownerRow = owners + std::size_t(y - padded.top()) * padded.width();
        const int sourceY = MirroredIndex(y - warp.ShiftY(), warp.Height());
        for (int x = part.left(); x <= part.right(); ++x, ++out) {
            Pixel value{0, 0, 0, ownerRow[x - padded.left()] == photo ? 1.0f : 0.0f};
            if (warp.IsWholePixelShift()) {
                const int sourceX = MirroredIndex(x - warp.ShiftX(), warp.Width());
                for (int c = 0; c < kCompositeChannels; ++c)
                    value[c] = tables[c][warp.Plane(c).Row(sourceY)[sourceX]];
            } else {
                double u, v;
                if (warp.SourcePoint(x, y, &u, &v)) {
                    const PhotoWarp::Footprint at =
                        warp.FootprintAt(Mirrored(u, warp.Width()), Mirrored(v, warp.Height()));
                    for (int c = 0; c < kCompositeChannels; ++c)
                        value[c] = PhotoWarp::Sample(warp.Plane(c), at, tables[c]);
                }
            }
            *out = value;
        }
    }
}

}  // namespace vl::host
