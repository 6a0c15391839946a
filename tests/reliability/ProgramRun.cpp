/*
 * Runs the program as a child process under a time limit and turns its end into a status and two
 * captured strings.
 */
#include "ProgramRun.h"

#include <QProcess>

namespace vl::host {

namespace {

constexpr int kRunTimeoutMs = 60000;

}  // namespace

ProgramOutcome RunVistaloom(const QString& folder, const QStringList& arguments,
                            std::function<void()> childSetup) {
    QProcess process;
    process.setWorkingDirectory(folder);
    if (childSetup) process.setChildProcessModifier(childSetup);
    process.start(QStringLiteral(VISTALOOM_PROGRAM), arguments);
    ProgramOutcome outcome;
    if (!process.waitForFinished(kRunTimeoutMs)) {
        // The second wait lets the killed child end before process is destroyed; status keeps its
        // default of -1.
        process.kill();
        process.waitForFinished();
        outcome.err = "timed out";
        return outcome;
    }
    outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAllStandardOutput().toStdString();
    outcome.err = process.readAllStandardError().toStdString();
    return outcome;
}

}  // namespace vl::host
