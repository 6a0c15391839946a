/*
 * Gives plug-ins the dialog manager as tables of plain function pointers, looked up by suite name
 * and version. A call enters through a table and runs inside Guarded, which turns exceptions into
 * error codes. Routines that take a dialog, item or drawer ref first ask the shared DialogManager
 * for the live object, then check their pointers and forward the work to it. Results go back
 * through out parameters, while the return value carries only success or an error code. The
 * kSuites array at the end ties names, versions and tables together, and the three public
 * functions all read from it.
 */
#include "dialogs/DialogSuites.h"

#include <QApplication>
#include <QString>
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "VLPixelDisplay.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogEvents.h"
#include "dialogs/DialogItem.h"
#include "dialogs/DialogManager.h"
#include "dialogs/DialogTemplate.h"
#include "dialogs/Drawer.h"
#include "dialogs/InputRouter.h"
#include "dialogs/PixelDisplay.h"
#include "services/ProgressLine.h"
#include "services/SuiteRegistry.h"

namespace vl::host {

namespace {

// RGB components of the drawer suite are 16-bit; Qt's are 8-bit.
constexpr int kColorComponentShift = 8;

// The routines below all reach the same instance, so state such as cursor, modifiers and live refs
// is shared between them and between plug-ins.
DialogManager& Manager() {
    return DialogManager::Instance();
}

// Runs a suite routine: nothing the dialog manager throws crosses into the plug-in.
template <class Body>
VLErr Guarded(Body&& body) noexcept {
    // The bad_alloc handler has to come first, because catch (...) takes whatever is left. The
    // function is noexcept, so an exception that got past both handlers would terminate the
    // process instead of reaching the caller.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return vlMemFullErr;
    } catch (...) {
        return vlFailedErr;
    }
}

// A routine on a live dialog.
template <class Body>
VLErr OnDialog(VLDMDialogRef ref, Body&& body) noexcept {
    // The lookup sits inside the guarded lambda, so an exception thrown by Live is also turned
    // into an error code. The body gets a reference and need not test for null; a ref that isn't
    // live ends in vlParamErr without the body running.
    return Guarded([&]() -> VLErr {
        Dialog* dialog = Manager().Live(ref);
        return dialog ? body(*dialog) : vlParamErr;
    });
}

// A routine on a live item.
template <class Body>
VLErr OnItem(VLDMItemRef ref, Body&& body) noexcept {
    // Same scheme as OnDialog. The item reference is valid for the body, but a body that destroys
    // the item must not touch it afterwards.
    return Guarded([&]() -> VLErr {
        DialogItem* item = Manager().Live(ref);
        return item ? body(*item) : vlParamErr;
    });
}

// A routine on a live drawer.
template <class Body>
VLErr OnDrawer(VLDMDrawerRef ref, Body&& body) noexcept {
    // Nothing here uses the drawer once the body has returned, which is what lets DrawerRelease
    // delete it from inside its body.
    return Guarded([&]() -> VLErr {
        Drawer* drawer = Manager().Live(ref);
        return drawer ? body(*drawer) : vlParamErr;
    });
}

// Turns the yes or no of a setter or lookup into an error code, so a refusal by the object reaches
// the plug-in as vlParamErr, the same code as for a bad argument.
VLErr Result(bool done) {
    return done ? vlNoErr : vlParamErr;
}

// Reads an optional value of an item into *out.
VLErr StoreValue(const std::optional<int32_t>& value, int32_t* out) {
    // An empty optional means the item has no such value to give. In that case, as with a null
    // pointer, *out is left as it was, so callers must look at the error code before using the
    // value.
    if (!out || !value) return vlParamErr;
    *out = *value;
    return vlNoErr;
}

// Copies a UTF-8 text into a buffer of `size` bytes, cut at a character boundary.
void CopyText(const std::string& text, char* buffer, std::size_t size) {
    // One byte is kept for the terminator. The size must be at least 1, since size - 1 is unsigned
    // and would wrap round at 0; ItemGetText checks this before calling.
    std::size_t length = std::min(text.size(), size - 1);
    // Continuation bytes are 10xxxxxx: step back to the start of a character.
    while (length > 0 && length < text.size() && (uint8_t(text[length]) & 0xC0) == 0x80) --length;
    // Example: "aé" is the three bytes 61 C3 A9. With a size of 3, length starts at 2, and byte 2
    // (A9) is a continuation byte, so length drops to 1. Byte 1 (C3) starts a character and ends
    // the loop, leaving "a" plus the terminator. A text that fits whole skips the loop.
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// ---- Basic suite ----

VLErr BasicErrorAlert(const char* text) {
    return Guarded([&]() -> VLErr {
        // The null test must precede fromUtf8, which would turn a null pointer into an empty
        // string and so raise an alert without text.
        if (!text) return vlParamErr;
        Manager().ErrorAlert(QString::fromUtf8(text));
        return vlNoErr;
    });
}

// Follows the same path as BasicErrorAlert but ends in MessageAlert. Both have the same signature,
// so the compiler can't tell them apart in the suite table.
VLErr BasicMessageAlert(const char* text) {
    return Guarded([&]() -> VLErr {
        if (!text) return vlParamErr;
        Manager().MessageAlert(QString::fromUtf8(text));
        return vlNoErr;
    });
}

VLErr BasicConfirmAlert(const char* text, const char* confirm, int32_t* confirmed) {
    return Guarded([&]() -> VLErr {
        // All three pointers are tested before the alert opens, so the user is never asked a
        // question whose answer can't be stored. Declining isn't an error: it gives 0 in
        // *confirmed with vlNoErr.
        if (!text || !confirm || !confirmed) return vlParamErr;
        *confirmed = Manager().ConfirmAlert(QString::fromUtf8(text), QString::fromUtf8(confirm)) ? 1 : 0;
        return vlNoErr;
    });
}

VLErr BasicSaveFileDialog(const char* prompt, const char* typeList, const VLDMFileSpec* folder,
                          const char* defaultName, VLDMFileSpec* chosen, int32_t* confirmed) {
    return Guarded([&]() -> VLErr {
        // Only the two outputs are required. A null prompt or default name counts as empty text, a
        // null folder gives a null QString, and typeList goes on to the manager as it is.
        if (!chosen || !confirmed) return vlParamErr;
        // The path is a fixed array inside the struct, so strnlen stops at its end even when the
        // plug-in filled it without a terminator.
        const QString folderPath =
            folder ? QString::fromUtf8(folder->path, int(strnlen(folder->path, sizeof folder->path)))
                   : QString();
        const std::optional<std::string> path =
            Manager().SaveFile(QString::fromUtf8(prompt ? prompt : ""), typeList, folderPath,
                               QString::fromUtf8(defaultName ? defaultName : ""));
        // Cancelling is a normal outcome: the caller sees vlNoErr with *confirmed at 0, and
        // *chosen is not written.
        if (!path) {
            *confirmed = 0;
            return vlNoErr;
        }
        // A cut path would name another file.
        if (path->size() >= sizeof chosen->path) return vlParamErr;
        // The extra byte is the terminator. The test above uses >= for its sake: a path exactly as
        // long as the array would leave no room for it and is refused, with *chosen and *confirmed
        // both untouched.
        std::memcpy(chosen->path, path->c_str(), path->size() + 1);
        *confirmed = 1;
        // Noted only after the path has been handed over, so a cancelled or refused choice never
        // reaches NotePluginSave.
        Manager().NotePluginSave(*path);
        return vlNoErr;
    });
}

VLErr BasicGetScreenBounds(VLHostRect* bounds) {
    return Guarded([&]() -> VLErr {
        if (!bounds) return vlParamErr;
        *bounds = Manager().ScreenBounds();
        return vlNoErr;
    });
}

// The cursor number is not checked here, and the routine reports success once the manager call
// returns.
VLErr BasicSetCursor(int32_t cursor) {
    return Guarded([&]() -> VLErr {
        Manager().SetGlobalCursor(cursor);
        return vlNoErr;
    });
}

// ---- Dialog suite ----

bool KnownStyle(int32_t style) {
    // Other style values are turned away in DialogRunModal, before a template is looked up or a
    // Dialog is built.
    return style == vlDMStyleAlert || style == vlDMStyleResizableModal;
}

VLErr DialogRunModal(VLDMPluginRef plugin, const char* name, int32_t templateId, int32_t style,
                     VLDMDialogInitProc init, void* userData, int32_t* endItem) {
    return Guarded([&]() -> VLErr {
        // A QApplication must already exist, because Qt widgets can't be created without one. A
        // host running without it gets vlParamErr here.
        if (!endItem || !KnownStyle(style) || !QApplication::instance()) return vlParamErr;
        const VLResource* resource = Manager().FindResource(plugin, kVLResourceDialogTemplate, templateId);
        // This text is printed when the resource isn't found. When it is found but can't be read,
        // ReadDialogTemplate has been given the string to put its own reason there.
        std::string error = "there is no such template";
        const std::optional<DialogTemplate> dialogTemplate =
            resource ? ReadDialogTemplate(*resource, &error) : std::nullopt;
        if (!dialogTemplate) {
            // The plug-in only sees vlParamErr, so the template number and the reason go to
            // standard error to tell this failure from a bad argument.
            ProgressLine::StandardError().Print("vistaloom: dialog template " + std::to_string(templateId) +
                                                ": " + error);
            return vlParamErr;
        }
        // The dialog belongs to this call. It is destroyed when Run returns or throws, so refs to
        // the dialog and its items must not be used once DialogRunModal is over.
        const auto dialog = std::make_unique<Dialog>(plugin, *dialogTemplate,
                                                     QString::fromUtf8(name ? name : ""), style, userData);
        // Run receives the plug-in's init routine and the endItem pointer, and its error code
        // becomes the result of the whole call. The other dialog routines are meant for the time
        // while it is running.
        return dialog->Run(init, endItem);
    });
}

// The item number is passed on without checking that such an item exists in the dialog.
VLErr DialogEndModal(VLDMDialogRef ref, int32_t itemId) {
    return OnDialog(ref, [&](Dialog& dialog) -> VLErr {
        dialog.EndModal(itemId);
        return vlNoErr;
    });
}

VLErr DialogEndModalWithError(VLDMDialogRef ref, VLErr error) {
    return OnDialog(ref, [&](Dialog& dialog) -> VLErr {
        // Ending with an error needs a real one: vlNoErr would look like success to the caller of
        // DialogRunModal. A normal end goes through DialogEndModal.
        if (error == vlNoErr) return vlParamErr;
        dialog.EndWithError(error);
        return vlNoErr;
    });
}

// Gives back the pointer that was passed to DialogRunModal or last set by DialogSetUserData. The
// routines here store and return it without looking at what it points to.
VLErr DialogGetUserData(VLDMDialogRef ref, void** userData) {
    return OnDialog(ref, [&](Dialog& dialog) -> VLErr {
        if (!userData) return vlParamErr;
        *userData = dialog.UserData();
        return vlNoErr;
    });
}

VLErr DialogSetUserData(VLDMDialogRef ref, void* userData) {
    return OnDialog(ref, [&](Dialog& dialog) -> VLErr {
        dialog.SetUserData(userData);
        return vlNoErr;
    });
}

VLErr DialogGetPluginRef(VLDMDialogRef ref, VLDMPluginRef* plugin) {
    return OnDialog(ref, [&](Dialog& dialog) -> VLErr {
        if (!plugin) return vlParamErr;
        *plugin = dialog.Plugin();
        return vlNoErr;
    });
}

// The dialog's window is that of its frame item, so the ref can be given to DrawerCreateForWindow
// just like one from ItemGetWindow.
VLErr DialogGetWindow(VLDMDialogRef ref, VLDMWindowRef* window) {
    return OnDialog(ref, [&](Dialog& dialog) -> VLErr {
        if (!window) return vlParamErr;
        *window = dialog.FrameItem().WindowRef();
        return vlNoErr;
    });
}

VLErr DialogShow(VLDMDialogRef ref, int32_t visible) {
    return OnDialog(ref, [&](Dialog& dialog) -> VLErr {
        dialog.Show(visible != 0);
        return vlNoErr;
    });
}

VLErr DialogGetBounds(VLDMDialogRef ref, VLHostRect* bounds) {
    return OnDialog(ref, [&](Dialog& dialog) -> VLErr {
        if (!bounds) return vlParamErr;
        *bounds = ToHostRect(dialog.Bounds());
        return vlNoErr;
    });
}

VLErr DialogSetBounds(VLDMDialogRef ref, const VLHostRect* bounds) {
    return OnDialog(ref, [&](Dialog& dialog) -> VLErr {
        if (!bounds) return vlParamErr;
        // normalized() swaps edges that arrive in reverse order. A rectangle whose left is 200 and
        // right is 100 reaches the dialog running from 100 to 200 rather than with a negative
        // width.
        dialog.SetBounds(ToQRect(*bounds).normalized());
        return vlNoErr;
    });
}

VLErr DialogSetMinimumSize(VLDMDialogRef ref, int32_t width, int32_t height) {
    return OnDialog(ref, [&](Dialog& dialog) -> VLErr {
        dialog.SetMinimumSize(width, height);
        return vlNoErr;
    });
}

VLErr DialogGetItem(VLDMDialogRef ref, int32_t itemId, VLDMItemRef* item) {
    return OnDialog(ref, [&](Dialog& dialog) -> VLErr {
        if (!item) return vlParamErr;
        // A number with no item gives both a null ref and vlParamErr, so a caller may test either
        // one. *item is only left unwritten when the dialog isn't live or the pointer is null.
        DialogItem* found = dialog.Item(itemId);
        *item = found ? found->Ref() : nullptr;
        return Result(found != nullptr);
    });
}

VLErr DialogSetNotifyProc(VLDMDialogRef ref, VLDMDialogNotifyProc proc) {
    return OnDialog(ref, [&](Dialog& dialog) -> VLErr {
        dialog.SetNotifyProc(proc);
        return vlNoErr;
    });
}

VLErr DialogSetTrackProc(VLDMDialogRef ref, VLDMDialogTrackProc proc) {
    return OnDialog(ref, [&](Dialog& dialog) -> VLErr {
        dialog.SetTrackProc(proc);
        return vlNoErr;
    });
}

VLErr DialogSetDestroyProc(VLDMDialogRef ref, VLDMDialogDestroyProc proc) {
    return OnDialog(ref, [&](Dialog& dialog) -> VLErr {
        dialog.SetDestroyProc(proc);
        return vlNoErr;
    });
}

VLErr DialogDefaultNotify(VLDMDialogRef ref, VLDMNotifierRef notifier) {
    return OnDialog(ref, [&](Dialog& dialog) -> VLErr {
        if (!notifier) return vlParamErr;
        // The types are compared as text, not by address, because they are C strings. A close
        // request ends the dialog as if the cancel item had been chosen; other notifications are
        // ignored and still return vlNoErr.
        if (std::strcmp(FromRef(notifier)->type, kVLDMCloseRequestNotifier) == 0)
            dialog.EndModal(vlDMCancelItem);
        return vlNoErr;
    });
}

VLErr DialogDefaultTrack(VLDMDialogRef ref, VLDMTrackerRef tracker, int32_t* handled) {
    // The dialog itself isn't used, but going through OnDialog still refuses a ref that isn't
    // live. Key strokes are reported as handled and other actions as not handled.
    return OnDialog(ref, [&](Dialog&) -> VLErr {
        if (!tracker || !handled) return vlParamErr;
        *handled = FromRef(tracker)->action == vlDMActionKeyStroke ? 1 : 0;
        return vlNoErr;
    });
}

VLErr DialogSetActionMask(VLDMDialogRef ref, int32_t mask) {
    return OnDialog(ref, [&](Dialog& dialog) -> VLErr {
        dialog.SetActionMask(mask);
        return vlNoErr;
    });
}

VLErr DialogCreateTimer(VLDMDialogRef ref, int32_t periodMs, VLDMTimerProc proc, VLDMTimerRef* timer) {
    return OnDialog(ref, [&](Dialog& dialog) -> VLErr {
        // Both pointers are tested before the timer is made, so no timer starts whose ref the
        // plug-in could not learn and later cancel.
        if (!proc || !timer) return vlParamErr;
        *timer = dialog.CreateTimer(periodMs, proc);
        return vlNoErr;
    });
}

VLErr DialogCancelTimer(VLDMDialogRef ref, VLDMTimerRef timer) {
    return OnDialog(ref, [&](Dialog& dialog) -> VLErr {
        dialog.CancelTimer(timer);
        return vlNoErr;
    });
}

// ---- Item suite ----

VLErr ItemCreate(VLDMDialogRef ref, const char* typeName, int32_t itemId, const VLHostRect* bounds,
                 VLDMItemRef* item) {
    return OnDialog(ref, [&](Dialog& dialog) -> VLErr {
        if (!bounds || !item) return vlParamErr;
        // When no item can be made, *item becomes null and the call returns vlParamErr, the same
        // pattern as in DialogGetItem.
        DialogItem* made = dialog.CreateItem(typeName, itemId, ToQRect(*bounds).normalized());
        *item = made ? made->Ref() : nullptr;
        return Result(made != nullptr);
    });
}

VLErr ItemDestroy(VLDMItemRef ref) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        // The frame item can't be destroyed on its own: it stands for the dialog, and
        // DialogGetWindow reaches it through FrameItem() for as long as the dialog lives.
        if (item.Kind() == ItemKind::kDialogFrame) return vlParamErr;
        // The owning dialog does the removal. The item reference must not be used after this call.
        item.Owner().DestroyItem(&item);
        return vlNoErr;
    });
}

