#include "app/StepProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include "services/ProgressLine.h"

namespace vl::host {

namespace {

// A step that ends sooner shows no window at all.
constexpr int kWindowDelayMs = 400;

}  // namespace

StepProgress::StepProgress(bool inWindow, const QString& title, int total) {
    if (!inWindow) return;
    window_ =
        std::make_unique<QProgressDialog>(title + QStringLiteral("…"), QStringLiteral("Cancel"), 0, total);
    window_->setWindowTitle(QStringLiteral("Vistaloom"));
    window_->setWindowModality(Qt::ApplicationModal);
    window_->setMinimumDuration(kWindowDelayMs);
    window_->setAutoReset(false);
    window_->setValue(0);
}

StepProgress::~StepProgress() = default;

void StepProgress::Set(int done, const std::string& text) {
    if (!window_) {
        ProgressLine::StandardError().Show(text);
        return;
    }
    window_->setValue(done);
    // The window is drawn, and its Cancel heard, between the parts of the step.
    QCoreApplication::processEvents();
}

bool StepProgress::Cancelled() const {
    return window_ && window_->wasCanceled();
}

void StepProgress::Finish(const std::string& summary) {
    if (window_)
        window_->reset();
    else
        ProgressLine::StandardError().Finished(summary);
}

}  // namespace vl::host
