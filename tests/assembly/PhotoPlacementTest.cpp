// Matching on real photographs: windows cut at known offsets are found
// again exactly, the correlation through real-input transforms reads what
// the complex one reads, and every photo of a set placed by matching against
// the others (as double clicks on the strip place them, at the zooms work
// areas of several sizes fit them to) lands where its content continues the
// photo it was linked to, by a brute-force search around their overlap's
// centre at the photos' own size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "AssemblyFixtures.h"
#include "assembly/CanvasMatching.h"
#include "assembly/OffsetSearch.h"
#include "assembly/PieceMaps.h"
#include "assembly/PlacementMatcher.h"
#include "model/TAdjacentList.h"
#include "model/TPiece.h"
#include "raster/Correlation.h"
#include "raster/TColorRaster.h"
#include "raster/TComplexRaster.h"
#include "raster/TMonoRaster.h"
#include "support/PhotoSets.h"
#include "support/ReferenceSearch.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::MatchingCanvas;
using test::PhotoSet;
using test::ReadPhoto;

// A window of the photo itself is placed where it was cut, to a twentieth
// of a pixel (the alignment settles at steps of a hundredth, the check's
// refinement at its half-scale level).
constexpr double kExactly = 0.05;

// The work area's zoom fitting rule: the average photo takes up to a third
// of it, the zoom rounded up to a multiple of 1/8.
constexpr double kFitFraction = 1.0 / 3.0;
constexpr double kZoomStep = 0.125;

struct WorkArea {
    int32_t width, height;
};
// The dialog's first size (as the zooms of --auto runs show it).
constexpr WorkArea kFirstWorkArea{540, 400};

double FittedZoom(const TRaster& photo, WorkArea area = kFirstWorkArea) {
    const double r =
        std::min(area.width * kFitFraction / photo.Width(), area.height * kFitFraction / photo.Height());
    return r >= 1 ? 1.0 : std::max(kZoomStep, 1.0 - std::trunc((1.0 - r) / kZoomStep) * kZoomStep);
}

struct PhotoSetCase {
    const char* name;
    // Each photo placed by matching lies within this many pixels of the
    // local reference where it meets the photo it was linked to (measured:
    // hill 0.24-0.42, ledge 0.97-1.57, pier 0.12-0.15, uttower 3.13-3.28).
    // ledge and uttower were taken from places a step apart: the slopes
    // close below the camera and the tower against the trees before it
    // shift by parallax (uttower's by a tenth of a pixel per pixel across
    // the overlap), which no turn, zoom and shift follows everywhere.
    double tolerance;
};
constexpr PhotoSetCase kPhotoSets[] = {{"hill", 1.0}, {"ledge", 2.0}, {"pier", 1.0}, {"uttower", 3.5}};

class PhotoSets : public ::testing::TestWithParam<PhotoSetCase> {};

TEST_P(PhotoSets, WindowsCutAtKnownOffsetsAreFoundAgain) {
    const std::vector<fs::path> photos = PhotoSet(GetParam().name);
    if (photos.empty()) GTEST_SKIP() << "no photos in " << VISTALOOM_PHOTOS_DIR << "/" << GetParam().name;
    HostPtr<TColorRaster> photo = ReadPhoto(photos.front());
    ASSERT_TRUE(photo) << photos.front();
    HostPtr<TPiece> piece(new TPiece(std::move(photo), "photo"));
    const IntRect bounds = piece->GetBounds();
    // Windows of 3/8 of the photo, their centres up to a fifth of the
    // photo's size from its centre: beyond half the window's size.
    const int32_t width = bounds.Width() * 3 / 8, height = bounds.Height() * 3 / 8;
    for (const DoublePoint shift :
         {DoublePoint{0.1, -0.05}, DoublePoint{0.2, -0.1}, DoublePoint{-0.2, 0.2}}) {
        const IntPoint centre{static_cast<int32_t>(bounds.Width() * (0.5 + shift.x)),
                              static_cast<int32_t>(bounds.Height() * (0.5 + shift.y))};
        const IntPoint topLeft{centre.x - width / 2, centre.y - height / 2};
        HostPtr<TColorRaster> window(new TColorRaster(IntRect{0, 0, width, height}.Offset(topLeft)));
        window->CopyFrom(*piece->WorkingRaster());
        window->MoveTo({0, 0});
        TPiece cut(std::move(window), "window");
        cut.MoveTo({-500, 900});
        const PlacementMatcher matcher;
        const MatchProposal proposal = matcher.Propose(*piece, cut, PlaneModel::kSimilarity);
        EXPECT_TRUE(matcher.AcceptsNeighbour(proposal)) << photos.front();
        EXPECT_LT((proposal.mapping.Map({0, 0}) - DoublePoint(topLeft)).Length(), kExactly) << photos.front();
    }
}

