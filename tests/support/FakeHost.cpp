/*
 * Plays the host for plug-in code under test: it answers the host's C callbacks from memory and
 * records much of what they were asked. The callbacks carry no context, so the static routines
 * find the live FakeHost through gHost, which the constructor sets and the destructor clears.
 * Plug-in code reaches them through the basic suite and handle procs in filter_, through the
 * suites it acquires, through the SupportRoutines table, or through the extern "C" functions at
 * the end. A test sets fields such as refuseHandle or keyMessages beforehand and reads the
 * counters and recorded texts afterwards.
 */
#include "support/FakeHost.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "VLSupport.h"

namespace vl::test {

namespace {

FakeHost* gHost = nullptr;
// Tokens standing for the dialog's objects; only their addresses matter.
char gDialogToken, gWorkAreaToken, gStatusLineToken, gWindowToken, gDrawerToken;
// Non-null suites for the rows nothing in the plug-in calls.
char gUncalledSuite;

// The result is only an address to compare and hand back; nothing may read a dialog item through
// it.
auto* AsItem(char& token) {
    return reinterpret_cast<VLDMItemRef>(&token);
}

// Splits at the first equals sign after a "$$$/" prefix: "$$$/a/b=x=y" gives "x=y", "$$$/a/b"
// gives an empty text, and a key without the prefix is its own text. The view points into key, so
// it lasts only as long as key does.
std::string_view DefaultText(std::string_view key) {
    if (key.substr(0, 4) != "$$$/") return key;
    const std::size_t equals = key.find('=');
    return equals == std::string_view::npos ? std::string_view{} : key.substr(equals + 1);
}

}  // namespace

// The C routines of the fake host's tables.
struct FakeHostRoutines {
    // Dereferences gHost unchecked: a FakeHost must be alive whenever a routine that uses Host()
    // is called.
    static FakeHost& Host() { return *gHost; }

    // Both name and version must match a row, otherwise the suite stays null and the result is
    // vlParamErr.
    static VLErr Acquire(const char* name, int32_t version, const void** suite) {
        *suite = nullptr;
        for (int row = 0; row < kHostSuiteCount; ++row) {
            const HostSuiteRow& known = SuiteRow(static_cast<HostSuite>(row));
            if (std::strcmp(known.name, name) != 0 || known.version != version) continue;
            // The simulated failure returns before the counters change, so a refused suite needs
            // no release.
            if (row == Host().failAcquireRow) return Host().acquireError;
            *suite = SuiteOf(static_cast<HostSuite>(row));
            ++Host().outstanding_[name];
            ++Host().acquisitions;
            return vlNoErr;
        }
        return vlParamErr;
    }
    // Counts by name alone, ignoring the version. A release without a matching acquire is refused,
    // so a count cannot fall below zero.
    static VLErr Release(const char* name, int32_t) {
        auto found = Host().outstanding_.find(name);
        if (found == Host().outstanding_.end() || found->second == 0) return vlParamErr;
        --found->second;
        return vlNoErr;
    }
    // The tables are local statics, built once, so a suite keeps the same address however often it
    // is acquired.
    static const void* SuiteOf(HostSuite suite) {
        static const VLBufferSuite buffer{NewBuffer, DisposeBuffer};
        static const VLZStringSuite strings{MakeString, ReleaseString};
        static const VLProgressSuite progress{ProgressText, Done};
        static const VLDMBasicSuite dmBasic = [] {
            // Value-initialized, so each entry not assigned below is a null pointer; a plug-in
            // that starts calling another routine needs it added here. The other tables built this
            // way follow the same rule.
            VLDMBasicSuite s{};
            s.ErrorAlert = ErrorAlert;
            s.MessageAlert = MessageAlert;
            s.SetCursor = SetCursor;
            return s;
        }();
        static const VLDMDialogSuite dmDialog = [] {
            VLDMDialogSuite s{};
            s.GetItem = GetItem;
            return s;
        }();
        static const VLDMItemSuite dmItem = [] {
            VLDMItemSuite s{};
            s.GetDialog = GetDialog;
            s.GetWindow = GetWindow;
            s.GetLocalRect = GetLocalRect;
            s.Invalidate = Invalidate;
            s.Update = Update;
            s.GetCursor = GetCursor;
            s.SetText = SetText;
            return s;
        }();
        static const VLDMDrawerSuite dmDrawer = [] {
            VLDMDrawerSuite s{};
            s.CreateForWindow = CreateDrawer;
            s.Release = ReleaseDrawer;
            s.SetColorIndex = SetColorIndex;
            s.FillRect = FillRect;
            return s;
        }();
        switch (suite) {
            case HostSuite::kBuffer:
                return &buffer;
            case HostSuite::kZString:
                return &strings;
            case HostSuite::kProgress:
                return &progress;
            case HostSuite::kDMBasic:
                return &dmBasic;
            case HostSuite::kDMDialog:
                return &dmDialog;
            case HostSuite::kDMItem:
                return &dmItem;
            case HostSuite::kDMDrawer:
                return &dmDrawer;
            default:
                return &gUncalledSuite;
        }
    }

