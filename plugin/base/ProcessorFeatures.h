// Wider vector paths chosen at run time: code built for the baseline
// processor marks its AVX2 functions with VISTALOOM_AVX2 and calls them
// only when HasAvx2(). Such a path must give exactly the results of the
// baseline one (no fused multiply-add: the target names AVX2 alone).
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VISTALOOM_HAS_AVX2_PATHS 1
#define VISTALOOM_AVX2 __attribute__((target("avx2")))

namespace vl {

inline bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

}  // namespace vl
#endif
