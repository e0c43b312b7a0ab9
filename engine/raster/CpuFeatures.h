#pragma once
// What the processor offers beyond the build's baseline, asked once: the
// eight-lane fill and binning are built for AVX2 and chosen at run time.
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
