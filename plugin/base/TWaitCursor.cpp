#include "base/TWaitCursor.h"

#include "base/PluginGlobals.h"
#include "base/StatusText.h"
#include "base/THostContext.h"

namespace vl {

TWaitCursor::TWaitCursor() : savedCursor_(vlDMCursorArrow) {
    if (!IsDialogOpen()) return;
    const THostContext& context = THostContext::Get();
    CheckHost(context.DMItem().GetCursor(OpenDialogGlobals()->workAreaItem, &savedCursor_));
    CheckHost(context.DMBasic().SetCursor(vlDMCursorWait));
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
