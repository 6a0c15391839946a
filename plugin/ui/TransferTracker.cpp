/*
 * Picks the target item for each pointer event from its position and what the previous call
 * remembered, so events must be passed in order.
 */
#include "ui/TransferTracker.h"

#include "VLDialogSuites.h"
#include "ui/LayoutItems.h"

namespace vl {

TransferTracker::Route TransferTracker::Follow(int32_t action, IntPoint position, int32_t item,
                                               const IntRect& strip, const IntRect& work) {
    Route route{item, false};
    if (action == vlDMActionButtonDown) {
        Remember(position, item);
        return route;
    }
    const bool inStrip = strip.Contains(position);
    const bool inWork = work.Contains(position);
    const bool wasInStrip = strip.Contains(lastPosition_);
    const bool wasInWork = work.Contains(lastPosition_);
    if (!inStrip && !inWork) {
        if (lastItem_ != 0) route.item = lastItem_;
    } else if (inStrip) {
        route.item = layout_item::kStrip;
        route.entered = !wasInStrip;
    } else {
        route.item = layout_item::kWorkArea;
        route.entered = !wasInWork;
    }
    // Keeps the routed item, not the one passed in: a drag from strip to work area that then
    // leaves both stays with the work area.
    Remember(position, route.item);
    return route;
}

}  // namespace vl
