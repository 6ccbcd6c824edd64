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
#include <string>
#include <utility>
#include <vector>

namespace world_test
{

// Shortens fixed-point literals in the tests. The type keeps 16 fraction bits, so 0.5 or 0.25 is
// held exactly while 0.1 is only close; compare results with values built the same way.
inline FIXED_FLOAT_16 F(double value)
{
    return FIXED_FLOAT_16::FromDouble(value);
}

inline TVector2D_16 V(double x, double y)
{
    return TVector2D_16(F(x), F(y));
}

// Nothing is simulated here. Queries answer straight from the public fields, and commands only
// append their arguments to a list, so a test sets the fields before a call and reads the lists
// after it. A command does not alter what a query returns: a recorded explosion, for instance,
// moves or removes no object.
class CFakeWorld : public IWorldServices
{
public:
    TRect2D_16 GetLayoutRect() const override { return layoutRect; }
    FIXED_FLOAT_16 GetSurfaceY() const override { return surfaceY; }
    bool HasPreRenderedLocationBitmap() const override { return preRendered; }
    CBaseObject* FindObjectWithPointerId(unsigned int id) const override
    {
        // The first match wins, and id 0 finds nothing even if an object carries that id. Each
        // listed object is dereferenced, so a test must take an object out of this list before the
        // object is deleted.
        for (CBaseObject* object : objects)
            if (id != 0 && object->GetPointerId() == id)
                return object;
        return nullptr;
    }
    TRect2D_16 GetUndergroundBounds() const override { return undergroundBounds; }
    IMovementController* GetMovementController() override { return movementController; }
    bool GetWormType(CommonString& type) const override
    {
        // The type is filled in even when the result is false, so a caller can be checked for
        // looking at the result and not just at the string.
        type = wormType.c_str();
        return hasLevelRecord;
    }
    FIXED_FLOAT_16 GetBodyFallAcceleration() const override { return bodyFallAcceleration; }
    int GetDynamicObjectCount() const override { return int(dynamicObjects.size()); }
    CBaseObject* GetDynamicObjectAt(int index) const override
    {
        // The signed index is tested before the cast to size_t; a negative one would otherwise
        // turn into a huge subscript. Both ends out of range give null.
        return index >= 0 && index < int(dynamicObjects.size()) ? dynamicObjects[size_t(index)] : nullptr;
    }
    int SpawnBonusAt(FIXED_FLOAT_16 x, FIXED_FLOAT_16 y) override
    {
        // Only the position is kept and no bonus object appears in any list; the result is 1 for
        // every call.
        bonusSpawns.push_back(TVector2D_16(x, y));
        return 1;
    }
    void StartMegaExplosionAt(TVector2D_16 position) override { megaExplosions.push_back(position); }
    int WormNotificationSpecialAbilityAvailable(int ability, bool available) const override
    {
        // The interface makes this method const, which is why the list it appends to is declared
        // mutable.
        abilityNotifications.push_back({ability, available});
        return 1;
    }

    TVector2D_16 GetGravityVector() const override { return gravity; }
    int GetActiveAreaLeft() const override { return activeLeft; }
    int GetActiveAreaRight() const override { return activeRight; }
    void AddObject(CBaseObject* object) override { added.push_back(object); }
    bool AddPendingChainExplosion(const ChainExplosionTimer& timer) override
    {
        // The timer is stored and accepted every time. Nothing counts it down, so the chained
        // explosion does not follow unless the test triggers it.
        chainTimers.push_back(timer);
        return true;
    }
    void SingleNonGroundLevelExplosion(TVector2D_16 position, FIXED_FLOAT_16 radius, FIXED_FLOAT_16 damage,
                                       unsigned int flags, bool byWorm) override
    {
        explosions.push_back({position, radius, damage, flags, byWorm});
    }

    // Deletes one of the objects it was given, as the level world does at
    // the end of a tick.
    void DeleteAdded(CBaseObject* object)
    {
        for (size_t i = 0; i < added.size(); i++)
            if (added[i] == object)
            {
                // The entry leaves the list before the object is destroyed, so the list does not
                // hold a dead pointer while the destructor runs. The erase shifts the later
                // entries, hence the immediate return. A pointer that was not added is left alone
                // and not deleted.
                added.erase(added.begin() + long(i));
                delete object;
                return;
            }
    }
    void DeleteAllAdded()
    {
        // Each pass removes one entry, which ends the loop. An object must have been added only
        // once, since a second entry for it would be deleted again.
        while (!added.empty())
            DeleteAdded(added.back());
    }

