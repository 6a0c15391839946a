/*
 * Turns the argument list into a CommandLine by looking names up in two tables of member pointers,
 * one for options with a value and one for flags. ParseCommandLine walks the arguments once, left
 * to right, and stores what it finds. Only then does it run CheckCombination over the finished
 * result, so the order in which options are given does not matter to those rules. Every problem
 * leaves as a UsageError, and a request for help or the version skips the combination rules.
 */
#include "CommandLine.h"

#include <algorithm>
#include <iterator>

namespace vl::host {

namespace {

// Ties an option's spelling to the string field it fills, so that one assignment in
// ParseCommandLine serves the whole table.
struct ValueOption {
    const char* name;
    std::string CommandLine::*field;
};

// Two spellings may name one field, as --output and -o do. A new option with a value needs its row
// here, its field and its line in UsageText.
const ValueOption kValueOptions[] = {
    {"--composition", &CommandLine::composition}, {"--recent", &CommandLine::recent},
    {"--piece-list", &CommandLine::pieceList},    {"--save-composition", &CommandLine::saveComposition},
    {"--script", &CommandLine::script},           {"--screenshot", &CommandLine::screenshot},
    {"--output", &CommandLine::output},           {"-o", &CommandLine::output},
    {"--result", &CommandLine::result},           {"--blend", &CommandLine::blend},
};

struct FlagOption {
    const char* name;
    bool CommandLine::*field;
};

// Flags are searched before the options with values, so a name must not stand in both tables: the
// entry here would win.
const FlagOption kFlagOptions[] = {
    {"--auto", &CommandLine::autoPlace},  {"--perspective", &CommandLine::perspective},
    {"--help", &CommandLine::help},       {"-h", &CommandLine::help},
    {"--version", &CommandLine::version}, {"--no-exposure", &CommandLine::noExposure},
};

// Expects the whole line to be parsed. The first broken rule throws, so a user with several
// mistakes hears of one at a time.
void CheckCombination(const CommandLine& line) {
    // Once this passes, at most one of the two unattended modes is set, and the checks below need
    // not consider both together.
    if (line.autoPlace && !line.script.empty())
        throw UsageError("--auto and --script cannot be used together");
    // Tests autoPlace rather than Unattended(), so a script does not satisfy it.
    if (line.perspective && !line.autoPlace) throw UsageError("--perspective needs --auto");
    if (!line.saveComposition.empty() && !line.Unattended())
        throw UsageError("--save-composition needs --auto or --script");
    if (!line.screenshot.empty() && !line.Unattended())
        throw UsageError("--screenshot needs --auto or --script");
    // The field starts as "multiband", so a line without --blend passes. The comparison is exact:
    // "Feather" is refused.
    if (line.blend != "multiband" && line.blend != "feather")
        throw UsageError("unknown blend '" + line.blend + "' (use multiband or feather)");
    // A window run asks for them in the Open dialog, a script run in its open lines.
    if (line.photos.empty() && line.autoPlace) throw UsageError("no photos given");
}

}  // namespace

// A repeated option with a value overwrites the earlier one, while photos gather in the order
// given. The iterator is advanced inside the loop too, when an option takes the next argument as
// its value.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool optionsEnded = false;
    for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
        const std::string& text = *argument;
        // A lone "-" and an empty argument are shorter than two characters and so count as photos.
        // After "--" even "-x.jpg" is a photo.
        if (optionsEnded || text.size() < 2 || text[0] != '-') {
            line.photos.push_back(text);
            continue;
        }
        if (text == "--") {
            optionsEnded = true;
            continue;
        }
        // For "--output=a=b.png" the first "=" counts: the name is "--output" and the value
        // "a=b.png". Without "=", equals is npos and substr takes the whole text. Short options
        // are not split, so "-o=a.png" is looked up whole and is unknown.
        const std::size_t equals = text.find('=');
        const bool longOption = text.compare(0, 2, "--") == 0;
        const std::string name = longOption ? text.substr(0, equals) : text;

