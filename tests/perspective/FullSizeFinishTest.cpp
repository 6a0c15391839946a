// The full-size finish of a perspective correction: pieces whose source
// rasters are their photos halved, as the host reads large photos, corrected
// against each other; the photos themselves show a texture through a known
// map, so that where the correction puts them is known to the full-size
// pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "geometry/TFullQuadMap.h"
#include "model/FullSizePixels.h"
#include "perspective/CanvasPerspective.h"
#include "perspective/FullSizeFinish.h"
#include "perspective/PerspectiveCanvas.h"
#include "perspective/SmoothTexture.h"
#include "raster/TColorRaster.h"

namespace vl {
namespace {

using test::Distorted;
using test::PerspectiveCanvas;
using test::SmoothTexture;
using test::TurnedCamera;

// Full-size pixels per pixel of the pieces' source rasters.
constexpr int32_t kSourceScale = 2;

// Photos drawn on request: pixel (x, y) of a piece's photo shows the texture
// at where(x + 0.5, y + 0.5), its centre, rounded to a byte; level L holds
// the rounded means of 2^L × 2^L such bytes, as the host's pyramid does.
class DrawnPhotos final : public FullSizePixels {
public:
    using Where = std::function<DoublePoint(DoublePoint)>;

    void Add(const TPiece& piece, const IntRect& photo, Where where) { photos_[&piece] = {photo, where}; }

    // The photo at level, as a piece's source raster or as the host reads it.
    HostPtr<TColorRaster> Draw(const IntRect& photo, const Where& where, int32_t level,
                               const IntRect& rect) const {
        const int32_t block = 1 << level;
        const IntRect bounds{rect.left >> level, rect.top >> level, (rect.right + block - 1) >> level,
                             (rect.bottom + block - 1) >> level};
        HostPtr<TColorRaster> raster(new TColorRaster(bounds));
        for (int32_t y = bounds.top; y < bounds.bottom; ++y)
            for (int32_t x = bounds.left; x < bounds.right; ++x) {
                int32_t sum = 0;
                for (int32_t j = 0; j < block; ++j)
                    for (int32_t i = 0; i < block; ++i) {
                        // A partial block at the photo's edge repeats its last pixels.
                        const int32_t px = std::min(x * block + i, photo.right - 1);
                        const int32_t py = std::min(y * block + j, photo.bottom - 1);
                        sum += static_cast<uint8_t>(SmoothTexture(where(DoublePoint(px + 0.5, py + 0.5))));
                    }
                const int32_t area = block * block;
                raster->SetGrey(y - bounds.top, x - bounds.left,
                                static_cast<uint8_t>((sum + area / 2) / area));
            }
        raster->FillAlpha(255);
        return raster;
    }

    int32_t SourceScale() const override { return kSourceScale; }
    IntRect PhotoRect(const TPiece& piece) const override {
        const auto found = photos_.find(&piece);
        return found == photos_.end() ? IntRect{} : found->second.rect;
    }
    HostPtr<TColorRaster> Read(const TPiece& piece, int32_t level, const IntRect& rect) const override {
        const Photo& photo = photos_.at(&piece);
        reads.push_back({level, rect});
        return Draw(photo.rect, photo.where, level, rect);
    }

    struct ReadCall {
        int32_t level;
        IntRect rect;
    };
    mutable std::vector<ReadCall> reads;

private:
    struct Photo {
        IntRect rect;
        Where where;
    };
    std::map<const TPiece*, Photo> photos_;
};

// A pair of photos of one size: the reference's pixel p shows the texture
// at inReference(p), the piece's at inPiece(p), and truth takes the piece's
// edge positions to where they belong in the reference's photo (inverse:
// back). The pieces lie flat on the canvas, the piece where the middle of
// the overlap meets.
struct Pair {
    struct Views {
        DrawnPhotos::Where inReference, inPiece, truth, inverse;
        DoublePoint overlapMiddle;  // in the piece's photo
    };

    PerspectiveCanvas canvas;
    DrawnPhotos photos;
    const IntRect photo;
    const Views views;
    TPiece* reference = nullptr;
    TPiece* piece = nullptr;

    Pair(const IntRect& photoRect, Views v) : photo(photoRect), views(std::move(v)) {
        canvas.photos = &photos;
        reference = Add("reference", views.inReference, kCanvasMargin);
        const IntPoint flat =
            ((views.truth(views.overlapMiddle) - views.overlapMiddle) / kSourceScale).Rounded();
        piece = Add("piece", views.inPiece, kCanvasMargin + flat);
    }

