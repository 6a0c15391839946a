// The progress of the program's own long steps (loading the photos, writing
// the panorama): a progress window in a window run, the progress line on
// standard error otherwise.
#pragma once

#include <QString>
#include <memory>
#include <string>

class QProgressDialog;

namespace vl::host {

class StepProgress {
public:
    // title names the step in the window ("Loading photos"); total is the
    // number of parts.
    StepProgress(bool inWindow, const QString& title, int total);
    ~StepProgress();
    StepProgress(const StepProgress&) = delete;
    StepProgress& operator=(const StepProgress&) = delete;

    // done parts of total; text tells the terminal what is under way.
    void Set(int done, const std::string& text);
    // Whether the user asked the window to stop (never on a terminal).
    bool Cancelled() const;
    // The step is over; summary is its line on the terminal.
    void Finish(const std::string& summary);

private:
    std::unique_ptr<QProgressDialog> window_;
};

}  // namespace vl::host