VLErr ItemGetID(VLDMItemRef ref, int32_t* itemId) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        if (!itemId) return vlParamErr;
        *itemId = item.Id();
        return vlNoErr;
    });
}

VLErr ItemGetDialog(VLDMItemRef ref, VLDMDialogRef* dialog) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        if (!dialog) return vlParamErr;
        *dialog = item.Owner().Ref();
        return vlNoErr;
    });
}

VLErr ItemGetWindow(VLDMItemRef ref, VLDMWindowRef* window) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        if (!window) return vlParamErr;
        *window = item.WindowRef();
        return vlNoErr;
    });
}

// Hands out a pointer to the name of the item's kind, not a copy, so the plug-in must neither
// change nor free it.
VLErr ItemGetType(VLDMItemRef ref, const char** typeName) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        if (!typeName) return vlParamErr;
        *typeName = TypeNameOfKind(item.Kind());
        return vlNoErr;
    });
}

// Flags from plug-ins are plain integers: any value other than 0 counts as true here and in the
// other setters that compare with 0. Flags going back are exactly 0 or 1.
VLErr ItemShow(VLDMItemRef ref, int32_t visible) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        item.Show(visible != 0);
        return vlNoErr;
    });
}

VLErr ItemIsVisible(VLDMItemRef ref, int32_t* visible) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        if (!visible) return vlParamErr;
        *visible = item.IsVisible() ? 1 : 0;
        return vlNoErr;
    });
}

