// Thin C++ access to the host's dialog manager for the layout dialog: the
// suites of the current call and value wrappers around dialog and item
// handles. Every host failure is thrown as THostError (the host's code),
// so callers read as plain sequences of steps; the callbacks catch at their
// top (DialogCallbacks.h).
#pragma once

#include <cstdint>

#include "VLDialogSuites.h"
#include "base/THostContext.h"
#include "geometry/HostRect.h"
#include "geometry/IntPoint.h"
#include "geometry/IntRect.h"

namespace vl {

struct PluginGlobals;

// The dialog manager suites acquired for the current call.
struct DialogSuites {
    const VLDMBasicSuite* basic = nullptr;
    const VLDMDialogSuite* dialog = nullptr;
    const VLDMItemSuite* item = nullptr;
    const VLDMNotifierSuite* notifier = nullptr;
    const VLDMTrackerSuite* tracker = nullptr;
    const VLDMDrawerSuite* drawer = nullptr;
    const VLDMIconSuite* icon = nullptr;
};

// The suites of the current call; throws the host's bad-parameters code when
// a dialog suite was not acquired.
const DialogSuites& Dlg();

class DialogItem {
public:
    DialogItem() = default;
    explicit DialogItem(VLDMItemRef item) : item_(item) {}

    VLDMItemRef Ref() const { return item_; }
    explicit operator bool() const { return item_ != nullptr; }

    int32_t Id() const;
    VLDMDialogRef Dialog() const;
    // The item of that id in the same dialog.
    DialogItem Sibling(int32_t id) const;

    IntRect Bounds() const;
    IntRect LocalRect() const;
    void SetBounds(const IntRect& bounds) const;
    void MoveTo(IntPoint topLeft) const;
    void Show(bool visible) const;
    void Enable(bool enabled) const;
    bool IsEnabled() const;
    void Activate() const;
    // Whole item when rect is null.
    void Invalidate(const IntRect* rect = nullptr) const;
    void Update() const;
    void SetCursor(int32_t cursor) const;
    int32_t GetCursor() const;
    void SetToolTip(const char* text) const;
    void SetFont(int32_t font) const;
    void SetText(const char* text) const;
    void SetBoolean(bool on) const;
    bool GetBoolean() const;
    int32_t GetInteger() const;
    void SetInteger(int32_t value) const;
    int32_t GetMin() const;
    int32_t GetMax() const;
    void SetRange(int32_t min, int32_t max) const;
    void SetSteps(float smallStep, float largeStep) const;
    void SetNotify(VLDMItemNotifyProc proc) const;
    void SetTrack(VLDMItemTrackProc proc) const;
    void SetDraw(VLDMItemDrawProc proc) const;
    void SetActionMask(int32_t mask) const;
    void SetFrameStyle(int32_t style) const;
    void SetJustification(int32_t justification) const;
    void SetDisplayOption(int32_t option) const;
    // Picture buttons: the picture (an icon of "PNGI" resource picture) and
    // the resource number of the picture shown while pressed or on.
    void SetPictures(VLDMPluginRef plugin, int32_t picture, int32_t selectedPicture) const;
    // The type name, owned by the dialog manager.
    const char* TypeName() const;
    // The text, at most capacity - 1 bytes, into buffer.
    void GetText(char* buffer, int32_t capacity) const;
    void Destroy() const;
    void DefaultNotify(VLDMNotifierRef notifier) const;
    bool DefaultTrack(VLDMTrackerRef tracker) const;

private:
    VLDMItemRef item_ = nullptr;
};

// The item of that id in dialog.
DialogItem ItemOf(VLDMDialogRef dialog, int32_t id);
// A new item of the type in dialog, visible and enabled.
DialogItem CreateItem(VLDMDialogRef dialog, const char* typeName, int32_t id, const IntRect& bounds);
// Replaces item by one of another type with the same id, bounds and text
// (at most kReplacedTextCapacity - 1 bytes of it); the old handle becomes
// invalid. An item of that type already is returned unchanged.
inline constexpr int32_t kReplacedTextCapacity = 1001;
DialogItem ReplaceItem(const DialogItem& item, const char* typeName);

// The open dialog's work-area item held by globals; a null item while no
// dialog is open or without globals.
DialogItem WorkAreaItem(const PluginGlobals* globals);

// Tracker queries; a null tracker gives the current state.
int32_t TrackerModifiers(VLDMTrackerRef tracker);
bool ModifierHeld(int32_t modifier);
int32_t TrackerAction(VLDMTrackerRef tracker);
IntPoint TrackerPoint(VLDMTrackerRef tracker);
int32_t TrackerKey(VLDMTrackerRef tracker);
// Whether the notifier is of that type (kVLDM...Notifier).
bool NotifierIs(VLDMNotifierRef notifier, const char* typeName);

}  // namespace vl
