/*
 * Stands in for the host's dialog manager by answering each suite call from plain records in
 * memory. The constructor builds the item records from a template, installs itself as the current
 * fake and opens a session whose suite pointers lead to the static routines of FakeSuites. Those
 * routines find the fake through gCurrent, so they work only between its construction and its
 * destruction. Control also runs the other way: a test calls Resize, UserChange, Track and the
 * like, which wrap a small event record in an opaque reference and pass it to the callback the
 * plug-in registered.
 */
#include "FakeDialogManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace vl::test {

namespace {

// Set by the constructor and cleared by the destructor. A second fake built meanwhile would take
// over the pointer, and the end of either one would leave it null.
FakeDialogManager* gCurrent = nullptr;

// One notification in flight. It lives on the stack of the method that sends it and the notifier
// reference is its address, so a callback must not keep that reference after returning.
struct FakeNotifier {
    VLDMItemRef item;
    const char* type;
};

// One tracker event, passed by address like FakeNotifier and equally short-lived. Track leaves key
// at 0 and DialogTrack leaves point at its zero value.
struct FakeTracker {
    int32_t action;
    VLHostPoint point;
    int32_t modifiers;
    int32_t key;
};

// An item reference is simply the address of its FakeItem, with no lookup or check. It must come
// from RefOf and the item must still exist.
FakeItem* ItemOfRef(VLDMItemRef item) {
    return reinterpret_cast<FakeItem*>(item);
}
VLDMItemRef RefOf(FakeItem* item) {
    return reinterpret_cast<VLDMItemRef>(item);
}
// The host rectangle starts with top and left, IntRect with left and top, so the fields are
// swapped in pairs: {10, 20, 110, 70} becomes {20, 10, 70, 110}. Plain() is the inverse, and each
// rectangle crossing the suite boundary needs one of the two.
VLHostRect Host(const IntRect& r) {
    return {r.top, r.left, r.bottom, r.right};
}
IntRect Plain(const VLHostRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// A port and drawer that exist; nothing is drawn.
int gPort;
// Only the address of gPort matters, as a non-null handle. GetPlatformPort hands out the same
// address as the port.
VLDMDrawerRef FakeDrawer() {
    return reinterpret_cast<VLDMDrawerRef>(&gPort);
}

// The session's display routine. It records the requested source rectangle and ignores the pixels,
// so a test can check what was shown but not how it looked.
VLErr ShowPixels(const TImage&, const UIDisplay&, const IntRect& source, void*) {
    ++FakeDialogManager::Current().displayCalls;
    FakeDialogManager::Current().lastDisplayed = source;
    return vlNoErr;
}

}  // namespace

// The state behind the dialog reference. Items are held by unique_ptr because item references are
// raw addresses: the vector may reallocate when Create adds an item, yet the existing FakeItem
// objects stay where they are.
struct FakeDialogManager::DialogRecord {
    std::vector<std::unique_ptr<FakeItem>> items;
    void* userData = nullptr;
    VLDMDialogNotifyProc notify = nullptr;
    VLDMDialogTrackProc track = nullptr;
    int32_t actionMask = 0;

    // Linear search that returns the first match, or null when there is none. Template items are
    // added without a duplicate check, so of two equal ids only the earlier one can be reached.
    FakeItem* Find(int32_t id) {
        for (auto& item : items)
            if (item->id == id) return item.get();
        return nullptr;
    }
};

// The suites as static routines over the current fake.
struct FakeSuites {
    static FakeDialogManager& M() { return FakeDialogManager::Current(); }
    // The dialog routines ignore the dialog reference they receive and use this record instead,
    // which is enough because there is one dialog at a time.
    static FakeDialogManager::DialogRecord& D() { return *M().dialog_; }

