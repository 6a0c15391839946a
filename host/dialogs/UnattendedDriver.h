// Unattended runs of the layout dialog: the dialog manager answers alerts
// at once (printing "alert: TEXT" on standard error) and the save-file
// dialog from the driver, and the driver acts as the user, either replaying
// a user-event script or placing the photos itself (--auto), then ends the
// run. Every action goes through the same input path as a real user's.
// Progress goes to the program's line on standard error: how many photos
// --auto has placed, and the status text of the plug-in's long operations
// (the texts it keeps up while it polls for Escape, not the tool hints it
// shows between them).
// Beneath an error alert the status line's text is printed as "status: TEXT"
// (the dialog's reason for the alert).
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "dialogs/ActionPacer.h"
#include "dialogs/UserEventScript.h"

class QImage;
class QWidget;

namespace vl::host {

class AutoPlacer;
class Dialog;
class InputInjector;

struct UnattendedOptions {
    bool autoPlace = false;       // place the photos as a user would, then OK
    bool perspective = false;     // with autoPlace: Perspective mode before OK
    std::string saveComposition;  // save through the Save Composition button before the run ends
    std::string composition;      // opened at start: when it fails to load, the run ends at once
    std::string screenshot;       // picture of the window just before it closes
    UserEventScript script;       // replayed when autoPlace is false
    // Writes a screenshot (the closing one and the script's) as a PNG file;
    // throws std::exception naming the file and the problem.
    std::function<void(const QImage& picture, const std::string& path)> writePicture;
    std::string scriptPath;  // the script's file, named in its failures
};

// Chooses Qt's offscreen platform when the run is unattended or no display
// is there, unless QT_QPA_PLATFORM names one. Call before the QApplication
// exists; returns whether offscreen was chosen.
bool UseOffscreenPlatform(bool unattended);

class UnattendedDriver {
public:
    // Makes the dialog manager unattended and drives the first dialog that
    // shows its window. Lives until that dialog's run has ended.
    explicit UnattendedDriver(UnattendedOptions options);
    ~UnattendedDriver();
    UnattendedDriver(const UnattendedDriver&) = delete;
    UnattendedDriver& operator=(const UnattendedDriver&) = delete;

    // Why the driver could not do what it was asked (a script naming an item
    // that does not exist, a screenshot that could not be written, ...);
    // empty when it could. The run was ended as a cancel then.
    const std::string& Failure() const { return failure_; }

private:
    void Start(Dialog& dialog);
    // Runs the next step once the plug-in is idle, then schedules the one after.
    void Step();
    void ScheduleStep(int delayMs);
    // Runs one script event; returns the delay before the next step.
    int RunScriptEvent(const ScriptEvent& event);
    // The steps that end a run: the pending save, then OK or cancel.
    void SaveCompositionIfAsked();
    void Finish(int32_t buttonId);
    // Writes a picture of the window; a failure fails the run.
    void TakeScreenshot(const std::string& path, const std::string& where);
    void Fail(const std::string& reason);
    Dialog* LiveDialog() const;
    // The progress line: what the driver does, and the operation under way.
    void ShowProgress();

    UnattendedOptions options_;
    Dialog* dialog_ = nullptr;
    QPointer<QWidget> window_;
    std::unique_ptr<InputInjector> injector_;
    std::unique_ptr<AutoPlacer> placer_;
    std::size_t nextEvent_ = 0;
    ActionPacer pacer_;
    bool saved_ = false;
    bool finishing_ = false;
    bool startChecked_ = false;
    std::string lastAlert_;
    std::string alertReason_;  // the status line beneath the last error alert
    std::string failure_;
    std::string doing_;       // "Placing photos: 2 placed" while --auto places
    std::string statusText_;  // the status line's text
    std::string operation_;   // the status text of the long operation under way
};

}  // namespace vl::host
