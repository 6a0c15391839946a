#include "model/TPiece.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/TException.h"
#include "geometry/DoubleLine.h"
#include "geometry/TFullQuadMap.h"
#include "geometry/TQuadMap.h"
#include "model/TAdjacentList.h"
#include "raster/TColorRaster.h"
#include "raster/TImage.h"

namespace vl {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Rotations smaller than this snap back to an unrotated piece.
constexpr double kRotationEpsilon = 0.001;
// Corners closer than this count as equal when judging a warp.
constexpr double kNearlyEqual = 0.001;
// A working raster may be at most this many times the source's width or
// height (integer quotient); beyond, the placement is refused.
constexpr int32_t kMaxMappedFactor = 6;
// The warp's own bounds, around the source grown by a pixel on each side,
// may be at most this many times its size: far above what the corners allow,
// so only a map that runs away near its vanishing line is refused by it.
constexpr int32_t kMaxWarpFactor = 2 * (kMaxMappedFactor + 1);

// Corners beyond this are no placement on any canvas; within it every
// conversion of a corner to whole pixels is defined.
constexpr double kMaxCornerCoordinate = 1 << 30;

// The next source revision of any piece; the host calls the plug-in on one
// thread only.
uint64_t gNextSourceRevision = 1;

bool NearlyEqual(double a, double b) {
    return std::fabs(a - b) < kNearlyEqual;
}

// Whether a projective map from a rectangle onto quad exists: every
// coordinate finite and in range, and no corner on the line through its two
// neighbours (all-zero corners, as a record without corners has, are such a
// quad). The map of any other quad would be singular.
bool IsMappable(const DoubleQuad& quad) {
    for (const DoublePoint& p : quad.p)
        if (!(std::fabs(p.x) < kMaxCornerCoordinate && std::fabs(p.y) < kMaxCornerCoordinate)) return false;
    for (int k = 0; k < 4; ++k) {
        const DoublePoint toNext = quad[(k + 1) % 4] - quad[k];
        const DoublePoint toPrevious = quad[(k + 3) % 4] - quad[k];
        if (toNext.x * toPrevious.y - toNext.y * toPrevious.x == 0) return false;
    }
    return true;
}

// The rectangle spanned by the truncated corners 0 and 2, extended to the
// truncated corners 1 and 3.
IntRect CornerBox(const DoubleQuad& corners) {
    const IntPoint c0 = corners[0].Truncated(), c2 = corners[2].Truncated();
    return IntRect{c0.x, c0.y, c2.x, c2.y}
        .Normalized()
        .ExtendedTo(corners[1].Truncated())
        .ExtendedTo(corners[3].Truncated());
}

// Calls visit for each piece of the warp chain from start, in order, until
// visit returns false, a piece links to itself, a link is missing, or the
// links come round to a piece already visited (a circle without a
// self-linked piece, which a broken composition file can make).
template <class Visit>
void WalkChain(const TPiece* start, Visit visit) {
    const TPiece* slow = start;  // one link for every two: meets p in a circle
    int steps = 0;
    for (const TPiece* p = start; p;) {
        if (!visit(p)) return;
        const TPiece* next = p->GetWarpTo();
        if (next == p) return;
        p = next;
        if (++steps % 2 == 0) slow = slow->GetWarpTo();
        if (p == slow) return;
    }
}

bool InClump(const HostVector<TPiece*>& pieces, const TPiece* piece) {
    for (const TPiece* p : pieces)
        if (p == piece) return true;
    return false;
}

void CollectFrom(TPiece& piece, HostVector<TPiece*>& clump) {
    clump.push_back(&piece);
    for (const TAdjacentEntry& entry : piece.Neighbours())
        if (!InClump(clump, entry.piece)) CollectFrom(*entry.piece, clump);
}

// The pieces of start's clump in the order of the walk, start first.
HostVector<TPiece*> ClumpOf(TPiece& start) {
    HostVector<TPiece*> clump;
    CollectFrom(start, clump);
    return clump;
}

constexpr double kQuarterTurn = std::numbers::pi / 2;
constexpr double kEighthTurn = std::numbers::pi / 4;

// The corner of a piece rotated by rotation that has taken the place of the
// top-left one: 0 up to an eighth turn either way, then 1, 2, 3 for each
// further quarter turn.
int TopCornerIndex(double rotation) {
    if (rotation < 0) rotation += 2 * std::numbers::pi;
    if (rotation <= kEighthTurn || rotation > 7 * kEighthTurn) return 0;
    if (rotation <= kEighthTurn + kQuarterTurn) return 1;
    if (rotation <= kEighthTurn + 2 * kQuarterTurn) return 2;
    return 3;
}

// Moves the sides of r inward until no outline edge of piece crosses it.
// Edges are taken from the top corner on; edge j clips the side it faces
// once the piece is turned upright: top, right, bottom, left.
void ClipToOutline(const TPiece& piece, IntRect& r) {
    const int top = TopCornerIndex(piece.GetRotation());
    for (int j = 0; j < 4; ++j) {
        const DoubleLine edge =
            DoubleLine::Through(piece.GetCorner((top + j) % 4), piece.GetCorner((top + j + 1) % 4));
        DoublePoint p1, p2;
        if (!edge.ClipTo(r, p1, p2)) continue;
        switch (j) {
            case 0:
                r.top = TruncateToInt(std::max(p1.y, p2.y));
                break;
            case 1:
                r.right = TruncateToInt(std::min(p1.x, p2.x));
                break;
            case 2:
                r.bottom = TruncateToInt(std::min(p1.y, p2.y));
                break;
            default:
                r.left = TruncateToInt(std::max(p1.x, p2.x));
                break;
        }
    }
}

}  // namespace

