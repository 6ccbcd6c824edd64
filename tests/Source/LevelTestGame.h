// A game object for the level world's tests: the level objects' test game
// whose world is a real CLevelManager, whose files are byte strings held by
// the test (found by their whole path, module folder ""), with a stand-in
// worm and a log of the particle effects the drawing asks for.
#pragma once
#include "Actor.h"
#include "LevelManager.h"
#include "LevelWorm.h"
#include "MemFile.h"
#include "TrlWriter.h"
#include "WorldTestGame.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace level_test
{

using world_test::F;
using world_test::V;

class CFakeWorm : public ILevelWorm
{
public:
    explicit CFakeWorm(CGameBase* game) : actor(game) { actor.type = OBJECT_TYPE_WORM; }

    CBaseObject* GetObject() override { return &actor; }
    IMovementController* GetMovementController() override { return nullptr; }
    void LinkPath(CPath* linked) override { path = linked; }
    bool InitInPosition(TVector2D_16& position, TVector2D_16& direction, int count) override
    {
        actor.position = position;
        startDirection = direction;
        segments = count;
        placements++;
        return placeable;
    }
    void Reset() override { resets++; }
    void SetSurfaceLine(int wholeUnits) override { surfaceLine = wholeUnits; }
    void ChangeMoveThroughObject(CBackgroundObject* object) override { medium = object; }
    void SetBurrowAcceleration(FIXED_FLOAT_16 acceleration) override { burrowAcceleration = acceleration; }
    void EnableSpecialAbility(int ability, bool enabled) override
    {
        if (ability == 0)
            nitroEnabled = enabled;
    }
    bool IsNitroRunning() const override { return nitroRunning; }

    CActor actor;
    CPath* path = nullptr;
    TVector2D_16 startDirection;
    int segments = 0;
    int placements = 0;
    bool placeable = true;
    int resets = 0;
    int surfaceLine = -1;
    CBackgroundObject* medium = nullptr;
    FIXED_FLOAT_16 burrowAcceleration = F(7);
    bool nitroEnabled = false;
    bool nitroRunning = false;
};

// The window's counters the level world reads.
class CLevelTestWindow : public world_test::CFakePlayWindow
{
public:
    int GetNumEatenUndergroundAnimals() const override { return eatenUndergroundAnimals; }
    bool IsBossDestroyed() const override { return bossDestroyed; }
    int GetCurrentCheckpointKind() const override { return checkpointKind; }
    int EnableInterface(int part, bool enabled) override
    {
        interfaceCalls.push_back(part * 2 + (enabled ? 1 : 0));
        return part > 2 ? 0 : 1;
    }
    void DrawDinoEye(IDibBitmap*) override { log->push_back("dino eye"); }
    void DrawDashGameMiles() override { log->push_back("dash miles"); }

    int eatenUndergroundAnimals = 0;
    bool bossDestroyed = false;
    int checkpointKind = 1;
    std::vector<int> interfaceCalls;
    std::vector<std::string>* log = nullptr;
};

class CLevelTestGame : public world_test::CWorldTestGame
{
public:
    CLevelTestGame()
    {
        m_pGameWormFactory = LevelWormFactory();
        LevelWormFactory() = [](CGameBase* game) -> ILevelWorm* { return new CFakeWorm(game); };
        m_nScreenWidth = 480;
        m_nScreenHeight = 320;
        levelWindow.log = &drawLog;
        // The tunnel's sets, which the loading screen has ready in the game.
        AddLoadedSet("WormPath", 1, 16, 16);
        AddLoadedSet("WormPathIce", 1, 16, 16);
    }
    ~CLevelTestGame() override { LevelWormFactory() = m_pGameWormFactory; }

    IWorldServices* GetWorldServices() override { return level; }
    IPlayWindow* GetPlayWindow() override { return hasWindow ? &levelWindow : nullptr; }
    IMemFile* CreateMemoryFileObject() override { return new CMapFile(this); }
    CommonString GetModuleDirectory() override { return CommonString(); }
    CommonString GetImagesDirectory() override { return CommonString("i_iphone\\"); }
    int GetParticleEffectIndex(const char* file) override
    {
        drawLog.push_back(std::string("effect ") + file);
        return -1;
    }

    std::map<std::string, std::vector<uint8_t>> files;
    CLevelManager* level = nullptr;
    CLevelTestWindow levelWindow;
    // What the drawing did, in order, with the window's pictures and the
    // effects it asked for.
    std::vector<std::string> drawLog;

private:
    TLevelWormFactory m_pGameWormFactory;

    class CMapFile : public CMemoryFile
    {
    public:
        explicit CMapFile(CLevelTestGame* owner) : m_pOwner(owner) {}
        int Open(CGameBase*, const char* path, unsigned int) override
        {
            Close();
            auto found = m_pOwner->files.find(path);
            if (found == m_pOwner->files.end())
                return 0;
            const std::vector<uint8_t>& bytes = found->second;
            void* copy = std::malloc(bytes.size() + 1);
            if (copy == nullptr)
                return 0;
            if (!bytes.empty())
                std::memcpy(copy, bytes.data(), bytes.size());
            return Attach(copy, int(bytes.size()));
        }

    private:
        CLevelTestGame* m_pOwner;
    };
};

// A polygon of the layout description: the outline relative to (x, y).
inline TrlPolygon Polygon(const char* identifier, double x, double y, std::vector<TrlPoint> vertices,
                          int level = 0)
{
    TrlPolygon polygon;
    polygon.identifier = identifier;
    polygon.x = x;
    polygon.y = y;
    polygon.vertices = std::move(vertices);
    polygon.drawingLevel = level;
    return polygon;
}

// The rectangle from (left, top) to (right, bottom) in level coordinates,
// as an outline relative to its own top-left corner.
inline TrlPolygon Box(const char* identifier, double left, double top, double right, double bottom)
{
    return Polygon(identifier, left, top,
                   {{0, 0}, {right - left, 0}, {right - left, bottom - top}, {0, bottom - top}});
}

// Sky above the surface line, earth below, a ground rock at the top of the
// earth: the smallest level a worm can start in.
inline TrlLayout BasicLayout()
{
    TrlLayout layout;
    layout.name = "basic";
    layout.x = -500;
    layout.top = 300;
    layout.width = 1000;
    layout.height = -800;
    layout.polygons.push_back(Box("ID_EARTH_main", -500, 0, 500, -500));
    layout.polygons.push_back(Box("ID_ROCK", -100, 0, 100, -50));
    layout.polygons.push_back(Box("ID_SKY", -500, 300, 500, 0));
    return layout;
}

inline void AddProperty(CGameDataStorage::TLevelObjectData& object, const char* key, const char* value)
{
    CGameDataStorage::TStringRecord* property = new CGameDataStorage::TStringRecord;
    property->m_strName = key;
    property->m_strValue = value;
    object.properties.Add(property);
}

} // namespace level_test
