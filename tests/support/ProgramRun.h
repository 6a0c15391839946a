// A program run as a user runs it, with what it printed and its exit status.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vl::test {

struct ProgramOutcome {
    int status = -1;  // -1: killed by a signal or timed out
    std::string out;
    std::string err;
};

struct ProgramOptions {
    // The working directory; empty: the test's own.
    QString folder;
    // Variables set for the program on top of the test's own environment.
    std::vector<std::pair<QString, QString>> environment;
    // Runs in the child just before the program starts (to limit its
    // resources, say).
    std::function<void()> childSetup;
};

// Options for a run that shows the dialog: windows on the offscreen platform.
ProgramOptions Offscreen();

// Runs program with arguments and waits for it, a minute at most: then it
// is killed and err says "timed out". When it cannot start, err says why.
ProgramOutcome RunProgram(const QString& program, const QStringList& arguments,
                          const ProgramOptions& options = {});

// Runs the vistaloom program of this build.
ProgramOutcome RunVistaloom(const QStringList& arguments, const ProgramOptions& options = {});

// Writes a file for a run to read (a script, a piece list, a damaged photo);
// false when it cannot be written whole.
bool WriteFile(const QString& path, const QByteArray& contents);

}  // namespace vl::test