VLErr ItemEnable(VLDMItemRef ref, int32_t enabled) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        item.Enable(enabled != 0);
        return vlNoErr;
    });
}

VLErr ItemIsEnabled(VLDMItemRef ref, int32_t* enabled) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        if (!enabled) return vlParamErr;
        *enabled = item.IsEnabled() ? 1 : 0;
        return vlNoErr;
    });
}

VLErr ItemActivate(VLDMItemRef ref) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        item.Activate();
        return vlNoErr;
    });
}

// Keeps the size and moves the corner to the origin. An item at (10, 20) that is 100 wide and 30
// high gives a rectangle at (0, 0) of 100 by 30, while ItemGetBounds would keep the (10, 20).
VLErr ItemGetLocalRect(VLDMItemRef ref, VLHostRect* rect) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        if (!rect) return vlParamErr;
        *rect = ToHostRect(QRect(QPoint(), item.Bounds().size()));
        return vlNoErr;
    });
}

VLErr ItemGetBounds(VLDMItemRef ref, VLHostRect* bounds) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        if (!bounds) return vlParamErr;
        *bounds = ToHostRect(item.Bounds());
        return vlNoErr;
    });
}

VLErr ItemSetBounds(VLDMItemRef ref, const VLHostRect* bounds) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        if (!bounds) return vlParamErr;
        item.SetBounds(ToQRect(*bounds).normalized());
        return vlNoErr;
    });
}