    // Handles: the block moves on every lock, as a movable handle may.
    static VLHandle NewHandle(int32_t size) {
        if (Host().refuseHandle) return nullptr;
        // The handle is the address of the vector object, which stays put while its storage moves.
        // New bytes hold 0xCD, so code that counts on zeroed memory will not find it.
        auto* block = new std::vector<unsigned char>(static_cast<std::size_t>(size), 0xCD);
        Host().handles_.insert(block);
        return reinterpret_cast<VLHandle>(block);
    }
    static void DisposeHandle(VLHandle handle) {
        auto* block = reinterpret_cast<std::vector<unsigned char>*>(handle);
        // Taken out of the set first, or the destructor would delete the block a second time.
        Host().handles_.erase(block);
        delete block;
    }
    static void* Lock(VLHandle handle, int32_t) {
        auto* block = reinterpret_cast<std::vector<unsigned char>*>(handle);
        // The copy is allocated while the old storage still exists, so a non-empty block gets a
        // different address. The old storage is freed on return, which leaves pointers from an
        // earlier lock dangling.
        std::vector<unsigned char> moved(*block);
        block->swap(moved);
        ++Host().handleLocks;
        return block->data();
    }
    static void Unlock(VLHandle) { ++Host().handleUnlocks; }

    static void* NewBuffer(std::size_t*, std::size_t size) {
        // malloc(0) may return null, so an empty request asks for one byte and null can only mean
        // failure.
        void* block = std::malloc(size == 0 ? 1 : size);
        if (block) Host().liveBuffers_.insert(block);
        return block;
    }
    // Clears the caller's pointer as well, so disposing of the same variable twice does nothing
    // the second time.
    static void DisposeBuffer(void** block) {
        if (*block == nullptr) return;
        Host().liveBuffers_.erase(*block);
        std::free(*block);
        *block = nullptr;
    }

    // Takes an explicit length, so text needs no terminator. The caller owns the string until
    // ReleaseString deletes it.
    static VLErr MakeString(const char* text, std::size_t length, VLZString* string) {
        *string = reinterpret_cast<VLZString>(new std::string(text, length));
        return vlNoErr;
    }
    static VLErr ReleaseString(VLZString string) {
        delete reinterpret_cast<std::string*>(string);
        return vlNoErr;
    }
    static VLErr ProgressText(VLZString text) {
        // Stores a copy, since the caller may release its string right after the call.
        Host().progressTexts.push_back(*reinterpret_cast<std::string*>(text));
        return vlNoErr;
    }
    static VLErr Done(const void*, int32_t) {
        ++Host().progressDone;
        return vlNoErr;
    }

    static VLErr ErrorAlert(const char* text) {
        Host().errorAlerts.emplace_back(text);
        return vlNoErr;
    }
    static VLErr MessageAlert(const char* text) {
        Host().messageAlerts.emplace_back(text);
        return vlNoErr;
    }
    static VLErr SetCursor(int32_t cursor) {
        Host().cursors.push_back(cursor);
        return vlNoErr;
    }
    // Item 1053 of the fake dialog is the one item found; other ids or dialogs give a null item
    // and vlParamErr.
    static VLErr GetItem(VLDMDialogRef dialog, int32_t itemId, VLDMItemRef* item) {
        const bool known = dialog == reinterpret_cast<VLDMDialogRef>(&gDialogToken) && itemId == 1053;
        *item = known ? AsItem(gStatusLineToken) : nullptr;
        return known ? vlNoErr : vlParamErr;
    }
    static VLErr GetDialog(VLDMItemRef, VLDMDialogRef* dialog) {
        *dialog = reinterpret_cast<VLDMDialogRef>(&gDialogToken);
        return vlNoErr;
    }
    static VLErr GetWindow(VLDMItemRef, VLDMWindowRef* window) {
        *window = reinterpret_cast<VLDMWindowRef>(&gWindowToken);
        return vlNoErr;
    }
    static VLErr GetLocalRect(VLDMItemRef, VLHostRect* rect) {
        *rect = {0, 0, 20, Host().statusWidth_};
        return vlNoErr;
    }
    static VLErr Invalidate(VLDMItemRef, const VLHostRect*) { return vlNoErr; }
    static VLErr Update(VLDMItemRef) { return vlNoErr; }
    static VLErr GetCursor(VLDMItemRef, int32_t* cursor) {
        *cursor = Host().workAreaCursor;
        return vlNoErr;
    }
    static VLErr SetText(VLDMItemRef item, const char* text) {
        if (item != AsItem(gStatusLineToken)) return vlParamErr;
        Host().statusText = text;
        return vlNoErr;
    }
    static VLErr CreateDrawer(VLDMWindowRef, VLDMDrawerRef* drawer) {
        *drawer = reinterpret_cast<VLDMDrawerRef>(&gDrawerToken);
        return vlNoErr;
    }
    static VLErr ReleaseDrawer(VLDMDrawerRef) { return vlNoErr; }
    static VLErr SetColorIndex(VLDMDrawerRef, int32_t) { return vlNoErr; }
    static VLErr FillRect(VLDMDrawerRef, const VLHostRect* rect) {
        Host().barFills.push_back(*rect);
        return vlNoErr;
    }

