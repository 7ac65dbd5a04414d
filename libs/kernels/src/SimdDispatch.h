#pragma once

// The one dispatch idiom of the kernels: BestSimd picks, at each call, the strongest path a kernel
// has that the CPU feature tests report; SplitRow hands the whole vector blocks of a row to the
// chosen vector path and the remainder to the plain one.
#include "kernels/CpuFeatures.h"

namespace kernels_detail {

// Instruction sets a kernel may have a path for, weakest first.
enum class ESimd { kPlain, kSse, kSse2, kSsse3, kSse41 };

inline bool CpuHas(ESimd set)
{
    switch (set) {
    case ESimd::kSse:
        return CpuHasSse() == 1;
    case ESimd::kSse2:
        return CpuHasSse2() == 1;
    case ESimd::kSsse3:
        return CpuHasSsse3() == 1;
    case ESimd::kSse41:
        return CpuHasSse41() == 1;
    default:
        return true;
    }
}

template <ESimd First, ESimd Second, ESimd... Rest>
constexpr bool StrongestFirst()
{
    if constexpr (sizeof...(Rest) == 0)
        return First > Second;
    else
        return First > Second && StrongestFirst<Second, Rest...>();
}

// The first of the kernel's vector paths (listed strongest first) whose feature test answers 1,
// or kPlain. Each path needs only its own test.
template <ESimd... Paths>
ESimd BestSimd()
{
    if constexpr (sizeof...(Paths) > 1)
        static_assert(StrongestFirst<Paths...>(), "paths are listed strongest first");
    ESimd best = ESimd::kPlain;
    (void)((CpuHas(Paths) && (best = Paths, true)) || ...);
    return best;
}

// Splits a row of `count` units: on a vector path, vectorPart(whole) takes the whole blocks of
// Block units from the start; plainPart(first, count) then takes the units from `first` on.
template <int Block, class N, class VectorPart, class PlainPart>
void SplitRow(ESimd path, N count, VectorPart&& vectorPart, PlainPart&& plainPart)
{
    const N whole = path == ESimd::kPlain ? N{0} : static_cast<N>(count - count % Block);
    if (whole > 0)
        vectorPart(whole);
    if (whole < count)
        plainPart(whole, count);
}

} // namespace kernels_detail
