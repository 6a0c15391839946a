// The composition: an ordered set of pieces on a plane, drawn into the
// canvas's own picture (TImage), with a selection, a view scale, a mode
// (normal or perspective) and a few settings. The algorithms of the layers
// above (matching and snapping, rendering, perspective placement, the tools)
// work on a composition through this interface; the dialog's canvases derive
// from it and supply the rendering and the display.
//
// Canvas coordinates are pixels of the reduced source images times the view
// scale. The canvas owns its pieces, placed and not placed, through one
// PieceLists; RemovePiece hands one back to the caller.
#pragma once

#include <cstdint>
#include <utility>

#include "base/HostMemory.h"
#include "geometry/IntPoint.h"
#include "geometry/IntRect.h"
#include "model/PieceLists.h"
#include "raster/TImage.h"

namespace vl {

class FullSizePixels;
class TPiece;
class TColorRaster;
class TProgressIndicator;

class TCanvas : public TImage {
public:
    static constexpr int32_t kModeNormal = 0;
    static constexpr int32_t kModePerspective = 1;
    // The view scales a canvas is shown at, and the step between them; a
    // composition's stored view scale lies in this range.
    static constexpr double kZoomMin = 0.125;
    static constexpr double kZoomMax = 1.0;
    static constexpr double kZoomStep = 0.125;
    // Offset between pieces added without a position.
    static constexpr IntPoint kCascadeStep{75, 50};

    // A picture of that size cleared to transparent white.
    TCanvas(int32_t width, int32_t height);
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // Pieces in the lists.

    // Creates a piece for raster (owned) and name and inserts it: at
    // position (0, 0) its top-left goes to the cascade position, which then
    // moves on; any other position is the piece's centre. Returns the piece,
    // owned by the canvas.
    TPiece* AddPiece(HostPtr<TColorRaster> raster, const char* name, IntPoint position);
    // Appends a new piece to the placed list (owned from the call on, also
    // when the list cannot grow: it is then destroyed) and shows it as
    // PlaceFromLightbox does. Returns the piece.
    TPiece* InsertNewPiece(HostPtr<TPiece> piece, bool makeRoot = true);
    // The lightbox piece moves to the end of the placed list (a failure to
    // make room leaves it where it was), then Placed follows.
    void PlaceFromLightbox(TPiece& piece, bool makeRoot);
    // The placed piece moves to the end of the lightbox list (a failure to
    // make room leaves it placed), keeping the selection on its piece; the
    // others' links to it go, and what was warped through it is rebuilt
    // flat and redrawn.
    void MoveToLightbox(TPiece& piece);
    // Takes piece out of the placed list, as MoveToLightbox does, and hands
    // it to the caller; null when it is not placed.
    HostPtr<TPiece> RemovePiece(TPiece& piece);
    // Removes and destroys the selected piece; requires a selection.
    void DeleteSelected();
    int32_t CountPieces() const { return static_cast<int32_t>(lists_.Placed().size()); }
    TPiece* GetPiece(int32_t index) const { return lists_.Placed()[static_cast<std::size_t>(index)]; }
    const HostVector<TPiece*>& Pieces() const { return lists_.Placed(); }
    // First piece whose name is the same pointer or equal byte for byte.
    TPiece* FindPiece(const char* name) const;
    // The lightbox list: pieces of this canvas that are not placed (for the
    // work area, the pieces shown in the strip), owned by the canvas too.
    int32_t CountLightbox() const { return static_cast<int32_t>(lists_.Lightbox().size()); }
    TPiece* LightboxPiece(int32_t index) const { return lists_.Lightbox()[static_cast<std::size_t>(index)]; }
    // The lightbox piece of that name (compared byte for byte), or null;
    // except, when given, is passed over.
    TPiece* FindInStrip(const char* name, const TPiece* except = nullptr) const;
    // The lightbox piece goes to the end of the lightbox list.
    void MoveToLightboxEnd(TPiece& piece) noexcept { lists_.MoveToLightboxEnd(piece); }
    // The union of all pieces' bounds; empty without pieces.
    IntRect GetPiecesBounds() const;
    // MoveBy on every piece; returns the piece count.
    int32_t MovePieces(IntPoint offset);
    void MoveAllTo(IntPoint point);
    // Moves the composition's centre to the picture's centre; returns by how
    // much.
    IntPoint CenterPieces();
    // Index of the last vanishing-point piece, or -1.
    int32_t IndexOfVanishingPoint() const;
    // Rebuilds flat every piece whose warp chain contains piece (and piece
    // itself when warped); leaves perspective mode when nothing but
    // vanishing points stays in it. Returns whether a dependent was rebuilt.
    bool UnwarpDependents(TPiece& piece);

