// The unattended driver on the test dialog: scripts delivered as real
// input, their endings and failures, the closing screenshot, and --auto
// placing against a stand-in strip and work area.
#include <QFile>
#include <QImage>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "dialogs/AutoPlacer.h"
#include "dialogs/Dialog.h"
#include "dialogs/UnattendedDriver.h"

namespace vl::host::test {
namespace {

class DriverTest : public DialogTest {
protected:
    // Runs the test template under a driver with these options; the run
    // ends when the driver ends it.
    int32_t Drive(UnattendedOptions options, const std::function<void(VLDMDialogRef)>& init = nullptr) {
        // The program writes through its own output files; here Qt's writer
        // stands in.
        options.writePicture = [](const QImage& picture, const std::string& path) {
            if (!picture.save(QString::fromStdString(path), "PNG"))
                throw std::runtime_error("the screenshot " + path + " could not be written");
        };
        UnattendedDriver driver(std::move(options));
        int32_t ended = 0;
        Run(
            init,
            [](VLDMDialogRef dialog) {
                for (int wait = 0; wait < kPatienceSteps && !Live(dialog).Ended(); ++wait)
                    Spin(kPatienceStepMs);
            },
            &ended);
        failure_ = driver.Failure();
        return ended;
    }
    // An --auto run on the stand-in layout (MakeLayout) whose strip shows
    // these thumbnails; the run's end item.
    int32_t AutoPlace(const char* strip);
    UserEventScript Script(const std::string& text) {
        ScriptError error;
        auto script = ParseUserEventScript(text, &error);
        EXPECT_TRUE(script) << error.reason;
        return script ? *script : UserEventScript{};
    }
    std::string failure_;
    static constexpr int kPatienceSteps = 400;
    static constexpr int kPatienceStepMs = 5;
};

std::string gSavedPath;

void SaveOnNotify(VLDMItemRef, VLDMNotifierRef) {
    VLDMFileSpec chosen{};
    int32_t confirmed = 0;
    Dm().basic->SaveFileDialog("Save", "Composition\0.vlm\0", nullptr, "a.vlm", &chosen, &confirmed);
    gSavedPath = confirmed ? chosen.path : "cancelled";
}

TEST_F(DriverTest, ScriptReachesTheCallbacksAsRealInputAndEndsWithOk) {
    gSavedPath.clear();
    const std::string shot = testing::TempDir() + "driver_shot.png";
    QFile::remove(QString::fromStdString(shot));
    UnattendedOptions options;
    options.script = Script(
        "hover 10 5 5\npress 10 6 7 shift\nmove 10 30 20\nrelease 10 30 20\n"
        "set 14 40\nclick 11\nsavefile /tmp/answer.vlm\nclick 18\nwait 5\n"
        "screenshot " +
        shot + "\nok\n");
    const int32_t ended = Drive(options, [](VLDMDialogRef dialog) {
        Record(Item(dialog, kCanvas));
        Record(Item(dialog, kSlider));
        Record(Item(dialog, kCheck));
        Dm().item->SetNotifyProc(Item(dialog, kPictureButton), SaveOnNotify);
    });
    EXPECT_EQ(ended, kOk);
    EXPECT_EQ(failure_, "");
    EXPECT_EQ(gSavedPath, "/tmp/answer.vlm");
    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());
    std::vector<std::pair<int32_t, int32_t>> canvas;  // (action, x) of the canvas
    for (const TrackRecord& t : Tracks())
        if (t.item == kCanvas) canvas.emplace_back(t.action, t.point.h);
    EXPECT_EQ(canvas, (std::vector<std::pair<int32_t, int32_t>>{{vlDMActionMoveButtonUp, 5},
                                                                {vlDMActionButtonDown, 6},
                                                                {vlDMActionMoveButtonDown, 30},
                                                                {vlDMActionButtonUp, 30}}));
    std::vector<int32_t> notified;
    for (const NotifyRecord& n : Notifications()) notified.push_back(n.item);
    EXPECT_EQ(notified, (std::vector<int32_t>{kSlider, kCheck}));
}

void DisableOk(VLDMDialogRef dialog) {
    Dm().item->Enable(DialogTest::Item(dialog, kOk), 0);
}

TEST_F(DriverTest, ScriptEndingsAndFailures) {
    const struct {
        const char* name;
        std::string script;
        void (*init)(VLDMDialogRef);
        int32_t ended;
        const char* failure;  // a part of the failure; empty for none
    } kCases[] = {
        {"ends open: the user closes the window", "click 11\n", nullptr, kCancel, ""},
        {"cancel button", "cancel\nclick 11\n", nullptr, kCancel, ""},
        {"disabled OK does nothing", "ok\n", DisableOk, kCancel, ""},
        {"no such item", "click 11\nclick 777\n", nullptr, kCancel,
         "script events.txt line 2: the dialog has no item 777"},
        {"set on a check box", "set 11 5\n", nullptr, kCancel, "no slider"},
        {"unwritable screenshot", "screenshot /nonexistent-folder/x.png\n", nullptr, kCancel,
         "could not be written"},
    };
    for (const auto& c : kCases) {
        UnattendedOptions options;
        options.script = Script(c.script);
        options.scriptPath = "events.txt";
        EXPECT_EQ(Drive(options, c.init), c.ended) << c.name;
        if (*c.failure)
            EXPECT_NE(failure_.find(c.failure), std::string::npos) << c.name << ": " << failure_;
        else
            EXPECT_EQ(failure_, "") << c.name;
    }
}

TEST_F(DriverTest, ClosingScreenshotShowsTheWindowAsItWas) {
    const std::string shot = testing::TempDir() + "closing_shot.png";
    QFile::remove(QString::fromStdString(shot));
    UnattendedOptions options;
    options.screenshot = shot;
    options.script = Script("cancel\n");
    Drive(options);
    const QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 100);
}

