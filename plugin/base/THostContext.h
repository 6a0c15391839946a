// The host services of the current call of the entry point, in one place:
// the parameter block, the 23 suites acquired by name and version, and the
// host's support routines. The entry point makes one for the call; every
// part of the plug-in reaches the host through THostContext::Get() instead
// of keeping suite pointers of its own. While a context lives, plug-in
// memory comes from its buffer suite.
#pragma once

#include <cstdint>

#include "VLChannelPorts.h"
#include "VLDescriptor.h"
#include "VLDialogSuites.h"
#include "VLFilterRecord.h"
#include "VLPixelDisplay.h"
#include "VLSuites.h"
#include "VLTypes.h"
#include "base/HostMemory.h"
#include "base/TException.h"

namespace vl {

// The rows of the suite table, in the order they are acquired.
enum class HostSuite : int {
    kPlugins,
    kDescriptor,
    kSuite4f1c2a61,
    kSuite4f1c2a62,
    kSuite8d27e5b4,
    kGetFileList,
    kGetPath,
    kHandle,
    kDMBasic,
    kDMDialog,
    kDMDrawer,
    kDMEntry,
    kDMIcon,
    kDMItem,
    kDMList,
    kDMNotifier,
    kDMTracker,
    kChannelPorts,
    kBuffer,
    kProgress,
    kUIHooks,
    kZString,
    kText,
    kCount
};
inline constexpr int kHostSuiteCount = static_cast<int>(HostSuite::kCount);

// Name and version under which a row is acquired and released.
struct HostSuiteRow {
    const char* name;
    int32_t version;
};
const HostSuiteRow& SuiteRow(HostSuite suite);

// The host's support routines as the plug-in calls them. The exported entry
// point fills this with the routines imported from the host program; tests
// give their own.
struct SupportRoutines {
    VLErr (*initializeDialogs)(const VLBasicSuite* basicSuite);
    int32_t (*localizedLength)(const char* key);
    VLErr (*localize)(const char* key, char* buffer, int32_t capacity);
    int32_t (*isKeyDown)(int32_t key);
    int32_t (*peekKeyMessage)(int32_t* key);
    int32_t (*removeKeyMessage)();
};

class THostContext {
public:
    // Acquires the rows of the suite table in order and makes this the
    // current context. filter is null for the about call. On the first
    // failure releases what it acquired and throws the host's code as a THostError
    // (vlParamErr when the host returned 0 but no suite).
    THostContext(const VLBasicSuite& basic, const VLFilterRecord* filter, const SupportRoutines& support);
    // Releases every acquired row and restores the previous context and
    // memory source.
    ~THostContext();
    THostContext(const THostContext&) = delete;
    THostContext& operator=(const THostContext&) = delete;

    // The context of the call in progress, or null outside a call.
    static THostContext* Current() noexcept;
    // The same; throws THostError(vlParamErr) outside a call.
    static THostContext& Get();

    const VLBasicSuite& Basic() const { return basic_; }
    const SupportRoutines& Support() const { return support_; }
    // The filter parameter block; throws THostError(vlParamErr) for the about call.
    const VLFilterRecord& Filter() const;
    // The acquired pointer of a row (null when not acquired).
    const void* Suite(HostSuite suite) const { return suites_[static_cast<int>(suite)]; }

    // Typed access to the suites the plug-in calls; each throws
    // THostError(vlParamErr) when its row holds no suite.
    const VLDescriptorSuite& Descriptor() const {
        return Required<VLDescriptorSuite>(HostSuite::kDescriptor);
    }
    const VLBufferSuite& Buffer() const { return Required<VLBufferSuite>(HostSuite::kBuffer); }
    const VLChannelPortsSuite& ChannelPorts() const {
        return Required<VLChannelPortsSuite>(HostSuite::kChannelPorts);
    }
    const VLProgressSuite& Progress() const { return Required<VLProgressSuite>(HostSuite::kProgress); }
    const VLUIHooksSuite& UIHooks() const { return Required<VLUIHooksSuite>(HostSuite::kUIHooks); }
    const VLZStringSuite& ZString() const { return Required<VLZStringSuite>(HostSuite::kZString); }
    const VLTextSuite& Text() const { return Required<VLTextSuite>(HostSuite::kText); }
    const VLDMBasicSuite& DMBasic() const { return Required<VLDMBasicSuite>(HostSuite::kDMBasic); }
    const VLDMDialogSuite& DMDialog() const { return Required<VLDMDialogSuite>(HostSuite::kDMDialog); }
    const VLDMDrawerSuite& DMDrawer() const { return Required<VLDMDrawerSuite>(HostSuite::kDMDrawer); }
    const VLDMIconSuite& DMIcon() const { return Required<VLDMIconSuite>(HostSuite::kDMIcon); }
    const VLDMItemSuite& DMItem() const { return Required<VLDMItemSuite>(HostSuite::kDMItem); }
    const VLDMNotifierSuite& DMNotifier() const {
        return Required<VLDMNotifierSuite>(HostSuite::kDMNotifier);
    }
    const VLDMTrackerSuite& DMTracker() const { return Required<VLDMTrackerSuite>(HostSuite::kDMTracker); }

private:
    template <class T>
    const T& Required(HostSuite suite) const {
        const void* pointer = Suite(suite);
        if (pointer == nullptr) throw THostError(vlParamErr);
        return *static_cast<const T*>(pointer);
    }
    void ReleaseAll() noexcept;

    const VLBasicSuite& basic_;
    const VLFilterRecord* filter_;
    SupportRoutines support_;
    const void* suites_[kHostSuiteCount] = {};
    MemorySource memory_{};
    const MemorySource* previousMemory_ = nullptr;
    THostContext* previous_ = nullptr;
};

// Throws a non-zero host result as THostError.
inline void CheckHost(VLErr result) {
    if (result != vlNoErr) throw THostError(result);
}

}  // namespace vl
