/*
 * Starts a program as a child process, waits for it and gathers its exit status and both output
 * streams in a ProgramOutcome. Offscreen prepares options for RunProgram, and RunVistaloom is
 * RunProgram with the program path fixed at build time. WriteFile stands apart and puts input
 * files on disk.
 */
#include "ProgramRun.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace vl::test {

namespace {

constexpr int kRunTimeoutMs = 60000;

}  // namespace

ProgramOptions Offscreen() {
    ProgramOptions options;
    options.environment = {{"QT_QPA_PLATFORM", "offscreen"}};
    return options;
}

ProgramOutcome RunProgram(const QString& program, const QStringList& arguments,
                          const ProgramOptions& options) {
    QProcess process;
    if (!options.folder.isEmpty()) process.setWorkingDirectory(options.folder);
    if (!options.environment.empty()) {
        // Setting a process environment replaces the inherited one whole, so the additions go on
        // top of a copy of the system's.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : options.environment) environment.insert(name, value);
        process.setProcessEnvironment(environment);
    }
    if (options.childSetup) process.setChildProcessModifier(options.childSetup);
    process.start(program, arguments);
    ProgramOutcome outcome;
    // The wait also fails when the program never started, hence the look at the error before
    // calling it a timeout. On both paths status stays -1 and out stays empty.
    if (!process.waitForFinished(kRunTimeoutMs)) {
        outcome.err =
            process.error() == QProcess::FailedToStart ? process.errorString().toStdString() : "timed out";
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    // An exit code means something only after a normal exit; a crash becomes -1, but what was
    // printed before it is still collected.
    outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAllStandardOutput().toStdString();
    outcome.err = process.readAllStandardError().toStdString();
    return outcome;
}

ProgramOutcome RunVistaloom(const QStringList& arguments, const ProgramOptions& options) {
    return RunProgram(QStringLiteral(VISTALOOM_PROGRAM), arguments, options);
}

bool WriteFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

}  // namespace vl::test
