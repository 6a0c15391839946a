// Modal runs of the test template: building it, its initial states, and the
// ways a run ends.
#include <QApplication>
#include <QWidget>

#include "DialogFixture.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogManager.h"
#include "dialogs/DialogTemplate.h"
#include "dialogs/InputInjector.h"

namespace vl::host::test {
namespace {

using RunTest = DialogTest;

// Each call breaks one argument and leaves the others usable, so each vlParamErr belongs to that
// argument: template id 999 is not registered, style 7 is no known style, and the last call has
// nowhere to store the end item. RunModal is called directly because the fixture's Run takes no
// template id.
TEST_F(RunTest, RefusesMissingTemplateUnknownStyleAndNoEndItem) {
    int32_t ended = 0;
    const auto init = [](VLDMDialogRef) {};
    EXPECT_EQ(
        Dm().dialog->RunModal(TestPlugin(), "x", kNoResource, vlDMStyleResizableModal, init, nullptr, &ended),
        vlParamErr);
    EXPECT_EQ(Dm().dialog->RunModal(TestPlugin(), "x", kTestTemplate, 7, init, nullptr, &ended), vlParamErr);
    EXPECT_EQ(Dm().dialog->RunModal(TestPlugin(), "x", kTestTemplate, vlDMStyleAlert, init, nullptr, nullptr),
              vlParamErr);
}

// The checks are split over the two callbacks. The init callback reads captions, states and types
// through the item suite, before the window is shown; the user callback measures bounds and looks
// at the real window, which is visible only by then.
TEST_F(RunTest, BuildsTheTemplateInPixelsWithItsCaptionsAndStates) {
    int32_t ended = 0;
    Run(
        [](VLDMDialogRef dialog) {
            char text[64];
            ASSERT_EQ(Dm().item->GetText(Item(dialog, kCancel), text, sizeof text), vlNoErr);
            EXPECT_STREQ(text, "Cancel");  // the key's default text
            // Both start at 1, so the zeros expected below can only come from the getters having
            // written them.
            int32_t enabled = 1, visible = 1;
            Dm().item->IsEnabled(Item(dialog, kDisabledButton), &enabled);
            Dm().item->IsVisible(Item(dialog, kHiddenText), &visible);
            EXPECT_EQ(enabled, 0);
            EXPECT_EQ(visible, 0);
            const char* type = nullptr;
            Dm().item->GetType(Item(dialog, kCanvas), &type);
            EXPECT_STREQ(type, kVLDMUserType);
        },
        [](VLDMDialogRef dialog) {
            // Template units follow the dialog font: edges are converted one
            // by one, so items that touch in units touch in pixels.
            const QFont font = DialogFont("Tahoma", 8);
            // The expected pixels are computed from the font rather than written as constants,
            // since the size of a dialog unit depends on the font the machine really supplies.
            const DialogUnits units(font);
            VLHostRect frame{}, canvas{}, window{};
            Dm().item->GetBounds(Item(dialog, kFrame), &frame);
            Dm().item->GetBounds(Item(dialog, kCanvas), &canvas);
            Dm().dialog->GetBounds(dialog, &window);
            EXPECT_EQ(frame.left, units.X(4));
            EXPECT_EQ(canvas.right, units.X(208));
            // Not units.Y(100): the height is the difference of two converted edges, 108 and 8,
            // and rounding can make that a pixel different from a converted height.
            EXPECT_EQ(canvas.bottom - canvas.top, units.Y(108) - units.Y(8));
            EXPECT_EQ(window.right - window.left, units.X(300));
            EXPECT_EQ(window.bottom - window.top, units.Y(200));
            // Guards the equalities above: if the conversion gave 0 for everything, an item or
            // window of no size would satisfy them too.
            EXPECT_GT(units.X(4), 0);
            QWidget* shown = Live(dialog).Window();
            EXPECT_TRUE(shown->isVisible());
            EXPECT_EQ(shown->windowTitle(), "Test dialog");
        },
        &ended);
}

// Needs no fixture, since ReadDialogTemplate works on a resource in memory and no dialog is built.
// Each case has one defect in an otherwise plain template, and the error text must name it.
TEST(DialogTemplateTest, MalformedTemplatesAreRefusedWithTheReason) {
    static const VLDialogTemplateItem kButton = {1, kVLDMButtonType, 0, 0, 10, 10, "OK", 0};
    // The same item twice, so both entries carry id 1.
    static const VLDialogTemplateItem kTwice[] = {kButton, kButton};
    static const VLDialogTemplateItem kUnknown = {1, "CDM Spinner Type", 0, 0, 10, 10, nullptr, 0};
    static const VLDialogTemplateItem kNegative = {1, kVLDMButtonType, 0, 0, -1, 10, nullptr, 0};
    // The reason is matched as a substring, so the rest of the message may be reworded without
    // touching this table. The unknown type case expects the offending type string itself in the
    // message.
    const struct {
        const char* name;
        VLDialogTemplate dialogTemplate;
        const char* reason;  // a part of it
    } kCases[] = {
        {"version", {2, "t", 10, 10, "", 8, 1, &kButton}, "version 2"},
        {"no size", {vlDialogTemplateVersion, "t", 0, 10, "", 8, 1, &kButton}, "no size"},
        {"items missing", {vlDialogTemplateVersion, "t", 10, 10, "", 8, 2, nullptr}, "item list"},
        {"repeated id", {vlDialogTemplateVersion, "t", 10, 10, "", 8, 2, kTwice}, "repeats an id"},
        {"unknown type", {vlDialogTemplateVersion, "t", 10, 10, "", 8, 1, &kUnknown}, "CDM Spinner Type"},
        {"negative size", {vlDialogTemplateVersion, "t", 10, 10, "", 8, 1, &kNegative}, "negative size"},
    };
    for (const auto& c : kCases) {
        // The resource only points at the template inside kCases, and the template points at the
        // static items, so these must outlive the read.
        const VLResource resource{kVLResourceDialogTemplate, 1, &c.dialogTemplate, sizeof c.dialogTemplate};
        std::string error;
        EXPECT_FALSE(ReadDialogTemplate(resource, &error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    const VLResource truncated{kVLResourceDialogTemplate, 1, &kCases[0].dialogTemplate, 4};
    std::string error;
    EXPECT_FALSE(ReadDialogTemplate(truncated, &error));
}

// QFont::family() returns the family that was asked for, not the one Qt matched on the machine.
// The second check therefore holds only if DialogFont itself puts another family in the font;
// leaving the substitution to Qt would fail it.
TEST(DialogFontTest, MissingFamilyFallsBackToTheSystemSansSerifAtTheSize) {
    const QFont font = DialogFont("No Such Font Family", 8);
    EXPECT_EQ(font.pointSize(), 8);
    EXPECT_NE(font.family(), "No Such Font Family");
}

// Each row runs a new dialog with one user action and states both results: the error RunModal
// returns and the item stored as the ending one. They are separate: EndModalWithError returns its
// error and still reports kCancel, while EndModal(1234) passes on a number that is no item of the
// template. For the disabled button, kEndedByFixture is the proof that the click ended nothing.
TEST_F(RunTest, EndsByOkCancelCloseAndError) {
    static const struct {
        const char* name;
        std::function<void(VLDMDialogRef)> user;
        VLErr result;
        int32_t endItem;
    } kCases[] = {
        {"OK click", [](VLDMDialogRef d) { InputInjector(Live(d)).Click(LiveItem(d, kOk)); }, vlNoErr, kOk},
        {"Cancel click", [](VLDMDialogRef d) { InputInjector(Live(d)).Click(LiveItem(d, kCancel)); }, vlNoErr,
         kCancel},
        {"window closed", [](VLDMDialogRef d) { Live(d).Window()->close(); }, vlNoErr, kCancel},
        {"Return presses the default button",
         [](VLDMDialogRef d) { InputInjector(Live(d)).Key(vlDMKeyReturn); }, vlNoErr, kOk},
        {"Escape unhandled", [](VLDMDialogRef d) { InputInjector(Live(d)).Key(vlDMKeyEscape); }, vlNoErr,
         kCancel},
        {"EndModal", [](VLDMDialogRef d) { Dm().dialog->EndModal(d, 1234); }, vlNoErr, 1234},
        {"EndModalWithError", [](VLDMDialogRef d) { Dm().dialog->EndModalWithError(d, vlMemFullErr); },
         vlMemFullErr, kCancel},
        {"disabled button does nothing",
         [](VLDMDialogRef d) { InputInjector(Live(d)).Click(LiveItem(d, kDisabledButton)); }, vlNoErr,
         kEndedByFixture},
    };
    for (const auto& c : kCases) {
        // Declared inside the loop, so that an end item left from the previous case cannot pass
        // for this one's.
        int32_t ended = 0;
        EXPECT_EQ(Run(nullptr, c.user, &ended), c.result) << c.name;
        EXPECT_EQ(ended, c.endItem) << c.name;
    }
}

}  // namespace
}  // namespace vl::host::test
