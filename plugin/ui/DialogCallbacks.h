// Every callback the plug-in hands to the dialog manager runs its work
// inside one of these guards: no exception crosses into the host. A failure
// is kept for the caller of the modal run, which rethrows it after the run
// ended (so it reaches the entry point like any other failure), and the
// run is ended with an error.
#pragma once

#include <cstdint>

#include "VLDialogSuites.h"

namespace vl {

// Keeps the current exception (the first one wins) and ends dialog's modal
// run with an error. Call only inside a catch block.
void FailDialog(VLDMDialogRef dialog) noexcept;
void FailDialogOfItem(VLDMItemRef item) noexcept;
// Rethrows a failure kept by FailDialog, once.
void RethrowDialogFailure();

template <class Work>
void GuardNotify(VLDMItemRef item, Work&& work) noexcept {
    try {
        work();
    } catch (...) {
        FailDialogOfItem(item);
    }
}

template <class Work>
void GuardDialog(VLDMDialogRef dialog, Work&& work) noexcept {
    try {
        work();
    } catch (...) {
        FailDialog(dialog);
    }
}

// For track callbacks: work returns whether to notify; false after a failure.
template <class Work>
int32_t GuardTrack(VLDMItemRef item, Work&& work) noexcept {
    try {
        return work() ? 1 : 0;
    } catch (...) {
        FailDialogOfItem(item);
        return 0;
    }
}

template <class Work>
int32_t GuardDialogTrack(VLDMDialogRef dialog, Work&& work) noexcept {
    try {
        return work() ? 1 : 0;
    } catch (...) {
        FailDialog(dialog);
        return 0;
    }
}

}  // namespace vl