// A stand-in for the layout dialog's strip and work area: four thumbnails
// A, B, C, D in a row; a double click places A and C at once, B once C is
// placed, D never; a drag onto the work area places where it is dropped.
struct Layout {
    std::string strip = "ABCD";
    std::string placed;
    std::vector<int> placedX;  // the left edge of each placed piece, in composition pixels
    std::string attempts;
    int dropX = -1;  // where the last piece dragged in was dropped, in composition pixels
    int scroll = 0;  // the composition pixel at the work area's left edge
    char dragged = 0;
};
Layout gLayout;

constexpr int kThumbWidth = 20;
constexpr int kThumbGap = 4;
constexpr int kThumbTop = 3;
constexpr int kPlacedWidth = 30;
constexpr int kPlacedStep = 40;
constexpr int kPlacedLeft = 10;
// The scroll bar reaches as far as the plug-in's: the composition's right
// edge this far into the view.
constexpr int kScrollMargin = 80;

QRgb ColourOf(char name) {
    return qRgb(40 * (name - 'A' + 1), 200 - 30 * (name - 'A'), 90);
}

void FillHost(VLDMDrawerRef drawer, QRgb colour, const VLHostRect& rect) {
    Dm().drawer->SetColorRGB(drawer, uint16_t(qRed(colour) * 257), uint16_t(qGreen(colour) * 257),
                             uint16_t(qBlue(colour) * 257));
    Dm().drawer->FillRect(drawer, &rect);
}

void DrawFrameAndBackground(VLDMItemRef item, VLDMDrawerRef drawer, VLHostRect* local) {
    Dm().item->GetLocalRect(item, local);
    FillHost(drawer, qRgb(255, 255, 255), *local);
    Dm().drawer->SetColorIndex(drawer, vlDMColorBlack);
    Dm().drawer->FrameRect(drawer, local);
}

void DrawStrip(VLDMItemRef item, VLDMDrawerRef drawer) {
    VLHostRect local{};
    DrawFrameAndBackground(item, drawer, &local);
    for (std::size_t i = 0; i < gLayout.strip.size(); ++i) {
        const int32_t left = kThumbGap + int32_t(i) * (kThumbWidth + kThumbGap);
        FillHost(drawer, ColourOf(gLayout.strip[i]),
                 VLHostRect{kThumbTop, left, local.bottom - kThumbTop, left + kThumbWidth});
    }
}

