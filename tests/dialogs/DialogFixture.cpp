/*
 * Gives the dialog tests a running Qt application, a registered test plug-in with one dialog
 * template, and a way to drive a modal dialog. A global environment builds these once and takes
 * them down after the tests. DialogTest::Run parks the test's two functions in gRun; RunInit runs
 * the first at once and queues the second for the event loop, then ends the dialog if it is still
 * open. The recording callbacks append to two shared lists that SetUp empties.
 */
#include "DialogFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

#include "VLResources.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogManager.h"
#include "dialogs/DialogSuites.h"
#include "services/KeyQueue.h"

namespace vl::host::test {

namespace {

constexpr int32_t kEveryAction = -1;  // all mask bits
const int kPlugin = 0;                // its address is the test plug-in's reference

QByteArray PngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage Filled(QRgb colour) {
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The four numbers are left, top, width and height: the canvas ends at 8 + 200 = 208, inside the
// frame's 4 + 208 = 212. kTemplate points to this data, so it needs static storage.
const VLDialogTemplateItem kItems[] = {
    {kOk, kVLDMDefaultButtonType, 220, 8, 60, 14, "OK", 0},
    {kCancel, kVLDMButtonType, 220, 26, 60, 14, "$$$/Test/Cancel=Cancel", 0},
    {kFrame, kVLDMFrameType, 4, 4, 208, 108, nullptr, 0},
    {kCanvas, kVLDMUserType, 8, 8, 200, 100, nullptr, 0},
    {kGroup, kVLDMGroupBoxType, 216, 44, 80, 44, "Group", 0},
    {kCheck, kVLDMCheckBoxType, 220, 52, 60, 10, "Check", 0},
    {kRadioA, kVLDMRadioButtonType, 220, 64, 60, 10, "A", 0},
    {kRadioB, kVLDMRadioButtonType, 220, 76, 60, 10, "B", 0},
    {kSlider, kVLDMSliderType, 8, 116, 100, 10, nullptr, 0},
    {kScrollbar, kVLDMScrollbarType, 284, 100, 8, 80, nullptr, 0},
    {kStatus, kVLDMStaticTextType, 8, 180, 200, 10, "$$$/Test/Status=Ready",
     vlTemplateItemBorder | vlTemplateItemCenterVertically},
    {kPictureButton, kVLDMPicturePushButtonType, 120, 116, 20, 14, nullptr, 0},
    {kDisabledButton, kVLDMButtonType, 150, 116, 40, 14, "Off", vlTemplateItemDisabled},
    {kHiddenText, kVLDMStaticTextType, 8, 160, 100, 10, "Hidden", vlTemplateItemHidden},
};

const VLDialogTemplate kTemplate = {vlDialogTemplateVersion,    "Test dialog", 300, 200, "Tahoma", 8,
                                    int32_t(std::size(kItems)), kItems};

class QtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // Offscreen unless a platform is named (QT_QPA_PLATFORM=xcb shows the windows).
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The platform variable must be set before this, because QApplication picks its platform
        // plug-in on construction.
        application_ = std::make_unique<QApplication>(argc_, argv_);
        red_ = PngOf(Filled(qRgb(255, 0, 0)));
        green_ = PngOf(Filled(qRgb(0, 255, 0)));
        // The length 4 is needed: the prefix holds zero bytes, at which a plain C string would
        // end.
        cursor_ = QByteArray("\x02\x00\x05\x00", 4) + red_;
        // Only a pointer to the table is handed over, so the zero row marks its end. The rows
        // point into the member byte arrays, which must stay unchanged while the plug-in is
        // registered.
        resources_ = {
            {kVLResourceDialogTemplate, kTestTemplate, &kTemplate, sizeof kTemplate},
            {kVLResourcePicture, kRedPicture, red_.constData(), uint32_t(red_.size())},
            {kVLResourcePicture, kGreenPicture, green_.constData(), uint32_t(green_.size())},
            {kVLResourceCursor, kTestCursor, cursor_.constData(), uint32_t(cursor_.size())},
            {0, 0, nullptr, 0},
        };
        DialogManager::Instance().RegisterPlugin(TestPlugin(), resources_.data());
    }
    void TearDown() override {
        // Goes first, while the Qt application and the resource bytes still exist.
        DialogManager::Instance().UnregisterPlugin(TestPlugin());
        application_.reset();
    }

private:
    // QApplication keeps references to argc_ and argv_, so they are members declared ahead of it
    // and outlive it.
    int argc_ = 1;
    char name_[16] = "test_dialogs";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
    QByteArray red_, green_, cursor_;
    std::vector<VLResource> resources_;
};

// Registered during static initialisation, before the tests run; GoogleTest owns and deletes the
// object.
[[maybe_unused]] testing::Environment* const gQt = testing::AddGlobalTestEnvironment(new QtEnvironment);

struct RunState {
    std::function<void(VLDMDialogRef)> init;
    std::function<void(VLDMDialogRef)> user;
};
// RunInit is a plain function and cannot capture anything, so it reaches the current run through
// here. Set only during DialogTest::Run, one run at a time.
RunState* gRun = nullptr;

void RunInit(VLDMDialogRef dialog) {
    if (gRun->init) gRun->init(dialog);
    // init must leave the dialog open, as its window is needed for the timer.
    Dialog* live = DialogManager::Instance().Live(dialog);
    // Bound to the window: it does not fire once the dialog is gone.
    QTimer::singleShot(0, live->Window(), [dialog] {
        gRun->user(dialog);
        // The test may have closed the dialog itself; if not, kEndedByFixture tells the caller so.
        if (DialogManager::Instance().Live(dialog)) Dm().dialog->EndModal(dialog, kEndedByFixture);
    });
}

// Keeps what the tracker says for the item with this id (0: the dialog).
void RecordTrack(int32_t item, VLDMTrackerRef tracker) {
    // Zeroed first, so a value the suite does not supply reads as 0.
    TrackRecord record{};
    record.item = item;
    Dm().tracker->GetAction(tracker, &record.action);
    Dm().tracker->GetPoint(tracker, &record.point);
    Dm().tracker->GetModifiers(tracker, &record.modifiers);
    Dm().tracker->GetVirtualKey(tracker, &record.key);
    DialogTest::Tracks().push_back(record);
}

int32_t RecordingTrack(VLDMItemRef item, VLDMTrackerRef tracker) {
    int32_t id = 0;
    Dm().item->GetID(item, &id);
    RecordTrack(id, tracker);
    return 0;
}

// Keeps which item the notifier is about and whether its bounds changed.
void RecordNotify(VLDMItemRef item, VLDMNotifierRef notifier) {
    // A notifier that is neither of the two types asked about below is recorded as user-changed.
    NotifyRecord record{0, kVLDMUserChangedNotifier};
    Dm().item->GetID(item, &record.item);
    for (const char* type : {kVLDMBoundsChangedNotifier, kVLDMCloseRequestNotifier}) {
        int32_t isType = 0;
        Dm().notifier->IsType(notifier, type, &isType);
        if (isType) record.type = type;
    }
    DialogTest::Notifications().push_back(record);
}

// Recorded before the default handling, so the entry exists whatever that does.
void RecordingNotify(VLDMItemRef item, VLDMNotifierRef notifier) {
    RecordNotify(item, notifier);
    Dm().item->DefaultNotify(item, notifier);
}

int32_t RecordingDialogTrack(VLDMDialogRef, VLDMTrackerRef tracker) {
    RecordTrack(0, tracker);
    return 0;
}

void RecordingDialogNotify(VLDMDialogRef, VLDMNotifierRef notifier) {
    VLDMItemRef item = nullptr;
    Dm().notifier->GetItem(notifier, &item);
    RecordNotify(item, notifier);
}

// The cast checks nothing: Suite must be the type that belongs to the name and version.
template <class Suite>
const Suite* Find(const char* name, int32_t version) {
    return static_cast<const Suite*>(FindDialogSuite(name, version));
}

}  // namespace

