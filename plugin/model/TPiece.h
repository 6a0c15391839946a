// One source image placed in the composition. A piece owns the image at the
// reduced size at which it was read (its source raster) and the image as it
// lies on the canvas (its working raster, at the piece's integer bounds).
// Its place is given by four corners in canvas coordinates; every change of
// the corners ends with the working raster rebuilt from them, except MoveTo
// and Translate, which move the working raster as a whole.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/DoublePoint.h"
#include "geometry/DoubleQuad.h"
#include "geometry/IntPoint.h"
#include "geometry/IntRect.h"
#include "model/PieceState.h"

namespace vl {

class TRaster;
class TColorRaster;
class TImage;
class TQuadMap;
class TFullQuadMap;
class TAdjacentList;
struct TAdjacentEntry;

class TPiece final : public THostObject {
public:
    // Takes ownership of source (not null) and copies name (may be null).
    // Corners, working raster and alpha code are built as by Reset.
    TPiece(HostPtr<TColorRaster> source, const char* name);
    ~TPiece();
    TPiece(const TPiece&) = delete;
    TPiece& operator=(const TPiece&) = delete;

    // New corners for the piece's bounds; composes with an existing warp.
    void ApplyCorrection(const DoubleQuad& boundsCorners);
    // The corners ApplyCorrection would give the piece.
    DoubleQuad CorrectedCorners(const DoubleQuad& boundsCorners) const;
    // A clean rotated and scaled rectangle at the current centre; drops the
    // warp-to link unless the piece is its own (the vanishing point).
    void RebuildCorners();
    // Back to the source rectangle: scale 1, rotation 0, no link, no warp.
    void Reset();

    // Rotates about the corners' centroid; rotation is kept in (-2π, 2π).
    // May throw TImageMappingException (the piece is then reset).
    void Rotate(double delta);
    double GetRotation() const { return rotation_; }
    // Store the field only.
    void SetRotation(double value) { rotation_ = value; }
    // Scales the corners about the canvas origin; updateScale also
    // multiplies the scale field. May throw TImageMappingException.
    void Scale(double factor, bool updateScale);
    double GetScale() const { return scale_; }
    void SetScale(double value) { scale_ = value; }
    // Every corner through map's destination-to-source direction.
    void ApplyMapToCorners(TQuadMap& map);

    // The corners differ from the source rectangle at the working raster's
    // top-left (without rasters: not an axis-aligned rectangle).
    bool IsTransformed() const;
    // y0 = y1, x0 = x3, x1 = x2, y2 = y3, compared exactly.
    bool IsAxisAlignedRect() const;
    bool IsWarped() const { return warped_; }
    // An axis-aligned rectangle inside both pieces' outlines.
    IntRect OverlapRect(const TPiece& other) const;

    // Restores the working raster's alpha inside rect from the alpha code.
    void RestoreAlpha(const IntRect& rect);
    void ScaleWorkingValues(double factor);
    // Composites the working raster into image within rect.
    void DrawInto(TImage& image, const IntRect& rect) const;
    void SetBilinear(bool bilinear) { bilinear_ = bilinear; }
    // Drops the source raster and the working raster's level cache; nothing
    // may rebuild the piece afterwards.
    void ReleaseSource();
    // Changes whenever the source raster does; no two pieces ever share a
    // revision, so that what is computed from a source can be kept under
    // the piece and its revision.
    uint64_t SourceRevision() const { return sourceRevision_; }

    // The working raster's rectangle, else the box of the truncated corners.
    IntRect GetBounds() const;
    // The source raster's size at the bounds' top-left.
    IntRect GetImageRect() const;
    DoublePoint GetCenter() const;
    bool Contains(IntPoint point) const;
    DoublePoint GetAnchor() const { return anchor_; }
    // The map from the image rectangle to the corners.
    void GetPieceMap(TFullQuadMap& map) const;
    TColorRaster* WorkingRaster() const { return working_.get(); }
    TColorRaster* SourceRaster() const { return source_.get(); }
    DoublePoint GetCorner(int k) const { return corners_[k]; }
    const DoubleQuad& GetCorners() const { return corners_; }

