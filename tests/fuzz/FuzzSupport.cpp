#include "FuzzSupport.h"

// libFuzzer calls this once before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vl::test::TestMemory::Instance().Install();
    return 0;
}
