#include "base/StatusText.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "base/CancelKey.h"
#include "base/PluginGlobals.h"
#include "base/TException.h"
#include "base/THostContext.h"

namespace vl {

namespace {

constexpr int32_t kStatusLineItem = 1053;
// Room for the longest localised text or formatted status line.
constexpr std::size_t kTextCapacity = 2048;

// The shared buffer of Localize.
std::array<char, kTextCapacity> gLocalized;

// The part of a key after its first "=", or "" for a key without one.
const char* DefaultText(const char* key) {
    const char* equals = std::strchr(key, '=');
    return equals ? equals + 1 : "";
}

// The current call's context while the layout dialog is open, else null.
THostContext* DialogContext() noexcept {
    THostContext* context = THostContext::Current();
    const PluginGlobals* globals = OpenDialogGlobals();
    if (context == nullptr || globals == nullptr || globals->workAreaItem == nullptr) return nullptr;
    return context;
}

void FormatInto(std::array<char, kTextCapacity>& buffer, const char* format, std::va_list arguments) {
    // A text longer than the buffer is cut at its end: it is only shown.
    if (std::vsnprintf(buffer.data(), buffer.size(), format, arguments) < 0) buffer[0] = '\0';
}

void ShowInStatusLine(THostContext& context, const char* text) {
    VLDMItemRef item = StatusLineItem();
    if (item == nullptr) return;
    const VLDMItemSuite& items = context.DMItem();
    CheckHost(items.SetText(item, text));
    CheckHost(items.Invalidate(item, nullptr));
    CheckHost(items.Update(item));
}

void ShowInProgressLine(THostContext& context, const char* text) {
    const VLZStringSuite& strings = context.ZString();
    VLZString string = nullptr;
    CheckHost(strings.Make(text, std::strlen(text), &string));
    const VLErr shown = context.Progress().ProgressText(string);
    strings.Release(string);
    CheckHost(shown);
}

// The localised text of key in buffer; outside a call, its default text.
const char* LocalizeInto(const char* key, std::array<char, kTextCapacity>& buffer) {
    if (key == nullptr) key = "";
    const THostContext* context = THostContext::Current();
    if (context == nullptr) {
        const char* text = std::strncmp(key, "$$$/", 4) == 0 ? DefaultText(key) : key;
        if (std::strlen(text) >= buffer.size()) throw THostError(vlParamErr);
        std::strcpy(buffer.data(), text);
        return buffer.data();
    }
    const SupportRoutines& support = context->Support();
    if (support.localizedLength(key) >= static_cast<int32_t>(buffer.size())) throw THostError(vlParamErr);
    CheckHost(support.localize(key, buffer.data(), static_cast<int32_t>(buffer.size())));
    return buffer.data();
}

}  // namespace

bool IsDialogOpen() noexcept {
    return DialogContext() != nullptr;
}

bool IsPluginKey(const char* text) noexcept {
    return text != nullptr && std::strncmp(text, kKeyPrefix, sizeof kKeyPrefix - 1) == 0;
}

const char* Localize(const char* key) {
    return LocalizeInto(key, gLocalized);
}

VLDMItemRef StatusLineItem() {
    THostContext* context = DialogContext();
    if (context == nullptr) return nullptr;
    VLDMDialogRef dialog = nullptr;
    CheckHost(context->DMItem().GetDialog(OpenDialogGlobals()->workAreaItem, &dialog));
    VLDMItemRef item = nullptr;
    CheckHost(context->DMDialog().GetItem(dialog, kStatusLineItem, &item));
    return item;
}

void ShowStatus(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    try {
        ShowStatusV(false, format, arguments);
    } catch (...) {
        va_end(arguments);
        throw;
    }
    va_end(arguments);
}

void ShowStatusV(bool checkCancel, const char* format, std::va_list arguments) {
    static std::array<char, kTextCapacity> text;
    if (THostContext* context = DialogContext()) {
        // The format is localised into a buffer of its own: an argument may
        // be the caller's text in Localize's buffer.
        static std::array<char, kTextCapacity> localizedFormat;
        const char* used = IsPluginKey(format) ? LocalizeInto(format, localizedFormat) : format;
        FormatInto(text, used, arguments);
        ShowInStatusLine(*context, text.data());
        if (checkCancel && CheckCancel()) throw TCancelException();
        return;
    }
    THostContext* context = THostContext::Current();
    if (context == nullptr) return;
    FormatInto(text, format, arguments);
    const char* shown = IsPluginKey(text.data()) ? DefaultText(text.data()) : text.data();
    ShowInProgressLine(*context, shown);
}

void ShowError(const TException& error) {
    const char* message = error.GetMessage();
    if (message == nullptr) message = kUnknownExceptionKey;
    const char* text = IsPluginKey(message) ? Localize(message) : message;
    if (THostContext* context = THostContext::Current()) CheckHost(context->DMBasic().ErrorAlert(text));
}

void ShowMessage(const char* key) {
    const char* text = Localize(key);
    if (THostContext* context = THostContext::Current()) CheckHost(context->DMBasic().MessageAlert(text));
}

}  // namespace vl