    TPiece* Add(const char* name, const DrawnPhotos::Where& where, IntPoint at) {
        TPiece* added = canvas.AddPiece(photos.Draw(photo, where, 1, photo), name, {});
        added->MoveTo(at);
        photos.Add(*added, photo, where);
        return added;
    }

    // Where the corners put a full-size edge position p of the piece's photo
    // in the reference's.
    DoublePoint Placed(DoublePoint p) const {
        TFullQuadMap pieceMap(piece->GetSourceRect(), piece->GetCorners());
        TFullQuadMap referenceMap(reference->GetSourceRect(), reference->GetCorners());
        return referenceMap.MapPoint(pieceMap.MapPointFromSource(p / kSourceScale)) * kSourceScale;
    }
    // The largest error, in full-size pixels, at the piece photo's corners
    // and at the corners of the overlap in the reference's photo.
    double FarCornerError() const {
        double worst = 0;
        for (int k = 0; k < 4; ++k) {
            const DoublePoint corner(photo.Corner(k));
            worst = std::max(worst, (Placed(corner) - views.truth(corner)).Length());
        }
        return worst;
    }
    double OverlapCornerError() const {
        DoubleQuad inReference;
        for (int k = 0; k < 4; ++k) inReference[k] = views.truth(DoublePoint(photo.Corner(k)));
        double left = photo.right, top = photo.bottom, right = photo.left, bottom = photo.top;
        for (const DoublePoint& q : inReference.p) {
            left = std::min(left, q.x);
            top = std::min(top, q.y);
            right = std::max(right, q.x);
            bottom = std::max(bottom, q.y);
        }
        const DoublePoint overlap[4] = {
            {std::max(left, 0.0), std::max(top, 0.0)},
            {std::min(right, double(photo.right)), std::max(top, 0.0)},
            {std::min(right, double(photo.right)), std::min(bottom, double(photo.bottom))},
            {std::max(left, 0.0), std::min(bottom, double(photo.bottom))}};
        double worst = 0;
        for (const DoublePoint& q : overlap) worst = std::max(worst, (Placed(views.inverse(q)) - q).Length());
        return worst;
    }