bool SameName(const char* a, const char* b) noexcept {
    return a == b || (a && b && std::strcmp(a, b) == 0);
}

TPiece::TPiece(HostPtr<TColorRaster> source, const char* name)
    : source_(std::move(source)), sourceRevision_(gNextSourceRevision++), neighbours_(new TAdjacentList()) {
    if (name) {
        const std::size_t length = std::strlen(name) + 1;
        name_ = HostBuffer(length);
        std::memcpy(name_.data(), name, length);
    }
    flatRect_ = source_->GetBounds();
    RebuildFromSource();
}

TPiece::~TPiece() = default;

const char* TPiece::GetName() const {
    return name_ ? reinterpret_cast<const char*>(name_.data()) : nullptr;
}

IntRect TPiece::GetSourceRect() const {
    return source_ ? source_->GetBounds() : IntRect{};
}

void TPiece::SetFullName(const char16_t* text) {
    fullPath_ = text ? text : u"";
}

void TPiece::RebuildFromSource() {
    const IntRect rect = GetSourceRect();
    HostPtr<TColorRaster> working(new TColorRaster(rect));
    working->CopyFrom(*source_);
    HostBuffer code = working->EncodeAlpha();
    corners_ = DoubleQuad::FromRect(rect);
    warped_ = false;
    working_ = std::move(working);
    alphaCode_ = std::move(code);
}

void TPiece::Reset() {
    scale_ = 1.0;
    rotation_ = 0.0;
    warped_ = false;
    warpTo_ = nullptr;
    anchor_ = {};
    bilinear_ = true;
    alphaRestored_ = false;
    hasPreviousCorners_ = false;
    alphaCode_ = HostBuffer();
    RebuildFromSource();
}

void TPiece::Rotate(double delta) {
    if (delta == 0) return;
    rotation_ += delta;
    rotation_ -= std::trunc(rotation_ / kTwoPi) * kTwoPi;
    if (std::fabs(rotation_) < kRotationEpsilon && !warped_) {
        rotation_ = 0;
        RebuildCorners();
        return;
    }
    corners_ = corners_.RotatedAboutCentroid(delta);
    RebuildRendering();
}

void TPiece::Scale(double factor, bool updateScale) {
    if (factor == 1.0) return;
    for (auto& corner : corners_.p) corner = corner * factor;
    RebuildRendering();
    if (updateScale) scale_ *= factor;
}

