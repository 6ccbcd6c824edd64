// Loading a tiled PVR set from the game's files into a new GL bitmap.

#include "DibBitmap.h"
#include "GameBase.h"
#include "ImageLoad.h"
#include "MemFile.h"
#include "OGLES_TextureData.h"

#include <cstdlib>

namespace
{

// The game's files by the image loaders' 1x/2x rule.
class CGamePvrFileSource : public IPvrFileSource
{
public:
    explicit CGamePvrFileSource(CGameBase* game) : m_pGame(game) {}

    IMemFile* OpenWhole(IDibBitmap* bitmap, const char* name) override
    {
        IMemFile* file = m_pGame ? m_pGame->CreateMemoryFileObject() : nullptr;
        if (!file)
            return nullptr;
        if (!DidLoadOpenImageFile1x_2x(m_pGame, file, bitmap, name, false))
        {
            delete file;
            return nullptr;
        }
        return file;
    }

private:
    CGameBase* m_pGame;
};

} // namespace

bool QuandelTextureData::PVR_CreateTexture(IDibBitmap* bitmap, const char* name)
{
    CGamePvrFileSource files(game);
    return PVR_CreateTexture(bitmap, name, files);
}

IDibBitmap* ImageLoad_PVR(CGameBase* game, const char* name)
{
    if (!game)
        return nullptr;
    IDibBitmap* bitmap = game->CreateBitmapObject();
    if (!bitmap)
        return nullptr;
    QuandelTextureData* set = bitmap->GetHWResource();
    if (!set || !set->PVR_CreateTexture(bitmap, name))
    {
        delete bitmap;
        return nullptr;
    }
    // The planes only give the bitmap its size (and an alpha plane to report);
    // they are never uploaded.
    const bool autoUpload = game->m_bAutoUploadTextures;
    game->m_bAutoUploadTextures = false;
    bitmap->SetBits(static_cast<unsigned char*>(calloc(1, 2)), set->sourceWidth, set->sourceHeight);
    if (set->pvrHasAlpha)
        bitmap->SetAlphaBits(static_cast<unsigned char*>(calloc(1, 1)), set->sourceWidth, set->sourceHeight);
    bitmap->HWReleasePixelDataInRAM();
    game->m_bAutoUploadTextures = autoUpload;
    return bitmap;
}
