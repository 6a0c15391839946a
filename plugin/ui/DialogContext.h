// The open layout dialog as its canvases and callbacks reach it: the
// globals of the run, the work-area item through which every other item is
// found, the three canvases, and the host services of the current call. It
// is set when the dialog starts and cleared when its modal run returns;
// while it is clear (and for canvases of other globals) the canvases work
// without a screen.
#pragma once

#include "ui/DialogItem.h"

namespace vl {

class Lightbox;
class Navigator;
class TImage;
class UICanvas;
struct PluginGlobals;
struct UIDisplay;

// Shows source (picture coordinates) of picture in the item drawn on port,
// with display's overlay; returns the host's result.
using PixelDisplayRoutine = VLErr (*)(const TImage& picture, const UIDisplay& display, const IntRect& source,
                                      void* port);

// The canvases themselves are those the globals own (they are built by the
// dialog's start-up, after the session opened).
struct DialogSession {
    PluginGlobals* globals = nullptr;
    DialogItem workArea;
    DialogSuites suites;
    PixelDisplayRoutine display = nullptr;

    UICanvas* Work() const;
    Lightbox* Strip() const;
    Navigator* NavigatorCanvas() const;
};

// The session while the dialog is open, else null.
DialogSession* OpenSession();
// Opens (a copy of session) or, with null, closes the session.
void SetOpenSession(const DialogSession* session);
// The open session's work-area item becomes item.
void SetSessionWorkArea(const DialogItem& item);

// The open session's objects when it belongs to globals, else null.
Lightbox* StripOf(const PluginGlobals* globals);
Navigator* NavigatorOf(const PluginGlobals* globals);

}  // namespace vl