void TPiece::RebuildCorners() {
    const DoublePoint centre = GetCenter();
    const IntRect source = GetSourceRect();
    const IntRect resized{source.left, source.top, source.left + RoundToInt(source.Width() * scale_),
                          source.top + RoundToInt(source.Height() * scale_)};
    const IntPoint target = centre.Rounded();
    IntPoint topLeft = resized.CenteredOn(target).TopLeft();
    working_.reset();
    RebuildFromSource();
    if (rotation_ != 0) corners_ = corners_.RotatedAboutCentroid(rotation_);
    if (scale_ == 1.0) {
        if (IsTransformed()) RebuildRendering();
    } else {
        Scale(scale_, false);
    }
    // A rotated piece's working raster is the box around the rotated
    // rectangle, larger than the rectangle itself: centre that box instead,
    // so that the piece stays where it was.
    if (rotation_ != 0) {
        const IntRect box = GetBounds();
        topLeft = target - (box.Center() - box.TopLeft());
    }
    MoveTo(topLeft);
    hasPreviousCorners_ = false;
    warped_ = false;
    if (warpTo_ != this) warpTo_ = nullptr;
}

void TPiece::MoveTo(IntPoint p) {
    const DoublePoint delta(p - GetBounds().TopLeft());
    corners_ = corners_.Offset(delta);
    if (working_) working_->MoveTo(p);
}

void TPiece::Translate(DoublePoint v) {
    corners_ = corners_.Offset(v);
    if (working_) working_->OffsetBy(v.Rounded());
}

void TPiece::MoveExactly(DoublePoint v) {
    RebuildAt(corners_.Offset(v));
}

void TPiece::RebuildAt(const DoubleQuad& quad) {
    const DoubleQuad before = corners_;
    corners_ = quad;
    try {
        RebuildRendering();
    } catch (const THostError&) {
        corners_ = before;
        throw;
    }
}

void TPiece::SetPlacement(const DoubleQuad& quad, double rotation, double scale) {
    RebuildAt(quad);
    rotation_ = rotation - std::trunc(rotation / kTwoPi) * kTwoPi;
    scale_ = scale;
    UpdateWarped();
}

void TPiece::SetCorners(const DoubleQuad& quad) {
    RebuildAt(quad);
    UpdateWarped();
}

void TPiece::UpdateWarped() {
    if (rotation_ == 0) {
        warped_ = !IsAxisAlignedRect();
        return;
    }
    const DoubleQuad q = corners_.RotatedAboutCentroid(-rotation_);
    warped_ = !(NearlyEqual(q[0].y, q[1].y) && NearlyEqual(q[0].x, q[3].x) && NearlyEqual(q[1].x, q[2].x) &&
                NearlyEqual(q[2].y, q[3].y));
}

bool TPiece::IsAxisAlignedRect() const {
    const DoubleQuad& q = corners_;
    return q[0].y == q[1].y && q[0].x == q[3].x && q[1].x == q[2].x && q[2].y == q[3].y;
}

bool TPiece::IsTransformed() const {
    if (!source_ || !working_) return !IsAxisAlignedRect();
    const IntRect placed = GetSourceRect().MovedTo(working_->GetBounds().TopLeft());
    return !(corners_ == DoubleQuad::FromRect(placed));
}

IntRect TPiece::GetBounds() const {
    if (working_) return working_->GetBounds();
    return CornerBox(corners_);
}

IntRect TPiece::GetImageRect() const {
    const IntRect source = GetSourceRect();
    return IntRect{0, 0, source.Width(), source.Height()}.MovedTo(GetBounds().TopLeft());
}

DoublePoint TPiece::GetCenter() const {
    if (IsTransformed()) return corners_.Centroid();
    return DoublePoint(GetBounds().Center());
}

bool TPiece::Contains(IntPoint point) const {
    if (!IsTransformed()) return GetBounds().Contains(point);
    const double px = point.x, py = point.y;
    int positive = 0;
    for (int k = 0; k < 4; ++k) {
        const DoublePoint a = corners_[k], b = corners_[(k + 1) & 3];
        const double s = (a.y - b.y) * (px - b.x) - (py - b.y) * (a.x - b.x);
        if (s > 0) ++positive;
    }
    return positive == 4 || positive == 0;
}

void TPiece::SetAnchor(IntPoint p) {
    const IntRect b = GetBounds();
    anchor_ = {static_cast<double>(p.x - b.left) / b.Width(), static_cast<double>(p.y - b.top) / b.Height()};
}