// Moving is a change of bounds with the current size, so it takes the same path as ItemSetBounds.
VLErr ItemMove(VLDMItemRef ref, int32_t left, int32_t top) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        item.SetBounds(QRect(QPoint(left, top), item.Bounds().size()));
        return vlNoErr;
    });
}

VLErr ItemInvalidate(VLDMItemRef ref, const VLHostRect* rect) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        // A null rect isn't an error here: the item receives an empty optional, which tells it
        // that no particular area was named.
        item.Invalidate(rect ? std::optional<QRect>(ToQRect(*rect)) : std::nullopt);
        return vlNoErr;
    });
}

VLErr ItemUpdate(VLDMItemRef ref) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        item.Update();
        return vlNoErr;
    });
}

VLErr ItemSetCursor(VLDMItemRef ref, int32_t cursor) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        item.SetCursor(cursor);
        return vlNoErr;
    });
}

VLErr ItemGetCursor(VLDMItemRef ref, int32_t* cursor) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        if (!cursor) return vlParamErr;
        *cursor = item.Cursor();
        return vlNoErr;
    });
}

// A null text is taken as empty, whereas ItemSetText refuses null.
VLErr ItemSetToolTip(VLDMItemRef ref, const char* text) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        item.SetToolTip(QString::fromUtf8(text ? text : ""));
        return vlNoErr;
    });
}

