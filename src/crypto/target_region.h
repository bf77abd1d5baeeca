// A region of a file compiled for more instructions than the program's baseline (AVX2, BMI2,
// AVX-512VL), for the kernels reached only after the processor was asked (cpu_features.h).
// Every function declared between VORL_TARGET_BEGIN("feature,...") and VORL_TARGET_END() gets
// those features, the templates of headers included inside the region among them, as GCC's
// target pragma does; clang reads GCC's pragma as nothing, so it gets its own equivalent. A
// file-wide -mavx2 would instead compile the inline functions of every header included before
// (the standard library's among them) for AVX2 too, and the linker may keep that copy for the
// whole program.
#pragma once

#define VORL_TARGET_PRAGMA(text) _Pragma(#text)

#if defined(__clang__)
#define VORL_TARGET_BEGIN(features) \
  VORL_TARGET_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define VORL_TARGET_END() VORL_TARGET_PRAGMA(clang attribute pop)
#else
#define VORL_TARGET_BEGIN(features) VORL_TARGET_PRAGMA(GCC push_options) VORL_TARGET_PRAGMA(GCC target(features))
#define VORL_TARGET_END() VORL_TARGET_PRAGMA(GCC pop_options)
#endif