    static VLErr InitializeDialogs(const VLBasicSuite*) { return Host().dialogsReady; }
    // The length leaves out the terminator, so a buffer for Localize needs one byte more.
    static int32_t LocalizedLength(const char* key) {
        return key ? static_cast<int32_t>(DefaultText(key).size()) : 0;
    }
    static VLErr Localize(const char* key, char* buffer, int32_t capacity) {
        const std::string_view text = DefaultText(key);
        // Room for the terminator is required: a text of 5 characters fails with capacity 5 and
        // fits with 6. On failure the buffer is left untouched.
        if (static_cast<int32_t>(text.size()) >= capacity) return vlParamErr;
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
        return vlNoErr;
    }
    static int32_t IsKeyDown(int32_t key) { return Host().keysDown.count(key) ? 1 : 0; }
    // Leaves the message in the queue, so repeated peeks see the same key until RemoveKeyMessage
    // drops it. key may be null to ask only whether one waits.
    static int32_t PeekKeyMessage(int32_t* key) {
        if (Host().keyMessages.empty()) return 0;
        if (key) *key = Host().keyMessages.front();
        return 1;
    }
    static int32_t RemoveKeyMessage() {
        if (Host().keyMessages.empty()) return 0;
        Host().keyMessages.pop_front();
        return 1;
    }
};

namespace {
const VLBasicSuite kBasicSuite{FakeHostRoutines::Acquire, FakeHostRoutines::Release};
const VLHandleProcs kHandleProcs{FakeHostRoutines::NewHandle, FakeHostRoutines::DisposeHandle,
                                 FakeHostRoutines::Lock, FakeHostRoutines::Unlock};
const SupportRoutines kSupport{FakeHostRoutines::InitializeDialogs, FakeHostRoutines::LocalizedLength,
                               FakeHostRoutines::Localize,          FakeHostRoutines::IsKeyDown,
                               FakeHostRoutines::PeekKeyMessage,    FakeHostRoutines::RemoveKeyMessage};
}  // namespace

FakeHost::FakeHost() {
    // The latest host constructed takes over the callbacks, so tests keep one alive at a time.
    gHost = this;
    filter_.basicSuite = &kBasicSuite;
    filter_.handleProcs = &kHandleProcs;
    filter_.descriptorParameters = &descriptorParameters_;
    filter_.pluginRef = this;
}

FakeHost::~FakeHost() {
    // Runs first so that the plug-in is not left with a pointer to the dialog's globals; handles
    // never disposed of are then freed.
    CloseDialog();
    for (auto* block : handles_) delete block;
    gHost = nullptr;
}

const SupportRoutines& FakeHost::Support() const {
    return kSupport;
}

// Acquires minus releases over all names: two acquires and one release leave 1, while acquisitions
// stays at 2.
int FakeHost::OutstandingSuites() const {
    int count = 0;
    for (const auto& [name, n] : outstanding_) count += n;
    return count;
}

// Keeps a pointer to globals, which must outlive the dialog because CloseDialog writes to it.
void FakeHost::OpenDialog(PluginGlobals& globals, int32_t statusWidth) {
    statusWidth_ = statusWidth;
    globals.workAreaItem = AsItem(gWorkAreaToken);
    SetOpenDialogGlobals(&globals);
    dialogGlobals_ = &globals;
}

void FakeHost::CloseDialog() {
    // Makes a second close harmless, as when a test closes the dialog itself and the destructor
    // then calls this again.
    if (dialogGlobals_ == nullptr) return;
    dialogGlobals_->workAreaItem = nullptr;
    SetOpenDialogGlobals(nullptr);
    dialogGlobals_ = nullptr;
}

FakeHost* FakeHost::Current() {
    return gHost;
}

}  // namespace vl::test

// The support routines a program that links the entry point must define.
extern "C" {
// These forward to the routines in kSupport, so linked calls and calls through the table act on
// the same FakeHost. The two text routines work from their arguments alone; the others need a live
// host.
VLErr InitializePILorvexDialogs(const VLBasicSuite* basic) {
    return vl::test::FakeHostRoutines::InitializeDialogs(basic);
}
int32_t PIQuickZToCStringLen(const char* key) {
    return vl::test::FakeHostRoutines::LocalizedLength(key);
}
VLErr PIQuickZToCString(const char* key, char* buffer, int32_t capacity) {
    return vl::test::FakeHostRoutines::Localize(key, buffer, capacity);
}
int32_t VLIsKeyDown(int32_t key) {
    return vl::test::FakeHostRoutines::IsKeyDown(key);
}
int32_t VLPeekKeyMessage(int32_t* key) {
    return vl::test::FakeHostRoutines::PeekKeyMessage(key);
}
int32_t VLRemoveKeyMessage(void) {
    return vl::test::FakeHostRoutines::RemoveKeyMessage();
}
}
