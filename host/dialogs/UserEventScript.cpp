/*
 * Turns the text of a user-event script into a list of events and answers questions about that
 * list. ParseUserEventScript cuts the text into lines, drops comments and blank lines, and hands
 * each remaining line to ParseLine, which looks up the verb and pulls its arguments from a
 * LineReader. The helpers report a bad line by throwing LineFailure; ParseUserEventScript catches
 * it and returns nullopt, so a failed script yields no partial list. FindUnknownItem and
 * OpenDialogAnswer run afterwards on the parsed events alone.
 */
#include "dialogs/UserEventScript.h"

#include <algorithm>
#include <charconv>

#include "VLDialogSuites.h"

namespace vl::host {

namespace {

struct Word {
    std::string_view name;
    int32_t value;
};

constexpr Word kModifierNames[] = {
    {"shift", vlDMModShift}, {"ctrl", vlDMModCtrl}, {"alt", vlDMModAlt}, {"dbl", vlDMModDoubleClick}};

constexpr Word kKeyNames[] = {
    {"escape", vlDMKeyEscape}, {"return", vlDMKeyReturn}, {"enter", vlDMKeyEnter}, {"tab", vlDMKeyTab},
    {"left", vlDMKeyLeft},     {"right", vlDMKeyRight},   {"up", vlDMKeyUp},       {"down", vlDMKeyDown},
    {"space", vlDMKeySpace},   {"cancel", vlDMKeyCancel},
};

// The carriage return counts as a blank because lines are cut at the line feed only; a script with
// CRLF endings would otherwise carry it into its last word.
constexpr std::string_view kBlanks = " \t\r";
constexpr char kCommentMark = '#';
constexpr char kModifierSeparator = ',';
constexpr std::string_view kCancelAnswer = "cancel";
// The range leaves out the space, which separates words and so can only be given by its name.
constexpr char kFirstPrintable = '!';
constexpr char kLastPrintable = '~';

// The words of a line and what follows each word's start, for
// rest-of-line arguments.
class LineReader {
public:
    explicit LineReader(std::string_view line) : rest_(line) {}