    // Basic.
    static VLErr ErrorAlert(const char* text) {
        M().errorAlerts.emplace_back(text);
        return vlNoErr;
    }
    static VLErr MessageAlert(const char* text) {
        M().messageAlerts.emplace_back(text);
        return vlNoErr;
    }
    static VLErr SaveFileDialog(const char* prompt, const char* typeList, const VLDMFileSpec* folder,
                                const char* defaultName, VLDMFileSpec* chosen, int32_t* confirmed) {
        // The strings are copied, so the record outlives the caller's buffers. Prompt, folder and
        // default name must not be null.
        FakeDialogManager::SaveRequest request{prompt, {}, folder->path, defaultName};
        // The type list is a run of zero-terminated strings closed by an empty one. Each step
        // skips a string and its terminator: for "ab", "c", "" the pointer moves by 3, then by 2,
        // and stops there with two types recorded.
        for (const char* p = typeList; *p != '\0'; p += std::strlen(p) + 1) request.types.emplace_back(p);
        // Recorded before the answer is looked at, so cancelled dialogs are counted too.
        M().saveRequests.push_back(request);
        *confirmed = M().saveAnswer.has_value();
        if (*confirmed) {
            // A path as long as the buffer is refused as well, since strcpy also writes the
            // terminator. On this error confirmed is already 1, so the caller has to check the
            // result code first.
            if (M().saveAnswer->size() >= sizeof chosen->path) return vlParamErr;
            std::strcpy(chosen->path, M().saveAnswer->c_str());
        }
        return vlNoErr;
    }
    static VLErr GetScreenBounds(VLHostRect* bounds) {
        *bounds = Host(M().screen);
        return vlNoErr;
    }
    static VLErr SetCursor(int32_t) { return vlNoErr; }
    static VLErr ConfirmAlert(const char* text, const char* confirm, int32_t* confirmed) {
        // The question is logged whatever the answer. confirmAnswer is not used up, so it holds
        // for later questions until the test changes it.
        M().questions.push_back({text, confirm});
        *confirmed = M().confirmAnswer ? 1 : 0;
        return vlNoErr;
    }

    // Dialog.
    static VLErr RunModal(VLDMPluginRef, const char*, int32_t, int32_t, VLDMDialogInitProc, void*, int32_t*) {
        return vlParamErr;  // the tests drive the callbacks themselves
    }
    // Only records the item. There is no modal loop to leave, so the plug-in's code runs on after
    // this call, and a later end overwrites an earlier one.
    static VLErr EndModal(VLDMDialogRef, int32_t itemId) {
        M().endItem = itemId;
        return vlNoErr;
    }
    // Counts as a cancel with an error attached. EndModal does not reset endError, so the error
    // stays visible to the test after a later normal end.
    static VLErr EndModalWithError(VLDMDialogRef, VLErr error) {
        M().endItem = vlDMCancelItem;
        M().endError = error;
        return vlNoErr;
    }
    static VLErr GetUserData(VLDMDialogRef, void** userData) {
        *userData = D().userData;
        return vlNoErr;
    }
    static VLErr SetUserData(VLDMDialogRef, void* userData) {
        D().userData = userData;
        return vlNoErr;
    }
    static VLErr GetPluginRef(VLDMDialogRef, VLDMPluginRef* plugin) {
        *plugin = &D();
        return vlNoErr;
    }
    static VLErr GetWindow(VLDMDialogRef, VLDMWindowRef* window) {
        *window = nullptr;
        return vlNoErr;
    }
    static VLErr ShowDialog(VLDMDialogRef, int32_t visible) {
        M().shown = visible != 0;
        return vlNoErr;
    }
    static VLErr GetBounds(VLDMDialogRef, VLHostRect* bounds) {
        *bounds = Host(M().bounds);
        return vlNoErr;
    }
    // The origin is taken over first because Resize keeps left and top and moves only the right
    // and bottom edges. Resize then decides whether the plug-in hears of a size change.
    static VLErr SetBounds(VLDMDialogRef, const VLHostRect* bounds) {
        const IntRect r = Plain(*bounds);
        M().bounds = M().bounds.MovedTo(r.TopLeft());
        M().Resize(r.Width(), r.Height());
        return vlNoErr;
    }
    // Kept for the test to inspect. Neither SetBounds nor Resize enforces it, so a test can make
    // the dialog smaller than this.
    static VLErr SetMinimumSize(VLDMDialogRef, int32_t width, int32_t height) {
        M().minimumWidth = width;
        M().minimumHeight = height;
        return vlNoErr;
    }
    // For an unknown id the caller gets both a null item and vlParamErr. Unlike
    // FakeDialogManager::Item, this does not fail the test, so plug-in code may probe for items.
    static VLErr GetItem(VLDMDialogRef, int32_t id, VLDMItemRef* item) {
        FakeItem* found = D().Find(id);
        *item = RefOf(found);
        return found != nullptr ? vlNoErr : vlParamErr;
    }
    static VLErr SetNotifyProc(VLDMDialogRef, VLDMDialogNotifyProc proc) {
        D().notify = proc;
        return vlNoErr;
    }
    static VLErr SetTrackProc(VLDMDialogRef, VLDMDialogTrackProc proc) {
        D().track = proc;
        return vlNoErr;
    }
    static VLErr SetDestroyProc(VLDMDialogRef, VLDMDialogDestroyProc) { return vlNoErr; }
    // The default answer to a close request is to cancel; other notifications have no effect. A
    // dialog callback that forwards here therefore ends up with the same endItem as a dialog
    // without a callback.
    static VLErr DefaultDialogNotify(VLDMDialogRef, VLDMNotifierRef notifier) {
        if (std::strcmp(reinterpret_cast<const FakeNotifier*>(notifier)->type, kVLDMCloseRequestNotifier) ==
            0)
            M().endItem = vlDMCancelItem;
        return vlNoErr;
    }
    // Key strokes are consumed, other events left unhandled.
    static VLErr DefaultDialogTrack(VLDMDialogRef, VLDMTrackerRef tracker, int32_t* handled) {
        int32_t action = 0;
        GetAction(tracker, &action);
        *handled = action == vlDMActionKeyStroke;
        return vlNoErr;
    }
    // Stored but not used as a filter: DialogTrack delivers an event whether or not its action is
    // in the mask.
    static VLErr SetDialogActionMask(VLDMDialogRef, int32_t mask) {
        D().actionMask = mask;
        return vlNoErr;
    }
    // Counts the request and drops the callback, so no timer ever fires. The timer reference is
    // null even though the call succeeds.
    static VLErr CreateTimer(VLDMDialogRef, int32_t, VLDMTimerProc, VLDMTimerRef* timer) {
        ++M().timersCreated;
        *timer = nullptr;
        return vlNoErr;
    }
    static VLErr CancelTimer(VLDMDialogRef, VLDMTimerRef) { return vlNoErr; }

