// The Escape press that cancelled a long operation must not also close the
// dialog: the layout dialog on the in-memory dialog manager, with the test
// fake host supplying the keyboard that the cancel check polls.
#include <gtest/gtest.h>

#include "LayoutDialogFixture.h"
#include "base/CancelKey.h"
#include "base/THostContext.h"
#include "support/FakeHost.h"
#include "ui/CanvasTracking.h"

namespace vl {
namespace {

TEST(CancelKey, TheEscapeThatCancelledAnOperationLeavesTheDialogOpen) {
    test::DialogFixture f;
    ResetCanvasTracking();
    test::FakeHost host;
    const auto escape = [&f] { return f.dm.DialogTrack(vlDMActionKeyStroke, vlDMKeyEscape); };
    // While the call's context lives host memory comes from the fake host;
    // nothing below allocates.
    THostContext call(*host.Filter().basicSuite, &host.Filter(), host.Support());
    host.keysDown = {vlDMKeyEscape};
    ASSERT_TRUE(CheckCancel()) << "a long operation saw Escape held";
    host.keysDown.clear();
    host.keyMessages = {vlDMKeyEscape, vlDMKeyEscape};
    EXPECT_EQ(escape(), 1) << "that press is consumed";
    EXPECT_TRUE(host.keyMessages.empty()) << "and its queued repeats are dropped";
    EXPECT_EQ(escape(), 0) << "a later Escape closes the dialog";
}

}  // namespace
}  // namespace vl