    struct TExplosion
    {
        TVector2D_16 position;
        FIXED_FLOAT_16 radius;
        FIXED_FLOAT_16 damage;
        unsigned int flags;
        bool byWorm;
    };

    TRect2D_16 layoutRect = {F(-1000), F(300), F(2000), F(-800)};
    FIXED_FLOAT_16 surfaceY;
    bool preRendered = false;
    std::vector<CBaseObject*> objects;
    // Independent of bodyFallAcceleration, which is a positive amount where this is a vector
    // towards negative y. A test that changes one and needs them to agree must change both.
    TVector2D_16 gravity = V(0, -500);
    int activeLeft = -500;
    int activeRight = 500;
    // Owned, as the level world owns what it is given.
    std::vector<CBaseObject*> added;
    std::vector<ChainExplosionTimer> chainTimers;
    std::vector<TExplosion> explosions;
    TRect2D_16 undergroundBounds = {F(-1000), F(0), F(2000), F(-500)};
    IMovementController* movementController = nullptr;
    std::string wormType = "Worm";
    bool hasLevelRecord = true;
    FIXED_FLOAT_16 bodyFallAcceleration = F(500);
    // Not owned.
    std::vector<CBaseObject*> dynamicObjects;
    std::vector<TVector2D_16> bonusSpawns;
    std::vector<TVector2D_16> megaExplosions;
    mutable std::vector<std::pair<int, bool>> abilityNotifications;
};

class CFakePlayWindow : public IPlayWindow
{
public:
    CFakePlayWindow()
    {
        // World (0, 0) at the screen centre, zoom 1.
        camera.m_vCamera = V(240, 160);
        // Scale and inverse are separate fields and nothing derives one from the other. A test
        // that zooms must set both, for example 2 and 0.5.
        camera.m_nScale = F(1);
        camera.m_nScaleInverse = F(1);
        // The same 480 x 320 as the screen bitmap that CWorldTestGame creates; the camera's 240
        // and 160 are half of it. Change them together.
        camera.m_rcView = {0, 0, 480, 320};
    }
    const TPlayCamera& GetCamera() const override { return camera; }
    int GetGameMode() const override { return gameMode; }
    void AddScore(int points, FIXED_FLOAT_16 x, FIXED_FLOAT_16 y, bool byWorm) override
    {
        scores.push_back({points, x, y, byWorm});
    }
    void GetKillFilter(int& type, int& variant) const override
    {
        type = killFilterType;
        variant = killFilterVariant;
    }
    void IncrementKillCounter() override { killCounter++; }
    // At most one tooltip shows at a time, and the default of -1 stands for none.
    bool IsShowingTooltip(int index) const override { return index == shownTooltip; }
    // One timer value serves whichever tooltip is asked about.
    int GetTooltipTimer(int /*index*/) const override { return tooltipTimer; }
    // Only recorded: shownTooltip keeps its value, so IsShowingTooltip still answers true for this
    // index until the test resets the field.
    void HideAndMarkShownTooltip(int index) override { hiddenTooltips.push_back(index); }
    void ShakeEarth() override { shakes++; }
    CSpriteSet* GetExplosionSprites(int which) const override
    {
        return which >= 0 && which < 3 ? explosionSprites[which] : nullptr;
    }
    IDibBitmap* GetParachuteBitmap() const override { return parachuteBitmap; }
    int GetExplosionSoundCounter() const override { return explosionSoundCounter; }
    // Unlike most setters here this one stores the value, so the code under test reads its own
    // count back on the next call.
    void SetExplosionSoundCounter(int counter) override { explosionSoundCounter = counter; }
    void SetScaleMultiplier(FIXED_FLOAT percent) override { scaleMultipliers.push_back(percent); }
    bool IsInterfaceEnabled(int part) const override
    {
        // A part outside 0 and 1 counts as disabled.
        return part >= 0 && part < 2 && interfaceEnabled[part];
    }
    void UseWormSpecialAbility(int ability) override { abilitiesUsed.push_back(ability); }
    bool OpenUpgradeChoice() override
    {
        // Counted before the answer is given, so attempts with hasUpgrades false show up as well.
        upgradeChoicesOpened++;
        return hasUpgrades;
    }
    FIXED_FLOAT_16 GetDashThrust() const override { return dashThrust; }
    void UpdateGameplayMusic() override { musicUpdates++; }
    bool IsLevelComplete() const override { return levelComplete; }
    void SetWormDamagedInCheckpoint(bool damaged) override { wormDamaged = damaged; }
    void BeginLevelFailed() override { levelFailures++; }
    void GetBiteSound(int& index, int& cooldown) const override
    {
        index = biteSoundIndex;
        cooldown = biteSoundCooldown;
    }
    void SetBiteSound(int index, int cooldown) override
    {
        // Stored for GetBiteSound to return, so a cooldown lasts across calls. Nothing lowers it
        // here; that is left to the caller.
        biteSoundIndex = index;
        biteSoundCooldown = cooldown;
    }
    void ShowJumpString(const char* text, const char* style, int variant, FIXED_FLOAT_16 x,
                        FIXED_FLOAT_16 y) override
    {
        // Text and style are copied into strings, so the caller's buffers may go away afterwards,
        // but neither pointer may be null.
        jumpStrings.push_back({text, style, variant, x, y});
    }