    // Selection.
    int32_t GetSelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int32_t index) { selectedIndex_ = index; }
    TPiece* GetSelectedPiece() const;
    IntRect GetSelectedBounds() const;
    void RegularizeSelected();

    // Settings.
    bool IsSnapOn() const { return snap_; }
    void SetSnap(bool on) { snap_ = on; }
    bool ToggleSnap() { return snap_ = !snap_; }
    virtual int32_t GetMode() const { return mode_; }
    void SetMode(int32_t mode) { mode_ = mode; }
    double GetViewScale() const { return viewScale_; }
    // Scales the composition about the centre of its bounds.
    virtual void SetViewScale(double scale);
    // Stores the view scale alone, for pieces restored at that scale.
    void StoreViewScale(double scale) { viewScale_ = scale; }
    // View scale 1 for a long operation, and back to the scale before.
    void ResetZoom();
    void RestoreZoom();
    void SetAuxFlag(bool on) { auxFlag_ = on; }
    bool GetAuxFlag() const { return auxFlag_; }
    void SetDrawMode(int32_t mode) { drawMode_ = mode; }
    void SetDrawModes(int32_t mode) { drawMode_ = mode; }
    int32_t GetDrawMode() const { return drawMode_; }
    void SetFeatherWidth(int32_t width) { featherWidth_ = width; }
    int32_t GetFeatherWidth() const { return featherWidth_; }

    // Drawing.

    // Brings area of the picture up to date: feathering, compositing,
    // flattening; with show also puts it on screen. Supplied by the canvas
    // classes of the layers that render.
    virtual void Render(const IntRect& area, bool show, TProgressIndicator* progress = nullptr) = 0;
    // Quick repaint of rect: white, then every meeting piece pasted in order.
    void Redraw(const IntRect& rect, bool show);
    // Clears rect (clipped) to white and renders it.
    virtual void RedrawRect(const IntRect& rect, TProgressIndicator* progress = nullptr);
    // Repaints rect extended by the selection, by draw mode.
    void RedrawSelection(const IntRect& rect);
    // Renders rect without the selected piece, then lays it over dimmed.
    void RedrawWithoutSelected(const IntRect& rect);
    // The first half of that: rect rendered while the selected piece is out
    // of the picture. Canvases that keep such a picture supply it again.
    virtual void RenderWithoutSelected(const IntRect& rect);

    // The photos behind the pieces at full size; null where the pieces
    // have none (they are all there is).
    virtual const FullSizePixels* PhotoPixels() const { return nullptr; }

    // A note for the status line on how the last operation went (the photos
    // it could not correct, say), shown once in place of the usual text;
    // empty for none. Taking it clears it.
    void SetStatusNote(HostString note) { statusNote_ = std::move(note); }
    HostString TakeStatusNote() { return std::exchange(statusNote_, HostString()); }

    // What the dialog's canvases supply.
    virtual void PiecesChanged() = 0;
    virtual void CompositionChanged() = 0;
    virtual void SetDisplayRect(const IntRect& rect) = 0;
    virtual void Refresh(const IntRect& rect) = 0;

protected:
    // What follows the arrival of piece at the end of the placed list: with
    // makeRoot the only placed piece becomes the vanishing-point piece when
    // it has no link; the piece is rendered and the change reported.
    virtual void Placed(TPiece& piece, bool makeRoot);
    // What follows piece's leaving the canvas for the caller of RemovePiece
    // (nothing here): what was kept of it is dropped.
    virtual void Removed(const TPiece& piece);

    int32_t drawMode_ = 3;
    PieceLists lists_;
    int32_t selectedIndex_ = -1;
    int32_t featherWidth_ = 8;
    bool snap_ = true;
    int32_t mode_ = kModeNormal;
    bool auxFlag_ = false;
    IntPoint cascadePosition_;
    double viewScale_ = 1.0;
    double savedViewScale_ = 1.0;
    HostString statusNote_;

private:
    // The placed piece at index leaves the placed list: the selection stays
    // on its piece (none when it was the one).
    void ForgetPlacedIndex(int32_t index) noexcept;
    // The others' links to a piece that left the placed list go, and what
    // was warped through it is rebuilt flat and redrawn.
    void DetachPiece(TPiece& piece);
};

}  // namespace vl