TEST_P(PhotoSets, RealInputCorrelationAgreesWithTheComplexOne) {
    // The offset search correlates through real-input transforms; on every
    // pair of photos, at full size and at the work area's zoom, it must
    // read the same shift as the complex form, with the same confidence.
    const std::vector<fs::path> photos = PhotoSet(GetParam().name);
    if (photos.empty()) GTEST_SKIP() << "no photos in " << VISTALOOM_PHOTOS_DIR << "/" << GetParam().name;
    for (std::size_t i = 0; i + 1 < photos.size(); ++i) {
        HostPtr<TColorRaster> first = ReadPhoto(photos[i]), second = ReadPhoto(photos[i + 1]);
        ASSERT_TRUE(first && second);
        const double zoom = FittedZoom(*first);
        HostPtr<TPiece> a(new TPiece(std::move(first), "a")), b(new TPiece(std::move(second), "b"));
        for (const double scale : {1.0, zoom}) {
            if (scale != 1.0) {
                a->Scale(scale, true);
                b->Scale(scale, true);
            }
            const IntRect window = FftFriendlyRect(a->GetBounds().Intersect(b->GetBounds()));
            const TMonoRaster greyA(*a->WorkingRaster(), window), greyB(*b->WorkingRaster(), window);
            TComplexRaster complexA(greyA), complexB(greyB);
            double complexConfidence = 0, realConfidence = 0;
            const IntPoint complexShift =
                TComplexRaster::Correlate(complexA, complexB, complexConfidence, false);
            EXPECT_EQ(PhaseCorrelate(greyA, greyB, realConfidence), complexShift)
                << photos[i] << " at " << scale;
            EXPECT_NEAR(realConfidence, complexConfidence, 1e-3) << photos[i] << " at " << scale;
        }
    }
}

TEST_P(PhotoSets, EveryPhotoIsPlacedByMatchingWhereItsContentContinuesItsNeighbours) {
    const std::vector<fs::path> photos = PhotoSet(GetParam().name);
    if (photos.empty()) GTEST_SKIP() << "no photos in " << VISTALOOM_PHOTOS_DIR << "/" << GetParam().name;
    // From a small laptop's work area to a large screen's: the photos are
    // shown at other zooms, and are matched at their own size all the same.
    static const WorkArea kWorkAreas[] = {{800, 600}, {1280, 800}, {1600, 1000}, {2560, 1440}};
    for (const WorkArea area : kWorkAreas) {
        SCOPED_TRACE(std::to_string(area.width) + "x" + std::to_string(area.height));
        // As double clicks on the strip place them: the first onto the empty
        // work area, the others by matching in turn, those that fail once
        // more after the rest.
        MatchingCanvas canvas;
        std::vector<HostPtr<TPiece>> waiting;
        for (const fs::path& path : photos) {
            HostPtr<TColorRaster> raster = ReadPhoto(path);
            ASSERT_TRUE(raster) << path;
            const double zoom = FittedZoom(*raster, area);
            waiting.emplace_back(new TPiece(std::move(raster), path.filename().string().c_str()));
            waiting.back()->Scale(zoom, true);
        }
        std::vector<TPiece*> placed;
        const auto keep = [&](HostPtr<TPiece>& piece) {
            placed.push_back(piece.get());
            canvas.InsertNewPiece(std::move(piece), false);
        };
        keep(waiting.front());
        for (int round = 0; round < 2; ++round)
            for (std::size_t i = 1; i < waiting.size(); ++i)
                if (waiting[i] && MatchToOthers(canvas, *waiting[i], canvas.matcher)) keep(waiting[i]);
        for (const HostPtr<TPiece>& piece : waiting)
            EXPECT_FALSE(piece) << piece->GetName() << " was not placed";

        // Every link joins two photos where their content agrees; each photo
        // placed by matching has one.
        std::size_t links = 0;
        for (TPiece* piece : placed)
            for (const TAdjacentEntry& link : piece->Neighbours()) {
                if (link.piece < piece) continue;
                const double distance = test::LocalReferenceDistance(
                    LaidOutMapping(*piece, *link.piece), *piece->SourceRaster(), *link.piece->SourceRaster());
                EXPECT_LE(distance, GetParam().tolerance)
                    << piece->GetName() << " to " << link.piece->GetName();
                ++links;
            }
        EXPECT_GE(links, placed.size() - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(RealPhotos, PhotoSets, ::testing::ValuesIn(kPhotoSets),
                         [](const ::testing::TestParamInfo<PhotoSetCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vl
