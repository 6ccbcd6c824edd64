// The numbers of the kind tables of vehicles and aircraft are written as
// decimals and kept as raw 16.16 values, rounded to the nearest step, so the
// tables stay constant data.
#pragma once
#include "FixedPoint.h"

#include <cstdint>

namespace kind_rows
{

constexpr int32_t R(double v)
{
    return static_cast<int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}

inline FIXED_FLOAT_16 Fx(int32_t raw)
{
    return FIXED_FLOAT_16::FromRaw(raw);
}

} // namespace kind_rows
