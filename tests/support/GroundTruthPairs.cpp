#include "support/GroundTruthPairs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "app/SampleScene.h"

namespace vl::test {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;
// Each pixel of the second picture averages this many samples on a side,
// so that a zoomed-out view does not alias.
constexpr int kSupersampling = 3;
// Footprints keep this far from the picture's edge (bilinear reads).
constexpr double kEdgeMargin = 2;
// Sizes are tried from the largest down in steps of this factor.
constexpr double kShrinkStep = 0.92;
// The largest first picture tried, as a share of the picture's width, and
// the smallest, the widest asked for divided by kSmallestDivisor.
constexpr double kLargestShare = 0.6;
constexpr double kSmallestDivisor = 5.0;
// The overlap is measured on a grid of about this many points a side.
constexpr int kOverlapGrid = 80;
constexpr int kBisections = 40;

// The homography of a camera turned by yaw and pitch about its centre, on
// coordinates about the picture's centre: K · R · K⁻¹ with focal length f.
Homography ViewChange(double yawDegrees, double pitchDegrees, double f) {
    const double y = yawDegrees * kRadiansPerDegree, p = pitchDegrees * kRadiansPerDegree;
    // R = Ry(yaw) · Rx(pitch), column convention.
    const double r[3][3] = {{std::cos(y), std::sin(y) * std::sin(p), std::sin(y) * std::cos(p)},
                            {0, std::cos(p), -std::sin(p)},
                            {-std::sin(y), std::cos(y) * std::sin(p), std::cos(y) * std::cos(p)}};
    const double column[3][3] = {{r[0][0], r[0][1], f * r[0][2]},
                                 {r[1][0], r[1][1], f * r[1][2]},
                                 {r[2][0] / f, r[2][1] / f, r[2][2]}};
    Homography h;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) h.m[j][i] = column[i][j];
    return h.Normalised();
}

// The second picture's local frame into the picture's, its centre at centre.
Homography SecondToPicture(const PairCut& cut, int32_t width, int32_t height, DoublePoint centre) {
    const Homography toCentre =
        Homography::FromSimilarity(Similarity::Translation({-width / 2.0, -height / 2.0}));
    const Homography view = ViewChange(cut.yawDegrees, cut.pitchDegrees, width);
    const Homography turn = Homography::FromSimilarity(
        Similarity::TurnAndScale(cut.turnDegrees * kRadiansPerDegree, 1 / cut.zoom));
    const Homography place = Homography::FromSimilarity(Similarity::Translation(centre));
    return place.After(turn.After(view.After(toCentre)));
}

double QuadArea(const DoubleQuad& q) {
    double twice = 0;
    for (int k = 0; k < 4; ++k) twice += q[k].x * q[(k + 1) % 4].y - q[(k + 1) % 4].x * q[k].y;
    return std::fabs(twice) / 2;
}

// The overlap of the first picture (at firstLeft, firstTop) and the second
// (through secondToPicture) over the smaller of the two areas.
double OverlapShare(const Homography& secondToPicture, DoublePoint firstTopLeft, int32_t width,
                    int32_t height) {
    const Homography pictureToSecond = secondToPicture.Inverse();
    const double step = std::max(1.0, static_cast<double>(width) / kOverlapGrid);
    int64_t inside = 0, total = 0;
    for (double y = step / 2; y < height; y += step)
        for (double x = step / 2; x < width; x += step) {
            ++total;
            const DoublePoint q = pictureToSecond.Map(firstTopLeft + DoublePoint{x, y});
            if (q.x >= 0 && q.y >= 0 && q.x < width && q.y < height) ++inside;
        }
    const double firstArea = static_cast<double>(width) * height;
    const double secondArea =
        QuadArea(secondToPicture.Map(DoubleQuad::FromRect(IntRect{0, 0, width, height})));
    return inside * firstArea / total / std::min(firstArea, secondArea);
}

bool InsidePicture(const DoubleQuad& quad, const QImage& picture) {
    return std::all_of(quad.p.begin(), quad.p.end(), [&](DoublePoint p) {
        return p.x >= kEdgeMargin && p.y >= kEdgeMargin && p.x <= picture.width() - kEdgeMargin &&
               p.y <= picture.height() - kEdgeMargin;
    });
}

// The picture's four bytes at p, bilinearly (pixel centres at + 0.5).
std::array<double, 4> SampleAt(const QImage& picture, DoublePoint p) {
    const double u = std::clamp(p.x - 0.5, 0.0, picture.width() - 1.001);
    const double v = std::clamp(p.y - 0.5, 0.0, picture.height() - 1.001);
    const int x = static_cast<int>(u), y = static_cast<int>(v);
    const double tx = u - x, ty = v - y;
    const uint8_t* top = picture.constScanLine(y) + 4 * x;
    const uint8_t* bottom = picture.constScanLine(y + 1) + 4 * x;
    std::array<double, 4> value{};
    for (int c = 0; c < 4; ++c)
        value[static_cast<std::size_t>(c)] = (1 - ty) * ((1 - tx) * top[c] + tx * top[4 + c]) +
                                             ty * ((1 - tx) * bottom[c] + tx * bottom[4 + c]);
    return value;
}