VLErr ItemSetFont(VLDMItemRef ref, int32_t font) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        if (font != vlDMFontDialog && font != vlDMFontSmall) return vlParamErr;
        item.SetFont(font);
        return vlNoErr;
    });
}

VLErr ItemGetText(VLDMItemRef ref, char* buffer, int32_t size) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        // The size is signed, so zero and negative values are stopped here, before the cast to
        // size_t would turn -1 into a huge length and before CopyText subtracts 1.
        if (!buffer || size <= 0) return vlParamErr;
        // A text too long for the buffer is cut and still returns vlNoErr, so the caller isn't
        // told that something is missing.
        CopyText(item.Text().toStdString(), buffer, std::size_t(size));
        return vlNoErr;
    });
}

VLErr ItemSetText(VLDMItemRef ref, const char* text) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        if (!text) return vlParamErr;
        item.SetText(QString::fromUtf8(text));
        return vlNoErr;
    });
}

// The item decides whether the value suits it. Its setter returns false to refuse, and Result
// turns that into vlParamErr; the value and step setters below work the same way.
VLErr ItemSetJustification(VLDMItemRef ref, int32_t justification) {
    return OnItem(ref,
                  [&](DialogItem& item) -> VLErr { return Result(item.SetJustification(justification)); });
}

VLErr ItemSetDisplayOption(VLDMItemRef ref, int32_t option) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr { return Result(item.SetDisplayOption(option)); });
}

// The item answers with an optional, and StoreValue checks it together with the output pointer.
// The integer, minimum and maximum getters share this path.
VLErr ItemGetBooleanValue(VLDMItemRef ref, int32_t* value) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr { return StoreValue(item.BooleanValue(), value); });
}

VLErr ItemSetBooleanValue(VLDMItemRef ref, int32_t value) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr { return Result(item.SetBooleanValue(value != 0)); });
}

VLErr ItemGetIntegerValue(VLDMItemRef ref, int32_t* value) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr { return StoreValue(item.IntegerValue(), value); });
}

VLErr ItemSetIntegerValue(VLDMItemRef ref, int32_t value) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr { return Result(item.SetIntegerValue(value)); });
}

VLErr ItemGetMinValue(VLDMItemRef ref, int32_t* value) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr { return StoreValue(item.MinValue(), value); });
}

VLErr ItemSetMinValue(VLDMItemRef ref, int32_t value) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr { return Result(item.SetMinValue(value)); });
}

VLErr ItemGetMaxValue(VLDMItemRef ref, int32_t* value) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr { return StoreValue(item.MaxValue(), value); });
}

VLErr ItemSetMaxValue(VLDMItemRef ref, int32_t value) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr { return Result(item.SetMaxValue(value)); });
}

VLErr ItemSetSmallStep(VLDMItemRef ref, float step) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr { return Result(item.SetSmallStep(step)); });
}

VLErr ItemSetLargeStep(VLDMItemRef ref, float step) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr { return Result(item.SetLargeStep(step)); });
}

VLErr ItemSetPicture(VLDMItemRef ref, VLDMIconRef icon) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        const QPixmap* picture = Manager().IconPicture(icon);
        // The && keeps the order: the picture is only dereferenced once the icon is known to have
        // one. An icon without a picture and an item that refuses it both give vlParamErr.
        return Result(picture && item.SetPicture(*picture));
    });
}

VLErr ItemSetSelectedPicture(VLDMItemRef ref, int32_t pictureId) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        // Unlike ItemSetPicture, this takes a picture number and looks it up through the item's
        // own dialog. A null pixmap is refused before the item sees it, so a failed lookup leaves
        // the item as it was.
        const QPixmap picture = item.Owner().Picture(pictureId);
        return Result(!picture.isNull() && item.SetSelectedPicture(picture));
    });
}