    // Moves corners and working raster so that the raster's top-left is p.
    void MoveTo(IntPoint p);
    // Moves the corners by v and the working raster by v rounded.
    void Translate(DoublePoint v);
    void MoveBy(IntPoint v) { Translate(DoublePoint(v)); }
    // Moves the corners by v and rebuilds the working raster there, so that
    // a move by a fraction of a pixel shows as well. Throws like
    // RebuildRendering; out of memory leaves the piece as it was.
    void MoveExactly(DoublePoint v);
    // Anchor := p as fractions of the bounds' width and height.
    void SetAnchor(IntPoint p);
    // RestoreAlpha unless already done since the last rebuild.
    void RestoreAlphaOnce(const IntRect& rect);
    void SetAlphaRestored(bool restored) { alphaRestored_ = restored; }
    bool IsAlphaRestored() const { return alphaRestored_; }
    // The piece's key, or null when it was created without a name.
    const char* GetName() const;

    TPiece* GetWarpTo() const { return warpTo_; }
    // warped := p is neither null nor this piece.
    void SetWarpTo(TPiece* p);
    // The link alone; the warped flag stays (the placement is redone next).
    void StoreWarpTo(TPiece* p) { warpTo_ = p; }
    // Whether p is met following the links from this piece's warp-to piece
    // (the final self-linked piece included); a chain ending in null
    // contains null.
    bool ChainContains(const TPiece* p) const;
    // The chain from the warp-to piece ends at a self-linked piece.
    bool IsInPerspective() const;
    bool IsVanishingPoint() const { return warpTo_ == this; }
    IntRect GetFlatRect() const { return flatRect_; }
    void CaptureFlatRect() { flatRect_ = GetBounds(); }

    void Connect(TPiece& other, const TAdjacentEntry& entry);
    void AddEdge(TPiece& other, IntPoint offset, double confidence);
    void RemoveEdge(const TPiece& other);
    int32_t ClumpSize(int32_t depth);
    bool IsConnectedTo(const TPiece& other, int32_t depth);
    void MoveClump(IntPoint delta, int32_t depth);
    // The pieces of this piece's clump in the order of the walk, this one
    // first.
    HostVector<TPiece*> Clump();
    IntRect ClumpBounds(int32_t depth);
    TAdjacentList& Neighbours() { return *neighbours_; }

    // Restores the corners kept for one restore, when there are any.
    void RestorePreviousCorners();
    bool HasPreviousCorners() const { return hasPreviousCorners_; }

    PieceState GetState() const;
    // Puts the piece into state with warpTo as its link; nothing when the
    // piece already matches it. May throw TImageMappingException.
    void SetState(const PieceState& state, TPiece* warpTo);

    // The centre of the overlap with the link, in the link's and in this
    // piece's own pixel frame.
    void OverlapCentres(DoublePoint& inLink, DoublePoint& inOwn) const;
    // A point of the source frame mapped onto the canvas.
    DoublePoint MapFromSource(DoublePoint p) const;

    void SetFullName(const char16_t* text);
    const HostU16String& GetFullName() const { return fullPath_; }
    IntRect GetSourceRect() const;

    // Stores the corners, rebuilds and updates the warped flag; out of
    // memory leaves the piece as it was.
    void SetCorners(const DoubleQuad& quad);
    // A new place with the rotation and scale fields that go with it (a
    // placement by matching), rebuilt, the warped flag updated. Throws like
    // RebuildRendering; out of memory leaves the piece as it was.
    void SetPlacement(const DoubleQuad& quad, double rotation, double scale);
    // Stores the corners, rebuilds and marks the piece warped.
    void SetWarpedCorners(const DoubleQuad& quad);
    void UpdateWarped();
    // Maps the source raster onto the corners as the new working raster.
    // Refuses a result seven or more times the source's width or height,
    // and corners no projective map reaches (three on one line, as all-zero
    // corners are, or coordinates out of range): the piece is reset, rescaled to its previous scale and moved
    // back to its previous top-left, then TImageMappingException is thrown.
    void RebuildRendering();

private:
    // The rebuild step of Reset: corners and working raster from the source.
    void RebuildFromSource();
    // RebuildRendering for new corners; out of memory puts the old ones back.
    void RebuildAt(const DoubleQuad& quad);

    HostU16String fullPath_;
    HostBuffer name_;
    double scale_ = 1.0;
    double rotation_ = 0.0;
    DoubleQuad corners_;
    bool warped_ = false;
    TPiece* warpTo_ = nullptr;
    DoublePoint anchor_;
    HostPtr<TColorRaster> source_;
    uint64_t sourceRevision_;
    HostBuffer alphaCode_;
    HostPtr<TColorRaster> working_;
    DoubleQuad previousCorners_;
    bool bilinear_ = true;
    bool alphaRestored_ = false;
    bool hasPreviousCorners_ = false;
    HostPtr<TAdjacentList> neighbours_;
    IntRect flatRect_;
};

}  // namespace vl
