#include "app/BandBlender.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl::host {

namespace {

using Pixel = BandBlender::Pixel;

// A seam's own photo outranks any edge weight.
constexpr float kSeamOwner = std::numeric_limits<float>::infinity();
constexpr int kWeight = 3;  // the weight's place in a Pixel
constexpr float kMaxValue = 255;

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

// One step up: the picture at twice the size, filtered with the same kernel.
void Expand(const Pixel* in, int width, int height, Pixel* out, std::vector<Pixel>& scratch) {
    const int wide = 2 * width;
    scratch.resize(std::size_t(wide) * height);
    for (int y = 0; y < height; ++y) {
        const Pixel* row = in + std::size_t(y) * width;
        Pixel* target = scratch.data() + std::size_t(y) * wide;
        for (int x = 0; x < width; ++x) {
            const Pixel& left = row[Reflect(x - 1, width)];
            const Pixel& right = row[Reflect(x + 1, width)];
            target[2 * x] = left + right + 6 * row[x];
            target[2 * x + 1] = 4 * (row[x] + right);
        }
    }
    const float scale = 1.0f / 64;
    for (int y = 0; y < height; ++y) {
        const Pixel* above = scratch.data() + std::size_t(Reflect(y - 1, height)) * wide;
        const Pixel* row = scratch.data() + std::size_t(y) * wide;
        const Pixel* below = scratch.data() + std::size_t(Reflect(y + 1, height)) * wide;
        Pixel* even = out + std::size_t(2 * y) * wide;
        Pixel* odd = even + wide;
        for (int x = 0; x < wide; ++x) {
            even[x] = (above[x] + below[x] + 6 * row[x]) * scale;
            odd[x] = 4 * (row[x] + below[x]) * scale;
        }
    }
}

// A level's weighted sums as colour: divided by their weight.
Pixel Normalised(const Pixel& sum) {
    if (sum[kWeight] <= 0) return Pixel{0, 0, 0, 0};
    Pixel value = sum / sum[kWeight];
    value[kWeight] = 0;
    return value;
}

uint8_t Byte(float value) {
    return uint8_t(std::lround(std::clamp(value, 0.0f, kMaxValue)));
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

    // Collapse: each level's normalised band plus the coarser levels spread up.
    for (Pixel& sum : work.sums[kLevels]) sum = Normalised(sum);
    for (int level = kLevels - 1; level >= 0; --level) {
        const int w = padded.width() >> level, h = padded.height() >> level;
        work.spread.resize(std::size_t(w) * h);
        Expand(work.sums[level + 1].data(), w / 2, h / 2, work.spread.data(), work.scratch);
        std::vector<Pixel>& sums = work.sums[level];
        for (std::size_t at = 0; at < sums.size(); ++at) sums[at] = Normalised(sums[at]) + work.spread[at];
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
    for (std::size_t photo = 0; photo < photos_.size(); ++photo) {
        const PhotoWarp& warp = photos_[photo];
        const QRect area = warp.Bounds().intersected(padded);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const int previewY = std::min(int(y * previewScale_), previewBottom);
            const std::size_t row = std::size_t(y - padded.top()) * width;
            for (int x = area.left(); x <= area.right(); ++x) {
                double u, v;
                if (!warp.SourcePoint(x, y, &u, &v) || !warp.Shows(u, v)) continue;
                const std::size_t at = row + std::size_t(x - padded.left());
                float& depth = work.depth[at];
                if (depth == kSeamOwner) continue;
                if (seams_.Owner(std::min(int(x * previewScale_), previewRight), previewY) == photo) {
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
    for (int y = padded.top(); y <= padded.bottom(); ++y) {
        const uint16_t* row = work.owners.data() + std::size_t(y - padded.top()) * width;
        for (int x = padded.left(); x <= padded.right(); ++x) {
            const uint16_t owner = row[x - padded.left()];
            if (owner != SeamFinder::kNoPhoto) owned[owner] |= QRect(x, y, 1, 1);
        }
    }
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
    for (int level = 0; level <= kLevels; ++level) {
        const int w = part.width() >> level, h = part.height() >> level;
        const bool finest = level < kLevels;
        if (finest) {
            work.spread.resize(std::size_t(w) * h);
            Expand(work.pyramid[level + 1].data(), w / 2, h / 2, work.spread.data(), work.scratch);
        }
        const int sumsWidth = padded.width() >> level;
        const int left = (part.left() - padded.left()) >> level, top = (part.top() - padded.top()) >> level;
        for (int y = 0; y < h; ++y) {
            const std::size_t row = std::size_t(y) * w;
            const Pixel* gauss = work.pyramid[level].data() + row;
            Pixel* sums = work.sums[level].data() + std::size_t(top + y) * sumsWidth + left;
            for (int x = 0; x < w; ++x) {
                const float weight = gauss[x][kWeight];
                if (weight <= 0) continue;
                Pixel band = finest ? gauss[x] - work.spread[row + x] : gauss[x];
                band *= weight;
                band[kWeight] = weight;
                sums[x] += band;
            }
        }
    }
}

// The photo's gained colours over part, its seam mask as the weight; beyond
// the photo its edge's colours continue, so that the bands near a seam at
// the photo's edge see no false edge.
void BandBlender::Warp(int photo, const QRect& part, const uint16_t* owners, const QRect& padded,
                       Pixel* out) const {
    const PhotoWarp& warp = photos_[photo];
    const float* tables[kCompositeChannels];
    for (int c = 0; c < kCompositeChannels; ++c) tables[c] = tables_.Table(photo, c);
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const uint16_t* ownerRow = owners + std::size_t(y - padded.top()) * padded.width();
        const int sourceY = std::clamp(y - warp.ShiftY(), 0, warp.Height() - 1);
        for (int x = part.left(); x <= part.right(); ++x, ++out) {
            Pixel value{0, 0, 0, ownerRow[x - padded.left()] == photo ? 1.0f : 0.0f};
            if (warp.IsWholePixelShift()) {
                const int sourceX = std::clamp(x - warp.ShiftX(), 0, warp.Width() - 1);
                for (int c = 0; c < kCompositeChannels; ++c)
                    value[c] = tables[c][warp.Plane(c).Row(sourceY)[sourceX]];
            } else {
                double u, v;
                if (warp.SourcePoint(x, y, &u, &v))
                    for (int c = 0; c < kCompositeChannels; ++c)
                        value[c] = warp.Sample(warp.Plane(c), u, v, tables[c]);
            }
            *out = value;
        }
    }
}

}  // namespace vl::host
