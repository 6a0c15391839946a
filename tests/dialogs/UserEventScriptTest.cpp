// Parsing of user-event scripts: every event form, comments and blank
// lines, and the bad lines that must stop a run naming the line.
#include <gtest/gtest.h>

#include "VLDialogSuites.h"
#include "dialogs/UserEventScript.h"

namespace vl::host {
namespace {

ScriptEvent Event(ScriptAction action) {
    ScriptEvent event;
    event.action = action;
    event.line = 1;
    return event;
}

TEST(UserEventScriptTest, ParsesEveryEventForm) {
    // Pointer events share one shape: the item, a position and modifier bits. A case without a
    // modifier word passes 0, so a parser that left a stray bit set would not give the expected
    // value.
    const auto pointer = [](ScriptAction action, int32_t item, int32_t x, int32_t y, int32_t mods) {
        ScriptEvent event = Event(action);
        event.item = item;
        event.x = x;
        event.y = y;
        event.modifiers = mods;
        return event;
    };
    // Takes the event by value, edits that copy and returns it, so an event can be built inside
    // the table's initializer. The change is auto because each lambda passed in has a type of its
    // own.
    const auto with = [](ScriptEvent event, auto change) {
        change(event);
        return event;
    };
    // Some rows carry an edge case beside their form: leading, trailing and TAB blanks around
    // release, negative numbers, paths holding spaces, a # comment cut off after a path. For
    // savefile and open the lone word cancel sets cancelsDialog instead of becoming a path.
    static const struct {
        const char* line;
        ScriptEvent event;
    } kCases[] = {
        {"press 1042 10 20", pointer(ScriptAction::kPress, 1042, 10, 20, 0)},
        {"press 1016 5 7 dbl,shift",
         pointer(ScriptAction::kPress, 1016, 5, 7, vlDMModDoubleClick | vlDMModShift)},
        {"  release\t1042 -3 400 ctrl,alt  ",
         pointer(ScriptAction::kRelease, 1042, -3, 400, vlDMModCtrl | vlDMModAlt)},
        {"move 1042 1 2 shift", pointer(ScriptAction::kMove, 1042, 1, 2, vlDMModShift)},
        {"hover 1068 0 0", pointer(ScriptAction::kHover, 1068, 0, 0, 0)},
        {"click 1001", with(Event(ScriptAction::kClick), [](ScriptEvent& e) { e.item = 1001; })},
        {"set 1075 610",
         with(Event(ScriptAction::kSet), [](ScriptEvent& e) { e.item = 1075, e.value = 610; })},
        {"set 1081 -920",
         with(Event(ScriptAction::kSet), [](ScriptEvent& e) { e.item = 1081, e.value = -920; })},
        {"key a", with(Event(ScriptAction::kKey), [](ScriptEvent& e) { e.key = 'a'; })},
        {"key Z ctrl",
         with(Event(ScriptAction::kKey), [](ScriptEvent& e) { e.key = 'Z', e.modifiers = vlDMModCtrl; })},
        {"key escape", with(Event(ScriptAction::kKey), [](ScriptEvent& e) { e.key = vlDMKeyEscape; })},
        {"key + alt",
         with(Event(ScriptAction::kKey), [](ScriptEvent& e) { e.key = '+', e.modifiers = vlDMModAlt; })},
        {"keydown space", with(Event(ScriptAction::kKeyDown), [](ScriptEvent& e) { e.key = vlDMKeySpace; })},
        {"keyup space", with(Event(ScriptAction::kKeyUp), [](ScriptEvent& e) { e.key = vlDMKeySpace; })},
        {"savefile /tmp/my set.vlm",
         with(Event(ScriptAction::kSaveFile), [](ScriptEvent& e) { e.path = "/tmp/my set.vlm"; })},
        {"savefile cancel",
         with(Event(ScriptAction::kSaveFile), [](ScriptEvent& e) { e.cancelsDialog = true; })},
        {"wait 250", with(Event(ScriptAction::kWait), [](ScriptEvent& e) { e.value = 250; })},
        {"screenshot out.png # after the drop",
         with(Event(ScriptAction::kScreenshot), [](ScriptEvent& e) { e.path = "out.png"; })},
        {"ok", Event(ScriptAction::kOk)},
        {"cancel", Event(ScriptAction::kCancel)},
        {"open /photos/my trip/1.jpg",
         with(Event(ScriptAction::kOpen), [](ScriptEvent& e) { e.path = "/photos/my trip/1.jpg"; })},
        {"open cancel", with(Event(ScriptAction::kOpen), [](ScriptEvent& e) { e.cancelsDialog = true; })},
    };
    for (const auto& c : kCases) {
        ScriptError error;
        const auto script = ParseUserEventScript(c.line, &error);
        ASSERT_TRUE(script) << c.line << ": " << error.reason;
        // One line must yield exactly one event. The check is fatal because front() on an empty
        // vector would be undefined.
        ASSERT_EQ(script->size(), 1u) << c.line;
        EXPECT_TRUE(script->front() == c.event) << c.line;
    }
}

TEST(UserEventScriptTest, SkipsCommentsAndBlankLinesAndNumbersLines) {
    const auto script =
        ParseUserEventScript("# start\n\n   \r\nclick 2 # the cancel button\r\nwait 5\n", nullptr);
    ASSERT_TRUE(script);
    ASSERT_EQ(script->size(), 2u);
    EXPECT_EQ((*script)[0].line, 4);
    EXPECT_EQ((*script)[0].item, 2);
    EXPECT_EQ((*script)[1].line, 5);
}

TEST(UserEventScriptTest, RefusesBadLinesNamingTheFirst) {
    // The loop compares error.text with the entry character by character, so an entry added here
    // must be written just as the parser reports the line.
    static const char* const kBadLines[] = {
        "jump 1042",                // unknown event
        "press 1042 10",            // Y missing
        "press 1042 ten 20",        // not an integer
        "press 1042 10 20 meta",    // unknown modifier
        "press 1042 10 20 shift,",  // empty modifier
        "move 1042 1 2 shift extra",
        "press 99999999999 1 2",  // out of range
        "click",
        "set 1075",
        "key",
        "key F5",     // no such key name
        "key a dbl",  // a double click is a pointer's
        "keydown a",  // only the space bar is held
        "wait -1",
        "wait soon",
        "savefile",
        "open",
        "screenshot",
        "ok now",
    };
    for (const char* bad : kBadLines) {
        const std::string text = std::string("click 1\n# fine so far\n") + bad + "\nok\n";
        ScriptError error;
        EXPECT_FALSE(ParseUserEventScript(text, &error)) << bad;
        EXPECT_EQ(error.line, 3) << bad;
        EXPECT_EQ(error.text, bad);
        EXPECT_FALSE(error.reason.empty()) << bad;
    }
}

TEST(UserEventScriptTest, OpenLinesAnswerTheOpenDialogTogether) {
    // Tells two outcomes apart: no open line at all gives nullopt, so nothing answers the dialog,
    // while a cancelled dialog gives an empty list. In the last case open cancel also drops the
    // a.jpg named before it. Events in between, such as wait, do not split the answer.
    static const struct {
        const char* script;
        std::optional<std::vector<std::string>> photos;
    } kCases[] = {
        {"click 1\nok\n", std::nullopt},
        {"open a.jpg\nwait 5\nopen b c.jpg\nok\n", std::vector<std::string>{"a.jpg", "b c.jpg"}},
        {"open a.jpg\nopen cancel\n", std::vector<std::string>{}},
    };
    for (const auto& c : kCases) {
        const auto script = ParseUserEventScript(c.script, nullptr);
        ASSERT_TRUE(script) << c.script;
        EXPECT_EQ(OpenDialogAnswer(*script), c.photos) << c.script;
    }
}

TEST(UserEventScriptTest, UnknownKeyIsToldTheKeysThereAre) {
    ScriptError error;
    EXPECT_FALSE(ParseUserEventScript("key F5\n", &error));
    // Compares the whole message, so a key name added to the parser's list has to be added to this
    // text as well.
    EXPECT_EQ(
        error.reason,
        "unknown key \"F5\" (KEY is a printable character, escape, return, enter, tab, left, right, up, "
        "down, space, cancel)");
}

TEST(UserEventScriptTest, UnknownItemIsTheFirstEventNamingNoneOfTheDialogs) {
    ScriptError error;
    const auto script = ParseUserEventScript("key a\nclick 1\n# 9\nwait 9\npress 9 1 2\nset 8 1\n", &error);
    ASSERT_TRUE(script) << error.reason;
    EXPECT_EQ(FindUnknownItem(*script, {1, 8}), "line 5: the dialog has no item 9");
    EXPECT_EQ(FindUnknownItem(*script, {1, 8, 9}), std::nullopt);
}

TEST(UserEventScriptTest, ErrorsOfAFileNameItAndTheLine) {
    std::string error;
    // The script's text is passed in beside its name, so no s.txt has to exist; the name serves
    // the message. That message joins the name, the line number, the reason and the offending
    // line.
    EXPECT_FALSE(ParseUserEventScriptFile("s.txt", "click 1\nwait x\n", &error));
    EXPECT_EQ(error, "script s.txt line 2: MS must be an integer, not \"x\": wait x");
}

}  // namespace
}  // namespace vl::host
