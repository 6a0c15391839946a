// Shared main of the unit tests: installs the counting memory source so that
// plug-in code under test allocates as it does inside the host, and checks
// after each test that it gave everything back.
#include <gtest/gtest.h>

#include "support/TestMemory.h"

namespace {

class MemoryListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        vl::test::TestMemory::Instance().FailRequest(0);
        blocks_ = vl::test::TestMemory::Instance().LiveBlocks();
    }
    void OnTestEnd(const testing::TestInfo& info) override {
        vl::test::TestMemory::Instance().FailRequest(0);
        const auto now = vl::test::TestMemory::Instance().LiveBlocks();
        if (now != blocks_ && !info.result()->Skipped())
            ADD_FAILURE() << info.name() << " left " << (now - blocks_) << " plug-in blocks allocated";
    }
    std::size_t blocks_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    vl::test::TestMemory::Instance().Install();
    testing::UnitTest::GetInstance()->listeners().Append(new MemoryListener);
    return RUN_ALL_TESTS();
}