VLDMPluginRef TestPlugin() {
    return &kPlugin;
}

// Looked up once, on the first call. The entries must follow the field order of Suites.
const Suites& Dm() {
    static const Suites suites = {
        Find<VLDMBasicSuite>(kVLDMBasicSuite, kVLDMBasicSuiteVersion),
        Find<VLDMDialogSuite>(kVLDMDialogSuite, kVLDMDialogSuiteVersion),
        Find<VLDMItemSuite>(kVLDMItemSuite, kVLDMItemSuiteVersion),
        Find<VLDMNotifierSuite>(kVLDMNotifierSuite, kVLDMNotifierSuiteVersion),
        Find<VLDMTrackerSuite>(kVLDMTrackerSuite, kVLDMTrackerSuiteVersion),
        Find<VLDMDrawerSuite>(kVLDMDrawerSuite, kVLDMDrawerSuiteVersion),
        Find<VLDMIconSuite>(kVLDMIconSuite, kVLDMIconSuiteVersion),
        Find<VLUIHooksSuite>(kVLUIHooksSuiteName, kVLUIHooksSuiteVersion),
    };
    return suites;
}

// The lists and the key queue outlive a test, so leftovers are dropped here.
void DialogTest::SetUp() {
    Tracks().clear();
    Notifications().clear();
    KeyQueue::Instance().Clear();
}