    // Item.
    static VLErr Create(VLDMDialogRef, const char* typeName, int32_t id, const VLHostRect* bounds,
                        VLDMItemRef* item) {
        // Ids must stay unique for Find. On a duplicate the caller's item reference is left
        // unwritten.
        if (D().Find(id) != nullptr) return vlParamErr;
        auto created = std::make_unique<FakeItem>();
        created->id = id;
        created->type = typeName;
        created->bounds = Plain(*bounds);
        *item = RefOf(created.get());
        // Moving the unique_ptr does not move the FakeItem, so the reference handed out above
        // stays valid.
        D().items.push_back(std::move(created));
        return vlNoErr;
    }
    // Matches by address, not by id. The FakeItem is deleted here, so references to it, including
    // those obtained from Item(), end with this call. An address that is not in the list removes
    // nothing and still reports success.
    static VLErr Destroy(VLDMItemRef item) {
        auto& items = D().items;
        items.erase(
            std::remove_if(items.begin(), items.end(), [&](auto& p) { return p.get() == ItemOfRef(item); }),
            items.end());
        return vlNoErr;
    }
    static VLErr GetID(VLDMItemRef item, int32_t* id) {
        *id = ItemOfRef(item)->id;
        return vlNoErr;
    }
    static VLErr GetDialog(VLDMItemRef, VLDMDialogRef* dialog) {
        *dialog = M().Dialog();
        return vlNoErr;
    }
    static VLErr GetItemWindow(VLDMItemRef, VLDMWindowRef* window) {
        *window = nullptr;
        return vlNoErr;
    }
    // The returned text belongs to the item and lasts only as long as the item does.
    static VLErr GetType(VLDMItemRef item, const char** type) {
        *type = ItemOfRef(item)->type.c_str();
        return vlNoErr;
    }
    static VLErr Show(VLDMItemRef item, int32_t visible) {
        ItemOfRef(item)->visible = visible != 0;
        return vlNoErr;
    }
    static VLErr IsVisible(VLDMItemRef item, int32_t* visible) {
        *visible = ItemOfRef(item)->visible;
        return vlNoErr;
    }
    static VLErr Enable(VLDMItemRef item, int32_t enabled) {
        ItemOfRef(item)->enabled = enabled != 0;
        return vlNoErr;
    }
    static VLErr IsEnabled(VLDMItemRef item, int32_t* enabled) {
        *enabled = ItemOfRef(item)->enabled;
        return vlNoErr;
    }
    static VLErr Activate(VLDMItemRef) { return vlNoErr; }
    // The item's size with its origin at zero: bounds of {10, 20, 110, 70} give top 0, left 0,
    // bottom 50, right 100.
    static VLErr GetLocalRect(VLDMItemRef item, VLHostRect* rect) {
        const IntRect& b = ItemOfRef(item)->bounds;
        *rect = {0, 0, b.Height(), b.Width()};
        return vlNoErr;
    }
    static VLErr GetItemBounds(VLDMItemRef item, VLHostRect* bounds) {
        *bounds = Host(ItemOfRef(item)->bounds);
        return vlNoErr;
    }
    static VLErr SetItemBounds(VLDMItemRef item, const VLHostRect* bounds) {
        ItemOfRef(item)->bounds = Plain(*bounds);
        return vlNoErr;
    }
    static VLErr Move(VLDMItemRef item, int32_t left, int32_t top) {
        IntRect& b = ItemOfRef(item)->bounds;
        b = b.MovedTo({left, top});
        return vlNoErr;
    }
    // Counts the request without painting. A test that wants the drawing to run calls Draw itself.
    static VLErr Invalidate(VLDMItemRef item, const VLHostRect*) {
        ++ItemOfRef(item)->invalidations;
        return vlNoErr;
    }
    static VLErr Update(VLDMItemRef) { return vlNoErr; }
    static VLErr SetItemCursor(VLDMItemRef item, int32_t cursor) {
        ItemOfRef(item)->cursor = cursor;
        return vlNoErr;
    }
    static VLErr GetCursor(VLDMItemRef item, int32_t* cursor) {
        *cursor = ItemOfRef(item)->cursor;
        return vlNoErr;
    }
    static VLErr SetToolTip(VLDMItemRef item, const char* text) {
        ItemOfRef(item)->toolTip = text;
        return vlNoErr;
    }
    static VLErr SetFont(VLDMItemRef item, int32_t font) {
        ItemOfRef(item)->font = font;
        return vlNoErr;
    }
    // Size is the whole buffer including the terminator and must be at least 1. Longer text is
    // cut: "layout" into a buffer of 4 gives "lay".
    static VLErr GetText(VLDMItemRef item, char* buffer, int32_t size) {
        const std::string& text = ItemOfRef(item)->text;
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
        return vlNoErr;
    }
    static VLErr SetText(VLDMItemRef item, const char* text) {
        ItemOfRef(item)->text = text;
        return vlNoErr;
    }
    static VLErr SetJustification(VLDMItemRef item, int32_t justification) {
        ItemOfRef(item)->justification = justification;
        return vlNoErr;
    }
    static VLErr SetDisplayOption(VLDMItemRef item, int32_t option) {
        ItemOfRef(item)->displayOption = option;
        return vlNoErr;
    }
    static VLErr GetBooleanValue(VLDMItemRef item, int32_t* value) {
        *value = ItemOfRef(item)->boolean;
        return vlNoErr;
    }
    // Any non-zero value is stored as 1, so reading back after setting 5 gives 1.
    static VLErr SetBooleanValue(VLDMItemRef item, int32_t value) {
        ItemOfRef(item)->boolean = value != 0;
        return vlNoErr;
    }
    static VLErr GetIntegerValue(VLDMItemRef item, int32_t* value) {
        *value = ItemOfRef(item)->value;
        return vlNoErr;
    }
    // Clamps to the item's range: with 1 to 100, setting 250 stores 100. Both limits start at 0,
    // so a value set before the limits becomes 0.
    static VLErr SetIntegerValue(VLDMItemRef item, int32_t value) {
        FakeItem& i = *ItemOfRef(item);
        // std::clamp requires the upper limit not to be below the lower one. While only the
        // minimum is set, say 10 with a maximum of 0, the inner max makes the range 10 to 10 and
        // every value becomes 10.
        i.value = std::clamp(value, i.minimum, std::max(i.minimum, i.maximum));
        return vlNoErr;
    }
    static VLErr GetMinValue(VLDMItemRef item, int32_t* value) {
        *value = ItemOfRef(item)->minimum;
        return vlNoErr;
    }
    // Changing a limit does not clamp the current value again; that happens at the next
    // SetIntegerValue. The same goes for SetMaxValue.
    static VLErr SetMinValue(VLDMItemRef item, int32_t value) {
        ItemOfRef(item)->minimum = value;
        return vlNoErr;
    }
    static VLErr GetMaxValue(VLDMItemRef item, int32_t* value) {
        *value = ItemOfRef(item)->maximum;
        return vlNoErr;
    }
    static VLErr SetMaxValue(VLDMItemRef item, int32_t value) {
        ItemOfRef(item)->maximum = value;
        return vlNoErr;
    }
    static VLErr SetStep(VLDMItemRef, float) { return vlNoErr; }
    // Reverses CreateFromPicture, which stores the picture number in the icon reference itself:
    // picture 12 travels as the pointer value 12 and comes back as 12. The reference must never be
    // dereferenced.
    static VLErr SetPicture(VLDMItemRef item, VLDMIconRef icon) {
        ItemOfRef(item)->picture = static_cast<int32_t>(reinterpret_cast<intptr_t>(icon));
        return vlNoErr;
    }
    static VLErr SetSelectedPicture(VLDMItemRef item, int32_t picture) {
        ItemOfRef(item)->selectedPicture = picture;
        return vlNoErr;
    }
    static VLErr SetDrawProc(VLDMItemRef item, VLDMItemDrawProc proc) {
        ItemOfRef(item)->draw = proc;
        return vlNoErr;
    }
    static VLErr SetTrackProc(VLDMItemRef item, VLDMItemTrackProc proc) {
        ItemOfRef(item)->track = proc;
        return vlNoErr;
    }
    static VLErr SetItemNotifyProc(VLDMItemRef item, VLDMItemNotifyProc proc) {
        ItemOfRef(item)->notify = proc;
        return vlNoErr;
    }
    static VLErr DefaultDraw(VLDMItemRef, VLDMDrawerRef) { return vlNoErr; }
    static VLErr DefaultTrack(VLDMItemRef, VLDMTrackerRef, int32_t* notify) {
        *notify = 0;
        return vlNoErr;
    }
    // Ends the run only for the OK and Cancel items. The notifier's type is not looked at, so any
    // notification forwarded here from one of them counts as a click.
    static VLErr DefaultNotify(VLDMItemRef item, VLDMNotifierRef) {
        const int32_t id = ItemOfRef(item)->id;
        if (id == vlDMOKItem || id == vlDMCancelItem) M().endItem = id;
        return vlNoErr;
    }
    static VLErr SetActionMask(VLDMItemRef item, int32_t mask) {
        ItemOfRef(item)->actionMask = mask;
        return vlNoErr;
    }
    static VLErr SetFrameStyle(VLDMItemRef item, int32_t style) {
        ItemOfRef(item)->frameStyle = style;
        return vlNoErr;
    }