VLErr ItemSetDrawProc(VLDMItemRef ref, VLDMItemDrawProc proc) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        item.SetDrawProc(proc);
        return vlNoErr;
    });
}

VLErr ItemSetTrackProc(VLDMItemRef ref, VLDMItemTrackProc proc) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        item.SetTrackProc(proc);
        return vlNoErr;
    });
}

VLErr ItemSetNotifyProc(VLDMItemRef ref, VLDMItemNotifyProc proc) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        item.SetNotifyProc(proc);
        return vlNoErr;
    });
}

// Draws nothing itself: it only confirms that both the item and the drawer are live. A draw
// routine may therefore call it without changing what it has drawn.
VLErr ItemDefaultDraw(VLDMItemRef ref, VLDMDrawerRef drawer) {
    return OnItem(ref, [&](DialogItem&) -> VLErr { return Result(Manager().Live(drawer) != nullptr); });
}

VLErr ItemDefaultTrack(VLDMItemRef ref, VLDMTrackerRef tracker, int32_t* notify) {
    // The answer is 0, no notification, whatever the tracker says. The item must still be live for
    // the call to succeed.
    return OnItem(ref, [&](DialogItem&) -> VLErr {
        if (!tracker || !notify) return vlParamErr;
        *notify = 0;
        return vlNoErr;
    });
}

VLErr ItemDefaultNotify(VLDMItemRef ref, VLDMNotifierRef notifier) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        if (!notifier) return vlParamErr;
        item.DefaultNotify(*FromRef(notifier));
        return vlNoErr;
    });
}

VLErr ItemSetActionMask(VLDMItemRef ref, int32_t mask) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        item.SetActionMask(mask);
        return vlNoErr;
    });
}

VLErr ItemSetFrameStyle(VLDMItemRef ref, int32_t style) {
    return OnItem(ref, [&](DialogItem& item) -> VLErr {
        // The range test includes both ends and relies on the frame style constants being
        // consecutive numbers. A value inside the range can still be refused by the item itself.
        if (style < vlDMFrameNone || style > vlDMFrameCaptioned) return vlParamErr;
        return Result(item.SetFrameStyle(style));
    });
}

// ---- Notifier and tracker suites ----

VLErr NotifierGetItem(VLDMNotifierRef notifier, VLDMItemRef* item) {
    return Guarded([&]() -> VLErr {
        // A notifier ref is only tested for null, not looked up as live like a dialog or item, so
        // it must refer to a notifier that still exists at the time of the call.
        if (!notifier || !item) return vlParamErr;
        *item = FromRef(notifier)->item->Ref();
        return vlNoErr;
    });
}

VLErr NotifierIsType(VLDMNotifierRef notifier, const char* typeName, int32_t* isType) {
    return Guarded([&]() -> VLErr {
        if (!notifier || !typeName || !isType) return vlParamErr;
        *isType = std::strcmp(FromRef(notifier)->type, typeName) == 0 ? 1 : 0;
        return vlNoErr;
    });
}

// The state a tracker reports; the null tracker stands for the current one.
Tracker TrackerState(VLDMTrackerRef tracker) {
    // Returning a copy lets both cases share one return type, and the getters below then read one
    // field of it. With a null tracker, the point is the last one the router saw, the modifiers
    // are current, and the action and key are 0.
    if (tracker) return *FromRef(tracker);
    const QPoint point = Manager().Router().LastPoint();
    return Tracker{VLHostPoint{point.x(), point.y()}, 0, Manager().Modifiers(), 0};
}

VLErr TrackerGetPoint(VLDMTrackerRef tracker, VLHostPoint* point) {
    return Guarded([&]() -> VLErr {
        if (!point) return vlParamErr;
        *point = TrackerState(tracker).point;
        return vlNoErr;
    });
}

VLErr TrackerGetAction(VLDMTrackerRef tracker, int32_t* action) {
    return Guarded([&]() -> VLErr {
        if (!action) return vlParamErr;
        *action = TrackerState(tracker).action;
        return vlNoErr;
    });
}

VLErr TrackerGetModifiers(VLDMTrackerRef tracker, int32_t* modifiers) {
    return Guarded([&]() -> VLErr {
        if (!modifiers) return vlParamErr;
        *modifiers = TrackerState(tracker).modifiers;
        return vlNoErr;
    });
}

VLErr TrackerTestModifier(VLDMTrackerRef tracker, int32_t modifier, int32_t* set) {
    return Guarded([&]() -> VLErr {
        // All bits asked for must be set, not just one. With modifiers 5 (binary 101), asking for
        // 4 gives 1, but asking for 6 (110) gives 0, because 5 & 6 is 4. Asking for 0 gives 1.
        if (!set) return vlParamErr;
        *set = (TrackerState(tracker).modifiers & modifier) == modifier ? 1 : 0;
        return vlNoErr;
    });
}

VLErr TrackerGetVirtualKey(VLDMTrackerRef tracker, int32_t* key) {
    return Guarded([&]() -> VLErr {
        if (!key) return vlParamErr;
        *key = TrackerState(tracker).key;
        return vlNoErr;
    });
}