void DrawWorkArea(VLDMItemRef item, VLDMDrawerRef drawer) {
    VLHostRect local{};
    DrawFrameAndBackground(item, drawer, &local);
    for (std::size_t i = 0; i < gLayout.placed.size(); ++i) {
        const int32_t left = gLayout.placedX[i] - gLayout.scroll;
        FillHost(drawer, ColourOf(gLayout.placed[i]), VLHostRect{10, left, 30, left + kPlacedWidth});
    }
}

char ThumbnailAt(int32_t x) {
    const int32_t index = (x - kThumbGap) / (kThumbWidth + kThumbGap);
    return x >= kThumbGap && index < int32_t(gLayout.strip.size()) ? gLayout.strip[std::size_t(index)] : 0;
}

// Matched pieces join the row of placed pieces; dragged ones lie where dropped.
void Place(VLDMDialogRef dialog, char name, int x) {
    gLayout.strip.erase(gLayout.strip.find(name), 1);
    gLayout.placed += name;
    gLayout.placedX.push_back(x);
    int right = 0;
    for (const int left : gLayout.placedX) right = std::max(right, left + kPlacedWidth);
    VLDMItemRef bar = DialogTest::Item(dialog, kLayoutHorizontalBar);
    Dm().item->SetMinValue(bar, 0);
    Dm().item->SetMaxValue(bar, std::max(0, right - kScrollMargin));
    Dm().item->Enable(bar, right > kScrollMargin);
    Dm().item->Invalidate(DialogTest::Item(dialog, kLayoutStrip), nullptr);
    Dm().item->Invalidate(DialogTest::Item(dialog, kLayoutWorkArea), nullptr);
}

void OnScroll(VLDMItemRef bar, VLDMNotifierRef) {
    VLDMDialogRef dialog = nullptr;
    Dm().item->GetDialog(bar, &dialog);
    Dm().item->GetIntegerValue(bar, &gLayout.scroll);
    Dm().item->Invalidate(DialogTest::Item(dialog, kLayoutWorkArea), nullptr);
}

int32_t TrackStrip(VLDMItemRef item, VLDMTrackerRef tracker) {
    VLDMDialogRef dialog = nullptr;
    Dm().item->GetDialog(item, &dialog);
    int32_t action = 0, doubleClick = 0;
    VLHostPoint point{};
    Dm().tracker->GetAction(tracker, &action);
    Dm().tracker->GetPoint(tracker, &point);
    Dm().tracker->TestModifier(tracker, vlDMModDoubleClick, &doubleClick);
    if (action == vlDMActionButtonDown) gLayout.dragged = ThumbnailAt(point.h);
    if (action != vlDMActionButtonUp || !gLayout.dragged) return 0;
    const char name = gLayout.dragged;
    gLayout.dragged = 0;
    VLHostRect strip{}, work{};
    Dm().item->GetBounds(item, &strip);
    Dm().item->GetBounds(DialogTest::Item(dialog, kLayoutWorkArea), &work);
    const QPoint inWork(point.h + strip.left - work.left, point.v + strip.top - work.top);
    if (doubleClick) {
        gLayout.attempts += name;
        const auto placed = [](char other) { return gLayout.placed.find(other) != std::string::npos; };
        const bool matches =
            name == 'A' || name == 'C' || (name == 'B' && placed('C')) || (name == 'E' && placed('D'));
        if (matches) Place(dialog, name, kPlacedLeft + int(gLayout.placed.size()) * kPlacedStep);
    } else if (inWork.x() >= 0 && inWork.y() >= 0 && inWork.x() < work.right - work.left &&
               inWork.y() < work.bottom - work.top) {
        gLayout.dropX = inWork.x() + gLayout.scroll;
        Place(dialog, name, gLayout.dropX);
    }
    return 0;
}

