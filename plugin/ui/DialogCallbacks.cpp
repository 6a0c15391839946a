/*
 * Keeps the first exception of a dialog callback until RethrowDialogFailure can throw it outside
 * the host's modal run.
 */
#include "ui/DialogCallbacks.h"

#include <exception>

#include "ui/DialogContext.h"

namespace vl {

namespace {
std::exception_ptr gFailure;
}  // namespace

void FailDialog(VLDMDialogRef dialog) noexcept {
    if (!gFailure) gFailure = std::current_exception();
    const DialogSession* session = OpenSession();
    if (session != nullptr && session->suites.dialog != nullptr && dialog != nullptr)
        session->suites.dialog->EndModalWithError(dialog, vlFailedErr);
}

void FailDialogOfItem(VLDMItemRef item) noexcept {
    VLDMDialogRef dialog = nullptr;
    const DialogSession* session = OpenSession();
    // If no dialog is found, the failure is still kept, but no modal run is ended.
    if (session != nullptr && session->suites.item != nullptr) session->suites.item->GetDialog(item, &dialog);
    FailDialog(dialog);
}

void RethrowDialogFailure() {
    if (!gFailure) return;
    std::exception_ptr failure = gFailure;
    // Emptied before the throw, so a later run starts without this failure.
    gFailure = nullptr;
    std::rethrow_exception(failure);
}

}  // namespace vl
