// Matching on real photographs: windows cut at known offsets are found
// again exactly, and the photos of a set placed by matching against the
// others (as double clicks on the strip place them, at the zoom the work
// area fits them to) land where a normalised cross-correlation search over
// the same pictures (every offset on copies reduced 8 times, then refined
// level by level) puts them relative to the pieces they were linked to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "AssemblyFixtures.h"
#include "assembly/CanvasMatching.h"
#include "assembly/OffsetSearch.h"
#include "assembly/PhaseCorrelationMatcher.h"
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
using test::ReferenceMatch;
using test::ReferenceSearch;

// Placement must agree with the reference search to within this distance.
constexpr int32_t kTolerance = 3;

// The work area at the dialog's first size (as the zooms of --auto runs
// show it) and its zoom fitting rule: the average photo takes up to a
// third of it, the zoom rounded up to a multiple of 1/8.
constexpr DoublePoint kWorkArea{540, 400};
constexpr double kFitFraction = 1.0 / 3.0;
constexpr double kZoomStep = 0.125;

double FittedZoom(const TRaster& photo) {
    const double r =
        std::min(kWorkArea.x * kFitFraction / photo.Width(), kWorkArea.y * kFitFraction / photo.Height());
    return r >= 1 ? 1.0 : std::max(kZoomStep, 1.0 - std::trunc((1.0 - r) / kZoomStep) * kZoomStep);
}

struct PhotoSetCase {
    const char* name;
    // A photo that phase correlation over whole frames cannot place, left
    // out of the placement test. The first ledge photo differs from the
    // others by more than a shift (local offsets vary by 4 to 5 pixels
    // across the frame): it matches them with confidences of 0.1 to 14 %,
    // and at zoom 0.375 falsely with 24.5 % some 65 pixels off.
    const char* unmatchable;
};
constexpr PhotoSetCase kPhotoSets[] = {
    {"hill", nullptr}, {"ledge", "1.JPG"}, {"pier", nullptr}, {"uttower", nullptr}};

int32_t Distance(IntPoint a, IntPoint b) {
    return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y));
}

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
        window->MoveTo({-500, 900});
        const MatchProposal proposal = PhaseCorrelationMatcher().Propose(*piece, *window);
        EXPECT_EQ(proposal.offset, topLeft) << photos.front();
        EXPECT_GT(proposal.confidence, 20.0) << photos.front();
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

TEST_P(PhotoSets, EachPhotoIsPlacedWhereItsContentContinuesItsNeighbours) {
    const std::vector<fs::path> photos = PhotoSet(GetParam().name);
    if (photos.empty()) GTEST_SKIP() << "no photos in " << VISTALOOM_PHOTOS_DIR << "/" << GetParam().name;

    // The strip holds the photos at the work area's zoom; the first goes
    // onto the empty canvas, the others are placed by matching in turn, and
    // those that fail are tried once more after the rest.
    MatchingCanvas canvas;
    std::vector<HostPtr<TPiece>> waiting;
    for (const fs::path& path : photos) {
        const std::string name = path.filename().string();
        if (GetParam().unmatchable && name == GetParam().unmatchable) continue;
        HostPtr<TColorRaster> raster = ReadPhoto(path);
        ASSERT_TRUE(raster) << path;
        const double zoom = FittedZoom(*raster);
        waiting.emplace_back(new TPiece(std::move(raster), name.c_str()));
        waiting.back()->Scale(zoom, true);
    }
    std::vector<TPiece*> placed;
    auto keep = [&](HostPtr<TPiece>& piece) {
        placed.push_back(piece.get());
        canvas.InsertNewPiece(std::move(piece), false);
    };
    keep(waiting.front());
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 1; i < waiting.size(); ++i)
            if (waiting[i] && MatchToOthers(canvas, *waiting[i], canvas.matcher)) keep(waiting[i]);
    for (const HostPtr<TPiece>& piece : waiting) EXPECT_FALSE(piece) << piece->GetName() << " was not placed";

    // Every link made by matching joins two photos that the reference search
    // lays on each other the same way; each photo placed by matching has one.
    std::size_t links = 0;
    for (TPiece* piece : placed)
        for (const TAdjacentEntry& link : piece->Neighbours()) {
            if (link.piece < piece) continue;
            const ReferenceMatch reference =
                ReferenceSearch(*piece->WorkingRaster(), *link.piece->WorkingRaster());
            const IntPoint actual = link.piece->GetBounds().TopLeft() - piece->GetBounds().TopLeft();
            EXPECT_LE(Distance(actual, reference.offset), kTolerance)
                << piece->GetName() << " to " << link.piece->GetName() << ": placed at " << actual.x << ","
                << actual.y << ", reference " << reference.offset.x << "," << reference.offset.y << " (ncc "
                << reference.correlation << ")";
            ++links;
        }
    EXPECT_GE(links, placed.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(RealPhotos, PhotoSets, ::testing::ValuesIn(kPhotoSets),
                         [](const ::testing::TestParamInfo<PhotoSetCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vl