void MakeLayout(VLDMDialogRef dialog) {
    const VLHostRect strip{10, 10, 50, 210}, work{60, 10, 200, 210};
    VLDMItemRef item = nullptr;
    Dm().item->Create(dialog, kVLDMUserType, kLayoutStrip, &strip, &item);
    Dm().item->SetDrawProc(item, DrawStrip);
    Dm().item->SetTrackProc(item, TrackStrip);
    Dm().item->SetActionMask(item, vlDMCanvasActionMask);
    Dm().item->Create(dialog, kVLDMUserType, kLayoutWorkArea, &work, &item);
    Dm().item->SetDrawProc(item, DrawWorkArea);
    const VLHostRect bar{200, 10, 210, 210};
    Dm().item->Create(dialog, kVLDMScrollbarType, kLayoutHorizontalBar, &bar, &item);
    Dm().item->SetNotifyProc(item, OnScroll);
    Dm().item->Enable(item, 0);
}

int32_t DriverTest::AutoPlace(const char* strip) {
    gLayout = Layout{};
    gLayout.strip = strip;
    UnattendedOptions options;
    options.autoPlace = true;
    return Drive(options, MakeLayout);
}

// B matches once C is placed, D never, E once D is on the work area.
TEST_F(DriverTest, AutoPlacingRetriesFailuresAfterTheOthersAndDragsTheRestToTheRight) {
    EXPECT_EQ(AutoPlace("ABCDE"), kOk);
    EXPECT_EQ(failure_, "");
    EXPECT_EQ(gLayout.attempts, "ABCDEBDEDEE");
    EXPECT_EQ(gLayout.placed, "ACBDE");
    EXPECT_GT(gLayout.dropX, kPlacedLeft + 2 * kPlacedStep + kPlacedWidth);  // right of the composition
    EXPECT_EQ(gLayout.strip, "");
}

// Two copies of one photo show the same thumbnail: the second is placed by
// matching as the first was, not dragged in for want of a match.
TEST_F(DriverTest, AutoPlacingTellsIdenticalThumbnailsApart) {
    EXPECT_EQ(AutoPlace("AA"), kOk);
    EXPECT_EQ(gLayout.attempts, "AA");
    EXPECT_EQ(gLayout.placed, "AA");
    EXPECT_EQ(gLayout.dropX, -1) << "nothing was dragged in";
}

// Photos that match nothing, more than the work area holds side by side:
// each is dropped right of all the others, the view scrolled as needed.
TEST_F(DriverTest, AutoPlacingDropsEachLeftoverRightOfEverythingHoweverWide) {
    EXPECT_EQ(AutoPlace("DDDDDDD"), kOk);
    EXPECT_EQ(gLayout.placed, "DDDDDDD");
    ASSERT_EQ(gLayout.placedX.size(), 7u);
    EXPECT_GT(gLayout.placedX.back() + kPlacedWidth, 200) << "wider than the work area";
    for (std::size_t i = 1; i < gLayout.placedX.size(); ++i)
        EXPECT_GT(gLayout.placedX[i], gLayout.placedX[i - 1] + kPlacedWidth) << "piece " << i;
}

TEST(StripPictureTest, FindsThumbnailsAndShownBounds) {
    QImage strip(60, 20, QImage::Format_RGB32);
    strip.fill(Qt::white);
    QImage work = strip.copy();
    for (int x = 0; x < 60; ++x) strip.setPixel(x, 0, qRgb(0, 0, 0));
    for (int y = 3; y < 17; ++y) {
        for (int x = 4; x < 14; ++x) strip.setPixel(x, y, qRgb(200, 0, 0));
        strip.setPixel(20, y, qRgb(0, 0, 200));                               // one column wide
        for (int x = 55; x < 59; ++x) strip.setPixel(x, y, qRgb(0, 200, 0));  // cut at the frame
    }
    strip.setPixel(30, 9, qRgb(1, 1, 1));  // one pixel is a thumbnail too
    const std::vector<QRect> found = FindThumbnails(strip);
    EXPECT_EQ(found, (std::vector<QRect>{QRect(4, 3, 10, 14), QRect(20, 3, 1, 14), QRect(30, 3, 1, 14),
                                         QRect(55, 3, 4, 14)}));
    EXPECT_FALSE(ShownBounds(work));
    work.setPixel(12, 5, qRgb(9, 9, 9));
    work.setPixel(40, 15, qRgb(9, 9, 9));
    EXPECT_EQ(ShownBounds(work), QRect(QPoint(12, 5), QPoint(40, 15)));
}

}  // namespace
}  // namespace vl::host::test
