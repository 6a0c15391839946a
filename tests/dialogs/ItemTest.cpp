// Items of every kind as the plug-in and the user see them: values, user
// changes and their notifications, pictures, cursors, texts, creation and
// destruction, and the operations a kind does not have.
#include <QCursor>
#include <QWidget>
#include <cstring>

#include "DialogFixture.h"
#include "dialogs/DialogItem.h"
#include "dialogs/InputInjector.h"

namespace vl::host::test {
namespace {

using ItemTest = DialogTest;

// Starts at -1, neither of the two valid answers, so a failed call that writes nothing cannot pass
// for 0 or 1. The EXPECT does not stop the test; the caller still gets the value and compares it.
int32_t Boolean(VLDMDialogRef dialog, int32_t id) {
    int32_t value = -1;
    EXPECT_EQ(Dm().item->GetBooleanValue(DialogTest::Item(dialog, id), &value), vlNoErr);
    return value;
}

// Takes the item handle itself, where Boolean looks the item up by dialog and id.
int32_t Integer(VLDMItemRef item) {
    int32_t value = -1;
    EXPECT_EQ(Dm().item->GetIntegerValue(item, &value), vlNoErr);
    return value;
}

TEST_F(ItemTest, CheckBoxesAndRadioButtonsFollowClicksAndNotify) {
    Run(nullptr, [](VLDMDialogRef dialog) {
        // Recording has to be set up before the first click, since the test counts every
        // notification from there on.
        for (int32_t id : {kCheck, kRadioA, kRadioB}) Record(Item(dialog, id));
        InputInjector user(Live(dialog));
        user.Click(LiveItem(dialog, kCheck));
        EXPECT_EQ(Boolean(dialog, kCheck), 1);
        // The plug-in's own changes notify nobody.
        Dm().item->SetBooleanValue(Item(dialog, kCheck), 0);
        EXPECT_EQ(Boolean(dialog, kCheck), 0);
        user.Click(LiveItem(dialog, kRadioA));
        user.Click(LiveItem(dialog, kRadioB));
        // Clicking B also switched A off. That change must not add a record for A: the count after
        // the run allows one per click.
        EXPECT_EQ(Boolean(dialog, kRadioA), 0);  // automatic: the other one goes off
        EXPECT_EQ(Boolean(dialog, kRadioB), 1);
        // The plug-in may turn the selected radio button off.
        Dm().item->SetBooleanValue(Item(dialog, kRadioB), 0);
        EXPECT_EQ(Boolean(dialog, kRadioB), 0);
    });
    // Three clicks give three records in click order; the two SetBooleanValue calls add none. This
    // is an ASSERT because the lines below index the list and would read past its end if it were
    // shorter.
    ASSERT_EQ(Notifications().size(), 3u);
    EXPECT_EQ(Notifications()[0].item, kCheck);
    EXPECT_EQ(Notifications()[1].item, kRadioA);
    EXPECT_EQ(Notifications()[2].item, kRadioB);
    for (const NotifyRecord& notification : Notifications())
        EXPECT_EQ(notification.type, kVLDMUserChangedNotifier);
}

TEST_F(ItemTest, SlidersClampQuietlyAndNotifyAtTheEndOfADrag) {
    Run(nullptr, [](VLDMDialogRef dialog) {
        VLDMItemRef slider = Item(dialog, kSlider);
        Record(slider);
        // The range comes first because the values that follow are judged against it: 2000 is
        // above 1000 and becomes 1000, 5 is below 125 and becomes 125.
        Dm().item->SetMinValue(slider, 125);
        Dm().item->SetMaxValue(slider, 1000);
        Dm().item->SetIntegerValue(slider, 2000);
        EXPECT_EQ(Integer(slider), 1000);
        Dm().item->SetIntegerValue(slider, 5);
        EXPECT_EQ(Integer(slider), 125);
        int32_t low = 0, high = 0;
        Dm().item->GetMinValue(slider, &low);
        Dm().item->GetMaxValue(slider, &high);
        EXPECT_EQ(low, 125);
        EXPECT_EQ(high, 1000);
        // The slider has been recorded since the start, so an empty list shows that neither
        // setting the range nor clamping a value notifies.
        EXPECT_TRUE(Notifications().empty());
        // 610 lies inside 125 to 1000, so the value must arrive unchanged by clamping.
        InputInjector(Live(dialog)).DragSliderTo(LiveItem(dialog, kSlider), 610);
        EXPECT_EQ(Integer(slider), 610);
        // On/off kinds answer 0 or 1 as integers.
        EXPECT_EQ(Integer(Item(dialog, kCheck)), 0);
    });
    // The whole drag gives a single change notification, although the tracker is called for each
    // of its steps.
    ASSERT_EQ(Notifications().size(), 1u);
    EXPECT_EQ(Notifications()[0].item, kSlider);
    std::vector<int32_t> actions;
    for (const TrackRecord& track : Tracks()) actions.push_back(track.action);
    EXPECT_EQ(actions,
              (std::vector<int32_t>{vlDMActionButtonDown, vlDMActionMoveButtonDown, vlDMActionButtonUp}));
}

TEST_F(ItemTest, CreatesMovesTextsAndDestroys) {
    Run(nullptr, [](VLDMDialogRef dialog) {
        // The order is top, left, bottom, right, so this item is 40 high and 100 wide. The local
        // rectangle below has the same size with its origin moved to 0, 0.
        const VLHostRect bounds{30, 40, 70, 140};
        VLDMItemRef made = nullptr;
        // A failed ASSERT returns from this lambda only; the test body goes on after Run.
        ASSERT_EQ(Dm().item->Create(dialog, kVLDMUserType, 30, &bounds, &made), vlNoErr);
        VLHostRect got{}, local{};
        Dm().item->GetBounds(made, &got);
        Dm().item->GetLocalRect(made, &local);
        EXPECT_EQ((std::vector<int32_t>{got.top, got.left, got.bottom, got.right}),
                  (std::vector<int32_t>{30, 40, 70, 140}));
        EXPECT_EQ((std::vector<int32_t>{local.top, local.left, local.bottom, local.right}),
                  (std::vector<int32_t>{0, 0, 40, 100}));
        // The horizontal position comes first: left becomes 5 and top 6. The size is kept, so
        // bottom is 6 + 40 = 46 and right is 5 + 100 = 105.
        Dm().item->Move(made, 5, 6);
        Dm().item->GetBounds(made, &got);
        EXPECT_EQ((std::vector<int32_t>{got.top, got.left, got.bottom, got.right}),
                  (std::vector<int32_t>{6, 5, 46, 105}));

        VLDMItemRef other = nullptr;
        EXPECT_EQ(Dm().item->Create(dialog, kVLDMUserType, 30, &bounds, &other), vlParamErr);  // id in use
        // These two calls use 31 rather than 30, so the id already taken by the first item cannot
        // be what refuses them; the type is.
        EXPECT_EQ(Dm().item->Create(dialog, "CDM Spinner Type", 31, &bounds, &other), vlParamErr);
        EXPECT_EQ(Dm().item->Create(dialog, kVLDMDialogFrameType, 31, &bounds, &other), vlParamErr);

        // Texts are cut at a character boundary: "Größe" keeps "Gr" in 4 bytes.
        VLDMItemRef status = Item(dialog, kStatus);
        // The literal is split before the last letter because e is a hex digit: joined up, the
        // compiler would read it as part of the \x9F escape.
        Dm().item->SetText(status,
                           "Gr\xC3\xB6\xC3\x9F"
                           "e");
        char small[4];
        char large[32];
        // Four bytes hold three of text and the terminator. After "Gr" one byte is left, but the
        // next character needs two, so it is dropped whole.
        Dm().item->GetText(status, small, sizeof small);
        Dm().item->GetText(status, large, sizeof large);
        EXPECT_STREQ(small, "Gr");
        EXPECT_STREQ(large,
                     "Gr\xC3\xB6\xC3\x9F"
                     "e");
        // With size 0 there is no room even for the terminator, so the call is refused.
        EXPECT_EQ(Dm().item->GetText(status, large, 0), vlParamErr);

        ASSERT_EQ(Dm().item->Destroy(made), vlNoErr);
        EXPECT_EQ(Dm().item->Show(made, 1), vlParamErr);  // the handle is gone
        VLDMItemRef none = nullptr;
        EXPECT_EQ(Dm().dialog->GetItem(dialog, 30, &none), vlParamErr);
        EXPECT_EQ(none, nullptr);
        // The frame is reached through GetItem like other items, but it cannot be destroyed.
        VLDMItemRef frame = nullptr;
        ASSERT_EQ(Dm().dialog->GetItem(dialog, vlDMDialogFrameItem, &frame), vlNoErr);
        EXPECT_EQ(Dm().item->Destroy(frame), vlParamErr);
    });
}

TEST_F(ItemTest, OperationsAKindDoesNotHaveAreRefused) {
    Run(nullptr, [](VLDMDialogRef dialog) {
        // Serves two cases: as the output of the boolean call, and by its address as a handle that
        // belongs to no item.
        int32_t value = 0;
        // A valid icon, so that the check box's refusal of a picture comes from its kind and not
        // from a bad icon.
        VLDMIconRef icon = nullptr;
        ASSERT_EQ(Dm().icon->CreateFromPicture(TestPlugin(), kRedPicture, &icon), vlNoErr);
        // The calls are std::function because some lambdas capture the locals above, which a plain
        // function pointer could not hold. The captures are by reference, so the table must be run
        // within this lambda.
        const struct {
            const char* name;
            std::function<VLErr(VLDMDialogRef)> call;
        } kCases[] = {
            {"minimum of a check box",
             [](VLDMDialogRef d) { return Dm().item->SetMinValue(Item(d, kCheck), 1); }},
            {"boolean of a slider",
             [&](VLDMDialogRef d) { return Dm().item->GetBooleanValue(Item(d, kSlider), &value); }},
            {"justification of a button",
             [](VLDMDialogRef d) { return Dm().item->SetJustification(Item(d, kOk), 1); }},
            {"picture of a check box",
             [&](VLDMDialogRef d) { return Dm().item->SetPicture(Item(d, kCheck), icon); }},
            {"selected picture missing",
             [](VLDMDialogRef d) {
                 // This kind does have a selected picture, so here it is the missing resource that
                 // is refused.
                 return Dm().item->SetSelectedPicture(Item(d, kPictureButton), kNoResource);
             }},
            {"frame style of a slider",
             [](VLDMDialogRef d) { return Dm().item->SetFrameStyle(Item(d, kSlider), 1); }},
            {"unknown font", [](VLDMDialogRef d) { return Dm().item->SetFont(Item(d, kStatus), 7); }},
            {"step that is no number",
             [](VLDMDialogRef d) { return Dm().item->SetSmallStep(Item(d, kScrollbar), std::nanf("")); }},
            {"null text", [](VLDMDialogRef d) { return Dm().item->SetText(Item(d, kStatus), nullptr); }},
            {"no such item",
             [](VLDMDialogRef d) {
                 VLDMItemRef item = nullptr;
                 return Dm().dialog->GetItem(d, 4242, &item);
             }},
            {"unknown item handle",
             [&](VLDMDialogRef) { return Dm().item->Enable(reinterpret_cast<VLDMItemRef>(&value), 1); }},
        };
        // Each row runs even if an earlier one fails, and the name printed tells which one it was.
        for (const auto& c : kCases) EXPECT_EQ(c.call(dialog), vlParamErr) << c.name;
        VLDMIconRef missing = nullptr;
        EXPECT_EQ(Dm().icon->CreateFromPicture(TestPlugin(), kNoResource, &missing), vlParamErr);
    });
}

TEST_F(ItemTest, PictureButtonShowsItsSelectedPictureWhilePressed) {
    Run(nullptr, [](VLDMDialogRef dialog) {
        VLDMItemRef button = Item(dialog, kPictureButton);
        VLDMIconRef icon = nullptr;
        ASSERT_EQ(Dm().icon->CreateFromPicture(TestPlugin(), kRedPicture, &icon), vlNoErr);
        ASSERT_EQ(Dm().item->SetPicture(button, icon), vlNoErr);
        ASSERT_EQ(Dm().item->SetSelectedPicture(button, kGreenPicture), vlNoErr);
        ASSERT_EQ(Dm().item->SetDisplayOption(button, vlDMDisplayVariant), vlNoErr);  // bare picture
        VLHostRect bounds{};
        Dm().item->GetBounds(button, &bounds);
        // The bounds are in dialog coordinates, as are the screenshot's pixels. Press and Release
        // take a point within the item, hence the subtraction of left and top there.
        const QPoint centre((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
        EXPECT_EQ(Screenshot(dialog).pixel(centre), qRgb(255, 0, 0));
        InputInjector user(Live(dialog));
        DialogItem& item = LiveItem(dialog, kPictureButton);
        user.Press(item, QPoint(centre.x() - bounds.left, centre.y() - bounds.top));
        // Taken between Press and Release, while the button is still held down; the picture must
        // go back to red after the release.
        EXPECT_EQ(Screenshot(dialog).pixel(centre), qRgb(0, 255, 0));
        user.Release(item, QPoint(centre.x() - bounds.left, centre.y() - bounds.top));
        EXPECT_EQ(Screenshot(dialog).pixel(centre), qRgb(255, 0, 0));
    });
}

TEST_F(ItemTest, CursorComesFromItsResourceWithTheHotSpot) {
    Run(nullptr, [](VLDMDialogRef dialog) {
        VLDMItemRef canvas = Item(dialog, kCanvas);
        int32_t cursor = 0;
        Dm().item->GetCursor(canvas, &cursor);
        EXPECT_EQ(cursor, vlDMCursorArrow);
        ASSERT_EQ(Dm().item->SetCursor(canvas, kTestCursor), vlNoErr);
        Dm().item->GetCursor(canvas, &cursor);
        EXPECT_EQ(cursor, kTestCursor);
        // Reads the cursor from the Qt widget, since the number returned by GetCursor does not
        // show what the user sees.
        const QCursor shown = LiveItem(dialog, kCanvas).Widget()->cursor();
        // The hot spot's coordinates differ, as do width and height, so swapping the axes anywhere
        // would fail these checks.
        EXPECT_EQ(shown.hotSpot(), QPoint(2, 5));
        EXPECT_EQ(shown.pixmap().size(), QSize(8, 6));
        // A cursor resource that is missing shows the arrow.
        Dm().item->SetCursor(canvas, kNoResource);
        EXPECT_EQ(LiveItem(dialog, kCanvas).Widget()->cursor().shape(), Qt::ArrowCursor);
    });
}

}  // namespace
}  // namespace vl::host::test