    // The next word; empty at the end of the line.
    std::string_view Next() {
        Skip();
        // Without a further blank the search gives npos; the minimum turns that into the length
        // left, so the last word runs to the end and remove_prefix stays in range.
        const std::size_t end = std::min(rest_.find_first_of(kBlanks), rest_.size());
        const std::string_view word = rest_.substr(0, end);
        rest_.remove_prefix(end);
        return word;
    }
    // Everything left, without the blanks around it.
    std::string_view Rest() {
        Skip();
        std::string_view rest = rest_;
        while (!rest.empty() && kBlanks.find(rest.back()) != std::string_view::npos) rest.remove_suffix(1);
        rest_ = {};
        return rest;
    }
    bool AtEnd() {
        Skip();
        return rest_.empty();
    }

private:
    void Skip() {
        const std::size_t start = rest_.find_first_not_of(kBlanks);
        rest_.remove_prefix(start == std::string_view::npos ? rest_.size() : start);
    }
    std::string_view rest_;
};

// Thrown by the parsing helpers with the reason only; ParseUserEventScript adds the line number
// and the text, which the helpers do not know.
struct LineFailure {
    std::string reason;
};

// The whole word must be the number: "12x" stops before the end and is refused, a value outside 32
// bits comes back as an error status, and a missing argument arrives as an empty word. A leading
// minus is accepted, a leading plus is not.
int32_t Integer(std::string_view word, const char* what) {
    int32_t value = 0;
    const auto [end, status] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || status != std::errc() || end != word.data() + word.size())
        throw LineFailure{std::string(what) + " must be an integer, not \"" + std::string(word) + "\""};
    return value;
}

// An empty list is valid and means no modifiers, since the argument is optional. "shift,alt" takes
// two rounds: the first reads "shift" and leaves "alt", the second finds no comma and returns both
// bits. A trailing comma leaves an empty name, which is refused as unknown; a repeated name
// changes nothing.
int32_t Modifiers(std::string_view list) {
    int32_t modifiers = 0;
    if (list.empty()) return modifiers;
    for (;;) {
        const std::size_t comma = list.find(kModifierSeparator);
        const std::string_view name = list.substr(0, comma);
        const Word* found = nullptr;
        for (const Word& word : kModifierNames)
            if (word.name == name) found = &word;
        if (!found) throw LineFailure{"unknown modifier \"" + std::string(name) + "\""};
        modifiers |= found->value;
        if (comma == std::string_view::npos) return modifiers;
        list.remove_prefix(comma + 1);
    }
}

// What a key may be, for the message about one that is none of them.
std::string KeyChoices() {
    std::string choices = "a printable character";
    for (const Word& key : kKeyNames) choices += std::string(", ") + std::string(key.name);
    return choices;
}

// Named keys give their virtual key code, a single character gives its own code with its case
// kept, so "a" is 97 and "A" is 65. Bytes outside ASCII fail the range test whether char is signed
// or not.
int32_t KeyOf(std::string_view word) {
    for (const Word& key : kKeyNames)
        if (key.name == word) return key.value;
    if (word.size() == 1 && word[0] >= kFirstPrintable && word[0] <= kLastPrintable) return word[0];
    throw LineFailure{
        (word.empty() ? std::string("a key is missing") : "unknown key \"" + std::string(word) + "\"") +
        " (KEY is " + KeyChoices() + ")"};
}

struct ActionName {
    std::string_view name;
    ScriptAction action;
};

constexpr ActionName kActions[] = {
    {"press", ScriptAction::kPress}, {"release", ScriptAction::kRelease},
    {"move", ScriptAction::kMove},   {"hover", ScriptAction::kHover},
    {"click", ScriptAction::kClick}, {"set", ScriptAction::kSet},
    {"key", ScriptAction::kKey},     {"keydown", ScriptAction::kKeyDown},
    {"keyup", ScriptAction::kKeyUp}, {"savefile", ScriptAction::kSaveFile},
    {"wait", ScriptAction::kWait},   {"screenshot", ScriptAction::kScreenshot},
    {"ok", ScriptAction::kOk},       {"cancel", ScriptAction::kCancel},
    {"open", ScriptAction::kOpen},
};

// One line without its comment, which holds at least one word.
ScriptEvent ParseLine(std::string_view line) {
    // Arguments are read strictly in the order written. A missing one arrives as an empty word,
    // which Integer and KeyOf refuse and Modifiers accepts. "move 3 10 20 shift" gives item 3, x
    // 10, y 20 and the shift bit.
    LineReader reader(line);
    const std::string_view verb = reader.Next();
    ScriptEvent event;
    const ActionName* found = nullptr;
    for (const ActionName& action : kActions)
        if (action.name == verb) found = &action;
    if (!found) throw LineFailure{"unknown event \"" + std::string(verb) + "\""};
    event.action = found->action;
    switch (event.action) {
        case ScriptAction::kPress:
        case ScriptAction::kRelease:
        case ScriptAction::kMove:
        case ScriptAction::kHover:
            event.item = Integer(reader.Next(), "ITEM");
            event.x = Integer(reader.Next(), "X");
            event.y = Integer(reader.Next(), "Y");
            event.modifiers = Modifiers(reader.Next());
            break;
        case ScriptAction::kClick:
            event.item = Integer(reader.Next(), "ITEM");
            break;
        case ScriptAction::kSet:
            event.item = Integer(reader.Next(), "ITEM");
            event.value = Integer(reader.Next(), "VALUE");
            break;
        case ScriptAction::kKey:
            event.key = KeyOf(reader.Next());
            event.modifiers = Modifiers(reader.Next());
            // Modifiers accepts dbl for every caller, so the restriction to pointer events has to
            // be applied here.
            if (event.modifiers & vlDMModDoubleClick) throw LineFailure{"dbl belongs to pointer events"};
            break;
        case ScriptAction::kKeyDown:
        case ScriptAction::kKeyUp:
            if (reader.Next() != "space") throw LineFailure{"only the space bar is held down or let go"};
            event.key = vlDMKeySpace;
            break;
        case ScriptAction::kSaveFile:
        case ScriptAction::kOpen:
            // Takes the rest of the line rather than one word, so "open my photo.jpg" keeps its
            // inner blank. The comment was cut off before, so a path cannot contain the comment
            // mark.
            event.path = reader.Rest();
            if (event.path.empty()) throw LineFailure{"a path or cancel is missing"};
            // Only the exact word cancels; "./cancel" is still a path. Clearing the path
            // afterwards means that an event carries either a path or the cancel flag, never both.
            event.cancelsDialog = event.path == kCancelAnswer;
            if (event.cancelsDialog) event.path.clear();
            break;
        case ScriptAction::kWait:
            event.value = Integer(reader.Next(), "MS");
            if (event.value < 0) throw LineFailure{"MS must not be negative"};
            break;
        case ScriptAction::kScreenshot:
            event.path = reader.Rest();
            if (event.path.empty()) throw LineFailure{"a file name is missing"};
            break;
        case ScriptAction::kOk:
        case ScriptAction::kCancel:
            break;
    }
    // Catches surplus words for every verb, such as "now" in "ok now". After a rest-of-line
    // argument nothing is left, so this passes.
    if (!reader.AtEnd()) throw LineFailure{"unexpected \"" + std::string(reader.Rest()) + "\""};
    return event;
}

}  // namespace

