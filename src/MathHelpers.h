// Rounding and clamping shared by the drawing and table code.
#pragma once

// Rounded half away from zero, in the argument's own precision: a float is
// rounded with float arithmetic, so results match the GL path's texture
// coordinates exactly.
template <class T> constexpr int RoundHalfAwayFromZero(T value)
{
    return static_cast<int>(value < T(0) ? value - T(0.5) : value + T(0.5));
}

// A value kept to 0..255. A fade offset (0 draws normally, -255 makes the
// drawing invisible) becomes a byte alpha as ClampByte(255 + fade).
constexpr unsigned char ClampByte(int value)
{
    return static_cast<unsigned char>(value < 0 ? 0 : (value > 255 ? 255 : value));
}
