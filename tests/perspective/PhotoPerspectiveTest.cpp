// Perspective on real photographs: pairs cut from one photo with a known
// homography between them are corrected to it, and every sample set placed
// by matching goes into perspective and back to a consistent composition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "assembly/CanvasMatching.h"
#include "assembly/CanvasSnapping.h"
#include "geometry/TFullQuadMap.h"
#include "perspective/CanvasPerspective.h"
#include "perspective/PerspectiveCanvas.h"
#include "raster/TColorRaster.h"
#include "raster/TMonoRaster.h"
#include "support/PhotoSets.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::CornerError;
using test::ExpectConsistentTree;
using test::PerspectiveCanvas;
using test::PhotoSet;
using test::ReadPhoto;

// The zoom at which the work area first shows the photos: the average photo
// takes up to a third of the work area (440 x 330 pixels), at a multiple of
// 1/8.
double FittedZoom(const TRaster& photo) {
    constexpr double kWorkWidth = 440, kWorkHeight = 330, kFitFraction = 1.0 / 3.0, kZoomStep = 0.125;
    const double r =
        std::min(kWorkWidth * kFitFraction / photo.Width(), kWorkHeight * kFitFraction / photo.Height());
    return r >= 1 ? 1.0 : std::max(kZoomStep, 1.0 - std::trunc((1.0 - r) / kZoomStep) * kZoomStep);
}

// The grey photo sampled bilinearly at p (clamped to its edge).
double Sample(const TMonoRaster& grey, DoublePoint p) {
    const double x = std::clamp(p.x, 0.0, grey.Width() - 1.001),
                 y = std::clamp(p.y, 0.0, grey.Height() - 1.001);
    const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
    const double tx = x - ix, ty = y - iy;
    const uint8_t* top = grey.PixelAddress(ix, iy);
    const uint8_t* bottom = grey.PixelAddress(ix, iy + 1);
    return (1 - ty) * ((1 - tx) * top[0] + tx * top[1]) + ty * ((1 - tx) * bottom[0] + tx * bottom[1]);
}

// An opaque grey colour raster of rect's size whose pixel at canvas
// position p shows the photo at where(p).
template <class Where>
HostPtr<TColorRaster> Window(const TMonoRaster& grey, const IntRect& rect, Where where) {
    HostPtr<TColorRaster> raster(new TColorRaster({0, 0, rect.Width(), rect.Height()}));
    for (int32_t y = 0; y < rect.Height(); ++y)
        for (int32_t x = 0; x < rect.Width(); ++x)
            raster->SetGrey(
                y, x, static_cast<uint8_t>(Sample(grey, where(DoublePoint(rect.left + x, rect.top + y)))));
    raster->FillAlpha(255);
    return raster;
}