void TPiece::RestoreAlpha(const IntRect& rect) {
    if (working_ && rect.Intersects(GetBounds()))
        working_->DecodeAlpha(rect, alphaCode_.data(), alphaCode_.size());
}

void TPiece::RestoreAlphaOnce(const IntRect& rect) {
    if (alphaRestored_) return;
    RestoreAlpha(rect);
    alphaRestored_ = true;
}

void TPiece::ScaleWorkingValues(double factor) {
    working_->ScaleValues(factor);
}

void TPiece::DrawInto(TImage& image, const IntRect& rect) const {
    image.CompositeRect(*working_, rect);
}

void TPiece::ReleaseSource() {
    source_.reset();
    sourceRevision_ = gNextSourceRevision++;
    if (working_) working_->DropLevels();
}

void TPiece::SetWarpTo(TPiece* p) {
    warpTo_ = p;
    warped_ = p && p != this;
}

bool TPiece::ChainContains(const TPiece* p) const {
    if (!warpTo_) return p == nullptr;
    bool found = false;
    const TPiece* last = nullptr;
    WalkChain(warpTo_, [&](const TPiece* q) {
        last = q;
        found = q == p;
        return !found;
    });
    // A chain that ends in a missing link contains null.
    return found || (p == nullptr && last && !last->GetWarpTo());
}

bool TPiece::IsInPerspective() const {
    bool selfLinked = false;
    WalkChain(warpTo_, [&](const TPiece* q) {
        selfLinked = q->GetWarpTo() == q;
        return true;
    });
    return selfLinked;
}

void TPiece::RestorePreviousCorners() {
    if (!hasPreviousCorners_) return;
    corners_ = previousCorners_;
    RebuildRendering();
    hasPreviousCorners_ = false;
}

PieceState TPiece::GetState() const {
    return {GetName(), warpTo_ ? warpTo_->GetName() : nullptr, rotation_, scale_, corners_, warped_};
}

void TPiece::SetState(const PieceState& state, TPiece* warpTo) {
    const char* warpToName = warpTo_ ? warpTo_->GetName() : nullptr;
    if (SameName(GetName(), state.name) && SameName(warpToName, state.warpToName) &&
        rotation_ == state.rotation && scale_ == state.scale && corners_ == state.corners &&
        warped_ == state.warped)
        return;
    warpTo_ = warpTo;
    rotation_ = state.rotation;
    scale_ = state.scale;
    corners_ = state.corners;
    warped_ = state.warped;
    // Judged on the state's own corners: a piece merely moved elsewhere is
    // not transformed and comes back as an exact copy of its source.
    const IntPoint topLeft = state.corners[0].Truncated();
    if (!(state.corners == DoubleQuad::FromRect(GetSourceRect().MovedTo(topLeft)))) {
        RebuildRendering();
    } else {
        RebuildFromSource();
        MoveTo(topLeft);
        // The rebuild clears the flag; the state's own flag is what returns.
        warped_ = state.warped;
    }
}

void TPiece::RebuildRendering() {
    const IntPoint previousTopLeft = GetBounds().TopLeft();
    const double previousScale = scale_;
    const IntRect source = GetSourceRect();
    TQuadMap map(source, corners_, bilinear_);
    bool mappable = IsMappable(corners_);
    if (mappable) {
        const IntRect mapped = CornerBox(corners_);
        mappable = mapped.Width() / source.Width() <= kMaxMappedFactor &&
                   mapped.Height() / source.Height() <= kMaxMappedFactor;
    }
    if (mappable) {
        // The warp fills the map's own bounds, which reach far beyond the
        // corners when the source rectangle (grown by a pixel for bilinear
        // sampling) comes near the map's vanishing line.
        const IntRect warped = map.GetBounds();
        mappable = !warped.IsEmpty() && warped.Width() / (source.Width() + 2) <= kMaxWarpFactor &&
                   warped.Height() / (source.Height() + 2) <= kMaxWarpFactor;
    }
    if (!mappable) {
        Reset();
        Scale(previousScale, true);
        MoveTo(previousTopLeft);
        throw TImageMappingException();
    }
    // Raster and alpha code are replaced together once both exist: a refused
    // allocation leaves the previous pair.
    HostPtr<TColorRaster> working = bilinear_ ? source_->MapToRasterBilinear(map) : source_->MapToRaster(map);
    HostBuffer code = working->EncodeAlpha();
    working_ = std::move(working);
    alphaCode_ = std::move(code);
}

