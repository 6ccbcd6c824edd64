#pragma once
// Puts the GL layer's batch and caches back to their start-of-run values, so
// each test starts as a fresh run would.

#include "OGLES_globals.h"

inline void ResetGLLayerCaches()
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
}
