// Shows the host's wait cursor for the life of the guard while the layout
// dialog is open; does nothing otherwise.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"

namespace vl {

class TWaitCursor : public THostObject {
public:
    // Saves the work area's cursor and shows the wait cursor. Host failures
    // are thrown as THostError.
    TWaitCursor();
    // Shows the saved cursor again.
    virtual ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    int32_t savedCursor_;
    // Whether the constructor changed the cursor (the dialog was open).
    bool active_ = false;
};

}  // namespace vl