// ---- Drawer suite ----

VLErr DrawerCreateForWindow(VLDMWindowRef window, VLDMDrawerRef* drawer) {
    return Guarded([&]() -> VLErr {
        if (!drawer) return vlParamErr;
        // A window ref stands for an item, so it is converted to an item ref and checked by Live
        // before a drawer is built on it.
        DialogItem* item = Manager().Live(reinterpret_cast<VLDMItemRef>(DialogItem::FromWindowRef(window)));
        // The new drawer passes to the plug-in, which owns it until it calls DrawerRelease.
        if (!item) return vlParamErr;
        *drawer = (new Drawer(*item))->Ref();
        return vlNoErr;
    });
}

VLErr DrawerRelease(VLDMDrawerRef ref) {
    return OnDrawer(ref, [&](Drawer& drawer) -> VLErr {
        if (!drawer.MadeForWindow()) return vlParamErr;  // a draw callback's drawer is the manager's
        // The ref is dead from here on, and later calls must not use it. The deletion comes after
        // the ownership test, so only drawers made by DrawerCreateForWindow can be freed this way.
        delete &drawer;
        return vlNoErr;
    });
}

VLErr DrawerGetPlatformPort(VLDMDrawerRef ref, VLDMPlatformPort* port) {
    return OnDrawer(ref, [&](Drawer& drawer) -> VLErr {
        if (!port) return vlParamErr;
        *port = drawer.Port();
        return vlNoErr;
    });
}

VLErr DrawerSetColorIndex(VLDMDrawerRef ref, int32_t index) {
    return OnDrawer(ref, [&](Drawer& drawer) -> VLErr { return Result(drawer.SetColorIndex(index)); });
}

VLErr DrawerSetColorRGB(VLDMDrawerRef ref, uint16_t red, uint16_t green, uint16_t blue) {
    return OnDrawer(ref, [&](Drawer& drawer) -> VLErr {
        // The shift keeps the high byte: 0xFFFF becomes 255, and 0x80FF becomes 0x80, or 128. The
        // low byte is dropped without rounding, and the result always fits the 0 to 255 range that
        // QColor expects.
        drawer.SetColor(
            QColor(red >> kColorComponentShift, green >> kColorComponentShift, blue >> kColorComponentShift));
        return vlNoErr;
    });
}

VLErr DrawerFramePolygon(VLDMDrawerRef ref, const VLHostPoint* points, int32_t count) {
    return OnDrawer(ref, [&](Drawer& drawer) -> VLErr {
        // An empty polygon is allowed, even with a null pointer. A negative count, or a null
        // pointer with points promised, is refused.
        if (count < 0 || (count > 0 && !points)) return vlParamErr;
        drawer.FramePolygon(points, count);
        return vlNoErr;
    });
}

VLErr DrawerFrameRect(VLDMDrawerRef ref, const VLHostRect* rect) {
    return OnDrawer(ref, [&](Drawer& drawer) -> VLErr {
        if (!rect) return vlParamErr;
        drawer.FrameRect(ToQRect(*rect));
        return vlNoErr;
    });
}

VLErr DrawerFillRect(VLDMDrawerRef ref, const VLHostRect* rect) {
    return OnDrawer(ref, [&](Drawer& drawer) -> VLErr {
        if (!rect) return vlParamErr;
        drawer.FillRect(ToQRect(*rect));
        return vlNoErr;
    });
}

// ---- Icon suite ----

VLErr IconCreateFromPicture(VLDMPluginRef plugin, int32_t pictureId, VLDMIconRef* icon) {
    // The result of the lookup is stored before it is judged, so a picture that gives no icon
    // leaves null in *icon along with vlParamErr.
    return Guarded([&]() -> VLErr {
        if (!icon) return vlParamErr;
        *icon = Manager().Icon(plugin, pictureId);
        return Result(*icon != nullptr);
    });
}

// The entries are matched to the struct's fields by position, not by name. The order is therefore
// that of the suite's declaration, with BasicConfirmAlert last, and swapping two routines of equal
// signature would compile but send calls to the wrong one.
const VLDMBasicSuite kBasicSuite = {BasicErrorAlert,      BasicMessageAlert, BasicSaveFileDialog,
                                    BasicGetScreenBounds, BasicSetCursor,    BasicConfirmAlert};

const VLDMDialogSuite kDialogSuite = {
    DialogRunModal,      DialogEndModal,      DialogEndModalWithError, DialogGetUserData,
    DialogSetUserData,   DialogGetPluginRef,  DialogGetWindow,         DialogShow,
    DialogGetBounds,     DialogSetBounds,     DialogSetMinimumSize,    DialogGetItem,
    DialogSetNotifyProc, DialogSetTrackProc,  DialogSetDestroyProc,    DialogDefaultNotify,
    DialogDefaultTrack,  DialogSetActionMask, DialogCreateTimer,       DialogCancelTimer};

