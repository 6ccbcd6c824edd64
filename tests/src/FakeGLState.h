#pragma once
// A fresh GL layer over a cleared fake, so each fake-GL test starts from a
// known state.

#include "FakeGL.h"
#include "GLLayerState.h"

inline void ResetGLLayerState()
{
    ResetGLLayerCaches();
    // The fake keeps the array pointers across its resets, so draws can be
    // read back.
    GLES_SetupXY_UV_Pointers();
    FakeGL::Reset();
}
