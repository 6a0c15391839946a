// A small dialog of its own for the dialog manager's tests: a template with
// one item of every kind, pictures and a cursor as resources, the suite
// tables as the plug-in acquires them, and a way to act as the user while
// the dialog runs modally on the offscreen platform.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "VLDialogSuites.h"
#include "VLPixelDisplay.h"

namespace vl::host {
class Dialog;
class DialogItem;
}  // namespace vl::host

namespace vl::host::test {

// Item ids of the test template.
enum TestItem : int32_t {
    kOk = vlDMOKItem,
    kCancel = vlDMCancelItem,
    kCanvas = 10,  // user item
    kCheck = 11,   // check box
    kRadioA = 12,  // automatic radio buttons
    kRadioB = 13,
    kSlider = 14,         // horizontal slider
    kScrollbar = 15,      // vertical scroll bar
    kStatus = 16,         // static text, border, centred vertically
    kFrame = 17,          // frame item
    kPictureButton = 18,  // picture push button
    kGroup = 19,          // group box
    kDisabledButton = 20,
    kHiddenText = 21
};

constexpr int32_t kTestTemplate = 500;
constexpr int32_t kRedPicture = 1;    // "PNGI" 8 x 6, opaque red
constexpr int32_t kGreenPicture = 2;  // "PNGI" 8 x 6, opaque green
constexpr int32_t kTestCursor = 3;    // "CURS" hot spot (2, 5)
constexpr int32_t kNoResource = 999;
// The end item of a run that the user function left open.
constexpr int32_t kEndedByFixture = -99;

// The plug-in reference the test resources are registered under.
VLDMPluginRef TestPlugin();

// The suites as the plug-in sees them.
struct Suites {
    const VLDMBasicSuite* basic;
    const VLDMDialogSuite* dialog;
    const VLDMItemSuite* item;
    const VLDMNotifierSuite* notifier;
    const VLDMTrackerSuite* tracker;
    const VLDMDrawerSuite* drawer;
    const VLDMIconSuite* icon;
    const VLUIHooksSuite* display;
};
const Suites& Dm();

// What callbacks saw, as the tests read it back.
struct TrackRecord {
    int32_t item;
    int32_t action;
    VLHostPoint point;
    int32_t modifiers;
    int32_t key;
};
struct NotifyRecord {
    int32_t item;
    std::string type;  // kVLDM...Notifier
};

class DialogTest : public testing::Test {
public:
    static std::vector<TrackRecord>& Tracks();
    static std::vector<NotifyRecord>& Notifications();

    // Runs the test template modally. init (may be empty) runs in the
    // dialog's init callback; user runs from the event loop once the window
    // is shown, outside any callback, as the user would act. When user
    // returns with the dialog still open, the run ends with item -99.
    // Returns RunModal's result; *endItem the ending item.
    VLErr Run(const std::function<void(VLDMDialogRef)>& init, const std::function<void(VLDMDialogRef)>& user,
              int32_t* endItem = nullptr, int32_t style = vlDMStyleResizableModal);

    static VLDMItemRef Item(VLDMDialogRef dialog, int32_t id);
    // The dialog manager's own objects behind the references.
    static Dialog& Live(VLDMDialogRef dialog);
    static DialogItem& LiveItem(VLDMDialogRef dialog, int32_t id);
    // Lets the event loop run for ms milliseconds (timers fire, paints happen).
    static void Spin(int ms);
    // The picture of the dialog window as it is on the screen.
    static QImage Screenshot(VLDMDialogRef dialog);

    // Installs the recording track callback (mask: every action) and notify callback on an item.
    static void Record(VLDMItemRef item);
    // The recording dialog callbacks (every action but the window's enter and leave).
    static void RecordDialog(VLDMDialogRef dialog);

protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace vl::host::test
