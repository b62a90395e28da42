#pragma once

// What the processor running the plug-in offers beyond baseline x86-64. The build stays baseline;
// the few loops with a wider form (marked with a target attribute) pick it at run time from here.
namespace cpu
{
// Whether AVX2 can be used (the processor has it and the system saves its registers). Worked out
// once while the library loads, so that the audio thread never waits on a first-use guard.
bool hasAvx2() noexcept;

// Whether the 512-bit forms can be used: AVX-512 F and DQ (the double-precision logic and the
// 256-bit halves they use), with the system saving the wider registers. Worked out like hasAvx2.
bool hasAvx512() noexcept;
} // namespace cpu

// The wider forms need only per-function target attributes and the compiler's CPU check.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
 #define TAVREL_HAS_AVX2_PATHS 1
 #define TAVREL_HAS_AVX512_PATHS 1
#endif