// Runs even after a failed assertion, so unattended mode does not carry over into the next test.
void DialogTest::TearDown() {
    DialogManager::Instance().SetUnattended(false);
    KeyQueue::Instance().Clear();
}

// The state may live on the stack because RunModal returns only after the dialog has ended. Either
// function may be empty: without user the dialog opens and the fixture closes it. endItem may be
// null.
VLErr DialogTest::Run(const std::function<void(VLDMDialogRef)>& init,
                      const std::function<void(VLDMDialogRef)>& user, int32_t* endItem, int32_t style) {
    RunState state{init, user ? user : [](VLDMDialogRef) {}};
    gRun = &state;
    int32_t ended = 0;
    const VLErr result =
        Dm().dialog->RunModal(TestPlugin(), nullptr, kTestTemplate, style, RunInit, nullptr, &ended);
    gRun = nullptr;
    if (endItem) *endItem = ended;
    return result;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; the test goes on
// after a failure.
VLDMItemRef DialogTest::Item(VLDMDialogRef dialog, int32_t id) {
    VLDMItemRef item = nullptr;
    EXPECT_EQ(Dm().dialog->GetItem(dialog, id, &item), vlNoErr) << "item " << id;
    return item;
}

// The dialog must still be open.
Dialog& DialogTest::Live(VLDMDialogRef dialog) {
    return *DialogManager::Instance().Live(dialog);
}

DialogItem& DialogTest::LiveItem(VLDMDialogRef dialog, int32_t id) {
    return *Live(dialog).Item(id);
}

// Keeps events, timers and repaints going while waiting, which a sleep would hold up.
void DialogTest::Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// RGB32 makes the pixels opaque, so they compare directly with qRgb values.
QImage DialogTest::Screenshot(VLDMDialogRef dialog) {
    return Live(dialog).Window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Static because the recorders are plain functions with no test object at hand.
std::vector<TrackRecord>& DialogTest::Tracks() {
    static std::vector<TrackRecord> tracks;
    return tracks;
}

std::vector<NotifyRecord>& DialogTest::Notifications() {
    static std::vector<NotifyRecord> notifications;
    return notifications;
}

// Tracking then only records and returns 0, while notifications still get their default handling.
void DialogTest::Record(VLDMItemRef item) {
    Dm().item->SetTrackProc(item, RecordingTrack);
    Dm().item->SetNotifyProc(item, RecordingNotify);
    Dm().item->SetActionMask(item, kEveryAction);
}

void DialogTest::RecordDialog(VLDMDialogRef dialog) {
    Dm().dialog->SetTrackProc(dialog, RecordingDialogTrack);
    Dm().dialog->SetNotifyProc(dialog, RecordingDialogNotify);
    // Not the window's enter and leave: on a real display they come when the window system likes.
    Dm().dialog->SetActionMask(dialog, kEveryAction & ~vlDMMaskPointerEnterLeave);
}

}  // namespace vl::host::test
