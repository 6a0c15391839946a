/*
 * Draws progress over the dialog's status line in strips, adding only what changed since the last
 * step. Set turns a step number into a pixel end, has FillBar paint from the previous end to it,
 * and remembers both for Step and the next Set. The status guard and the wait cursor are members,
 * so they also end when an operation is left by an exception.
 */
#include "base/TProgressIndicator.h"

#include <algorithm>

#include "base/CancelKey.h"
#include "base/StatusText.h"
#include "base/TException.h"
#include "base/THostContext.h"

namespace vl {

namespace {

// Draws the bar between x = from and x = to over the item's full height.
void FillBar(THostContext& context, VLDMItemRef item, const VLHostRect& local, int32_t from, int32_t to) {
    VLDMWindowRef window = nullptr;
    CheckHost(context.DMItem().GetWindow(item, &window));
    const VLDMDrawerSuite& drawers = context.DMDrawer();
    VLDMDrawerRef drawer = nullptr;
    CheckHost(drawers.CreateForWindow(window, &drawer));
    const VLHostRect bar{local.top, local.left + std::min(from, to), local.bottom,
                         local.left + std::max(from, to)};
    VLErr error = drawers.SetColorIndex(drawer, vlDMColorBlue);
    if (error == vlNoErr) error = drawers.FillRect(drawer, &bar);
    // The drawer is released before the error is thrown, so a failed fill does not leak it.
    drawers.Release(drawer);
    CheckHost(error);
}

}  // namespace

TProgressIndicator::TProgressIndicator(const char* message, int32_t total) : total_(total) {
    if (message != nullptr && StatusLineItem() != nullptr) {
        // The guard comes first, so the line is emptied again if showing the message throws.
        status_.reset(new TStatusMessage(true));
        // The message has no arguments: shown as text, never as a format.
        ShowStatus("%s", IsPluginKey(message) ? Localize(message) : message);
    }
}

TProgressIndicator::~TProgressIndicator() {
    status_.reset();
    THostContext* context = THostContext::Current();
    if (context == nullptr || IsDialogOpen()) return;
    // The host's progress line learns that the operation ended.
    const void* progress = context->Suite(HostSuite::kProgress);
    if (progress != nullptr) static_cast<const VLProgressSuite*>(progress)->Done(nullptr, 1);
}

void TProgressIndicator::Set(int32_t n) {
    VLDMItemRef item = StatusLineItem();
    if (item == nullptr) return;
    if (CheckCancel()) throw TCancelException();
    THostContext& context = THostContext::Get();
    VLHostRect local{};
    CheckHost(context.DMItem().GetLocalRect(item, &local));
    const int32_t width = local.right - local.left;
    int32_t newEnd = 0;
    if (total_ > 0) {
        // With 8 steps and a width of 200, n = 3 gives 0.375 and an end of 75; n = 4 then paints
        // only 75 to 100.
        const double fraction = std::clamp(static_cast<double>(n) / total_, 0.0, 1.0);
        newEnd = static_cast<int32_t>(fraction * width);
    }
    if (newEnd != barEnd_) {
        FillBar(context, item, local, barEnd_, newEnd);
        barEnd_ = newEnd;
    }
    current_ = n;
}

void TProgressIndicator::Step() {
    Set(current_ + 1);
}

}  // namespace vl
