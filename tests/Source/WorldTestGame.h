// A game object for the level objects' tests: the real rotator (its tables
// serve the geometry), a recording drawer, a fake level world and gameplay
// window that a test sets up field by field, sprite sets made in memory, and
// a 480 x 320 software screen.
#pragma once
#include "BaseObject.h"
#include "GameBase.h"
#include "MemFile.h"
#include "ObjectDrawer.h"
#include "QuandelImageRotatorScaler.h"
#include "SpriteSet.h"
#include "WinDibBitmap.h"
#include "WorldServices.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace world_test
{

inline FIXED_FLOAT_16 F(double value)
{
    return FIXED_FLOAT_16::FromDouble(value);
}

inline TVector2D_16 V(double x, double y)
{
    return TVector2D_16(F(x), F(y));
}

class CFakeWorld : public IWorldServices
{
public:
    TRect2D_16 GetLayoutRect() const override { return layoutRect; }
    FIXED_FLOAT_16 GetSurfaceY() const override { return surfaceY; }
    bool HasPreRenderedLocationBitmap() const override { return preRendered; }
    CBaseObject* FindObjectWithPointerId(unsigned int id) const override
    {
        for (CBaseObject* object : objects)
            if (id != 0 && object->GetPointerId() == id)
                return object;
        return nullptr;
    }

    TRect2D_16 layoutRect = {F(-1000), F(300), F(2000), F(-800)};
    FIXED_FLOAT_16 surfaceY;
    bool preRendered = false;
    std::vector<CBaseObject*> objects;
};

class CFakePlayWindow : public IPlayWindow
{
public:
    CFakePlayWindow()
    {
        // World (0, 0) at the screen centre, zoom 1.
        camera.m_vCamera = V(240, 160);
        camera.m_nScale = F(1);
        camera.m_nScaleInverse = F(1);
        camera.m_rcView = {0, 0, 480, 320};
    }
    const TPlayCamera& GetCamera() const override { return camera; }

    TPlayCamera camera;
};

class CWorldTestGame : public CGameBase, public IGameServices
{
public:
    CWorldTestGame() : rotator(this, 36000), sprites(this, 10), screen(this)
    {
        rotator.Initialize();
        screen.Create(480, 320);
    }
    ~CWorldTestGame() override { sprites.DestroySpriteSets(); }

    // CGameBase
    void Pause() override {}
    bool CreateApplicationData() override { return false; }
    bool ReLoadFonts() override { return true; }
    CommonString GetImagesDirectory() override { return CommonString(); }
    CommonString GetSoundsDirectory() override { return CommonString(); }
    CommonString GetSaveDirectory() override { return CommonString(); }
    CommonString GetCommonGamePackName() override { return CommonString(); }
    CommonString GetResolutionSpecificGamePackName() override { return CommonString(); }
    CSpriteSetManager* GetSpriteSetManager() override { return &sprites; }

    // IGameServices
    IWorldServices* GetWorldServices() override { return hasWorld ? &world : nullptr; }
    IPlayWindow* GetPlayWindow() override { return hasWindow ? &window : nullptr; }
    CQuandelImageRotatorScaler* GetRotator() override { return &rotator; }
    IObjectDrawer* GetObjectDrawer() override { return &drawer; }
    CQuandelParticleSystemManager2* GetParticleSystemManager() override { return nullptr; }
    CSoundManager* GetSoundManager() override { return nullptr; }

    // A set of `count` loaded frames of width x height, held by one
    // reference as the loading screen holds every set.
    CSpriteSet* AddLoadedSet(const char* name, int count, int width = 16, int height = 8)
    {
        sprites.AddSpriteSetMulti(name, "unused%d", nullptr, count, 0, false, false);
        CSpriteSet* set = sprites.GetLastSpriteSet();
        set->frames = static_cast<IDibBitmap**>(std::calloc(size_t(count), sizeof(IDibBitmap*)));
        for (int i = 0; i < count; i++)
        {
            CWinDibBitmap* frame = new CWinDibBitmap(this);
            frame->Create(width, height);
            set->frames[i] = frame;
        }
        set->frameCount = count;
        set->refCount = 1;
        return set;
    }

    CQuandelImageRotatorScaler rotator;
    CSpriteSetManager sprites;
    CRecordingObjectDrawer drawer;
    CFakeWorld world;
    CFakePlayWindow window;
    bool hasWorld = true;
    bool hasWindow = true;
    CWinDibBitmap screen;
};

// A readable memory file over a copy of the bytes.
inline std::unique_ptr<CMemoryFile> ReadableFile(const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<CMemoryFile> file(new CMemoryFile());
    void* buffer = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    file->Attach(buffer, static_cast<int>(bytes.size()));
    return file;
}

// A writable memory file of `size` bytes; WrittenBytes gives what was written.
inline std::unique_ptr<CMemoryFile> WritableFile(int size = 1 << 16)
{
    std::unique_ptr<CMemoryFile> file(new CMemoryFile());
    file->Create(static_cast<unsigned int>(size));
    return file;
}

inline std::vector<uint8_t> WrittenBytes(CMemoryFile& file)
{
    const unsigned char* data = file.GetBuffer();
    return std::vector<uint8_t>(data, data + file.GetCurPos());
}

} // namespace world_test
