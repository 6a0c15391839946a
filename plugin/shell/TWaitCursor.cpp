/*
 * Swaps the dialog's cursor for the wait cursor while an object lives, saving the work-area item's
 * cursor first and putting it back at the end.
 */
#include "shell/TWaitCursor.h"

#include "shell/PluginGlobals.h"
#include "shell/THostContext.h"

namespace vl {

TWaitCursor::TWaitCursor() : savedCursor_(vlDMCursorArrow) {
    THostContext* context = THostContext::Current();
    const PluginGlobals* globals = OpenDialogGlobals();
    if (context == nullptr || globals == nullptr || globals->workAreaItem == nullptr) return;
    CheckHost(context->DMItem().GetCursor(globals->workAreaItem, &savedCursor_));
    CheckHost(context->DMBasic().SetCursor(vlDMCursorWait));
    // Set last: after an early return above, the destructor has nothing to restore.
    active_ = true;
}

TWaitCursor::~TWaitCursor() {
    if (!active_) return;
    if (THostContext* context = THostContext::Current()) {
        // A cursor that cannot be restored is the host's to show.
        context->DMBasic().SetCursor(savedCursor_);
    }
}

}  // namespace vl