// The neighbour shows the photo's left part where it lies; the piece lies
// flat over its right part but shows the photo through g. As the mode
// switch corrects the pair, the piece's corners move onto g's image of them,
// within a quarter of a pixel: also where the overlap is refined from level 1
// (ledge) and the far corners lie 2.5 overlap widths away from it.
TEST(PhotoPerspective, CorrectionRecoversAKnownHomography) {
    constexpr double kCornerTolerance = 0.25;
    static const struct {
        const char* what;
        double degrees, scale;
        DoublePoint shift[4];  // perspective on top of the rotation and scale
    } kCases[] = {
        {"mild", 0.5, 1.01, {{1, -1}, {2, 0.5}, {1.5, 1}, {0.5, -0.5}}},
        {"moderate", 1.5, 0.98, {{-2, 1.5}, {1.5, -1.5}, {2, 2}, {-1.5, -1}}},
        // Scores the target at the coarsest level while still pixels off.
        {"large", 6.0, 0.94, {{-8, 6}, {7, -6}, {9, 8}, {-6, -7}}},
    };
    int32_t sets = 0;
    for (const char* set : {"hill", "ledge", "pier"}) {
        const std::vector<fs::path> photos = PhotoSet(set);
        if (photos.empty()) continue;
        ++sets;
        const HostPtr<TColorRaster> photo = ReadPhoto(photos.front());
        ASSERT_TRUE(photo) << photos.front();
        const TMonoRaster grey(*photo);
        const IntPoint origin{50, 60};  // canvas position of the photo's (0, 0)
        const int32_t height = grey.Height() * 3 / 4, width = grey.Width() * 5 / 8;
        const IntRect neighbourRect = IntRect{0, 0, width, height}.Offset(origin + IntPoint{0, height / 8});
        const IntRect flat =
            IntRect{0, 0, width, height}.Offset(origin + IntPoint{grey.Width() - width, height / 8});
        for (const auto& c : kCases) {
            PerspectiveCanvas canvas;
            TPiece* neighbour = canvas.AddPiece(
                Window(grey, neighbourRect, [&](DoublePoint p) { return p - DoublePoint(origin); }),
                "neighbour", {});
            neighbour->MoveTo(neighbourRect.TopLeft());
            DoubleQuad target = DoubleQuad::FromRect(flat);
            const DoublePoint centre = target.Centroid();
            const double angle = c.degrees * std::numbers::pi / 180;
            for (int k = 0; k < 4; ++k)
                target[k] = centre + (target[k] - centre).Rotated(angle) * c.scale + c.shift[k];
            TFullQuadMap g(flat, target);
            TPiece* piece = canvas.AddPiece(
                Window(grey, flat,
                       [&](DoublePoint p) { return g.MapPointFromSource(p) - DoublePoint(origin); }),
                "piece", {});
            piece->MoveTo(flat.TopLeft());
            const DoublePoint neighbourBefore = neighbour->GetCorners()[0];

            PerspectiveCorrectAll(canvas, 0);
            ASSERT_EQ(piece->GetWarpTo(), neighbour) << set << " " << c.what;
            const DoublePoint moved = neighbour->GetCorners()[0] - neighbourBefore;
            const double error = CornerError(piece->GetCorners(), target.Offset(moved));
            EXPECT_LT(error, kCornerTolerance) << set << " " << c.what;
        }
    }
    if (sets == 0) GTEST_SKIP() << "no photos in " << VISTALOOM_PHOTOS_DIR;
}

class PhotoSets : public ::testing::TestWithParam<const char*> {};

// Placed by matching as double clicks on the strip place them, switched to
// perspective and back: every photo converges or stays flat, and the
// composition stays one tree, then flat.
TEST_P(PhotoSets, PerspectiveAndBackKeepTheCompositionConsistent) {
    const std::vector<fs::path> photos = PhotoSet(GetParam());
    if (photos.empty()) GTEST_SKIP() << "no photos in " << VISTALOOM_PHOTOS_DIR << "/" << GetParam();
    PerspectiveCanvas canvas;
    std::vector<HostPtr<TPiece>> waiting;
    for (const fs::path& path : photos) {
        HostPtr<TColorRaster> raster = ReadPhoto(path);
        ASSERT_TRUE(raster) << path;
        const double zoom = FittedZoom(*raster);
        waiting.emplace_back(new TPiece(std::move(raster), path.filename().string().c_str()));
        waiting.back()->Scale(zoom, true);
    }
    // The middle photo of a set overlaps both others.
    std::swap(waiting.front(), waiting[waiting.size() / 2]);
    waiting.front()->MoveTo({200, 150});
    canvas.InsertNewPiece(std::move(waiting.front()), true);
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 1; i < waiting.size(); ++i)
            if (waiting[i] && MatchToOthers(canvas, *waiting[i], canvas.matcher))
                canvas.InsertNewPiece(std::move(waiting[i]), false);
    ASSERT_GE(canvas.CountPieces(), 2);
    const int32_t count = canvas.CountPieces();

    PerspectiveCorrectAll(canvas, -1);
    canvas.SetMode(TCanvas::kModePerspective);
    ExpectConsistentTree(canvas);
    EXPECT_EQ(canvas.CountPieces(), count);
    int32_t linked = 0;
    for (int32_t i = 0; i < count; ++i)
        linked += !canvas.GetPiece(i)->IsVanishingPoint() && canvas.GetPiece(i)->GetWarpTo();
    EXPECT_GE(linked, 1) << "no photo of " << GetParam() << " went into perspective";

    LeavePerspective(canvas);
    canvas.SetMode(TCanvas::kModeNormal);
    ExpectConsistentTree(canvas);
    for (int32_t i = 0; i < count; ++i) {
        const TPiece& piece = *canvas.GetPiece(i);
        EXPECT_FALSE(piece.IsWarped()) << piece.GetName();
        EXPECT_TRUE(piece.IsVanishingPoint() || !piece.GetWarpTo()) << piece.GetName();
    }
}

INSTANTIATE_TEST_SUITE_P(RealPhotos, PhotoSets, ::testing::Values("hill", "ledge", "pier"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
}  // namespace vl
