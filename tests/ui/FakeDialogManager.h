// An in-memory dialog manager for the layout dialog's unit tests: the seven
// suites the plug-in calls, over plain item records built from a template,
// with every alert, save-file request and end of the modal run recorded.
// One at a time; Open() makes it the open dialog session of the plug-in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VLDialogSuites.h"
#include "VLResources.h"
#include "geometry/IntRect.h"
#include "ui/DialogContext.h"

namespace vl::test {

struct FakeItem {
    int32_t id = 0;
    std::string type;
    IntRect bounds;  // dialog coordinates
    bool enabled = true;
    bool visible = true;
    int32_t boolean = 0;
    int32_t value = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    std::string text;
    std::string toolTip;
    int32_t cursor = vlDMCursorArrow;
    int32_t font = vlDMFontDialog;
    int32_t justification = vlDMJustifyLeft;
    int32_t displayOption = vlDMDisplayNormal;
    int32_t frameStyle = vlDMFrameNone;
    int32_t actionMask = 0;
    int32_t picture = -1;
    int32_t selectedPicture = -1;
    int32_t invalidations = 0;
    VLDMItemDrawProc draw = nullptr;
    VLDMItemTrackProc track = nullptr;
    VLDMItemNotifyProc notify = nullptr;
};

class FakeDialogManager {
public:
    // Template units become pixels as units * kUnitWidth / 4 and
    // units * kUnitHeight / 8.
    static constexpr int32_t kUnitWidth = 6;
    static constexpr int32_t kUnitHeight = 13;

    // Builds the dialog from the template resource of table and opens a
    // dialog session for globals on it (suites, display routine).
    FakeDialogManager(const VLResource* table, int32_t templateNumber, struct PluginGlobals* globals);
    ~FakeDialogManager();
    FakeDialogManager(const FakeDialogManager&) = delete;
    FakeDialogManager& operator=(const FakeDialogManager&) = delete;

    VLDMDialogRef Dialog();
    // The item of that id; fails the test when there is none.
    FakeItem& Item(int32_t id);
    bool Has(int32_t id) const;
    VLDMItemRef Ref(int32_t id);

    // The dialog's client bounds; setting them notifies a size change.
    IntRect bounds;
    IntRect screen{0, 0, 1280, 800};
    int32_t minimumWidth = 0;
    int32_t minimumHeight = 0;
    bool shown = true;
    void Resize(int32_t width, int32_t height);

    // The current modifier bits (the null tracker's).
    int32_t modifiers = 0;

    // What the plug-in asked for.
    std::optional<int32_t> endItem;
    VLErr endError = 0;
    std::vector<std::string> errorAlerts;
    std::vector<std::string> messageAlerts;
    struct Question {
        std::string text;
        std::string confirm;  // the caption of the button that goes ahead
    };
    std::vector<Question> questions;
    // The answer to the next confirmation alerts: go ahead or not.
    bool confirmAnswer = true;
    int32_t timersCreated = 0;
    int32_t displayCalls = 0;
    IntRect lastDisplayed;  // picture coordinates of the last pixel display
    struct SaveRequest {
        std::string prompt;
        std::vector<std::string> types;
        std::string folder;
        std::string defaultName;
    };
    std::vector<SaveRequest> saveRequests;
    // The answer of the next save-file dialogs: a path, or none for cancel.
    std::optional<std::string> saveAnswer;

    // Delivers a user change to the item's notification callback.
    void UserChange(int32_t id);
    // The window's close button: a close request to the dialog's notification.
    void RequestClose();
    // A tracker event to the item's track callback; returns its result.
    int32_t Track(int32_t id, int32_t action, IntPoint point, int32_t trackerModifiers = 0);
    // Runs the item's draw callback as a paint would.
    void Draw(int32_t id);
    // A tracker event (a key stroke: action vlDMActionKeyStroke and its key)
    // to the dialog's track callback; returns whether it was handled.
    int32_t DialogTrack(int32_t action, int32_t key = 0, int32_t trackerModifiers = 0);

    static FakeDialogManager& Current();

private:
    friend struct FakeSuites;
    struct DialogRecord;
    std::unique_ptr<DialogRecord> dialog_;
};

}  // namespace vl::test
