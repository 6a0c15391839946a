/*
 * Holds the single open session through which canvases and callbacks reach the dialog's items,
 * canvases and host services. Lookups by globals answer only for the globals that opened it, and
 * give null or an empty item otherwise.
 */
#include "ui/DialogContext.h"

#include "base/PluginGlobals.h"

namespace vl {

namespace {

// One dialog at a time, on the host's main thread.
DialogSession gSession;
bool gOpen = false;

const DialogSession* SessionOf(const PluginGlobals* globals) {
    return gOpen && globals != nullptr && gSession.globals == globals ? &gSession : nullptr;
}

}  // namespace

UICanvas* DialogSession::Work() const {
    return globals != nullptr ? globals->canvas : nullptr;
}
Lightbox* DialogSession::Strip() const {
    return globals != nullptr ? globals->lightbox : nullptr;
}
Navigator* DialogSession::NavigatorCanvas() const {
    return globals != nullptr ? globals->navigator : nullptr;
}

DialogSession* OpenSession() {
    return gOpen ? &gSession : nullptr;
}

// Has no effect while no session is open, so the item cannot outlive its dialog here.
void SetSessionWorkArea(const DialogItem& item) {
    if (gOpen) gSession.workArea = item;
}

void SetOpenSession(const DialogSession* session) {
    gOpen = session != nullptr;
    // Closing overwrites the copy with an empty session, so no pointer or item of the finished run
    // stays behind.
    gSession = gOpen ? *session : DialogSession();
}

const DialogSuites& Dlg() {
    // Throws instead of returning empty suites, so callers can use the item suite without a null
    // test.
    if (!gOpen || gSession.suites.item == nullptr) throw THostError(vlParamErr);
    return gSession.suites;
}

DialogItem WorkAreaItem(const PluginGlobals* globals) {
    const DialogSession* session = SessionOf(globals);
    return session != nullptr ? session->workArea : DialogItem();
}

Lightbox* StripOf(const PluginGlobals* globals) {
    const DialogSession* session = SessionOf(globals);
    return session != nullptr ? session->Strip() : nullptr;
}

Navigator* NavigatorOf(const PluginGlobals* globals) {
    const DialogSession* session = SessionOf(globals);
    return session != nullptr ? session->NavigatorCanvas() : nullptr;
}

}  // namespace vl
