#pragma once
// Puts the GL layer's batch and caches back to their start-of-run values and
// clears the fake's record, so each fake-GL test starts from a known state.

#include "FakeGL.h"
#include "OGLES_globals.h"

inline void ResetGLLayerState()
{
    g_GLES_NumVertexUsed = 0;
    g_GLES_NumIndexesUsed = 0;
    g_Current_texName = 0;
    g_GLES_BlendModeEnabled = 0;
    g_GLES_BlendSourceFactor = 0;
    g_GLES_BlendDestFactor = 0;
    g_GLES_TextEnvironmentMode = GL_MODULATE;
    g_TextEnvironmentColorARGB = 0;
    g_bRenderingMode2D = 1;
    g_bViewportSetUp = 0;
    g_bUpdate = 0;
    // The fake keeps the array pointers across its resets, so draws can be
    // read back.
    GLES_SetupXY_UV_Pointers();
    FakeGL::Reset();
}