    // Notifier.
    static VLErr NotifierItem(VLDMNotifierRef notifier, VLDMItemRef* item) {
        *item = reinterpret_cast<const FakeNotifier*>(notifier)->item;
        return vlNoErr;
    }
    // Compares the text, not the pointer, so the caller's constant need not be the same object as
    // the one in the notifier.
    static VLErr IsType(VLDMNotifierRef notifier, const char* type, int32_t* isType) {
        *isType = std::strcmp(reinterpret_cast<const FakeNotifier*>(notifier)->type, type) == 0;
        return vlNoErr;
    }

    // Tracker.
    static const FakeTracker* T(VLDMTrackerRef tracker) {
        return reinterpret_cast<const FakeTracker*>(tracker);
    }
    static VLErr GetPoint(VLDMTrackerRef tracker, VLHostPoint* point) {
        *point = tracker != nullptr ? T(tracker)->point : VLHostPoint{};
        return vlNoErr;
    }
    static VLErr GetAction(VLDMTrackerRef tracker, int32_t* action) {
        *action = tracker != nullptr ? T(tracker)->action : 0;
        return vlNoErr;
    }
    // An event carries the modifiers it was sent with, while a null tracker asks for the current
    // state held in the fake. The two are independent, so a test may have to set both.
    static VLErr GetModifiers(VLDMTrackerRef tracker, int32_t* modifiers) {
        *modifiers = tracker != nullptr ? T(tracker)->modifiers : M().modifiers;
        return vlNoErr;
    }
    // All bits of modifier must be present, not just one: with bits 1 and 4 held, asking for 4
    // succeeds and asking for 4 and 2 together fails.
    static VLErr TestModifier(VLDMTrackerRef tracker, int32_t modifier, int32_t* set) {
        int32_t all = 0;
        GetModifiers(tracker, &all);
        *set = (all & modifier) == modifier;
        return vlNoErr;
    }
    static VLErr GetVirtualKey(VLDMTrackerRef tracker, int32_t* key) {
        *key = tracker != nullptr ? T(tracker)->key : 0;
        return vlNoErr;
    }

