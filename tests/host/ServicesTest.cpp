// The host's memory, suite registry, descriptors and keyboard queue.
#include <gtest/gtest.h>

#include "services/BufferPool.h"
#include "services/HostDescriptor.h"
#include "services/KeyQueue.h"
#include "services/SuiteRegistry.h"

namespace vl::host {
namespace {

// Exercises four host services directly, without a plug-in. The buffer pool and the suite registry
// are checked through their counters, which must return to zero once everything is given back.
// Descriptors are checked by a round trip through their flattened bytes, and the key queue by
// counting how often its pump runs.
TEST(BufferPoolTest, CountsLiveBlocksAndBytes) {
    BufferPool pool;
    void* a = pool.New(100);
    void* b = pool.New(0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(pool.LiveBlocks(), 2u);
    // The empty request counts as one byte, hence 100 + 1, and it still gets a block of its own
    // that must be disposed of.
    EXPECT_EQ(pool.LiveBytes(), 101u);
    EXPECT_TRUE(pool.Dispose(a));
    EXPECT_FALSE(pool.Dispose(a)) << "a second dispose of the same block";
    EXPECT_FALSE(pool.Dispose(nullptr));
    int foreign = 0;
    EXPECT_FALSE(pool.Dispose(&foreign));
    EXPECT_EQ(pool.LiveBlocks(), 1u);
    EXPECT_EQ(pool.LiveBytes(), 1u);
    // Only calls of New are counted, so the refused disposals change nothing.
    EXPECT_EQ(pool.Requests(), 2u);
    pool.Dispose(b);
}

TEST(BufferPoolTest, FailsExactlyTheChosenRequest) {
    BufferPool pool;
    pool.FailRequest(3);
    void* first = pool.New(8);
    void* second = pool.New(8);
    void* third = pool.New(8);
    void* fourth = pool.New(8);
    EXPECT_TRUE(first && second && fourth);
    EXPECT_EQ(third, nullptr);
    // Four requests were made, but the failed third one leaves no block behind.
    EXPECT_EQ(pool.LiveBlocks(), 3u);
    pool.FailRequest(1);
    // Replaces the setting of the line before, which no request has used up yet.
    pool.FailRequest(0);
    void* fifth = pool.New(8);
    EXPECT_NE(fifth, nullptr) << "0 stops failing";
    for (void* block : {first, second, fourth, fifth}) pool.Dispose(block);
    EXPECT_EQ(pool.LiveBytes(), 0u);
}

TEST(SuiteRegistryTest, AcquiresOnlyRegisteredNamesAndVersions) {
    SuiteRegistry registry;
    static const int kSuite = 7;
    registry.Register("Marvix Buffer Suite for Plug-ins", 1, &kSuite);
    const VLBasicSuite* basic = registry.BasicSuite();

    // Starts out non-null, so the check for null below proves that a refused acquisition clears
    // the caller's pointer.
    const void* suite = &kSuite;
    EXPECT_EQ(basic->AcquireSuite("Marvix Buffer Suite for Plug-ins", 2, &suite), vlParamErr);
    EXPECT_EQ(suite, nullptr);
    EXPECT_EQ(basic->AcquireSuite("No Such Suite", 1, &suite), vlParamErr);
    EXPECT_EQ(basic->AcquireSuite(nullptr, 1, &suite), vlParamErr);
    EXPECT_EQ(registry.Outstanding(), 0);

    ASSERT_EQ(basic->AcquireSuite("Marvix Buffer Suite for Plug-ins", 1, &suite), vlNoErr);
    EXPECT_EQ(suite, &kSuite);
    ASSERT_EQ(basic->AcquireSuite("Marvix Buffer Suite for Plug-ins", 1, &suite), vlNoErr);
    // The same suite may be acquired repeatedly. Each acquisition adds one and needs its own
    // release, so the third release below is one too many.
    EXPECT_EQ(registry.Outstanding("Marvix Buffer Suite for Plug-ins", 1), 2);
    EXPECT_EQ(basic->ReleaseSuite("Marvix Buffer Suite for Plug-ins", 1), vlNoErr);
    EXPECT_EQ(basic->ReleaseSuite("Marvix Buffer Suite for Plug-ins", 1), vlNoErr);
    EXPECT_EQ(basic->ReleaseSuite("Marvix Buffer Suite for Plug-ins", 1), vlParamErr)
        << "more releases than acquisitions";
    EXPECT_EQ(basic->ReleaseSuite("No Such Suite", 1), vlParamErr);
    EXPECT_EQ(registry.Outstanding(), 0);
}

TEST(HostDescriptorTest, FlattensAndUnflattensEveryValue) {
    HostDescriptor descriptor;
    // The explicit length of 7 keeps the zero byte and the letter after it; a plain C string would
    // end at the zero.
    descriptor.PutString(FourCharCode("EmMx"), std::string("a\tb\nc\0d", 7));
    descriptor.PutString(FourCharCode("VLfp"), "");
    descriptor.PutInteger(FourCharCode("VLrs"), -128);
    const auto back = HostDescriptor::Unflatten(descriptor.Flatten());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, descriptor);
    EXPECT_EQ(*back->String(FourCharCode("EmMx")), std::string("a\tb\nc\0d", 7));
    EXPECT_EQ(back->Integer(FourCharCode("VLrs")), -128);
    EXPECT_EQ(back->String(FourCharCode("VLrs")), nullptr) << "an integer is not a string";
    EXPECT_FALSE(back->Integer(FourCharCode("EmMx")).has_value());
    EXPECT_FALSE(back->HasKey(FourCharCode("MXpc")));

    const std::string bytes = descriptor.Flatten();
    // A shortened text may be refused or give a different descriptor, but it must never pass for
    // the whole. Losing just the last byte must be refused outright.
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        const auto partial = HostDescriptor::Unflatten(std::string_view(bytes).substr(0, cut));
        EXPECT_TRUE(!partial || *partial != descriptor) << "cut at " << cut;
    }
    EXPECT_FALSE(HostDescriptor::Unflatten(std::string_view(bytes).substr(0, bytes.size() - 1)).has_value());
}

TEST(HostDescriptorTest, PutReplacesAValueOfEitherType) {
    HostDescriptor descriptor;
    descriptor.PutString(FourCharCode("VLrs"), "text");
    descriptor.PutInteger(FourCharCode("VLrs"), 0);
    EXPECT_EQ(descriptor.Integer(FourCharCode("VLrs")), 0);
    EXPECT_EQ(descriptor.String(FourCharCode("VLrs")), nullptr);
    // The first character lands in the highest byte: 'E' is 0x45, 'm' 0x6D, 'M' 0x4D and 'x' 0x78.
    EXPECT_EQ(FourCharCode("EmMx"), 0x456D4D78u);
}

TEST(KeyQueueTest, PumpRunsBeforeEveryLookButNotInsideItself) {
    KeyQueue queue;
    int pumps = 0;
    // Every run of the pump adds one message. The two looks below therefore leave two messages in
    // the queue, which PopFront and RemoveFront then take out.
    queue.SetPump([&] {
        ++pumps;
        queue.Push({27, true, 0});
        queue.Peek();  // a look from inside the pump does not pump again
    });
    const auto first = queue.Peek();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->key, 27);
    EXPECT_EQ(pumps, 1);
    // A queued message does not mark its key as held; only SetKeyDown does that.
    EXPECT_FALSE(queue.IsKeyDown(27));
    EXPECT_EQ(pumps, 2);
    // Without this, later looks would pump in new messages, and the captured counter would go on
    // changing.
    queue.SetPump(nullptr);

    KeyMessage message;
    ASSERT_TRUE(queue.PopFront(message));
    EXPECT_TRUE(queue.RemoveFront());
    EXPECT_FALSE(queue.RemoveFront());
    EXPECT_FALSE(queue.PopFront(message));
    queue.SetKeyDown(27, true);
    EXPECT_TRUE(queue.IsKeyDown(27));
    queue.SetKeyDown(27, false);
    EXPECT_FALSE(queue.IsKeyDown(27));
}

}  // namespace
}  // namespace vl::host
