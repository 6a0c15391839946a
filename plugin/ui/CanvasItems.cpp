/*
 * Ties the dialog's canvas items to the canvases of the open session. MakeCanvasItem installs the
 * callbacks; at each draw, DrawCanvasItem looks up the canvas by item id and lends it the host's
 * drawer for that call. Without a session, or for an id not listed, the lookup gives null and only
 * the frame is drawn.
 */
#include "ui/CanvasItems.h"

#include "ui/CanvasTracking.h"
#include "ui/DialogCallbacks.h"
#include "ui/DialogContext.h"
#include "ui/LayoutItems.h"
#include "ui/Lightbox.h"
#include "ui/Navigator.h"
#include "ui/UICanvas.h"

namespace vl {

namespace {

// Clears the canvas's draw port when the draw callback ends, however it ends.
class DrawPortScope {
public:
    DrawPortScope(UICanvas& canvas, VLDMDrawerRef drawer) : canvas_(canvas) { canvas_.SetDrawer(drawer); }
    ~DrawPortScope() { canvas_.SetDrawer(nullptr); }
    DrawPortScope(const DrawPortScope&) = delete;
    DrawPortScope& operator=(const DrawPortScope&) = delete;

private:
    UICanvas& canvas_;
};

}  // namespace

DialogItem MakeCanvasItem(VLDMDialogRef dialog, int32_t id) {
    const DialogItem item = ReplaceItem(ItemOf(dialog, id), kVLDMUserType);
    item.SetTrack(TrackCanvasItem);
    item.SetDraw(DrawCanvasItem);
    // The navigator has an action mask of its own; every other id gets the common canvas mask.
    item.SetActionMask(id == layout_item::kNavigator ? vlDMNavigatorActionMask : vlDMCanvasActionMask);
    return item;
}

UICanvas* CanvasOfItem(int32_t id) {
    const DialogSession* session = OpenSession();
    if (session == nullptr) return nullptr;
    switch (id) {
        case layout_item::kWorkArea:
            return session->Work();
        case layout_item::kStrip:
            return session->Strip();
        case layout_item::kNavigator:
            return session->NavigatorCanvas();
        default:
            return nullptr;
    }
}

void DrawCanvasItem(VLDMItemRef item, VLDMDrawerRef drawer) {
    GuardNotify(item, [&] {
        const DialogItem canvasItem(item);
        const IntRect local = canvasItem.LocalRect();
        UICanvas* canvas = CanvasOfItem(canvasItem.Id());
        if (canvas != nullptr) {
            // The port has to be set before the refresh and the outline; the scope ends ahead of
            // the frame, which uses drawer directly.
            DrawPortScope port(*canvas, drawer);
            canvas->Refresh(canvas->GetUpdateRect());
            if (canvas->IsAltDown())
                canvas->DrawHighlight();
            else
                canvas->DrawOverlay();
        }
        // Drawn last, so that the picture cannot cover the frame.
        const VLHostRect frame = ToHost(local);
        CheckHost(Dlg().drawer->SetColorIndex(drawer, vlDMColorBlack));
        CheckHost(Dlg().drawer->FrameRect(drawer, &frame));
    });
}

}  // namespace vl
