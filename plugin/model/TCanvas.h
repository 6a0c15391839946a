// The composition: an ordered set of pieces on a plane, drawn into the
// canvas's own picture (TImage), with a selection, a view scale, a mode
// (normal or perspective), the current tool and a few settings. Every
// algorithm of the program works on a composition through this interface;
// the dialog's canvases derive from it and supply the display and input.
//
// Canvas coordinates are pixels of the reduced source images times the view
// scale. The canvas owns the pieces in its list; RemovePiece hands one back
// to the caller without destroying it.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/IntPoint.h"
#include "geometry/IntRect.h"
#include "raster/TImage.h"

namespace vl {

class TPiece;
class TColorRaster;
class TProgressIndicator;

class TCanvas : public TImage {
public:
    static constexpr int32_t kModeNormal = 0;
    static constexpr int32_t kModePerspective = 1;
    static constexpr int32_t kToolSelect = 0;
    static constexpr int32_t kToolVanishingPoint = 3;
    // Offset between pieces added without a position.
    static constexpr IntPoint kCascadeStep{75, 50};

    // A picture of that size cleared to transparent white.
    TCanvas(int32_t width, int32_t height);
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // Pieces in the list.

    // Creates a piece for raster (owned) and name and inserts it: at
    // position (0, 0) its top-left goes to the cascade position, which then
    // moves on; any other position is the piece's centre. Returns the piece,
    // owned by the canvas.
    TPiece* AddPiece(HostPtr<TColorRaster> raster, const char* name, IntPoint position);
    // Appends piece, renders it and reports the change. With makeRoot the
    // first piece of an empty canvas becomes the vanishing-point piece when
    // it has no link. The canvas owns the piece once it is in the list; when
    // the append itself fails the caller keeps it.
    virtual void InsertPiece(TPiece* piece, bool makeRoot);
    // Places a new piece by matching against the pieces on the canvas, else
    // to the right of the rightmost one.
    TPiece* AddPieceByMatching(HostPtr<TColorRaster> raster, const char* name);
    // Takes piece out of the list (not destroyed), keeping the selection
    // consistent and dropping the others' links to it.
    void RemovePiece(TPiece* piece);
    // Removes and destroys the selected piece; requires a selection.
    void DeleteSelected();
    int32_t CountPieces() const { return static_cast<int32_t>(pieces_.size()); }
    TPiece* GetPiece(int32_t index) const { return pieces_[static_cast<std::size_t>(index)]; }
    // First piece whose name is the same pointer or equal byte for byte.
    TPiece* FindPiece(const char* name) const;
    // The union of all pieces' bounds; empty without pieces.
    IntRect GetPiecesBounds() const;
    // MoveBy on every piece; returns the piece count.
    int32_t MovePieces(IntPoint offset);
    void MoveAllTo(IntPoint point);
    // Moves the composition's centre to the picture's centre.
    void CenterPieces();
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
    // The selected piece's bounds clipped to the visible rectangle.
    IntRect GetSelectionRect() const;
    void RegularizeSelected();
    // Moves the selected piece by offset (select tool only).
    void MoveSelected(IntPoint offset);

    // Settings.
    int32_t GetTool() const { return tool_; }
    void SetTool(int32_t tool) { tool_ = tool; }
    bool IsSnapOn() const { return snap_; }
    void SetSnap(bool on) { snap_ = on; }
    bool ToggleSnap() { return snap_ = !snap_; }
    virtual int32_t GetMode() const { return mode_; }
    void SetMode(int32_t mode) { mode_ = mode; }
    double GetViewScale() const { return viewScale_; }
    // Scales the composition about the centre of its bounds.
    virtual void SetViewScale(double scale);
    void SetAuxFlag(bool on) { auxFlag_ = on; }
    bool GetAuxFlag() const { return auxFlag_; }
    void SetDrawMode(int32_t mode) { drawMode_ = mode; }
    void SetDrawModes(int32_t mode) { drawMode_ = mode; }
    int32_t GetDrawMode() const { return drawMode_; }
    void SetFeatherWidth(int32_t width) { featherWidth_ = width; }
    int32_t GetFeatherWidth() const { return featherWidth_; }
    void SetVisibleRect(const IntRect& rect) { visibleRect_ = rect; }
    bool IsDragging() const { return dragging_; }
    double PairConfidenceMin() const { return pairConfidenceMin_; }
    double NeighbourConfidenceMin() const { return neighbourConfidenceMin_; }

