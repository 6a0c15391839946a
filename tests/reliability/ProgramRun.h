// The vistaloom program run as a user runs it, in a folder of the test's
// choosing, with what it printed and its exit status.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

namespace vl::host {

struct ProgramOutcome {
    int status = -1;  // -1: killed by a signal or timed out
    std::string out;
    std::string err;
};

// Runs the program with arguments in the working directory folder;
// childSetup, if given, runs in the child just before the program starts
// (to limit its resources).
ProgramOutcome RunVistaloom(const QString& folder, const QStringList& arguments,
                            std::function<void()> childSetup = {});

}  // namespace vl::host