        const auto flag = std::find_if(std::begin(kFlagOptions), std::end(kFlagOptions),
                                       [&](const FlagOption& option) { return name == option.name; });
        if (flag != std::end(kFlagOptions)) {
            // Without this, "--auto=no" would switch --auto on.
            if (longOption && equals != std::string::npos) throw UsageError(name + " takes no value");
            line.*(flag->field) = true;
            continue;
        }
        const auto valued = std::find_if(std::begin(kValueOptions), std::end(kValueOptions),
                                         [&](const ValueOption& option) { return name == option.name; });
        if (valued == std::end(kValueOptions)) throw UsageError("unknown option '" + text + "'");
        std::string value;
        if (longOption && equals != std::string::npos) {
            value = text.substr(equals + 1);
        } else {
            if (std::next(argument) == arguments.end()) throw UsageError(name + " needs a value");
            // The next argument is taken whatever it looks like: "-o --auto" sets the output to
            // "--auto" and leaves the flag off. The check above keeps the iterator from passing
            // the end.
            value = *++argument;
        }
        // Catches "--output=" as well as an empty next argument. An empty field means "not given"
        // in the checks, so an empty value could not be told from an absent option.
        if (value.empty()) throw UsageError(name + " needs a value");
        line.*(valued->field) = value;
    }
    // Lets "--help --perspective" show the help although --perspective lacks --auto. Unknown
    // options and absent values have already thrown by now, even next to --help.
    if (line.help || line.version) return line;
    CheckCombination(line);
    return line;
}

std::string UsageText() {
    return "Usage: vistaloom [OPTION]... [PHOTO]...\n"
           "Lay overlapping photos (JPEG, PNG, TIFF; 8 bits per channel) out into a panorama.\n"
           "\n"
           "With a display, the layout window opens on the photos; given none, the Open\n"
           "dialog asks for them. After OK without -o or --result, the Save dialog asks\n"
           "where to write the panorama, and offers to save the arrangement as a\n"
           "composition too.\n"
           "\n"
           "Options:\n"
           "  --composition FILE.vlm       open this composition at start\n"
           "  --recent FILE.vlm            recent composition (default name of the save dialog)\n"
           "  --piece-list FILE            pass this piece list text instead of one built from the photos\n"
           "  --auto                       unattended: place the photos as a user would, then OK\n"
           "  --perspective                with --auto: switch to Perspective mode before OK\n"
           "  --save-composition FILE.vlm  with --auto or --script: save the arrangement\n"
           "  --script FILE                unattended: replay a user-event script\n"
           "  --screenshot FILE.png        with --auto or --script: picture of the window before it closes\n"
           "  -o, --output FILE            after OK, write the full-size panorama (.png, .jpg, .tif or "
           ".ora)\n"
           "  --blend multiband|feather    how the output's overlaps are blended (default multiband: seams\n"
           "                               where the photos agree, blended band by band)\n"
           "  --no-exposure                do not balance the photos' exposures in the output\n"
           "  --result FILE                write the result text to FILE instead of standard output\n"
           "  -h, --help                   show this help\n"
           "  --version                    show the version and the plug-in library it loads\n"
           "\n"
           "Exit status:\n"
           "  0  OK\n"
           "  1  cancelled (the layout window, the Open or Save dialog, the panorama's write)\n"
           "  2  bad usage (nothing was loaded)\n"
           "  3  any other failure (the message says what failed)\n"
           "\n"
           "Environment:\n"
           "  VISTALOOM_PLUGIN  the plug-in library to load instead of the one installed with the program\n"
           "\n"
           "Files:\n"
           "  ~/.config/vistaloom/vistaloom.conf  the Open dialog's last folder, the last panorama format\n"
           "\n"
           "Examples:\n"
           "  vistaloom                               choose the photos in the Open dialog\n"
           "  vistaloom --auto -o pano.png a.jpg b.jpg  place the photos unattended, write the panorama\n";
}

}  // namespace vl::host
