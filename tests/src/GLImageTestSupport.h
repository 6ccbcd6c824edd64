// A GL game with its screen bitmap, for the image, sprite and font tests
// that run against the recording fake GL or on Mesa.
#pragma once
#include "ImageTestSupport.h"
#include "OGLES_DibBitmap.h"
#include "OGLES_TextureData.h"
#include "OGLES_globals.h"

#include <memory>

// The screen as the engine base sets it up: 480 x 320, no alpha plane, its
// pixels released; bitmaps made by the game are GL bitmaps.
class CGLImageTestGame : public CImageTestGame
{
public:
    CGLImageTestGame()
    {
        m_pScreen.reset(static_cast<CWinDibBitmapOGLES*>(OGLES_InitAndCreateRenderTarget(this)));
        if (m_pScreen)
        {
            m_pScreen->Create(480, 320);
            m_pScreen->DestroyAlpha();
            m_pScreen->HWReleasePixelDataInRAM();
        }
        m_pScreenBitmap = m_pScreenTarget = m_pScreen.get();
    }
    ~CGLImageTestGame() override
    {
        m_pScreenBitmap = m_pScreenTarget = nullptr;
        delete m_pManager;
        m_pManager = nullptr;
        m_pScreen.reset();
        GLES_FreeTextureDataBuffer();
    }

    std::unique_ptr<CWinDibBitmapOGLES> m_pScreen;
};