    // Drawing.

    // Brings area of the picture up to date: feathering, compositing,
    // flattening; with show also puts it on screen.
    void Render(const IntRect& area, bool show, TProgressIndicator* progress = nullptr);
    // Quick repaint of rect: white, then every meeting piece pasted in order.
    void Redraw(const IntRect& rect, bool show);
    // Clears rect (clipped) to white and renders it.
    virtual void RedrawRect(const IntRect& rect, TProgressIndicator* progress = nullptr);
    // Repaints rect extended by the selection, by draw mode.
    void RedrawSelection(const IntRect& rect);
    // Renders rect without the selected piece, then lays it over dimmed.
    void RedrawWithoutSelected(const IntRect& rect);

    // What the dialog's canvases supply.
    virtual void PiecesChanged() = 0;
    virtual void CompositionChanged() = 0;
    virtual void SetDisplayRect(const IntRect& rect) = 0;
    virtual bool IsControlDown() const = 0;
    virtual bool IsShiftDown() const = 0;
    virtual bool IsAltDown() const = 0;
    virtual bool IsDoubleClick() const = 0;
    virtual void ClearDoubleClick() = 0;
    virtual void Refresh(const IntRect& rect) = 0;

    // Pointer input and tools.
    void MouseDown(IntPoint point);
    void MouseMove(IntPoint point);
    void MouseUp(IntPoint point);
    virtual void BeginDrag(IntPoint point);
    virtual void Drag(IntPoint point);
    virtual void EndDrag(IntPoint point);
    virtual void BeginMoveView(IntPoint point);
    virtual void MoveView(IntPoint point);
    virtual void EndMoveView(IntPoint point);
    void BeginRotate(IntPoint point);
    void RotateDrag(IntPoint point);
    void EndRotate(IntPoint point);
    void SelectAt(IntPoint point);
    void ZoomAt(IntPoint point);
    // Selects the placed piece under point whose centre is nearest.
    void PickPieceAt(IntPoint point, bool redisplay);
    // Limits a move of the whole composition so that it stays in view.
    virtual void ClampViewOffset(IntPoint& offset);
    void ResetZoom();
    void RestoreZoom();

    // Matching and snapping.
    bool MatchToOthers(TPiece& piece, TProgressIndicator* progress = nullptr);
    bool MatchPair(TPiece& a, TPiece& b);
    bool Snap();
    TPiece* BestNeighbour(IntRect& overlap) const;
    int32_t BestNeighbourIndex(IntRect& overlap, int32_t index) const;

    // Perspective.
    void PerspectiveCorrectAll(int32_t vanishingIndex);
    void LeavePerspective();
    void AttachSelectedInPerspective(bool redraw, bool refine);
    void ChangeVanishingPoint();
    void MoveSelectedInPerspective(IntPoint point);
    // Returns the changed area.
    IntRect PlaceInPerspective(TPiece& neighbour, TPiece& piece, bool match);
    IntRect RefineInPerspective(TPiece& neighbour, TPiece& piece);
    int32_t DefaultVanishingPoint() const;

protected:
    // Puts piece at the end of the list; throws before taking it when the
    // list cannot grow.
    void AppendPiece(TPiece* piece);
    // Takes the piece at index out of the list, keeping the selection
    // consistent; returns it.
    TPiece* TakePieceAt(int32_t index);

    int32_t drawMode_ = 3;
    HostVector<TPiece*> pieces_;
    int32_t selectedIndex_ = -1;
    int32_t featherWidth_ = 8;
    bool snap_ = true;
    int32_t mode_ = kModeNormal;
    bool dragging_ = false;
    bool auxFlag_ = false;
    IntRect visibleRect_ = kAllRect;
    IntPoint lastPoint_;
    IntPoint pressPoint_;
    IntPoint cascadePosition_;
    double dragAngle_ = 0.0;
    double viewScale_ = 1.0;
    double savedViewScale_ = 1.0;
    double pairConfidenceMin_ = 15.0;
    double neighbourConfidenceMin_ = 20.0;
    int32_t tool_ = kToolSelect;
    int32_t axisLock_ = 0;
};

}  // namespace vl