HostPtr<TColorRaster> RenderSecond(const QImage& picture, const Homography& secondToPicture, int32_t width,
                                   int32_t height) {
    HostPtr<TColorRaster> raster(new TColorRaster(IntRect{0, 0, width, height}));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = raster->PixelAddress(0, y);
        for (int32_t x = 0; x < width; ++x) {
            std::array<double, 4> sum{};
            for (int j = 0; j < kSupersampling; ++j)
                for (int i = 0; i < kSupersampling; ++i) {
                    const DoublePoint q{x + (i + 0.5) / kSupersampling, y + (j + 0.5) / kSupersampling};
                    const std::array<double, 4> v = SampleAt(picture, secondToPicture.Map(q));
                    for (std::size_t c = 0; c < 4; ++c) sum[c] += v[c];
                }
            for (std::size_t c = 0; c < 3; ++c)
                row[4 * x + static_cast<int32_t>(c)] =
                    static_cast<uint8_t>(std::lround(sum[c] / (kSupersampling * kSupersampling)));
            row[4 * x + 3] = 255;
        }
    }
    return raster;
}

HostPtr<TColorRaster> CutWindow(const QImage& picture, IntPoint topLeft, int32_t width, int32_t height) {
    HostPtr<TColorRaster> raster(new TColorRaster(IntRect{0, 0, width, height}));
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(picture.constScanLine(topLeft.y + y) + 4 * topLeft.x, 4 * width,
                    raster->PixelAddress(0, y));
    return raster;
}

// Places a pair of width × height pictures; false when it does not fit.
bool PlacePair(const QImage& picture, const PairCut& cut, int32_t width, int32_t height,
               IntPoint& firstTopLeft, Homography& secondToPicture) {
    const DoublePoint direction{std::cos(cut.directionDegrees * kRadiansPerDegree),
                                std::sin(cut.directionDegrees * kRadiansPerDegree)};
    const DoublePoint middle{picture.width() / 2.0, picture.height() / 2.0};
    const DoublePoint half{width / 2.0, height / 2.0};
    // The overlap falls as the centres part: bisect their distance.
    double near = 0, far = 2.0 * (width + height), distance = 0;
    for (int i = 0; i < kBisections; ++i) {
        distance = 0.5 * (near + far);
        const DoublePoint firstCentre = middle - direction * (distance / 2);
        const Homography map = SecondToPicture(cut, width, height, firstCentre + direction * distance);
        (OverlapShare(map, firstCentre - half, width, height) > cut.overlap ? near : far) = distance;
    }
    const DoublePoint firstCentre = middle - direction * (distance / 2);
    firstTopLeft = (firstCentre - half).Rounded();
    secondToPicture =
        SecondToPicture(cut, width, height, DoublePoint(firstTopLeft) + half + direction * distance);
    const DoubleQuad first = DoubleQuad::FromRect(IntRect{0, 0, width, height}.Offset(firstTopLeft));
    const DoubleQuad second = secondToPicture.Map(DoubleQuad::FromRect(IntRect{0, 0, width, height}));
    return InsidePicture(first, picture) && InsidePicture(second, picture);
}

}  // namespace

QImage SampleScenePicture(int width, int height) {
    host::SampleOptions options;
    // A sample has at least two views; the first is the picture.
    options.views = 2;
    options.width = width;
    options.height = height;
    options.turn = false;
    return host::MakeSampleViews(options).front().image.convertToFormat(QImage::Format_ARGB32);
}

bool CutPair(const QImage& picture, const PairCut& cut, int32_t maximumWidth, GroundTruthPair& pair) {
    const double aspect = static_cast<double>(picture.height()) / picture.width();
    for (double width = std::min<double>(maximumWidth, kLargestShare * picture.width());
         width >= maximumWidth / kSmallestDivisor; width *= kShrinkStep) {
        const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(width * aspect);
        IntPoint firstTopLeft;
        Homography secondToPicture;
        if (!PlacePair(picture, cut, w, h, firstTopLeft, secondToPicture)) continue;
        pair.first = CutWindow(picture, firstTopLeft, w, h);
        pair.second = RenderSecond(picture, secondToPicture, w, h);
        // second local → picture → first local.
        pair.truth = Homography::FromSimilarity(Similarity::Translation(-DoublePoint(firstTopLeft)))
                         .After(secondToPicture);
        return true;
    }
    return false;
}

}  // namespace vl::test
