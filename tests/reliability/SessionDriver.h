// A user working through the layout dialog on a fixed plan, as the
// unattended driver does for --auto but with the rest of a session after the
// placing: place every photo by matching, drag the composition, switch to
// Perspective and back, save the composition, press OK. Each action waits
// until the plug-in is idle; an action whose item is gone is skipped, so the
// plan also runs through a dialog that failures left in a reduced state.
#pragma once

#include <QPointer>
#include <memory>
#include <string>

class QWidget;

namespace vl::host {

class AutoPlacer;
class Dialog;
class InputInjector;

class SessionDriver {
public:
    // Drives the first dialog that shows its window; savePath is the answer
    // to the save-file dialog of Save Composition.
    explicit SessionDriver(std::string savePath);
    ~SessionDriver();
    SessionDriver(const SessionDriver&) = delete;
    SessionDriver& operator=(const SessionDriver&) = delete;

    // Whether OK left the dialog open (no placed piece), so that the driver
    // closed it with Cancel.
    bool OkRefused() const { return okRefused_; }
    // Whether the whole plan ran (false when the dialog ended early).
    bool Completed() const { return step_ == Step::kDone; }

private:
    enum class Step { kPlace, kDrag, kPerspective, kNormal, kSave, kOk, kAfterOk, kDone };

    void Start(Dialog& dialog);
    void Schedule(int delayMs);
    void Advance();
    // Runs the current step; returns whether it is over.
    bool RunStep(Dialog& dialog);
    void DragComposition(Dialog& dialog);
    void Click(Dialog& dialog, int32_t itemId);
    Dialog* LiveDialog() const;

    std::string savePath_;
    Dialog* dialog_ = nullptr;
    QPointer<QWidget> window_;
    std::unique_ptr<InputInjector> injector_;
    std::unique_ptr<AutoPlacer> placer_;
    Step step_ = Step::kPlace;
    int settleWaitedMs_ = 0;
    bool okRefused_ = false;
};

}  // namespace vl::host
