// The navigator: a reduced copy of every placed piece of the work area and
// the frame of the part of the work area that is in view. Dragging the frame
// scrolls the work area. The navigator redraws only through RedrawAll, so
// work-area changes do not repaint it piecemeal.
#pragma once

#include <cstdint>

#include "geometry/IntPoint.h"
#include "geometry/IntRect.h"
#include "ui/UICanvas.h"

namespace vl {

class Navigator : public UICanvas {
public:
    // work is the canvas mirrored; it outlives the navigator's use of it.
    Navigator(int32_t width, int32_t height, PluginGlobals* globals, UICanvas& work);

    void PiecesChanged() override {}
    void CompositionChanged() override {}
    // Acts only inside RedrawAll.
    void RedrawRect(const IntRect& rect, TProgressIndicator* progress = nullptr) override;
    bool IsShiftDown() const override { return false; }
    // The view frame.
    void DrawOverlay() override;

    // Dragging the view frame.
    void BeginDrag(IntPoint point) override;
    void Drag(IntPoint point) override;
    void EndDrag(IntPoint point) override;

    // Makes a copy of piece (like a thumbnail, at the navigator's height)
    // and keeps it in the lightbox list until the work area places it.
    void AddCopy(const TPiece& piece);
    // Follows the work area: placed copies, shown region, offset and scale,
    // then a full redraw.
    void Update();
    void RedrawAll();

    // The view frame in navigator coordinates (without the drag offset).
    IntRect ViewFrame() const;
    double GetScale() const { return scale_; }
    IntPoint GetOffset() const { return offset_; }

private:
    UICanvas& work_;
    bool redrawAllowed_ = false;
    IntPoint offset_;
    double scale_ = 1.0;
    IntRect shown_;
    IntPoint grabPoint_;
    IntPoint dragOffset_;
};

}  // namespace vl
