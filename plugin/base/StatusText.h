// User-visible texts: localisation keys resolved through the host, status
// texts for the dialog's status line (or the host's progress line while no
// dialog is open), and the error and message alerts.
//
// A key is "$$$/CorvanePlugin/Shared/Vistaloom/<path>=<default text>".
// Outside a call of the entry point (unit tests) keys resolve to their
// default text and status texts and alerts go nowhere.
#pragma once

#include <cstdarg>

#include "VLDialogSuites.h"

namespace vl {

class TException;

// The prefix every key of the plug-in begins with.
inline constexpr const char kKeyPrefix[] = "$$$/CorvanePlugin/Shared/Vistaloom";
// Shown for an exception without message.
inline constexpr const char kUnknownExceptionKey[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/UnknownException=Unknown exception";
// An empty status line.
inline constexpr const char kEmptyStatusKey[] = "$$$/CorvanePlugin/Shared/Vistaloom/Status/UI/EmptyString=";

// Whether text begins with kKeyPrefix.
bool IsPluginKey(const char* text) noexcept;

// The localised text of key in a shared buffer that the next call
// overwrites: callers copy it before localising again. A text that is no
// key stands for itself. Throws THostError(vlParamErr) when the host's text does
// not fit the buffer.
const char* Localize(const char* key);

// Puts the formatted text into the status line without checking for cancel.
// While the dialog is open a key format is localised first; otherwise the
// key's default text reaches the host's progress line. Host failures are
// thrown as THostError.
[[gnu::format(printf, 1, 2)]] void ShowStatus(const char* format, ...);
// The same, then (when checkCancel) throws TCancelException on a cancel
// request while the dialog is open.
[[gnu::format(printf, 2, 0)]] void ShowStatusV(bool checkCancel, const char* format, std::va_list arguments);

// Whether the layout dialog is open in a call of the entry point.
bool IsDialogOpen() noexcept;

// The dialog's status line (item 1053) while the layout dialog is open in a
// call of the entry point; null otherwise.
VLDMItemRef StatusLineItem();

// The host's error alert with the exception's message (kUnknownExceptionKey
// when it has none), localised when it is a key.
void ShowError(const TException& error);
// The host's message alert with the localised text of key.
void ShowMessage(const char* key);

}  // namespace vl
