#include "ui/DialogContext.h"

namespace vl {

namespace {

// One dialog at a time, on the host's main thread.
DialogSession gSession;
bool gOpen = false;

const DialogSession* SessionOf(const PluginGlobals* globals) {
    return gOpen && globals != nullptr && gSession.globals == globals ? &gSession : nullptr;
}

}  // namespace

DialogSession* OpenSession() { return gOpen ? &gSession : nullptr; }

void SetOpenSession(const DialogSession* session) {
    gOpen = session != nullptr;
    gSession = gOpen ? *session : DialogSession();
}

const DialogSuites& Dlg() {
    if (!gOpen || gSession.suites.item == nullptr) throw static_cast<long>(vlParamErr);
    return gSession.suites;
}

DialogItem WorkAreaItem(const PluginGlobals* globals) {
    const DialogSession* session = SessionOf(globals);
    return session != nullptr ? session->workArea : DialogItem();
}

UICanvas* WorkCanvasOf(const PluginGlobals* globals) {
    const DialogSession* session = SessionOf(globals);
    return session != nullptr ? session->work : nullptr;
}

Lightbox* StripOf(const PluginGlobals* globals) {
    const DialogSession* session = SessionOf(globals);
    return session != nullptr ? session->strip : nullptr;
}

Navigator* NavigatorOf(const PluginGlobals* globals) {
    const DialogSession* session = SessionOf(globals);
    return session != nullptr ? session->navigator : nullptr;
}

}  // namespace vl
