// The route of a Select Image pointer event between the image strip and the
// work area. The dialog manager delivers a drag to the item that got the
// press; this follows the pointer in dialog coordinates instead, so that a
// piece dragged across the border continues on the canvas under the pointer.
#pragma once

#include <cstdint>

#include "geometry/IntPoint.h"
#include "geometry/IntRect.h"

namespace vl {

class TransferTracker {
public:
    struct Route {
        // The item (strip or work area) the event goes to.
        int32_t item;
        // The pointer has just come into that canvas from outside it: the
        // piece dragged on the other canvas crosses over.
        bool entered;
    };

    // Routes one event that arrived at item, the pointer at position (dialog
    // coordinates); strip and work are the two items' bounds. A press only
    // starts the route; outside both canvases an event stays with the item
    // of the previous one.
    Route Follow(int32_t action, IntPoint position, int32_t item, const IntRect& strip, const IntRect& work);

    void Reset() { *this = TransferTracker(); }

private:
    void Remember(IntPoint position, int32_t item) {
        lastPosition_ = position;
        lastItem_ = item;
    }

    IntPoint lastPosition_;
    int32_t lastItem_ = 0;  // 0 before the first event
};

}  // namespace vl