    // Drawer.
    static VLErr CreateForWindow(VLDMWindowRef, VLDMDrawerRef* drawer) {
        *drawer = FakeDrawer();
        return vlNoErr;
    }
    static VLErr Release(VLDMDrawerRef) { return vlNoErr; }
    static VLErr GetPlatformPort(VLDMDrawerRef, VLDMPlatformPort* port) {
        *port = &gPort;
        return vlNoErr;
    }
    static VLErr SetColorIndex(VLDMDrawerRef, int32_t) { return vlNoErr; }
    static VLErr SetColorRGB(VLDMDrawerRef, uint16_t, uint16_t, uint16_t) { return vlNoErr; }
    static VLErr FramePolygon(VLDMDrawerRef, const VLHostPoint*, int32_t) { return vlNoErr; }
    static VLErr FrameRect(VLDMDrawerRef, const VLHostRect*) { return vlNoErr; }
    static VLErr FillRect(VLDMDrawerRef, const VLHostRect*) { return vlNoErr; }

    // Icon: the icon stands for its picture number.
    static VLErr CreateFromPicture(VLDMPluginRef, int32_t picture, VLDMIconRef* icon) {
        *icon = reinterpret_cast<VLDMIconRef>(static_cast<intptr_t>(picture));
        return vlNoErr;
    }

