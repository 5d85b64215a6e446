// What the core needs to know about the compiler and processor it is built
// for: whether the vector kernel of qv_prc can be built, and the spellings of
// the few function attributes it uses.
#pragma once

// The kernel needs SSE2. GCC and clang say so with __SSE2__ (on by default
// for x86-64); MSVC never defines it and says so with _M_X64, or with
// _M_IX86_FP >= 2 for a 32-bit build with /arch:SSE2 or higher. Everywhere
// else (64-bit ARM among others) qv_prc is the per-channel code.
#if !defined(KD_VECTOR_KERNEL)
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define KD_VECTOR_KERNEL 1
#else
#define KD_VECTOR_KERNEL 0
#endif
#endif

#if defined(__GNUC__) || defined(__clang__)
#define KD_NOINLINE __attribute__((noinline))
#define KD_COLD __attribute__((cold))
#define KD_FLATTEN __attribute__((flatten))
#define KD_LIKELY(x) __builtin_expect(!!(x), 1)
#define KD_UNLIKELY(x) __builtin_expect(!!(x), 0)
#elif defined(_MSC_VER)
#define KD_NOINLINE __declspec(noinline)
#define KD_COLD
#define KD_FLATTEN
#define KD_LIKELY(x) (x)
#define KD_UNLIKELY(x) (x)
#else
#define KD_NOINLINE
#define KD_COLD
#define KD_FLATTEN
#define KD_LIKELY(x) (x)
#define KD_UNLIKELY(x) (x)
#endif