// The default answer is false: a new action that names an item must be listed here, or
// FindUnknownItem will pass over its events.
bool NamesItem(ScriptAction action) {
    switch (action) {
        case ScriptAction::kPress:
        case ScriptAction::kRelease:
        case ScriptAction::kMove:
        case ScriptAction::kHover:
        case ScriptAction::kClick:
        case ScriptAction::kSet:
            return true;
        default:
            return false;
    }
}

std::optional<std::string> FindUnknownItem(const UserEventScript& script,
                                           const std::vector<int32_t>& itemIds) {
    for (const ScriptEvent& event : script) {
        if (NamesItem(event.action) && std::find(itemIds.begin(), itemIds.end(), event.item) == itemIds.end())
            return "line " + std::to_string(event.line) + ": the dialog has no item " +
                   std::to_string(event.item);
    }
    return std::nullopt;
}

std::optional<UserEventScript> ParseUserEventScript(std::string_view text, ScriptError* error) {
    UserEventScript script;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        // Skips the line feed too, clamped for a last line without one. For "ok\nwait 5" the first
        // round removes 3 characters and the second the remaining 6; a final line feed therefore
        // adds no extra line.
        text.remove_prefix(std::min(end + 1, text.size()));
        // Counted before blank and comment lines are skipped, so the number matches what an editor
        // shows.
        ++number;
        const std::string_view code = line.substr(0, std::min(line.find(kCommentMark), line.size()));
        // ParseLine needs at least one word; a blank line would otherwise fail there as an unknown
        // event with an empty name.
        if (LineReader(code).AtEnd()) continue;
        try {
            ScriptEvent event = ParseLine(code);
            event.line = number;
            script.push_back(std::move(event));
        } catch (const LineFailure& failure) {
            // Shows the whole line, comment included, but without its carriage return, which would
            // upset a one-line message.
            std::string_view shown = line;
            if (!shown.empty() && shown.back() == '\r') shown.remove_suffix(1);
            if (error) *error = ScriptError{number, failure.reason, std::string(shown)};
            return std::nullopt;
        }
    }
    return script;
}

std::optional<std::vector<std::string>> OpenDialogAnswer(const UserEventScript& script) {
    std::optional<std::vector<std::string>> photos;
    for (const ScriptEvent& event : script) {
        if (event.action != ScriptAction::kOpen) continue;
        // Set at the first open line, which separates "no open line" (nullopt) from "cancelled"
        // (an empty list). A cancel also discards photos named earlier: "open a.jpg" followed by
        // "open cancel" gives the empty list.
        if (!photos) photos.emplace();
        if (event.cancelsDialog) return std::vector<std::string>();
        photos->push_back(event.path);
    }
    return photos;
}

std::optional<UserEventScript> ParseUserEventScriptFile(const std::string& path, std::string_view text,
                                                        std::string* error) {
    ScriptError bad;
    std::optional<UserEventScript> script = ParseUserEventScript(text, &bad);
    if (!script && error)
        *error = "script " + path + " line " + std::to_string(bad.line) + ": " + bad.reason + ": " + bad.text;
    return script;
}

}  // namespace vl::host
