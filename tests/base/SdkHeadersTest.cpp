// The contract headers compile as C++ and as C and agree on their codes.
#include <gtest/gtest.h>

#include "VLChannelPorts.h"
#include "VLDescriptor.h"
#include "VLDialogSuites.h"
#include "VLFilterRecord.h"
#include "VLPixelDisplay.h"
#include "VLResources.h"
#include "VLSuites.h"
#include "VLSupport.h"
#include "VLTypes.h"

// C linkage is needed because the definition is compiled as C; a mangled C++ name would not link.
extern "C" int VLSdkHeadersCompileAsC(void);

TEST(SdkHeaders, CompileAsCAndCxxWithTheSameCodes) {
    EXPECT_EQ(VLSdkHeadersCompileAsC(), 1);
    // Checked while compiling, so a different code breaks the build instead of failing a test.
    static_assert(kVLKeyResultText == 0x4D587063u, "'MXpc', first character highest");
}

TEST(SdkHeaders, FindResourceSearchesSubtablesInPlace) {
    static const char kA[] = "a";
    static const char kB[] = "b";
    // An all-zero entry ends each table, the nested one included.
    static const VLResource kInner[] = {{kVLResourcePicture, 157, kB, 1}, {0, 0, nullptr, 0}};
    static const VLResource kOuter[] = {
        {kVLResourcePicture, 158, kA, 1}, {kVLResourceSubtable, 0, kInner, 0}, {0, 0, nullptr, 0}};
    const VLResource* found = VLFindResource(kOuter, kVLResourcePicture, 157);
    ASSERT_NE(found, nullptr);
    // Compares addresses: the result points at the table's own data, not at a copy.
    EXPECT_EQ(found->data, kB);
    EXPECT_EQ(VLFindResource(kOuter, kVLResourcePicture, 158)->data, kA);
    EXPECT_EQ(VLFindResource(kOuter, kVLResourceCursor, 157), nullptr);
    EXPECT_EQ(VLFindResource(nullptr, kVLResourcePicture, 157), nullptr);
}