    struct TJumpString
    {
        std::string text, style;
        int variant;
        FIXED_FLOAT_16 x, y;
    };
    bool levelComplete = false;
    bool wormDamaged = false;
    int levelFailures = 0;
    int biteSoundIndex = 0;
    int biteSoundCooldown = 0;
    std::vector<TJumpString> jumpStrings;

    struct TScore
    {
        int points;
        FIXED_FLOAT_16 x, y;
        bool byWorm;
    };

    TPlayCamera camera;
    std::vector<FIXED_FLOAT> scaleMultipliers;
    bool interfaceEnabled[2] = {true, true};
    std::vector<int> abilitiesUsed;
    int upgradeChoicesOpened = 0;
    bool hasUpgrades = true;
    FIXED_FLOAT_16 dashThrust = F(200);
    int musicUpdates = 0;
    int gameMode = 0;
    std::vector<TScore> scores;
    int killFilterType = 0;
    int killFilterVariant = 0;
    int killCounter = 0;
    int shownTooltip = -1;
    int tooltipTimer = 0;
    std::vector<int> hiddenTooltips;
    int shakes = 0;
    CSpriteSet* explosionSprites[3] = {nullptr, nullptr, nullptr};
    IDibBitmap* parachuteBitmap = nullptr;
    int explosionSoundCounter = 0;
};

// Joins the base game and the service interface in one object, so code under test that asks its
// game for a service reaches the fakes held here as members. Tests steer it through the public
// fields and read the recorded calls back from the lists.
class CWorldTestGame : public CGameBase, public IGameServices
{
public:
    // The members receive this pointer while those declared after them, such as the world and
    // window, do not exist yet. Their constructors may keep it but must not ask the game for
    // services.
    CWorldTestGame() : rotator(this, 36000), sprites(this, 10), screen(this)
    {
        rotator.Initialize();
        screen.Create(480, 320);
    }
    ~CWorldTestGame() override
    {
        // Objects go first, while the sprite sets, drawer and world are all still alive, because
        // their destructors may call back into the game. The sets are destroyed next, and the
        // members themselves only after this body ends.
        world.DeleteAllAdded();
        sprites.DestroySpriteSets();
    }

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
    CQuandelParticleSystemManager2* GetParticleSystemManager() override { return particles; }
    // Sounds can be observed only through the ids that PlaySoundFX records.
    CSoundManager* GetSoundManager() override { return nullptr; }
    int GetGameEffectIndex(EGameEffect effect) override
    {
        // Every effect other than the death blood gets the centre index.
        return effect == GAME_EFFECT_DEATH_BLOOD ? bloodEffect : bloodCentreEffect;
    }
    bool IsTooltipLearned(int index) override { return index == learnedTooltip; }
    void IncAchievementProgress(int id) override { achievements.push_back(id); }
    void PlaySoundFX(int id) override { sounds.push_back(id); }
    bool IsDeviceGLES2() override { return gles2; }
    CommonString GetLocationName() override { return CommonString(locationName.c_str()); }
    bool AreControlsOnTheRight() override { return controlsOnTheRight; }
    FIXED_FLOAT GetZoomSetting() override { return zoomSetting; }
    void BurstGameEffect(EGameEffect effect, const TVector2D_16& point, int count) override
    {
        bursts.push_back({effect, point, count});
    }
    CBaseObject* CreateFireBall() override { return makeFireBall ? makeFireBall(this) : nullptr; }
    bool GetUpgradeRow(int kind, const FIXED_FLOAT_16*& values, int& levelCount, int& profileLevel) override
    {
        // A kind outside 0 to 4, or one with an empty row, returns false and leaves the three
        // outputs untouched.
        if (kind < 0 || kind >= 5 || upgradeValues[kind].empty())
            return false;
        // Points into the vector's own storage, so it holds only until the test resizes or
        // replaces that row. With three values the level count is 3; the profile level is passed
        // on as set, without being limited to that count.
        values = upgradeValues[kind].data();
        levelCount = int(upgradeValues[kind].size());
        profileLevel = upgradeLevels[kind];
        return true;
    }

