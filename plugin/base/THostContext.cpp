/*
 * Sets up the host access for one call and takes it down again. The constructor acquires the
 * suites row by row, then installs the buffer suite as the plug-in's memory source and makes
 * itself current; the destructor undoes this in the opposite order. Current and Get read the one
 * file-wide pointer. Each context remembers the one before it, so nested contexts must end in
 * reverse order of their creation.
 */
#include "base/THostContext.h"

namespace vl {

namespace {

// The suite table: acquired in this order on every call.
constexpr HostSuiteRow kSuiteTable[kHostSuiteCount] = {
    {kVLPluginsSuiteName, kVLPluginsSuiteVersion},   {kVLDescriptorSuiteName, kVLDescriptorSuiteVersion},
    {kVLSuite4f1c2a61Name, kVLSuite4f1c2a61Version}, {kVLSuite4f1c2a62Name, kVLSuite4f1c2a62Version},
    {kVLSuite8d27e5b4Name, kVLSuite8d27e5b4Version}, {kVLGetFileListSuiteName, kVLGetFileListSuiteVersion},
    {kVLGetPathSuiteName, kVLGetPathSuiteVersion},   {kVLHandleSuiteName, kVLHandleSuiteVersion},
    {kVLDMBasicSuite, kVLDMBasicSuiteVersion},       {kVLDMDialogSuite, kVLDMDialogSuiteVersion},
    {kVLDMDrawerSuite, kVLDMDrawerSuiteVersion},     {kVLDMEntrySuite, kVLDMEntrySuiteVersion},
    {kVLDMIconSuite, kVLDMIconSuiteVersion},         {kVLDMItemSuite, kVLDMItemSuiteVersion},
    {kVLDMListSuite, kVLDMListSuiteVersion},         {kVLDMNotifierSuite, kVLDMNotifierSuiteVersion},
    {kVLDMTrackerSuite, kVLDMTrackerSuiteVersion},   {kVLChannelPortsSuiteName, kVLChannelPortsSuiteVersion},
    {kVLBufferSuiteName, kVLBufferSuiteVersion},     {kVLProgressSuiteName, kVLProgressSuiteVersion},
    {kVLUIHooksSuiteName, kVLUIHooksSuiteVersion},   {kVLZStringSuiteName, kVLZStringSuiteVersion},
    {kVLTextSuiteName, kVLTextSuiteVersion},
};

// One call at a time, on the host's main thread.
THostContext* gCurrent = nullptr;

void* AllocateFromHost(void* context, std::size_t bytes) {
    return static_cast<const VLBufferSuite*>(context)->New(nullptr, bytes);
}

// Dispose takes the address of the pointer, here that of the local parameter, so the caller's own
// pointer keeps its value.
void ReleaseToHost(void* context, void* block) {
    static_cast<const VLBufferSuite*>(context)->Dispose(&block);
}

}  // namespace

// The enumerator is the index, so the table and HostSuite must keep the same order; kCount is not
// a valid row.
const HostSuiteRow& SuiteRow(HostSuite suite) {
    return kSuiteTable[static_cast<int>(suite)];
}

THostContext::THostContext(const VLBasicSuite& basic, const VLFilterRecord* filter,
                           const SupportRoutines& support)
    : basic_(basic), filter_(filter), support_(support) {
    for (int row = 0; row < kHostSuiteCount; ++row) {
        const void* suite = nullptr;
        VLErr error = basic_.AcquireSuite(kSuiteTable[row].name, kSuiteTable[row].version, &suite);
        if (error == vlNoErr && suite == nullptr) {
            // Acquired but unusable: give it back and fail like a refusal.
            basic_.ReleaseSuite(kSuiteTable[row].name, kSuiteTable[row].version);
            error = vlParamErr;
        }
        if (error != vlNoErr) {
            // The destructor does not run when a constructor throws, so the rows are given back
            // here. If row 5 fails, rows 0 to 4 are released and the rest are still null.
            ReleaseAll();
            throw THostError(error);
        }
        suites_[row] = suite;
    }
    // Buffer() needs its row filled, so this follows the loop. The source's address is registered,
    // which is why memory_ is a member that lives as long as the context.
    memory_ = {AllocateFromHost, ReleaseToHost, const_cast<VLBufferSuite*>(&Buffer())};
    previousMemory_ = SetMemorySource(&memory_);
    previous_ = gCurrent;
    gCurrent = this;
}

THostContext::~THostContext() {
    // The memory source is put back before the suites go, because it calls through the buffer
    // suite.
    gCurrent = previous_;
    SetMemorySource(previousMemory_);
    ReleaseAll();
}

void THostContext::ReleaseAll() noexcept {
    for (int row = 0; row < kHostSuiteCount; ++row) {
        if (suites_[row] == nullptr) continue;
        // A failed release leaves nothing the plug-in could do about it.
        basic_.ReleaseSuite(kSuiteTable[row].name, kSuiteTable[row].version);
        // Clearing the entry keeps a row from being released twice.
        suites_[row] = nullptr;
    }
}

THostContext* THostContext::Current() noexcept {
    return gCurrent;
}

THostContext& THostContext::Get() {
    if (gCurrent == nullptr) throw THostError(vlParamErr);
    return *gCurrent;
}

const VLFilterRecord& THostContext::Filter() const {
    if (filter_ == nullptr) throw THostError(vlParamErr);
    return *filter_;
}

}  // namespace vl
