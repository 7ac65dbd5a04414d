#pragma once

// Processor feature tests that choose the SIMD paths of the kernels. Each returns exactly 0 or 1,
// may be called from any thread at any time, and reads CPUID leaf 1 (XCR0 for AVX) once per process.
int CpuHasMmx();
int CpuHasSse();
int CpuHasSse2();
int CpuHasSse3();
int CpuHasSsse3();
int CpuHasSse41();
int CpuHasAvx();