    static constexpr IntPoint kCanvasMargin{100, 100};
};

// The photos of the pairs: 640 × 480 pixels, read at half size; smaller
// where a test runs many corrections.
constexpr IntRect kPhoto{0, 0, 640, 480};
constexpr IntRect kSmallPhoto{0, 0, 320, 240};

// Views of photos of that size: distortions of a view by a homography
// (mild to large, the piece's photo showing the reference's scene from 5/8
// of its width on), and the views of a camera turned by half its field of
// view.
std::vector<std::pair<std::string, Pair::Views>> Cases(const IntRect& photo) {
    const IntRect pieceInReference = photo.Offset({photo.Width() * 5 / 8, photo.Height() / 24});
    std::vector<std::pair<std::string, Pair::Views>> cases;
    static const struct {
        const char* what;
        double degrees, scale;
        DoublePoint shift[4];
    } kDistortions[] = {
        {"mild", 1, 1.01, {{3, -2.5}, {4, -1}, {3.5, -0.5}, {2.5, -2}}},
        {"moderate", 3, 0.97, {{-8, 6}, {-2, 1}, {-1, 7}, {-7, 2}}},
        {"large", 6, 0.94, {{4, -3}, {19, -15}, {21, -1}, {6, -16}}},
    };
    for (const auto& d : kDistortions) {
        const auto g =
            std::make_shared<TFullQuadMap>(photo, Distorted(pieceInReference, d.degrees, d.scale, d.shift));
        cases.push_back({d.what,
                         {[](DoublePoint p) { return p; },
                          [g](DoublePoint p) { return g->MapPointFromSource(p); },
                          [g](DoublePoint p) { return g->MapPointFromSource(p); },
                          [g](DoublePoint p) { return g->MapPoint(p); },
                          {photo.Width() * 3 / 16.0, photo.Height() / 2.0}}});
    }
    for (const double fieldOfView : {30.0, 50.0, 75.0}) {
        const double halfAngle = fieldOfView / 2 * std::numbers::pi / 180;
        const double focal = photo.Width() / 2.0 / std::tan(halfAngle);
        const TurnedCamera referenceCamera{focal, 0, photo}, pieceCamera{focal, halfAngle, photo};
        cases.push_back({"turned, field of view " + std::to_string(static_cast<int>(fieldOfView)),
                         {[=](DoublePoint p) { return referenceCamera.OnCylinder(p); },
                          [=](DoublePoint p) { return pieceCamera.OnCylinder(p); },
                          [=](DoublePoint p) { return pieceCamera.InPictureOf(referenceCamera, p); },
                          [=](DoublePoint p) { return referenceCamera.InPictureOf(pieceCamera, p); },
                          {photo.Width() / 4.0, photo.Height() / 2.0}}});
    }
    return cases;
}

// Corrected around the reference, the piece lies where the truth puts it to
// half a full-size pixel at the overlap's corners and to a pixel at its own
// far corners (measured: 0.003 to 0.005 and 0.007 to 0.14; refined on the
// halved pictures alone: 0.03 to 0.9 and 0.03 to 10).
TEST(FullSizeFinish, BringsCorrectionsToHalfAFullSizePixel) {
    constexpr double kOverlapTolerance = 0.5, kFarTolerance = 1.0;
    for (const auto& [what, views] : Cases(kPhoto)) {
        Pair pair(kPhoto, views);
        const CorrectionOutcome outcome = PerspectiveCorrectAll(pair.canvas, 0);
        ASSERT_EQ(outcome.corrected, 1) << what;
        ASSERT_FALSE(pair.photos.reads.empty()) << what;
        EXPECT_EQ(pair.photos.reads.front().level, 0) << what;
        EXPECT_LT(pair.OverlapCornerError(), kOverlapTolerance) << what;
        EXPECT_LT(pair.FarCornerError(), kFarTolerance) << what;
    }
}

// A refused allocation while the photos are read or refined on ends the
// correction as out of memory with every piece back where it was.
TEST(FullSizeFinish, AFailedAllocationPutsEveryPieceBack) {
    struct MildPair : Pair {
        MildPair() : Pair(kSmallPhoto, Cases(kSmallPhoto).front().second) {}
    };
    EXPECT_GT(test::RefusalsThatPutEveryPieceBack<MildPair>(0), 0);
}

// Photos of one grey, of any size, that keep the reads asked of them.
class PlainPhotos final : public FullSizePixels {
public:
    PlainPhotos(const IntRect& photo, int32_t sourceScale) : photo_(photo), sourceScale_(sourceScale) {}
    int32_t SourceScale() const override { return sourceScale_; }
    IntRect PhotoRect(const TPiece&) const override { return photo_; }
    HostPtr<TColorRaster> Read(const TPiece&, int32_t level, const IntRect& rect) const override {
        const int32_t block = (1 << level) - 1;
        HostPtr<TColorRaster> raster(
            new TColorRaster({rect.left >> level, rect.top >> level, (rect.right + block) >> level,
                              (rect.bottom + block) >> level}));
        raster->FillRect(0xFF808080u, kAllRect);
        reads.push_back({level, raster->GetBounds()});
        return raster;
    }
    mutable std::vector<DrawnPhotos::ReadCall> reads;

private:
    IntRect photo_;
    int32_t sourceScale_;
};

// Two 24-megapixel photos meeting over a third of their width: their
// overlap (8 megapixels at full size) is read from level 1, within the
// budget. Read at half size, level 1 would show no more than the canvas:
// nothing is read.
TEST(FullSizeFinish, LargePhotosAreReadFromACoarserLevelWithinTheBudget) {
    const IntRect photo{0, 0, 6000, 4000};
    for (const int32_t sourceScale : {4, 2}) {
        const IntRect source{0, 0, photo.Width() / sourceScale, photo.Height() / sourceScale};
        HostPtr<TColorRaster> plain(new TColorRaster(source));
        plain->FillRect(0xFF808080u, kAllRect);
        TPiece reference(std::move(plain), "reference");
        plain.reset(new TColorRaster(source));
        plain->FillRect(0xFF808080u, kAllRect);
        TPiece piece(std::move(plain), "piece");
        const DoubleQuad corners = DoubleQuad::FromRect(source.Offset({source.Width() * 2 / 3, 0}));
        const PlainPhotos photos(photo, sourceScale);

        EXPECT_FALSE(RefineAtFullSize(photos, reference, piece, corners, nullptr)) << "nothing to align on";
        if (sourceScale == 2) {
            EXPECT_TRUE(photos.reads.empty());
            continue;
        }
        ASSERT_EQ(photos.reads.size(), 2u);
        for (const auto& read : photos.reads) {
            EXPECT_EQ(read.level, 1);
            EXPECT_LE(read.rect.Area(), kFullSizeFinishPixels);
        }
        EXPECT_GE(photos.reads[1].rect.Area(), kFullSizeFinishPixels / 4) << "the whole overlap";
    }
}

}  // namespace
}  // namespace vl
