// A small host for the tests that call the plug-in as a host does: the 23
// suites of the suite table (the ones the plug-in calls record what they are
// asked), movable handles, a counting buffer suite, localisation by default
// text, and a keyboard with held keys and pending messages. It can refuse a
// chosen suite acquisition, the handle and the dialog layer. One at a time;
// install() makes it the host of the support routines the entry point
// imports.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "VLDialogSuites.h"
#include "VLFilterRecord.h"
#include "VLSuites.h"
#include "base/PluginGlobals.h"
#include "base/THostContext.h"

namespace vl::test {

class FakeHost {
public:
    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // The parameter block of a filter call and the support routines.
    VLFilterRecord& Filter() { return filter_; }
    // The data cell the host keeps for the plug-in between calls.
    intptr_t data = 0;
    const SupportRoutines& Support() const;

    // Failure injection.
    int failAcquireRow = -1;  // 0-based row of the suite table refused
    VLErr acquireError = vlParamErr;
    bool refuseHandle = false;
    VLErr dialogsReady = vlNoErr;

    // What the plug-in did.
    int OutstandingSuites() const;
    int acquisitions = 0;
    int handleLocks = 0;
    int handleUnlocks = 0;
    std::size_t LiveBufferBlocks() const { return liveBuffers_.size(); }
    std::vector<std::string> progressTexts;
    int progressDone = 0;
    std::vector<std::string> errorAlerts;
    std::vector<std::string> messageAlerts;
    std::vector<int32_t> cursors;

    // The open dialog as the plug-in's base sees it: a work area and a status line
    // of the given width whose text and bar fills are recorded.
    void OpenDialog(PluginGlobals& globals, int32_t statusWidth);
    void CloseDialog();
    std::string statusText;
    std::vector<VLHostRect> barFills;
    int32_t workAreaCursor = 7;

    // Keyboard.
    std::set<int32_t> keysDown;
    std::deque<int32_t> keyMessages;

    // The fake host of the current test; null when none.
    static FakeHost* Current();

private:
    friend struct FakeHostRoutines;
    VLFilterRecord filter_{};
    VLDescriptorParameters descriptorParameters_{};
    std::map<std::string, int> outstanding_;
    std::set<void*> liveBuffers_;
    std::set<std::vector<unsigned char>*> handles_;
    PluginGlobals* dialogGlobals_ = nullptr;
    int32_t statusWidth_ = 0;
};

}  // namespace vl::test
