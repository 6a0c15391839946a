// The entry point against the test host: suites acquired and released on
// every exit, the record's handle, dispatch and result codes.
#include <gtest/gtest.h>

#include "entry/EntryPoint.h"
#include "support/FakeHost.h"

namespace vl {
namespace {

// One host serves the whole test, so the handle that one Call stores in host_.data is passed back
// in by the next Call, as a finish after a continue needs.
class EntryPointTest : public testing::Test {
protected:
    int16_t Call(int16_t selector) {
        // Starts at a value no test expects, so a call that never writes its result cannot pass
        // for success.
        int16_t result = 12345;
        RunEntryPoint(selector, &host_.Filter(), &host_.data, &result, host_.Support());
        return result;
    }
    // Needs a record made by an earlier Call. It takes a lock and leaves it held, so compare the
    // lock and unlock counts before using it.
    PluginGlobals& Globals() {
        return *static_cast<PluginGlobals*>(
            host_.Filter().handleProcs->Lock(reinterpret_cast<VLHandle>(host_.data), 0));
    }

    test::FakeHost host_;
};

TEST_F(EntryPointTest, FirstCallWithContinueMakesTheRecordAndReleasesEverySuite) {
    EXPECT_EQ(Call(vlSelectorContinue), vlNoErr);
    EXPECT_NE(host_.data, 0);
    EXPECT_EQ(host_.acquisitions, kHostSuiteCount);
    EXPECT_EQ(host_.OutstandingSuites(), 0);
    EXPECT_EQ(host_.handleLocks, host_.handleUnlocks);
    PluginGlobals& globals = Globals();
    EXPECT_EQ(globals.pluginRef, host_.Filter().pluginRef);
    EXPECT_EQ(globals.outputScale, 1.0);
    EXPECT_EQ(globals.pieces, nullptr);
}

TEST(EntryPoint, FailuresBecomeResultCodesAndReleaseWhatWasAcquired) {
    static const struct {
        const char* name;
        int16_t selector;
        // Zero-based row of the suite to refuse, or -1 for none. Row 11 is the twelfth suite, so
        // 11 acquisitions succeed before it.
        int failAcquireRow;
        bool refuseHandle;
        // A code other than vlNoErr comes back unchanged as the result, before the first suite is
        // acquired: -25 in, -25 out, 0 acquisitions.
        VLErr dialogsReady;
        int16_t result;
        int acquisitions;
        // True even for the unknown selector, which is refused only after the suites and the
        // record are in place.
        bool handleMade;
    } kCases[] = {
        {"unknown selector", 7, -1, false, vlNoErr, vlParamErr, kHostSuiteCount, true},
        {"12th suite refused", vlSelectorContinue, 11, false, vlNoErr, vlParamErr, 11, false},
        {"no memory for the record", vlSelectorContinue, -1, true, vlNoErr, vlMemFullErr, kHostSuiteCount,
         false},
        {"dialog layer not ready", vlSelectorContinue, -1, false, -25, -25, 0, false},
    };
    for (const auto& c : kCases) {
        test::FakeHost host;
        host.failAcquireRow = c.failAcquireRow;
        host.acquireError = vlParamErr;
        host.refuseHandle = c.refuseHandle;
        host.dialogsReady = c.dialogsReady;
        int16_t result = 0;
        RunEntryPoint(c.selector, &host.Filter(), &host.data, &result, host.Support());
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(host.acquisitions, c.acquisitions) << c.name;
        EXPECT_EQ(host.OutstandingSuites(), 0) << c.name;
        EXPECT_EQ(host.data != 0, c.handleMade) << c.name;
        EXPECT_EQ(host.handleLocks, host.handleUnlocks) << c.name;
    }
}

TEST_F(EntryPointTest, AboutNeedsNoRecord) {
    // The about call passes this small record where the other selectors pass the filter record,
    // and must leave the data handle at 0.
    VLAboutRecord about{host_.Filter().basicSuite, host_.Filter().pluginRef};
    int16_t result = 1;
    RunEntryPoint(vlSelectorAbout, &about, &host_.data, &result, host_.Support());
    EXPECT_EQ(result, vlNoErr);
    EXPECT_EQ(host_.data, 0);
    EXPECT_EQ(host_.OutstandingSuites(), 0);
}

TEST_F(EntryPointTest, FinishLeavesNoPlugInMemoryBehind) {
    // Finish needs the record that continue makes, so a failure here ends the test.
    ASSERT_EQ(Call(vlSelectorContinue), vlNoErr);
    ASSERT_EQ(Call(vlSelectorFinish), vlNoErr);
    EXPECT_EQ(host_.LiveBufferBlocks(), 0u);
    EXPECT_EQ(host_.OutstandingSuites(), 0);
}

}  // namespace
}  // namespace vl
