/*
 * Checks the raster warps by running them beside a slow per-pixel model of the same rules and
 * demanding equal bits. A quad map yields spans of destination pixels with their source positions
 * in homogeneous form; the model samples those positions in nearest, bilinear or filtered mode and
 * notes which pixels it wrote. Random sources and placements feed both sides, first into a fresh
 * raster and then into an image. The remaining tests pin down cases worked out by hand, from
 * identity and whole-pixel shifts to level choice and the pixel writers. Model and warp share one
 * map object, so the model's scan has to reach its end before the warp starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "geometry/TQuadMap.h"
#include "raster/MapDest.h"
#include "raster/TColorRaster.h"
#include "raster/TImage.h"
#include "raster/TMonoRaster.h"

namespace vl {
namespace {

// Coordinates count from the raster's own top-left pixel, not from the origin of its bounds.
// Four-byte pixels go through memcpy, which needs no aligned address and breaks no aliasing rule.
uint32_t PixelAt(const TRaster& r, int32_t x, int32_t y) {
    if (r.BytesPerPixel() == 1) return *r.PixelAddress(x, y);
    uint32_t value;
    std::memcpy(&value, r.PixelAddress(x, y), 4);
    return value;
}

void SetValue(TRaster& r, int32_t x, int32_t y, uint32_t value) {
    // A one-byte raster keeps only the low byte of the value, so callers can pass the same 32-bit
    // value for either format.
    if (r.BytesPerPixel() == 1)
        *r.PixelAddress(x, y) = static_cast<uint8_t>(value);
    else
        std::memcpy(r.PixelAddress(x, y), &value, 4);
}

// Corners keep the order of the list, and the list may hold at most the quad's four, as nothing
// stops k earlier.
DoubleQuad Quad(std::initializer_list<DoublePoint> corners) {
    DoubleQuad q;
    int k = 0;
    for (const DoublePoint& c : corners) q[k++] = c;
    return q;
}

// A plain reading of the warp rules, one pixel at a time and one byte at a
// time, against which the warps are compared bit for bit.
namespace reference {

enum class Mode { kNearest, kBilinear, kFiltered };

struct Level {
    std::vector<uint32_t> pixels;   // one-byte sources use the low byte
    int32_t width = 0, height = 0;  // width and height shifted right by the level
    // The size of the raster that holds the level. It gives the row stride in At and the clamping
    // range for edge colours, while width and height decide which pixels count as present.
    int32_t storedWidth = 0, storedHeight = 0;
    // There is no range check, so callers test or clamp the coordinates first.
    uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<std::size_t>(y * storedWidth + x)]; }
};

// Level 0 is read straight from the source and leaves copy null; for other levels copy owns the
// raster that r refers to and has to live until the loops are done.
Level LevelOf(const TRaster& source, int32_t level) {
    HostPtr<TRaster> copy = level == 0 ? nullptr : source.LevelAsRaster(level);
    const TRaster& r = copy ? *copy : source;
    Level out;
    out.storedWidth = r.Width();
    out.storedHeight = r.Height();
    out.width = source.Width() >> level;
    out.height = source.Height() >> level;
    for (int32_t y = 0; y < r.Height(); ++y)
        for (int32_t x = 0; x < r.Width(); ++x) out.pixels.push_back(PixelAt(r, x, y));
    return out;
}

uint32_t Byte(uint32_t v, int i) {
    return (v >> (8 * i)) & 0xFF;
}

// Clamps to 0..255 and then drops the fraction instead of rounding, so 127.9 gives 127. The clamp
// is needed because bilinear weights can be negative or above 1.
uint32_t Truncated(float sum) {
    if (sum < 0) return 0;
    if (sum > 255) return 255;
    return static_cast<uint32_t>(static_cast<int32_t>(sum));
}

uint32_t Bilinear(const Level& lv, bool mono, float fx, float fy) {
    // The conversion truncates toward zero, so fx = -0.5 gives ix = 0 and tx = -0.5. With ty = 0
    // the weights become 1.5 and -0.5, which extrapolates from columns 0 and 1 instead of reaching
    // for column -1.
    int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
    // A position such as -2.5 is moved to exactly -1, which puts the whole weight on an absent
    // column or row. Without this the next line would class it as far.
    if (ix == -2) ix = -1, tx = 0;
    if (iy == -2) iy = -1, ty = 0;
    // Index -1 is not far, because its neighbour at 0 may still be present.
    const bool far = ix >= lv.width || ix < -1 || iy >= lv.height || iy < -1;
    // The four weights add up to 1 apart from float rounding; tx = ty = 0.5 gives 0.25 each. The
    // order of the float operations matters, since results are compared bit for bit.
    const float w00 = 1 - tx - ty + tx * ty, w10 = tx - tx * ty, w01 = ty - tx * ty, w11 = tx * ty;
    auto present = [&](int32_t x, int32_t y) { return x >= 0 && x < lv.width && y >= 0 && y < lv.height; };
    if (mono) {
        if (far) return 0;
        float sum = 0;
        const int32_t xs[4] = {ix, ix + 1, ix, ix + 1}, ys[4] = {iy, iy, iy + 1, iy + 1};
        const float ws[4] = {w00, w10, w01, w11};
        // Absent neighbours add nothing, so a mono source fades to 0 at its border. With width 10
        // and value 200, fx = 9.5 on a whole row gives 0.5 × 200 = 100.
        for (int n = 0; n < 4; ++n)
            if (present(xs[n], ys[n])) sum += ws[n] * static_cast<float>(lv.At(xs[n], ys[n]));
        return Truncated(sum);
    }
    // Colour sources replace absent neighbours by the closest edge pixel with its alpha cleared,
    // so the border fades in alpha without pulling in a foreign colour. The lookup is skipped when
    // all four neighbours are present.
    uint32_t substitute = 0;
    if (ix < 0 || ix + 1 >= lv.width || iy < 0 || iy + 1 >= lv.height)
        substitute =
            lv.At(std::clamp(ix, 0, lv.storedWidth - 1), std::clamp(iy, 0, lv.storedHeight - 1)) & 0xFFFFFF;
    if (far) return substitute;
    auto get = [&](int32_t x, int32_t y) { return present(x, y) ? lv.At(x, y) : substitute; };
    const uint32_t p00 = get(ix, iy), p10 = get(ix + 1, iy), p01 = get(ix, iy + 1), p11 = get(ix + 1, iy + 1);
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const float sum = w00 * static_cast<float>(Byte(p00, i)) + w10 * static_cast<float>(Byte(p10, i)) +
                          w01 * static_cast<float>(Byte(p01, i)) + w11 * static_cast<float>(Byte(p11, i));
        value |= Truncated(sum) << (8 * i);
    }
    // Equal alphas are carried over exactly. Weights that sum to slightly less than 1 could
    // otherwise truncate 255 to 254 and make an opaque area faintly transparent.
    const uint32_t a = Byte(p00, 3);
    if (Byte(p10, 3) == a && Byte(p01, 3) == a && Byte(p11, 3) == a) value = (value & 0xFFFFFF) | a << 24;
    return value;
}

// Row-major result over bounds. The written flags tell a pixel that was set to 0 from one that the
// scan did not reach.
struct Warp {
    IntRect bounds;
    std::vector<uint32_t> values;  // 0 where nothing was written
    std::vector<bool> written;
};

// Steps through the map's spans as the warps are expected to, because recomputing positions from x
// would round differently. Scanning uses up the map's spans until NextSpan returns false, and the
// tests then rely on the same map starting a new scan.
Warp Run(TQuadMap& map, const TRaster& source, Mode mode) {
    const bool mono = source.BytesPerPixel() == 1;
    std::vector<Level> levels;
    for (int32_t l = 0; l < source.LevelCount(); ++l) levels.push_back(LevelOf(source, l));
    Warp out;
    out.bounds = map.GetBounds();
    const std::size_t size = static_cast<std::size_t>(out.bounds.Width()) * out.bounds.Height();
    out.values.assign(size, 0);
    out.written.assign(size, false);
    // u and v are stored multiplied by q, so the source position is u / q and v / q. The three
    // sums step linearly, but invQ does not and has to be recomputed after every step.
    auto position = [](const ScanVertex& p) { return std::pair<float, float>(p.u * p.invQ, p.v * p.invQ); };
    auto advance = [](ScanVertex& p, const ScanVertex& s) {
        p.q += s.q, p.u += s.u, p.v += s.v;
        p.invQ = 1 / p.q;
    };
    int32_t xLeft, xRight, y;
    ScanVertex start, step, below, belowStep;
    while (map.NextSpan(xLeft, xRight, y, start, step)) {
        // xRight is inclusive, yet a span of one pixel is dropped: 10..10 draws nothing, whereas
        // 10..11 draws two pixels.
        if (xLeft >= xRight) continue;
        if (mode == Mode::kFiltered) map.NextRowSpanPoint(xLeft, below, belowStep);
        for (int32_t x = xLeft; x <= xRight; ++x) {
            const auto [sx, sy] = position(start);
            const auto [bx, by] = position(below);
            advance(start, step);
            advance(below, belowStep);
            // start has been advanced by now, so this is the position of the pixel to the right;
            // the current one was saved in sx and sy beforehand.
            const auto [rx, ry] = position(start);
            uint32_t value = 0;
            if (mode == Mode::kNearest) {
                // Truncation toward zero lets positions above -1 count as index 0, so -0.5 is
                // still inside.
                const int32_t ix = static_cast<int32_t>(sx), iy = static_cast<int32_t>(sy);
                const bool inside = ix >= 0 && ix < source.Width() && iy >= 0 && iy < source.Height();
                value = inside ? levels[0].At(ix, iy) : (mono ? 255u : 0x00FF0000u);
            } else if (mode == Mode::kBilinear) {
                value = Bilinear(levels[0], mono, sx, sy);
            } else {
                // Squared distances in the source covered by one step right and one step down. The
                // larger one sets how strongly the source is shrunk at this pixel.
                const float d1 = (rx - sx) * (rx - sx) + (ry - sy) * (ry - sy);
                const float d2 = (bx - sx) * (bx - sx) + (by - sy) * (by - sy);
                if (d1 <= 1 && d2 <= 1) {
                    // The half-pixel shift centres the sample: position 3 is read at 2.5, which
                    // averages columns 2 and 3.
                    value = Bilinear(levels[0], mono, sx - 0.5f, sy - 0.5f);
                } else {
                    const double d = std::sqrt(static_cast<double>(std::max(d1, d2)));
                    // The level is the floor of log2 of the step length, held at the last but one
                    // so that l + 1 exists. A step of 3 gives level 1.
                    const int32_t l =
                        std::max(std::min(FloorLog2(static_cast<int32_t>(d)), source.LevelCount() - 2), 0);
                    const float s = static_cast<float>(1 << l);
                    // Weight of the next level, from how far d lies between s and 2s: d = 3 and s
                    // = 2 give 0.5 × 255 = 127. When the level was capped the ratio can exceed 1
                    // and the remainder wraps it: d = 7 and s = 2 give 637, then 125.
                    const int32_t k = static_cast<int32_t>((d - s) / s * 255) % 256;
                    // Positions are scaled down to the level's own pixels after the half-pixel
                    // shift, and halved once more for the following level.
                    const float lx = (sx - 0.5f) / s, ly = (sy - 0.5f) / s;
                    const uint32_t s0 = Bilinear(levels[l], mono, lx, ly);
                    const uint32_t s1 = Bilinear(levels[l + 1], mono, lx / 2, ly / 2);
                    for (int i = 0; i < (mono ? 1 : 4); ++i) {
                        const int32_t a = static_cast<int32_t>(Byte(s0, i)),
                                      b = static_cast<int32_t>(Byte(s1, i));
                        // Fixed-point blend with 256 as one: a = 10, b = 20 and k = 127 give (1270
                        // + 2560) >> 8 = 14. As k stays below 256, the coarser level never gets
                        // the full weight.
                        value |= static_cast<uint32_t>((((b - a) * k + a * 256) >> 8) & 0xFF) << (8 * i);
                    }
                }
            }
            const std::size_t at =
                static_cast<std::size_t>((y - out.bounds.top) * out.bounds.Width() + (x - out.bounds.left));
            out.values[at] = value;
            out.written[at] = true;
        }
    }
    return out;
}

}  // namespace reference

// Random pixels with runs of equal alpha, so both alpha rules are exercised.
void FillRandom(TRaster& r, std::mt19937& random) {
    std::uniform_int_distribution<uint32_t> any(0, 0xFFFFFFFFu);
    for (int32_t y = 0; y < r.Height(); ++y)
        for (int32_t x = 0; x < r.Width(); ++x) {
            uint32_t v = any(random) & 0x00FFFFFFu;
            // Blocks of 5 × 4 pixels cycle through opaque, fully transparent and random alpha.
            // Pixel (7, 4) has 1 + 1 = 2 and gets a random one.
            const int block = (x / 5 + y / 4) % 3;
            v |= (block == 0 ? 255u : block == 1 ? 0u : (any(random) & 0xFF)) << 24;
            SetValue(r, x, y, v);
        }
}

struct RandomMap {
    IntRect source;
    DoubleQuad quad;
    bool grow;
};

// Rotated, scaled and perspective-distorted placements of the source,
// partly outside the destination's first quadrant.
std::vector<RandomMap> RandomMaps(const IntRect& source, int count, std::mt19937& random) {
    // Scales below 1 shrink the source and so lead the filtered mode to coarser levels; those
    // above 1 enlarge it.
    std::uniform_real_distribution<double> angle(-0.6, 0.6), scale(0.3, 2.5), jitter(-6, 6), shift(-20, 30);
    std::vector<RandomMap> maps;
    for (int n = 0; n < count; ++n) {
        const double a = angle(random), s = scale(random);
        const DoublePoint offset(shift(random), shift(random));
        DoubleQuad q = DoubleQuad::FromRect(source);
        // Each corner gets its own jitter, so the quad is in general no parallelogram and the map
        // needs a true perspective division.
        for (int k = 0; k < 4; ++k)
            q[k] = (q[k] * s).Rotated(a) + offset + DoublePoint(jitter(random), jitter(random));
        // Every fourth map, starting with n = 3, sets the flag that is handed to the map's
        // constructor as its third argument.
        maps.push_back({source, q, n % 4 == 3});
    }
    return maps;
}

// Moves ownership from the typed pointer to one of the base type; release leaves the argument
// empty, so the raster has a single owner.
template <class T>
HostPtr<TRaster> AsRaster(HostPtr<T> raster) {
    return HostPtr<TRaster>(raster.release());
}

// The pixel size alone selects the cast, so a one-byte source must really be a TMonoRaster and any
// other a TColorRaster.
HostPtr<TRaster> Warp(const TRaster& source, TQuadMap& map, reference::Mode mode) {
    using reference::Mode;
    if (source.BytesPerPixel() == 1) {
        const auto& mono = static_cast<const TMonoRaster&>(source);
        if (mode == Mode::kNearest) return AsRaster(mono.MapToRaster(map));
        if (mode == Mode::kBilinear) return AsRaster(mono.MapToRasterBilinear(map));
        return AsRaster(mono.MapToRasterFiltered(map));
    }
    const auto& colour = static_cast<const TColorRaster&>(source);
    if (mode == Mode::kNearest) return AsRaster(colour.MapToRaster(map));
    if (mode == Mode::kBilinear) return AsRaster(colour.MapToRasterBilinear(map));
    return AsRaster(colour.MapToRasterFiltered(map));
}

const char* Name(reference::Mode mode) {
    return mode == reference::Mode::kNearest    ? "nearest"
           : mode == reference::Mode::kBilinear ? "bilinear"
                                                : "filtered";
}

TEST(Resampling, WarpsEqualThePlainRulesOnRandomMaps) {
    // The fixed seed repeats the same cases on every run of a build. Another standard library may
    // draw different ones, since its distributions are free to use their own method.
    std::mt19937 random(20261222);
    TColorRaster colour({0, 0, 37, 29});
    FillRandom(colour, random);
    TMonoRaster mono(colour);
    const TRaster* sources[] = {&colour, &mono};
    for (const RandomMap& m : RandomMaps(colour.GetBounds(), 40, random)) {
        for (const TRaster* source : sources) {
            for (auto mode :
                 {reference::Mode::kNearest, reference::Mode::kBilinear, reference::Mode::kFiltered}) {
                TQuadMap map(m.source, m.quad, m.grow);
                const reference::Warp expected = reference::Run(map, *source, mode);
                HostPtr<TRaster> warped = Warp(*source, map, mode);
                // Stops the test before the loops below index either result with sizes that do not
                // match.
                ASSERT_EQ(warped->GetBounds(), expected.bounds);
                int32_t mismatches = 0;
                for (int32_t y = 0; y < expected.bounds.Height(); ++y)
                    for (int32_t x = 0; x < expected.bounds.Width(); ++x) {
                        // Pixels that the model did not write are expected to be 0, so this also
                        // checks that the warp leaves them cleared.
                        const uint32_t want =
                            expected.values[static_cast<std::size_t>(y * expected.bounds.Width() + x)];
                        // The counter moves only on a difference. The first three are printed in
                        // full, and the check after the loops still reports the total.
                        if (PixelAt(*warped, x, y) != want && mismatches++ < 3)
                            ADD_FAILURE()
                                << Name(mode) << " bpp " << source->BytesPerPixel() << " at " << x << "," << y
                                << ": " << std::hex << PixelAt(*warped, x, y) << " != " << want;
                    }
                EXPECT_EQ(mismatches, 0);
            }
        }
    }
}

// The reference's compositing of one value over an image pixel.
uint32_t CompositeOver(uint32_t dst, uint32_t src) {
    const uint32_t a = src >> 24;
    if (a == 0) return dst;
    // Opaque pixels need this shortcut: the shift below divides by 256, so a step from 0 to 255 at
    // alpha 255 would end at 254.
    if (a == 255) return src;
    // The destination keeps its own alpha; only the three colour bytes are blended.
    uint32_t out = dst & 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        const int32_t d = static_cast<int32_t>(reference::Byte(dst, i)),
                      s = static_cast<int32_t>(reference::Byte(src, i));
        // The shift rounds down even for negative differences: d = 10, s = 7 and a = 128 give -384
        // >> 8 = -2, hence 8.
        out |= static_cast<uint32_t>((d + (((s - d) * static_cast<int32_t>(a)) >> 8)) & 0xFF) << (8 * i);
    }
    return out;
}

// Loops over the whole image rather than the warp's bounds, so stray writes outside the quad show
// up as well as missing ones. Parts of the quad beyond the 40 × 30 image have to be cut off.
TEST(Resampling, DrawingIntoAnImageClipsToItAndComposites) {
    std::mt19937 random(7);
    TColorRaster colour({0, 0, 33, 21});
    FillRandom(colour, random);
    TMonoRaster mono(colour);
    constexpr uint32_t kBackground = 0xFF405060u;
    for (const RandomMap& m : RandomMaps(colour.GetBounds(), 12, random)) {
        for (const TRaster* source :
             {static_cast<const TRaster*>(&colour), static_cast<const TRaster*>(&mono)})
            for (auto mode : {reference::Mode::kNearest, reference::Mode::kBilinear}) {
                TImage image(40, 30);
                image.FillImageRect(image.GetViewRect(), kBackground);
                TQuadMap map(m.source, m.quad, m.grow);
                const reference::Warp expected = reference::Run(map, *source, mode);
                if (mode == reference::Mode::kNearest)
                    source->MapInto(map, image);
                else
                    source->MapIntoBilinear(map, image);
                for (int32_t y = 0; y < 30; ++y)
                    for (int32_t x = 0; x < 40; ++x) {
                        uint32_t want = kBackground;
                        const IntPoint at{x, y};
                        // The index below is valid only inside the bounds; elsewhere the
                        // background must survive.
                        if (expected.bounds.Contains(at)) {
                            const std::size_t i =
                                static_cast<std::size_t>((y - expected.bounds.top) * expected.bounds.Width() +
                                                         (x - expected.bounds.left));
                            if (expected.written[i]) {
                                const uint32_t v = expected.values[i];
                                // Mono values replace the background as opaque grey, the
                                // multiplication copying the byte into all three colours: 0x30
                                // becomes 0xFF303030. Colour values are composited by their alpha.
                                want = source->BytesPerPixel() == 1 ? 0xFF000000u + v * 0x010101u
                                                                    : CompositeOver(want, v);
                            }
                        }
                        ASSERT_EQ(*image.PixelAddress(x, y), want)
                            << Name(mode) << " bpp " << source->BytesPerPixel() << " at " << x << "," << y;
                    }
            }
    }
}

TEST(Resampling, IdentityMapReproducesTheSource) {
    TMonoRaster source({0, 0, 10, 10});
    // The largest value is 63 + 171 + 3 = 237, so nothing wraps in the byte.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            *source.PixelAddress(x, y) = static_cast<uint8_t>(7 * x + 19 * y + 3);
    TQuadMap map(source.GetBounds(), DoubleQuad::FromRect(source.GetBounds()));
    HostPtr<TMonoRaster> nearest = source.MapToRaster(map);
    HostPtr<TMonoRaster> bilinear = source.MapToRasterBilinear(map);
    HostPtr<TMonoRaster> filtered = source.MapToRasterFiltered(map);
    // The scan covers column 10 (outside the source) but not row 10.
    ASSERT_EQ(nearest->GetBounds(), (IntRect{0, 0, 11, 11}));
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 10; ++x) {
            EXPECT_EQ(*nearest->PixelAddress(x, y), *source.PixelAddress(x, y)) << x << "," << y;
            EXPECT_EQ(*bilinear->PixelAddress(x, y), *source.PixelAddress(x, y)) << x << "," << y;
            // In the first row and column the filtered sample lies at -0.5, where the weights
            // extrapolate instead of averaging four pixels.
            if (x == 0 || y == 0) continue;
            const int sum = *source.PixelAddress(x, y) + *source.PixelAddress(x - 1, y) +
                            *source.PixelAddress(x, y - 1) + *source.PixelAddress(x - 1, y - 1);
            // The identity step is 1, so the filtered warp stays on level 0 and its half-pixel
            // shift averages a 2 × 2 block. Integer division drops the fraction just as the warp
            // does.
            EXPECT_EQ(*filtered->PixelAddress(x, y), sum / 4) << x << "," << y;
        }
        EXPECT_EQ(*nearest->PixelAddress(10, y), 255) << "outside the source, nearest";
        EXPECT_EQ(*bilinear->PixelAddress(10, y), 0) << "outside the source, bilinear";
    }
    // A 0 here proves that the row was left alone, because a scanned pixel outside the source
    // would hold 255.
    for (int32_t x = 0; x < 11; ++x) EXPECT_EQ(*nearest->PixelAddress(x, 10), 0) << "row 10 is not scanned";
}

TEST(Resampling, OutsideValuesOfColourSources) {
    TColorRaster source({0, 0, 4, 4});
    source.FillRect(0xFF102030u, kAllRect);
    // Placed far to the right of the source: every sample is outside.
    TQuadMap map({10, 0, 14, 4}, DoubleQuad::FromRect({0, 0, 4, 4}));
    HostPtr<TColorRaster> nearest = source.MapToRaster(map);
    HostPtr<TColorRaster> bilinear = source.MapToRasterBilinear(map);
    // Destination (1, 1) corresponds to source position (11, 1), past the last column 3. Nearest
    // gives its fixed outside value, while bilinear clamps to the edge pixel and clears its alpha.
    EXPECT_EQ(PixelAt(*nearest, 1, 1), 0x00FF0000u);
    EXPECT_EQ(PixelAt(*bilinear, 1, 1), 0x00102030u) << "the nearest edge colour, transparent";
}

// Whole-pixel shifts must land on exact source positions, or the bilinear result would blend
// neighbours. The comparison includes the colour of fully transparent pixels, so the warp has to
// store values rather than composite them.
TEST(Resampling, IntegerTranslationIsAShiftedCopy) {
    std::mt19937 random(3);
    TColorRaster source({0, 0, 12, 9});
    FillRandom(source, random);
    static const IntPoint kShifts[] = {{5, 3}, {-2, 7}, {0, 0}, {40, -11}};
    for (const IntPoint& d : kShifts) {
        for (bool bilinear : {false, true}) {
            TQuadMap map(source.GetBounds(), DoubleQuad::FromRect(source.GetBounds().Offset(d)));
            HostPtr<TColorRaster> moved =
                bilinear ? source.MapToRasterBilinear(map) : source.MapToRaster(map);
            EXPECT_EQ(moved->GetBounds().TopLeft(), d);
            for (int32_t y = 0; y < source.Height(); ++y)
                for (int32_t x = 0; x < source.Width(); ++x)
                    ASSERT_EQ(PixelAt(*moved, x, y), PixelAt(source, x, y))
                        << (bilinear ? "bilinear" : "nearest") << " shift " << d.x << "," << d.y << " at "
                        << x << "," << y;
        }
    }
}

TEST(Resampling, RotatedSquareKeepsItsCornersAndSkipsSinglePixelSpans) {
    TMonoRaster source({0, 0, 10, 10});
    // The 100 bytes are ten rows of ten one-byte pixels, which presumes rows stored without
    // padding.
    std::memset(source.Data(), 200, 100);
    // A diamond: the square turned by 45 degrees and scaled up.
    TQuadMap map(source.GetBounds(), Quad({{10, 0}, {20, 10}, {10, 20}, {0, 10}}));
    HostPtr<TMonoRaster> diamond = source.MapToRasterBilinear(map);
    // The corners reach coordinate 20 and the bounds exclude their right and bottom edge, hence
    // 21.
    ASSERT_EQ(diamond->GetBounds(), (IntRect{0, 0, 21, 21}));
    // The four corners of the bounds lie outside the diamond, and so does (3, 2), as row 2 runs
    // only from column 8 to 12.
    for (IntPoint corner :
         {IntPoint{0, 0}, IntPoint{20, 0}, IntPoint{0, 20}, IntPoint{20, 20}, IntPoint{3, 2}})
        EXPECT_EQ(*diamond->PixelAddress(corner.x, corner.y), 0) << corner.x << "," << corner.y;
    EXPECT_EQ(*diamond->PixelAddress(10, 10), 200);
    // Row 0 is the single pixel (10, 0): not drawn although it maps inside.
    EXPECT_EQ(*diamond->PixelAddress(10, 0), 0);
    // Row 1 spans columns 9 to 11, wide enough to be drawn.
    EXPECT_EQ(*diamond->PixelAddress(10, 1), 200);
}

// The source position of every scanned destination pixel, stepped as the
// warps step it.
std::vector<std::pair<float, float>> ScanPositions(TQuadMap& map, const IntRect& bounds) {
    std::vector<std::pair<float, float>> positions(static_cast<std::size_t>(bounds.Width()) *
                                                   bounds.Height());
    int32_t xLeft, xRight, y;
    ScanVertex start, step;
    // Unlike the model, this records one-pixel spans too. Pixels that are not scanned keep the
    // position (0, 0).
    while (map.NextSpan(xLeft, xRight, y, start, step))
        for (int32_t x = xLeft; x <= xRight; ++x) {
            positions[static_cast<std::size_t>((y - bounds.top) * bounds.Width() + (x - bounds.left))] = {
                start.u * start.invQ, start.v * start.invQ};
            start.q += step.q, start.u += step.u, start.v += step.v;
            start.invQ = 1 / start.q;
        }
    return positions;
}

// Shrinking by 2 gives a step of 2, exactly level 1 with weight 0 for level 2. Shrinking by 3 lies
// halfway to 4, so the weight is 0.5 × 255 = 127.
TEST(Resampling, FilteredShrinkChoosesLevelsByFootprint) {
    // Columns carry distinct values at every level, so a wrong level or a
    // wrong blend shows.
    TMonoRaster source({0, 0, 60, 60});
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 60; ++x)
            *source.PixelAddress(x, y) = static_cast<uint8_t>((x * 37 + y * 11) % 251);
    const reference::Level level1 = reference::LevelOf(source, 1), level2 = reference::LevelOf(source, 2);
    static const struct {
        int32_t factor;
        int32_t k;  // weight of level 2 against level 1
    } kCases[] = {{2, 0}, {3, 127}};
    for (const auto& c : kCases) {
        // The destination 20 × 20 square shows the source's top-left 20·factor square.
        const int32_t span = 20 * c.factor;
        TQuadMap map({0, 0, span, span}, DoubleQuad::FromRect({0, 0, 20, 20}));
        HostPtr<TMonoRaster> shrunk = source.MapToRasterFiltered(map);
        const auto positions = ScanPositions(map, shrunk->GetBounds());
        // The two outer rows and columns are left out so that all samples stay inside both levels.
        // At factor 3, column 19 would read level 2 at 14.125 and need column 15, while that level
        // has only 0 to 14.
        for (int32_t y = 2; y < 18; ++y)
            for (int32_t x = 2; x < 18; ++x) {
                const auto [sx, sy] = positions[static_cast<std::size_t>(y * shrunk->Width() + x)];
                const float lx = (sx - 0.5f) / 2, ly = (sy - 0.5f) / 2;
                const int32_t s0 = static_cast<int32_t>(reference::Bilinear(level1, true, lx, ly));
                const int32_t s1 = static_cast<int32_t>(reference::Bilinear(level2, true, lx / 2, ly / 2));
                ASSERT_EQ(*shrunk->PixelAddress(x, y), ((s1 - s0) * c.k + s0 * 256) >> 8)
                    << "factor " << c.factor << " at " << x << "," << y;
            }
    }
}

// Found by fuzzing: corners so close together that the map's positions of
// neighbouring pixels are not finite; the filtered warp must still choose its
// levels without an undefined conversion.
TEST(Resampling, FilteredWarpOfNearlyCoincidentCornersStaysDefined) {
    static const uint64_t kCornerBits[8] = {0x3a000000000000,   0x40080000,         0x40080000,
                                            0x3100000000,       0x3f10000040000000, 0x40330000000000f6,
                                            0x400800000000001e, 0x4028000000000000};
    DoubleQuad quad;
    // Consecutive entries form the x and y of one corner. Bit patterns reproduce the doubles
    // exactly.
    for (int k = 0; k < 4; ++k)
        quad[k] = {std::bit_cast<double>(kCornerBits[2 * k]), std::bit_cast<double>(kCornerBits[2 * k + 1])};
    TColorRaster source({0, 0, 37, 29});
    // SetPixel takes the row first, the reverse of PixelAddress.
    for (int32_t y = 0; y < 29; ++y)
        for (int32_t x = 0; x < 37; ++x)
            source.SetPixel(y, x, 0xFF000000u | static_cast<uint32_t>(x * 7 + y));
    TQuadMap map(source.GetBounds(), quad, false);
    const HostPtr<TColorRaster> warped = source.MapToRasterFiltered(map);
    // Only completion and the bounds are checked; the pixel values are not compared.
    ASSERT_TRUE(warped);
    EXPECT_EQ(warped->GetBounds(), map.GetBounds());
}

TEST(MapDest, ImagePutCompositesByAlpha) {
    static const struct {
        uint32_t before, value, after;
    } kCases[] = {
        {0x40000000u, 0x800000FFu, 0x4000007Fu},  // (255 − 0) × 128 >> 8 = 127, alpha kept
        {0x40102030u, 0x00FFFFFFu, 0x40102030u},  // alpha 0: untouched
        {0x40102030u, 0xFF0A0B0Cu, 0xFF0A0B0Cu},  // opaque: stored whole
        {0xFF00FF00u, 0x80FF0000u, 0xFF7F7F00u},  // a byte that falls: 255 + (−255 × 128 >> 8)
    };
    for (const auto& c : kCases) {
        TImage image(3, 1);
        *image.PixelAddress(1, 0) = c.before;
        TImageMapDest dest(image);
        TMapDest& any = dest;
        // StartRow takes x and then y and places the cursor; each Put writes there and moves one
        // pixel to the right.
        any.StartRow(1, 0);
        any.Put(c.value);
        any.Put(0xFF000000u);  // the cursor moved on
        EXPECT_EQ(*image.PixelAddress(1, 0), c.after) << std::hex << c.before << " " << c.value;
        EXPECT_EQ(*image.PixelAddress(2, 0), 0xFF000000u);
    }
    TImage image(2, 1);
    TMonoImageMapDest grey(image);
    grey.StartRow(0, 0);
    grey.Put(0x12);
    EXPECT_EQ(*image.PixelAddress(0, 0), 0xFF121212u);

    TMonoRaster mono({5, 5, 8, 6});
    // The second argument is the destination position of the raster's first pixel, so (6, 5) lands
    // on its pixel (1, 0). Only the low byte of the value is stored.
    TMonoRasterMapDest monoDest(mono, {5, 5});
    monoDest.StartRow(6, 5);
    monoDest.Put(0x1234);
    EXPECT_EQ(*mono.PixelAddress(1, 0), 0x34);
    TColorRaster colour({0, 0, 2, 2});
    // With the origin at (-1, -1), destination (0, 0) is pixel (1, 1). The value is stored whole,
    // its alpha of 0x11 included, without the compositing that an image applies.
    TRasterMapDest colourDest(colour, {-1, -1});
    colourDest.StartRow(0, 0);
    colourDest.Put(0x11223344u);
    EXPECT_EQ(PixelAt(colour, 1, 1), 0x11223344u);
}

}  // namespace
}  // namespace vl
