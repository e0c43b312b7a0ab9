#pragma once
// What the processor offers beyond the build's baseline, asked once: the
// eight-lane fill and binning are built for AVX2 and chosen at run time.

// Code between QUORREL_AVX2_BEGIN and QUORREL_AVX2_END, lambdas included, is
// built for AVX2 (without FMA, so no multiply-add is fused and every path
// gives the same bits); it must only run where CpuHasAvx2() is true.
#if defined(__clang__)
#define QUORREL_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define QUORREL_AVX2_END _Pragma("clang attribute pop")
#elif defined(__GNUC__)
#define QUORREL_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define QUORREL_AVX2_END _Pragma("GCC pop_options")
#endif

namespace raster {

inline bool CpuHasAvx2() {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

}  // namespace raster