// Position counts here as well. Many neighbours share a signature, such as ItemGetMinValue and
// ItemGetMaxValue, so the compiler won't notice if two of them trade places.
const VLDMItemSuite kItemSuite = {ItemCreate,
                                  ItemDestroy,
                                  ItemGetID,
                                  ItemGetDialog,
                                  ItemGetWindow,
                                  ItemGetType,
                                  ItemShow,
                                  ItemIsVisible,
                                  ItemEnable,
                                  ItemIsEnabled,
                                  ItemActivate,
                                  ItemGetLocalRect,
                                  ItemGetBounds,
                                  ItemSetBounds,
                                  ItemMove,
                                  ItemInvalidate,
                                  ItemUpdate,
                                  ItemSetCursor,
                                  ItemGetCursor,
                                  ItemSetToolTip,
                                  ItemSetFont,
                                  ItemGetText,
                                  ItemSetText,
                                  ItemSetJustification,
                                  ItemSetDisplayOption,
                                  ItemGetBooleanValue,
                                  ItemSetBooleanValue,
                                  ItemGetIntegerValue,
                                  ItemSetIntegerValue,
                                  ItemGetMinValue,
                                  ItemSetMinValue,
                                  ItemGetMaxValue,
                                  ItemSetMaxValue,
                                  ItemSetSmallStep,
                                  ItemSetLargeStep,
                                  ItemSetPicture,
                                  ItemSetSelectedPicture,
                                  ItemSetDrawProc,
                                  ItemSetTrackProc,
                                  ItemSetNotifyProc,
                                  ItemDefaultDraw,
                                  ItemDefaultTrack,
                                  ItemDefaultNotify,
                                  ItemSetActionMask,
                                  ItemSetFrameStyle};

const VLDMNotifierSuite kNotifierSuite = {NotifierGetItem, NotifierIsType};

const VLDMTrackerSuite kTrackerSuite = {TrackerGetPoint, TrackerGetAction, TrackerGetModifiers,
                                        TrackerTestModifier, TrackerGetVirtualKey};

const VLDMDrawerSuite kDrawerSuite = {DrawerCreateForWindow, DrawerRelease,     DrawerGetPlatformPort,
                                      DrawerSetColorIndex,   DrawerSetColorRGB, DrawerFramePolygon,
                                      DrawerFrameRect,       DrawerFillRect};

const VLDMIconSuite kIconSuite = {IconCreateFromPicture};

// The entry and list suites are acquired but never called: their tables
// have no routines, only an address to hand out.
const struct EmptySuite {
} kEmptySuite{};

// The tables have different types, so the address is kept as a plain const void*. The plug-in must
// cast it to the struct that belongs to the name and version it asked for.
struct SuiteEntry {
    DialogSuiteName name;
    const void* table;
};

// Adding a row here is enough to have a suite listed, found and registered. The tables have static
// storage, so their addresses stay valid for as long as the program runs. Two rows may share a
// table, as the last two uses of kEmptySuite show, because lookup goes by name and version.
const SuiteEntry kSuites[] = {
    {{kVLDMBasicSuite, kVLDMBasicSuiteVersion}, &kBasicSuite},
    {{kVLDMDialogSuite, kVLDMDialogSuiteVersion}, &kDialogSuite},
    {{kVLDMItemSuite, kVLDMItemSuiteVersion}, &kItemSuite},
    {{kVLDMNotifierSuite, kVLDMNotifierSuiteVersion}, &kNotifierSuite},
    {{kVLDMTrackerSuite, kVLDMTrackerSuiteVersion}, &kTrackerSuite},
    {{kVLDMDrawerSuite, kVLDMDrawerSuiteVersion}, &kDrawerSuite},
    {{kVLDMIconSuite, kVLDMIconSuiteVersion}, &kIconSuite},
    {{kVLDMEntrySuite, kVLDMEntrySuiteVersion}, &kEmptySuite},
    {{kVLDMListSuite, kVLDMListSuiteVersion}, &kEmptySuite},
    {{kVLUIHooksSuiteName, kVLUIHooksSuiteVersion}, &UIHooksSuite()},
};

}  // namespace

std::span<const DialogSuiteName> DialogSuiteNames() {
    // Built once, on the first call. It must be static because the returned span only points at
    // the array and would dangle if the array were local. Its length comes from kSuites, so the
    // two can't drift apart.
    static const auto names = [] {
        std::array<DialogSuiteName, std::size(kSuites)> result{};
        for (std::size_t i = 0; i < std::size(kSuites); ++i) result[i] = kSuites[i].name;
        return result;
    }();
    return names;
}

const void* FindDialogSuite(const char* name, int32_t version) {
    // A null name counts as not found; strcmp must not be given a null pointer.
    if (!name) return nullptr;
    // The version must match exactly: asking for a known name with a newer or older number gives
    // null, not the nearest table.
    for (const SuiteEntry& entry : kSuites)
        if (entry.name.version == version && std::strcmp(entry.name.name, name) == 0) return entry.table;
    return nullptr;
}

// Passes on the same rows that FindDialogSuite searches, so both ways of getting a suite lead to
// the same table address.
void RegisterDialogSuites(SuiteRegistry& registry) {
    for (const SuiteEntry& entry : kSuites)
        registry.Register(entry.name.name, entry.name.version, entry.table);
}

}  // namespace vl::host