// Links and clumps. A clump is walked depth-first from the piece it starts
// at, through each piece's links in list order, visiting every piece once;
// depth is 0 for the call that starts a walk, and the walk itself is
// internal. The whole clump is known before anything moves, so a failed
// allocation moves nothing.

void TPiece::Connect(TPiece& other, const TAdjacentEntry& entry) {
    AddEdge(other, entry.offset, entry.confidence);
}

void TPiece::AddEdge(TPiece& other, IntPoint offset, double confidence) {
    // Room on both sides first, so that a failed allocation leaves no
    // one-sided link.
    neighbours_->Reserve(neighbours_->Count() + 1);
    other.neighbours_->Reserve(other.neighbours_->Count() + 1);
    neighbours_->Append({&other, offset, confidence});
    other.neighbours_->Append({this, -offset, confidence});
}

void TPiece::RemoveEdge(const TPiece& other) {
    neighbours_->RemoveAll(&other);
}

int32_t TPiece::ClumpSize(int32_t) {
    return static_cast<int32_t>(ClumpOf(*this).size());
}

// The walk never comes back to where it started: a piece is not connected
// to itself.
bool TPiece::IsConnectedTo(const TPiece& other, int32_t) {
    return &other != this && InClump(ClumpOf(*this), &other);
}

void TPiece::MoveClump(IntPoint delta, int32_t) {
    for (TPiece* piece : ClumpOf(*this)) piece->MoveBy(delta);
}

HostVector<TPiece*> TPiece::Clump() {
    return ClumpOf(*this);
}

IntRect TPiece::ClumpBounds(int32_t) {
    IntRect bounds = GetBounds();
    for (const TPiece* piece : ClumpOf(*this)) bounds = bounds.Union(piece->GetBounds());
    return bounds;
}

IntRect TPiece::OverlapRect(const TPiece& other) const {
    IntRect r = GetBounds().Intersect(other.GetBounds()).Inset(1, 1);
    if (r.IsEmpty()) return r;
    ClipToOutline(*this, r);
    ClipToOutline(other, r);
    return r;
}

void TPiece::GetPieceMap(TFullQuadMap& map) const {
    map = TFullQuadMap(GetImageRect(), corners_);
}

DoublePoint TPiece::MapFromSource(DoublePoint p) const {
    TFullQuadMap map(GetSourceRect(), corners_);
    return map.MapPointFromSource(p);
}

void TPiece::OverlapCentres(DoublePoint& inLink, DoublePoint& inOwn) const {
    const DoublePoint centre(GetBounds().Intersect(warpTo_->GetBounds()).Center());
    TFullQuadMap linkMap(warpTo_->GetSourceRect(), warpTo_->GetCorners());
    TFullQuadMap ownMap(GetSourceRect(), corners_);
    inLink = linkMap.MapPoint(centre);
    inOwn = ownMap.MapPoint(centre);
}

DoubleQuad TPiece::CorrectedCorners(const DoubleQuad& boundsCorners) const {
    if (!IsTransformed()) return boundsCorners;
    TFullQuadMap current;
    GetPieceMap(current);
    TFullQuadMap correction(GetBounds(), boundsCorners);
    correction.Concatenate(current);
    return correction.MapRectFromSource(GetImageRect());
}

void TPiece::ApplyCorrection(const DoubleQuad& boundsCorners) {
    SetWarpedCorners(CorrectedCorners(boundsCorners));
}

void TPiece::ApplyMapToCorners(TQuadMap& map) {
    DoubleQuad mapped = corners_;
    for (auto& corner : mapped.p) corner = map.MapPoint(corner);
    SetWarpedCorners(mapped);
}

void TPiece::SetWarpedCorners(const DoubleQuad& quad) {
    corners_ = quad;
    RebuildRendering();
    warped_ = true;
}

}  // namespace vl
