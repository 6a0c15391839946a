// The image strip: one thumbnail per piece not yet placed, in a row from
// (4, 3) with 4 pixels between thumbnails. Its lightbox list holds the
// thumbnails hidden because their piece is placed on the work area.
// Thumbnails can be reordered by dragging and the row scrolled by the two
// scroll buttons or the Move View tool.
#pragma once

#include <cstdint>

#include "geometry/IntPoint.h"
#include "geometry/IntRect.h"
#include "ui/LayoutItems.h"
#include "ui/UICanvas.h"

namespace vl {

class Lightbox : public UICanvas {
public:
    // Distance of the row from the strip's left edge and between thumbnails.
    static constexpr int32_t kThumbnailGap = 4;
    // Top of the row; thumbnails are the strip's height minus twice this.
    static constexpr int32_t kThumbnailTop = 3;
    // Scroll button items.
    static constexpr int32_t kScrollLeftItem = layout_item::kStripLeft;
    static constexpr int32_t kScrollRightItem = layout_item::kStripRight;

    Lightbox(int32_t width, int32_t height, PluginGlobals* globals);

    int32_t GetMode() const override { return kModeNormal; }
    void ClampViewOffset(IntPoint&) override {}
    void PiecesChanged() override {}
    void CompositionChanged() override {}
    void DrawOverlay() override {}
    bool IsControlDown() const override { return false; }
    bool IsShiftDown() const override { return false; }

    // Reordering thumbnails with the Select Image tool.
    void BeginDrag(IntPoint point) override;
    void Drag(IntPoint point) override;
    void EndDrag(IntPoint point) override;
    // Scrolling the row with the Move View tool.
    void BeginMoveView(IntPoint) override {}
    void MoveView(IntPoint point) override;
    void EndMoveView(IntPoint point) override;

    // The piece dragged on work (if any) goes back to work's lightbox list
    // and its thumbnail reappears under point, dragged on.
    void DropFromStrip(IntPoint point, UICanvas& work) override;
    // The selected thumbnail leaves the row (its piece went to the work
    // area); the row closes up and stays in view.
    void ReturnSelected() override;
    // Hides the thumbnails of the pieces work has placed and lays the others
    // out in a row again.
    void SyncWith(UICanvas& work) override;

    // A thumbnail for piece: its source image at the strip's thumbnail
    // height, appended at the end of the row.
    void AddThumbnail(const TPiece& piece);
    // Every hidden thumbnail back at the end of the row.
    void ReturnAllThumbnails(bool redraw);
    // The strip reacts to the pointer (not dimmed, item enabled) or not.
    void SetStripActive(bool on);
    void SetScrollButtons(int32_t leftItem, int32_t rightItem);
    // Enables each button exactly when the row extends past the view on its
    // side.
    void UpdateScrollButtons();
    // Moves the row by a page toward the button's side: the thumbnail cut by
    // that edge (or the first one beyond it) comes to the other edge, the
    // end of the row no further than a gap inside the view.
    void ScrollStrip(int32_t buttonItem);
    // At least two thumbnails and the row wider than the view.
    bool CanScroll() const;

    int32_t ThumbnailHeight() const { return Height() - 2 * kThumbnailTop; }
    // Where a thumbnail dropped at point would go in the row.
    int32_t DropIndexAt(IntPoint point) const;

protected:
    // A thumbnail only joins the row's list: no drawing, no notification.
    void Placed(TPiece& piece, bool makeRoot) override;

private:
    // Lays the shown thumbnails out in a row from (4, 3).
    void LayOutRow();
    // Moves every shown thumbnail by offset (the row scrolls).
    void MoveRow(int32_t dx);
    // The next free place at the end of the row.
    IntPoint EndOfRow() const;

    int32_t leftButton_ = kScrollLeftItem;
    int32_t rightButton_ = kScrollRightItem;
    IntRect dragStartBounds_;
    int32_t dropIndex_ = 0;
};

}  // namespace vl
