// What every fuzz target shares: the plug-in's memory comes from the
// counting test source, refused input ends in the plug-in's own errors, and
// an input must give back every block it took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/TException.h"
#include "support/TestMemory.h"

namespace vl::fuzz {

// Runs body on one input. A host error code (THostError) and the
// TException family are how the plug-in refuses bad input: expected. Any
// other exception, and any block left allocated, abort, so that libFuzzer
// keeps the input.
template <class Body>
void RunInput(Body body) {
    test::TestMemory& memory = test::TestMemory::Instance();
    const std::size_t blocksBefore = memory.LiveBlocks();
    try {
        body();
    } catch (const THostError&) {
    } catch (const TException&) {
    }
    if (memory.LiveBlocks() != blocksBefore) {
        std::fprintf(stderr, "fuzz: %zu blocks left allocated by this input\n",
                     memory.LiveBlocks() - blocksBefore);
        std::abort();
    }
}

}  // namespace vl::fuzz
