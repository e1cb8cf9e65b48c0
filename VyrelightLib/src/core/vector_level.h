// The vector instructions the per-particle loops of a tick run on. The library is built for SSE 4.1;
// the loops that touch every particle every tick (the row writer, the position update, and the loop
// that moves, writes and ages a fresh emitter's block) are built a second time for the fourth x86-64
// level (AVX-512: 32 vector registers and three-operand forms, still on 128-bit lanes and 16-byte
// streaming stores, which this kind of machine writes fastest; that loop also moves and ages two
// groups of four at a time in 256-bit registers) and the processor's best is chosen at run time.
// Both builds
// run the same operations in the same order, and the library is compiled with multiplies and adds
// never fused, so both give the same bytes.
#pragma once

#define VYR_TARGET_LEVEL4 __attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq")))

bool vyr__use_level4(); // the processor and the system have the fourth level, and it is allowed
extern bool vyr__level4_allowed; // on by default; tests turn it off to run the SSE 4.1 loops