    struct TBurst
    {
        EGameEffect effect;
        TVector2D_16 point;
        int count;
    };

    // A set of `count` loaded frames of width x height, held by one
    // reference as the loading screen holds every set.
    CSpriteSet* AddLoadedSet(const char* name, int count, int width = 16, int height = 8)
    {
        sprites.AddSpriteSetMulti(name, "unused%d", nullptr, count, 0, false, false);
        // Must directly follow the add, as the new set is fetched by being the last one.
        CSpriteSet* set = sprites.GetLastSpriteSet();
        // The array comes from calloc, so it has to be released with free and not delete[]. The
        // frames are filled in by hand below, which is why the file pattern above is never used to
        // load anything here.
        set->frames = static_cast<IDibBitmap**>(std::calloc(size_t(count), sizeof(IDibBitmap*)));
        for (int i = 0; i < count; i++)
        {
            CWinDibBitmap* frame = new CWinDibBitmap(this);
            frame->Create(width, height);
            set->frames[i] = frame;
        }
        // Has to equal the length of the array allocated above, because readers of the set index
        // frames by it.
        set->frameCount = count;
        set->refCount = 1;
        return set;
    }

    CQuandelImageRotatorScaler rotator;
    CSpriteSetManager sprites;
    CRecordingObjectDrawer drawer;
    CFakeWorld world;
    CFakePlayWindow window;
    // Clearing this or hasWindow makes the matching getter return null, for testing code that runs
    // without a level or a gameplay window.
    bool hasWorld = true;
    bool hasWindow = true;
    CQuandelParticleSystemManager2* particles = nullptr; // not owned
    int bloodEffect = -1;
    int bloodCentreEffect = -1;
    int learnedTooltip = -1;
    std::vector<int> achievements;
    std::vector<int> sounds;
    bool gles2 = true;
    CWinDibBitmap screen;
    std::string locationName = "level1";
    bool controlsOnTheRight = false;
    FIXED_FLOAT zoomSetting = FIXED_FLOAT::FromInt(75);
    std::vector<TBurst> bursts;
    // A row of values per upgrade kind (none: no row) and the levels bought.
    std::vector<FIXED_FLOAT_16> upgradeValues[5];
    // Indexed by the same kind as upgradeValues; both sizes and the limit of 5 in GetUpgradeRow
    // belong together.
    int upgradeLevels[5] = {0, 0, 0, 0, 0};
    // A plain function pointer, so a lambda given here cannot capture anything. While it is null,
    // CreateFireBall returns null.
    CBaseObject* (*makeFireBall)(CGameBase* game) = nullptr;
};

// A readable memory file over a copy of the bytes.
inline std::unique_ptr<CMemoryFile> ReadableFile(const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<CMemoryFile> file(new CMemoryFile());
    // Asks for at least one byte, since malloc(0) may return null. The copy is skipped for an
    // empty vector, whose data pointer may be null, and the attached length is still 0.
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
    // The default size is 1 << 16, or 65536 bytes; pass a larger one for a test that writes more.
    file->Create(static_cast<unsigned int>(size));
    return file;
}

inline std::vector<uint8_t> WrittenBytes(CMemoryFile& file)
{
    const unsigned char* data = file.GetBuffer();
    // Takes the current position as the end of the data, so call it straight after writing. If ten
    // bytes were written and the position then moved back to 4, only the first four would be
    // returned. The result is a copy and does not depend on the file afterwards.
    return std::vector<uint8_t>(data, data + file.GetCurPos());
}

} // namespace world_test
