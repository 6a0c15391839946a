// What a tracker and a notifier carry. They live on the stack of the
// delivery that hands them to a callback.
#pragma once

#include <QRect>
#include <cstdint>

#include "VLDialogSuites.h"

namespace vl::host {

class DialogItem;

struct Tracker {
    VLHostPoint point{};    // in the coordinates of the item (or dialog) tracked
    int32_t action = 0;     // vlDMAction...
    int32_t modifiers = 0;  // vlDMMod...
    int32_t key = 0;        // virtual key of a key stroke
};

struct Notifier {
    DialogItem* item = nullptr;
    const char* type = kVLDMUserChangedNotifier;
};

inline VLDMTrackerRef ToRef(Tracker* tracker) {
    return reinterpret_cast<VLDMTrackerRef>(tracker);
}
inline Tracker* FromRef(VLDMTrackerRef tracker) {
    return reinterpret_cast<Tracker*>(tracker);
}
inline VLDMNotifierRef ToRef(Notifier* notifier) {
    return reinterpret_cast<VLDMNotifierRef>(notifier);
}
inline Notifier* FromRef(VLDMNotifierRef notifier) {
    return reinterpret_cast<Notifier*>(notifier);
}

inline QRect ToQRect(const VLHostRect& rect) {
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}
inline VLHostRect ToHostRect(const QRect& rect) {
    return VLHostRect{rect.top(), rect.left(), rect.top() + rect.height(), rect.left() + rect.width()};
}

// The mask bit that lets an action through to a track callback; 0 for none.
int32_t MaskBitOfAction(int32_t action);

}  // namespace vl::host
