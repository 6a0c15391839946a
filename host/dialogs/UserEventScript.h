// The user-event script of unattended runs: one event a line, "#" starts a
// comment. Pointer events name a dialog item and a point in its local
// coordinates:
//
//   press ITEM X Y [MODS]     release ITEM X Y [MODS]     move ITEM X Y [MODS]
//   hover ITEM X Y [MODS]     click ITEM                   set ITEM VALUE
//   key KEY [MODS]            keydown space                keyup space
//   savefile PATH|cancel      wait MS                      screenshot FILE.png
//   ok                        cancel                       open PATH|cancel
//
// MODS is a comma list of shift, ctrl, alt and (pointer events only) dbl; a
// press with dbl is the second press of a double click. KEY is one
// printable character or one of escape, return, enter, tab, left, right, up,
// down, space, cancel. PATH and FILE are the rest of the line. The open
// lines answer the Open dialog of a run given no photos, before the layout
// dialog exists: each names one photo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::host {

enum class ScriptAction {
    kPress,
    kRelease,
    kMove,
    kHover,
    kClick,
    kSet,
    kKey,
    kKeyDown,  // the space bar
    kKeyUp,
    kSaveFile,
    kWait,
    kScreenshot,
    kOk,
    kCancel,
    kOpen
};

struct ScriptEvent {
    ScriptAction action = ScriptAction::kOk;
    int line = 0;           // 1-based line of the script
    int32_t item = 0;       // pointer events, click, set
    int32_t x = 0, y = 0;   // pointer events
    int32_t value = 0;      // set: the value; wait: milliseconds
    int32_t modifiers = 0;  // vlDMMod... bits
    int32_t key = 0;        // key: a virtual key or character code
    std::string path;       // savefile and open (empty with cancelsDialog), screenshot
    bool cancelsDialog = false;

    bool operator==(const ScriptEvent&) const = default;
};

using UserEventScript = std::vector<ScriptEvent>;

struct ScriptError {
    int line = 0;
    std::string reason;
    std::string text;  // the line as written
};

// Whether an event of that action names a dialog item (pointer events,
// click, set).
bool NamesItem(ScriptAction action);

// The first event that names an item other than itemIds (the dialog's
// items), as "line N: the dialog has no item ITEM"; none when there is none.
std::optional<std::string> FindUnknownItem(const UserEventScript& script,
                                           const std::vector<int32_t>& itemIds);

// The events of a script; nullopt and the first bad line in *error when a
// line cannot be parsed.
std::optional<UserEventScript> ParseUserEventScript(std::string_view text, ScriptError* error);

// The photos the script's open lines choose, in order: empty when one of
// them cancels, none when the script has no open line.
std::optional<std::vector<std::string>> OpenDialogAnswer(const UserEventScript& script);

// Parses the text of the script file at path. On failure *error is one line
// naming the file, the bad line's number, the reason and the line itself.
std::optional<UserEventScript> ParseUserEventScriptFile(const std::string& path, std::string_view text,
                                                        std::string* error);

}  // namespace vl::host