    // Static members, so their addresses stay valid for the session whichever fake is current.
    static const VLDMBasicSuite kBasic;
    static const VLDMDialogSuite kDialog;
    static const VLDMItemSuite kItem;
    static const VLDMNotifierSuite kNotifier;
    static const VLDMTrackerSuite kTracker;
    static const VLDMDrawerSuite kDrawer;
    static const VLDMIconSuite kIcon;
};

// The suite tables are filled by position and must follow the member order of the suite structs.
// Swapping two routines of the same signature, such as ErrorAlert and MessageAlert, would still
// compile and send the calls to the wrong place.
const VLDMBasicSuite FakeSuites::kBasic = {ErrorAlert,      MessageAlert, SaveFileDialog,
                                           GetScreenBounds, SetCursor,    ConfirmAlert};
const VLDMDialogSuite FakeSuites::kDialog = {RunModal,           EndModal,
                                             EndModalWithError,  GetUserData,
                                             SetUserData,        GetPluginRef,
                                             GetWindow,          ShowDialog,
                                             GetBounds,          SetBounds,
                                             SetMinimumSize,     GetItem,
                                             SetNotifyProc,      SetTrackProc,
                                             SetDestroyProc,     DefaultDialogNotify,
                                             DefaultDialogTrack, SetDialogActionMask,
                                             CreateTimer,        CancelTimer};
// SetTrackProc is overloaded for dialogs and items, and the type of the slot picks the right one
// here and in kDialog. SetStep does nothing and fills two neighbouring slots.
const VLDMItemSuite FakeSuites::kItem = {Create,
                                         Destroy,
                                         GetID,
                                         GetDialog,
                                         GetItemWindow,
                                         GetType,
                                         Show,
                                         IsVisible,
                                         Enable,
                                         IsEnabled,
                                         Activate,
                                         GetLocalRect,
                                         GetItemBounds,
                                         SetItemBounds,
                                         Move,
                                         Invalidate,
                                         Update,
                                         SetItemCursor,
                                         GetCursor,
                                         SetToolTip,
                                         SetFont,
                                         GetText,
                                         SetText,
                                         SetJustification,
                                         SetDisplayOption,
                                         GetBooleanValue,
                                         SetBooleanValue,
                                         GetIntegerValue,
                                         SetIntegerValue,
                                         GetMinValue,
                                         SetMinValue,
                                         GetMaxValue,
                                         SetMaxValue,
                                         SetStep,
                                         SetStep,
                                         SetPicture,
                                         SetSelectedPicture,
                                         SetDrawProc,
                                         SetTrackProc,
                                         SetItemNotifyProc,
                                         DefaultDraw,
                                         DefaultTrack,
                                         DefaultNotify,
                                         SetActionMask,
                                         SetFrameStyle};
const VLDMNotifierSuite FakeSuites::kNotifier = {NotifierItem, IsType};
const VLDMTrackerSuite FakeSuites::kTracker = {GetPoint, GetAction, GetModifiers, TestModifier,
                                               GetVirtualKey};
const VLDMDrawerSuite FakeSuites::kDrawer = {CreateForWindow, Release,      GetPlatformPort, SetColorIndex,
                                             SetColorRGB,     FramePolygon, FrameRect,       FillRect};
const VLDMIconSuite FakeSuites::kIcon = {CreateFromPicture};

FakeDialogManager::FakeDialogManager(const VLResource* table, int32_t templateNumber, PluginGlobals* globals)
    : dialog_(std::make_unique<DialogRecord>()) {
    // Has to come before any suite call, because the routines reach this object through the
    // pointer.
    gCurrent = this;
    const VLResource* resource = VLFindResource(table, kVLResourceDialogTemplate, templateNumber);
    // A constructor cannot use the ASSERT macros, which return from the function. A missing
    // template fails the test, and construction goes on with the frame as the only item.
    EXPECT_NE(resource, nullptr) << "template " << templateNumber;
    if (resource != nullptr) {
        const auto& source = *static_cast<const VLDialogTemplate*>(resource->data);
        // The dialog gets a fixed origin of 100, 50 on the screen. Multiplying before dividing
        // keeps the precision: 3 units wide is 18 / 4 = 4 pixels, where 6 / 4 first would give 3.
        bounds = {100, 50, 100 + source.width * kUnitWidth / 4, 50 + source.height * kUnitHeight / 8};
        for (int32_t i = 0; i < source.itemCount; ++i) {
            const VLDialogTemplateItem& entry = source.items[i];
            auto item = std::make_unique<FakeItem>();
            item->id = entry.id;
            item->type = entry.typeName;
            const int32_t left = entry.x * kUnitWidth / 4;
            const int32_t top = entry.y * kUnitHeight / 8;
            // Position and size are rounded down separately. With x and width both 5, left is 7
            // and the width 7, so the right edge is 14, although 10 units scaled at once would be
            // 15.
            item->bounds = {left, top, left + entry.width * kUnitWidth / 4,
                            top + entry.height * kUnitHeight / 8};
            // A std::string cannot be built from null, so an entry without a caption gets empty
            // text.
            item->text = entry.caption != nullptr ? entry.caption : "";
            item->enabled = !(entry.flags & vlTemplateItemDisabled);
            item->visible = !(entry.flags & vlTemplateItemHidden);
            dialog_->items.push_back(std::move(item));
        }
    }
    // The frame is not taken from the template but added for every dialog. Resize and RequestClose
    // name it as the source of their notifications, and without it Ref would fail the test.
    auto frame = std::make_unique<FakeItem>();
    frame->id = vlDMDialogFrameItem;
    frame->type = kVLDMDialogFrameType;
    dialog_->items.push_back(std::move(frame));
    // Lets GetUserData return the globals from the start, before the plug-in has set anything.
    dialog_->userData = globals;

    DialogSession session;
    session.globals = globals;
    session.suites = {&FakeSuites::kBasic,   &FakeSuites::kDialog, &FakeSuites::kItem, &FakeSuites::kNotifier,
                      &FakeSuites::kTracker, &FakeSuites::kDrawer, &FakeSuites::kIcon};
    session.display = ShowPixels;
    SetOpenSession(&session);
}

FakeDialogManager::~FakeDialogManager() {
    // The session is closed while gCurrent still points to this object; only then is the pointer
    // cleared.
    SetOpenSession(nullptr);
    gCurrent = nullptr;
}

FakeDialogManager& FakeDialogManager::Current() {
    return *gCurrent;
}

VLDMDialogRef FakeDialogManager::Dialog() {
    return reinterpret_cast<VLDMDialogRef>(dialog_.get());
}

bool FakeDialogManager::Has(int32_t id) const {
    return dialog_->Find(id) != nullptr;
}

FakeItem& FakeDialogManager::Item(int32_t id) {
    FakeItem* item = dialog_->Find(id);
    if (item == nullptr) {
        ADD_FAILURE() << "no item " << id;
        // Gives the caller something to refer to after the failure is reported. It is shared by
        // all missing ids and keeps what is written to it, so values read after such a failure
        // mean nothing.
        static FakeItem none;
        return none;
    }
    return *item;
}

VLDMItemRef FakeDialogManager::Ref(int32_t id) {
    return RefOf(&Item(id));
}

// Keeps the top-left corner: {100, 50, 400, 310} resized to 320 by 260 becomes {100, 50, 420,
// 310}. The new bounds are stored before the callback runs, so GetBounds inside it returns the new
// size. Writing to bounds directly sends no notification.
void FakeDialogManager::Resize(int32_t width, int32_t height) {
    const bool changed = width != bounds.Width() || height != bounds.Height();
    bounds = {bounds.left, bounds.top, bounds.left + width, bounds.top + height};
    // An unchanged size is not reported, which also ends the recursion if the callback sets the
    // same size again.
    if (!changed || dialog_->notify == nullptr) return;
    FakeNotifier notifier{Ref(vlDMDialogFrameItem), kVLDMBoundsChangedNotifier};
    dialog_->notify(Dialog(), reinterpret_cast<VLDMNotifierRef>(&notifier));
}

void FakeDialogManager::RequestClose() {
    FakeNotifier notifier{Ref(vlDMDialogFrameItem), kVLDMCloseRequestNotifier};
    // Without a callback the close counts as a cancel at once. With one, the callback decides, and
    // endItem stays unset unless it ends the dialog or forwards to DefaultDialogNotify.
    if (dialog_->notify == nullptr)
        endItem = vlDMCancelItem;
    else
        dialog_->notify(Dialog(), reinterpret_cast<VLDMNotifierRef>(&notifier));
}

// Sends the notification only. The test first sets the new value or text on Item(id), as the
// control would have done, and the callback then reads it through the suites. Disabled and hidden
// items are notified too.
void FakeDialogManager::UserChange(int32_t id) {
    FakeItem& item = Item(id);
    ASSERT_NE(item.notify, nullptr) << "item " << id << " has no notification";
    FakeNotifier notifier{Ref(id), kVLDMUserChangedNotifier};
    item.notify(Ref(id), reinterpret_cast<VLDMNotifierRef>(&notifier));
}

// Passes the point on unconverted and does not consult the item's action mask, enabled state or
// bounds, so a test can send events that lie outside the item.
int32_t FakeDialogManager::Track(int32_t id, int32_t action, IntPoint point, int32_t trackerModifiers) {
    FakeItem& item = Item(id);
    // ASSERT macros work only in functions returning void, so the missing callback is reported
    // with EXPECT and the call is then skipped by hand.
    EXPECT_NE(item.track, nullptr) << "item " << id << " has no track callback";
    if (item.track == nullptr) return 0;
    FakeTracker tracker{action, {point.x, point.y}, trackerModifiers, 0};
    return item.track(Ref(id), reinterpret_cast<VLDMTrackerRef>(&tracker));
}

// The drawer's drawing routines do nothing, so what a test can observe is the display calls
// counted by ShowPixels and any state the callback changes.
void FakeDialogManager::Draw(int32_t id) {
    FakeItem& item = Item(id);
    ASSERT_NE(item.draw, nullptr) << "item " << id << " has no draw callback";
    item.draw(Ref(id), FakeDrawer());
}

int32_t FakeDialogManager::DialogTrack(int32_t action, int32_t key, int32_t trackerModifiers) {
    EXPECT_NE(dialog_->track, nullptr) << "the dialog has no track callback";
    if (dialog_->track == nullptr) return 0;
    // The point stays at zero, as the dialog callback is driven here by action, key and modifiers
    // alone.
    FakeTracker tracker{action, {}, trackerModifiers, key};
    return dialog_->track(Dialog(), reinterpret_cast<VLDMTrackerRef>(&tracker));
}

}  // namespace vl::test
