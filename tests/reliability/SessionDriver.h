// A user working through the layout dialog on a plan of actions, as the
// unattended driver does for --auto but with more of a session: place every
// photo by matching, drag the composition, switch to Perspective and back,
// move the vanishing point, reset (Alt held, Cancel turned Reset), undo and
// redo, save the composition, press OK.
// Each action waits until the plug-in is idle; an action whose item is gone
// or disabled is skipped, so a plan also runs through a dialog that failures
// left in a reduced state.
//
// The driver can also press Escape while one action runs: at the nth time
// the plug-in polls the keyboard during that action (loading the
// composition counts as the action kLoad before the first one).
#pragma once

#include <QPointer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/ActionPacer.h"

class QWidget;

namespace vl::host {

class AutoPlacer;
class Dialog;
class InputInjector;

class SessionDriver {
public:
    enum class Step {
        kLoad,  // the composition the run opens, read while the dialog starts
        kPlace,
        kDrag,
        kPerspective,
        kVanishingPoint,
        kNormal,
        kReset,  // Alt held down, Cancel (then Reset) clicked; Alt let go once the plug-in is idle
        kUndo,
        kUndoRedo,
        kRedrawCheck,  // the view scrolled away and back must show what it showed
        kSave,
        kSaveAgain,
        kOk
    };
    // The session of the out-of-memory sweep.
    static std::vector<Step> FullSession();

    // Drives the first dialog that shows its window through plan; savePath
    // answers the save-file dialog of kSave, savePath + ".again" that of
    // kSaveAgain.
    SessionDriver(std::string savePath, std::vector<Step> plan);
    ~SessionDriver();
    SessionDriver(const SessionDriver&) = delete;
    SessionDriver& operator=(const SessionDriver&) = delete;

    // Presses Escape at keyboard poll `poll` (1 = the first) of operation.
    void CancelAt(Step operation, int poll);

    // Keyboard polls counted during each action.
    const std::map<Step, int>& Polls() const { return polls_; }
    // Whether the Escape was pressed.
    bool Cancelled() const { return fired_; }
    // Whether the whole plan ran before the dialog closed.
    bool Completed() const { return next_ == plan_.size(); }
    // Whether OK left the dialog open (fewer than two placed pieces), so that
    // the driver closed it with Cancel.
    bool OkRefused() const { return okRefused_; }
    // The thumbnails the strip showed at the first save.
    int StripThumbnails() const { return stripThumbnails_; }
    // Whether Cancel read "Reset" while kReset held Alt.
    bool ResetOffered() const { return resetOffered_; }
    // What the dialog showed when kUndo began.
    struct Shown {
        int stripThumbnails = -1;
        bool workAreaEmpty = false;
        bool normalMode = false;
    };
    const Shown& ShownBeforeUndo() const { return shownBeforeUndo_; }
    // Whether kRedrawCheck could scroll, and whether the work area then
    // showed another picture than before.
    bool RedrawChecked() const { return redrawChecked_; }
    bool RedrawDiffered() const { return redrawDiffered_; }

private:
    void Start(Dialog& dialog);
    void Schedule(int delayMs);
    void Advance();
    void RunStep(Dialog& dialog, Step step);
    void Pump();
    void DragComposition(Dialog& dialog);
    void SetVanishingPoint(Dialog& dialog);
    void HoldAlt(bool down);
    void Reset(Dialog& dialog);
    void CheckRedraw(Dialog& dialog);
    void Save(Dialog& dialog, const std::string& path);
    void Click(Dialog& dialog, int32_t itemId);
    Dialog* LiveDialog() const;
    Step Current() const { return next_ < plan_.size() ? plan_[next_] : Step::kOk; }

    std::string savePath_;
    std::vector<Step> plan_;
    std::size_t next_ = 0;
    Dialog* dialog_ = nullptr;
    QPointer<QWidget> window_;
    std::unique_ptr<InputInjector> injector_;
    std::unique_ptr<AutoPlacer> placer_;
    ActionPacer pacer_;
    bool okPressed_ = false;
    bool okRefused_ = false;
    int stripThumbnails_ = -1;
    bool altHeld_ = false;
    bool resetOffered_ = false;
    Shown shownBeforeUndo_;
    bool redrawChecked_ = false;
    bool redrawDiffered_ = false;
    std::map<Step, int> polls_;
    Step cancelOperation_ = Step::kLoad;
    int cancelPoll_ = 0;  // 0: never
    bool fired_ = false;
};

}  // namespace vl::host
