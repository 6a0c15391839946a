/*
 * Turns the dialog manager's suite calls into calls that return plain values or throw. The getters
 * pass the address of a local that starts at zero or null, and CheckHost tests the host's code
 * before that local is read. DialogItem holds nothing but the raw handle, so the setters can be
 * const and copies act on the same host item. No answer is cached: bounds, ids and siblings are
 * asked of the host at each call. ItemOf, CreateItem and ReplaceItem produce the wrappers, while
 * the tracker and notifier functions do the same work for handles that a callback receives.
 */
#include "ui/DialogItem.h"

#include <cstring>

namespace vl {

int32_t DialogItem::Id() const {
    int32_t id = 0;
    CheckHost(Dlg().item->GetID(item_, &id));
    return id;
}

VLDMDialogRef DialogItem::Dialog() const {
    VLDMDialogRef dialog = nullptr;
    CheckHost(Dlg().item->GetDialog(item_, &dialog));
    return dialog;
}

// Two host calls, first for the dialog and then for the id in it; a failure of either throws.
DialogItem DialogItem::Sibling(int32_t id) const {
    return ItemOf(Dialog(), id);
}

// The rectangle that SetBounds and MoveTo work with, so a caller can read it, shift it and write
// it back. The canvases take their width and height from LocalRect instead.
IntRect DialogItem::Bounds() const {
    VLHostRect r{};
    CheckHost(Dlg().item->GetBounds(item_, &r));
    return FromHost(r);
}

IntRect DialogItem::LocalRect() const {
    VLHostRect r{};
    CheckHost(Dlg().item->GetLocalRect(item_, &r));
    return FromHost(r);
}

void DialogItem::SetBounds(const IntRect& bounds) const {
    const VLHostRect r = ToHost(bounds);
    CheckHost(Dlg().item->SetBounds(item_, &r));
}

// topLeft is the new position, not a distance. To shift an item, add the distance to
// Bounds().TopLeft() first.
void DialogItem::MoveTo(IntPoint topLeft) const {
    CheckHost(Dlg().item->Move(item_, topLeft.x, topLeft.y));
}
void DialogItem::Show(bool visible) const {
    CheckHost(Dlg().item->Show(item_, visible));
}
void DialogItem::Enable(bool enabled) const {
    CheckHost(Dlg().item->Enable(item_, enabled));
}

bool DialogItem::IsEnabled() const {
    int32_t enabled = 0;
    CheckHost(Dlg().item->IsEnabled(item_, &enabled));
    return enabled != 0;
}

void DialogItem::Activate() const {
    CheckHost(Dlg().item->Activate(item_));
}

void DialogItem::Invalidate(const IntRect* rect) const {
    // Null is passed on as null to mean the whole item; ToHost needs a real rectangle to convert.
    if (rect == nullptr) {
        CheckHost(Dlg().item->Invalidate(item_, nullptr));
        return;
    }
    const VLHostRect r = ToHost(*rect);
    CheckHost(Dlg().item->Invalidate(item_, &r));
}

void DialogItem::Update() const {
    CheckHost(Dlg().item->Update(item_));
}
void DialogItem::SetCursor(int32_t cursor) const {
    CheckHost(Dlg().item->SetCursor(item_, cursor));
}

int32_t DialogItem::GetCursor() const {
    int32_t cursor = 0;
    CheckHost(Dlg().item->GetCursor(item_, &cursor));
    return cursor;
}

void DialogItem::SetToolTip(const char* text) const {
    CheckHost(Dlg().item->SetToolTip(item_, text));
}
void DialogItem::SetFont(int32_t font) const {
    CheckHost(Dlg().item->SetFont(item_, font));
}
void DialogItem::SetText(const char* text) const {
    CheckHost(Dlg().item->SetText(item_, text));
}
void DialogItem::SetBoolean(bool on) const {
    CheckHost(Dlg().item->SetBooleanValue(item_, on));
}

bool DialogItem::GetBoolean() const {
    int32_t value = 0;
    CheckHost(Dlg().item->GetBooleanValue(item_, &value));
    return value != 0;
}

int32_t DialogItem::GetInteger() const {
    int32_t value = 0;
    CheckHost(Dlg().item->GetIntegerValue(item_, &value));
    return value;
}

void DialogItem::SetInteger(int32_t value) const {
    CheckHost(Dlg().item->SetIntegerValue(item_, value));
}

int32_t DialogItem::GetMin() const {
    int32_t value = 0;
    CheckHost(Dlg().item->GetMinValue(item_, &value));
    return value;
}

int32_t DialogItem::GetMax() const {
    int32_t value = 0;
    CheckHost(Dlg().item->GetMaxValue(item_, &value));
    return value;
}

// Two separate host calls: if the second throws, the new minimum stays. The current value is not
// set here, so callers set it afterwards, when it lies within the new range.
void DialogItem::SetRange(int32_t min, int32_t max) const {
    CheckHost(Dlg().item->SetMinValue(item_, min));
    CheckHost(Dlg().item->SetMaxValue(item_, max));
}

void DialogItem::SetSteps(float smallStep, float largeStep) const {
    CheckHost(Dlg().item->SetSmallStep(item_, smallStep));
    CheckHost(Dlg().item->SetLargeStep(item_, largeStep));
}

void DialogItem::SetNotify(VLDMItemNotifyProc proc) const {
    CheckHost(Dlg().item->SetNotifyProc(item_, proc));
}
void DialogItem::SetTrack(VLDMItemTrackProc proc) const {
    CheckHost(Dlg().item->SetTrackProc(item_, proc));
}
void DialogItem::SetDraw(VLDMItemDrawProc proc) const {
    CheckHost(Dlg().item->SetDrawProc(item_, proc));
}
void DialogItem::SetActionMask(int32_t mask) const {
    CheckHost(Dlg().item->SetActionMask(item_, mask));
}
void DialogItem::SetFrameStyle(int32_t style) const {
    CheckHost(Dlg().item->SetFrameStyle(item_, style));
}

void DialogItem::SetJustification(int32_t justification) const {
    CheckHost(Dlg().item->SetJustification(item_, justification));
}

void DialogItem::SetDisplayOption(int32_t option) const {
    CheckHost(Dlg().item->SetDisplayOption(item_, option));
}

// The two pictures travel differently: the normal one is first made into an icon from the plugin's
// resources, the selected one is handed over as a bare resource number.
void DialogItem::SetPictures(VLDMPluginRef plugin, int32_t picture, int32_t selectedPicture) const {
    VLDMIconRef icon = nullptr;
    CheckHost(Dlg().icon->CreateFromPicture(plugin, picture, &icon));
    CheckHost(Dlg().item->SetPicture(item_, icon));
    CheckHost(Dlg().item->SetSelectedPicture(item_, selectedPicture));
}

const char* DialogItem::TypeName() const {
    const char* name = nullptr;
    CheckHost(Dlg().item->GetType(item_, &name));
    // A missing name becomes an empty string, so that ReplaceItem can pass the result to strcmp.
    return name != nullptr ? name : "";
}

void DialogItem::GetText(char* buffer, int32_t capacity) const {
    CheckHost(Dlg().item->GetText(item_, buffer, capacity));
}

// The wrapper keeps the dead handle and still tests as true afterwards, as do its copies; none of
// them may be used again.
void DialogItem::Destroy() const {
    CheckHost(Dlg().item->Destroy(item_));
}

void DialogItem::DefaultNotify(VLDMNotifierRef notifier) const {
    CheckHost(Dlg().item->DefaultNotify(item_, notifier));
}

// The host gives back two things: its error code, which is thrown, and a flag, which is returned
// for the track callback to pass on.
bool DialogItem::DefaultTrack(VLDMTrackerRef tracker) const {
    int32_t notify = 0;
    CheckHost(Dlg().item->DefaultTrack(item_, tracker, &notify));
    return notify != 0;
}

DialogItem ItemOf(VLDMDialogRef dialog, int32_t id) {
    VLDMItemRef item = nullptr;
    CheckHost(Dlg().dialog->GetItem(dialog, id, &item));
    return DialogItem(item);
}

DialogItem CreateItem(VLDMDialogRef dialog, const char* typeName, int32_t id, const IntRect& bounds) {
    const VLHostRect r = ToHost(bounds);
    VLDMItemRef item = nullptr;
    CheckHost(Dlg().item->Create(dialog, typeName, id, &r, &item));
    return DialogItem(item);
}

// Only id, bounds and text are carried over. Callbacks, font, pictures, mask and value must be set
// on the returned item, not before the call.
DialogItem ReplaceItem(const DialogItem& item, const char* typeName) {
    // An item that already has the type keeps its handle and all its settings.
    if (std::strcmp(item.TypeName(), typeName) == 0) return item;
    const int32_t id = item.Id();
    const VLDMDialogRef dialog = item.Dialog();
    const IntRect bounds = item.Bounds();
    // Zero-filled, so that SetText gets a terminated string even if nothing was written into it.
    char text[kReplacedTextCapacity] = {};
    item.GetText(text, kReplacedTextCapacity);
    // All that the new item needs has been read by now. The old one goes first so that the dialog
    // does not hold two items with one id.
    item.Destroy();
    const DialogItem replacement = CreateItem(dialog, typeName, id, bounds);
    replacement.SetText(text);
    return replacement;
}

int32_t TrackerModifiers(VLDMTrackerRef tracker) {
    int32_t modifiers = 0;
    CheckHost(Dlg().tracker->GetModifiers(tracker, &modifiers));
    return modifiers;
}

bool ModifierHeld(int32_t modifier) {
    // The null tracker asks for the state now, not at the time of an event. Comparing with the
    // whole mask demands every bit of it: with mask 6 and only bit 2 held, 2 & 6 is 2, not 6, so
    // the answer is false.
    return (TrackerModifiers(nullptr) & modifier) == modifier;
}

int32_t TrackerAction(VLDMTrackerRef tracker) {
    int32_t action = 0;
    CheckHost(Dlg().tracker->GetAction(tracker, &action));
    return action;
}

IntPoint TrackerPoint(VLDMTrackerRef tracker) {
    VLHostPoint p{};
    CheckHost(Dlg().tracker->GetPoint(tracker, &p));
    return {p.h, p.v};
}

int32_t TrackerKey(VLDMTrackerRef tracker) {
    int32_t key = 0;
    CheckHost(Dlg().tracker->GetVirtualKey(tracker, &key));
    return key;
}

bool NotifierIs(VLDMNotifierRef notifier, const char* typeName) {
    int32_t isType = 0;
    CheckHost(Dlg().notifier->IsType(notifier, typeName, &isType));
    return isType != 0;
}

}  // namespace vl
