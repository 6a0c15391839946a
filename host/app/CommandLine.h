// The vistaloom command line: options and photos, checked before anything is
// loaded so that bad usage ends at once with status 2.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace vl::host {

struct CommandLine {
    std::vector<std::string> photos;
    std::string composition;          // --composition: composition to open at start
    std::string recent;               // --recent: recent composition (save dialog's default name)
    std::string pieceList;            // --piece-list: file whose text is passed verbatim
    std::string saveComposition;      // --save-composition: unattended save of the arrangement
    std::string script;               // --script: user-event script to replay
    std::string screenshot;           // --screenshot: picture of the window before it closes
    std::string output;               // -o/--output: full-size composite after OK
    std::string result;               // --result: result text instead of standard output
    std::string blend = "multiband";  // --blend: multiband or feather
    bool noExposure = false;          // --no-exposure
    bool autoPlace = false;           // --auto
    bool perspective = false;         // --perspective
    bool help = false;                // -h/--help
    bool version = false;             // --version

    // Whether the dialog runs without a user (and so on the offscreen platform).
    bool Unattended() const { return autoPlace || !script.empty(); }
};

// Bad usage: the message names the problem; the caller adds the usage hint.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. Options take their value as
// the next argument or after "=" (--output=FILE); "--" ends the options.
// Throws UsageError for an unknown option, a missing value, an option given
// without the one it needs, an unknown blend, or --auto without photos.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The help text: one line per option and an example.
std::string UsageText();

}  // namespace vl::host
