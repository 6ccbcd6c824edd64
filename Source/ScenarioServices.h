// What the scenario, its checkpoints, the floating texts and the task lines
// ask of the parts of the game around them: the game object (fonts, the
// player profile, the level store, resume records), the gameplay window
// (mode, checkpoint counters, heads-up display, its managers) and the level
// world (caps, spawn rules, actors, the worm). The game object answers
// IScenarioGameServices and hands out the window, which hands out the world;
// tests put doubles in their place.
#pragma once
#include "FixedPoint.h"
#include "QuandelArray.h"

class CBaseObject;
class CBitmapFontText;
class CGameBase;
class CGameDataStorage;
class CJumpStringManager;
class CQuandelParticleSystem2;
class CScenario;
class CScenarioTaskString;
class CScenarioTaskStringManager;
class IDibBitmap;
class TUserProfile;
struct SpawnObjectData;

// The worm's special abilities, as the window's buttons number them.
enum
{
    WORM_ABILITY_NITRO = 0,
    WORM_ABILITY_FIREBALL = 1,
    NUM_WORM_ABILITIES = 2
};

// What a failed checkpoint rolls back to; the window takes it when a
// checkpoint begins.
struct TCheckpointSnapshot
{
    int score = 0; // the profile's run score
    int abilityTokens[NUM_WORM_ABILITIES] = {0, 0};
    bool abilityAvailable[NUM_WORM_ABILITIES] = {false, false};
    int abilityCharges[NUM_WORM_ABILITIES] = {0, 0};
};

// What the scenario does to the running level world and its worm.
class IScenarioWorld
{
public:
    virtual ~IScenarioWorld() {}

    virtual void SetMaxObjects(int cap) = 0;
    virtual void SetMaxCrates(int cap) = 0;
    virtual void SetMaxRocks(int cap) = 0;
    virtual void SetMaxUndergroundAnimals(int cap) = 0;
    // The object creator's current spawn rules, owned by the checkpoint;
    // null for none.
    virtual void SetObjectGenerationRules(CQuandelObjPtrArray<SpawnObjectData*>* rules) = 0;
    // Restarts the countdown of every current rule.
    virtual void InitObjectGenerationTimers() = 0;
    // The world's actor list, in its order.
    virtual int GetNumActors() const = 0;
    virtual CBaseObject* GetActorAt(int index) const = 0;
    // Makes an AI actor (class flag 0x10) flee.
    virtual void SetActorRunning(CBaseObject* actor) = 0;
    // The level's worm.
    virtual void SetWormHealthToMaximum() = 0;
    virtual void SetWormAbilityState(int ability, int tokens, bool available, int charges) = 0;
};

// What the scenario and its texts ask of the gameplay window.
class IScenarioWindow
{
public:
    virtual ~IScenarioWindow() {}

    // EGameMode of the level being played.
    virtual int GetGameMode() const = 0;
    // The window's managers; each may be null.
    virtual CJumpStringManager* GetJumpStringManager() = 0;
    virtual CScenarioTaskStringManager* GetTaskStringManager() = 0;
    virtual CScenario* GetScenario() = 0;
    virtual IScenarioWorld* GetScenarioWorld() = 0;

    // Per-checkpoint state.
    virtual int GetCheckpointKills() const = 0;
    virtual void SetCheckpointKills(int kills) = 0;
    virtual void SetCheckpointKillTarget(int type, int variant) = 0;
    virtual bool IsWormDamagedInCheckpoint() const = 0;
    virtual void SetWormDamagedInCheckpoint(bool damaged) = 0;
    virtual const TCheckpointSnapshot& GetCheckpointSnapshot() const = 0;
    // Zeroes the counters and the kill target and takes the snapshot.
    virtual void ResetForNextCheckpoint() = 0;

    // 0 nitro button, 1 fire-ball button; 0 for a part above 2.
    virtual int EnableInterface(int part, bool enabled) = 0;
    // The heads-up score; nothing without a heads-up display.
    virtual void UpdateScore(bool now) = 0;
    virtual void BlinkScoreRed() = 0;
    virtual void UpdateGameplayMusic() = 0;
    virtual void BeginLevelComplete() = 0;
    // Offers an upgrade; false when the window has no upgrade manager.
    virtual bool RequestUpgrade() = 0;
    // The dash mode's stage announcements; other modes answer true.
    virtual bool AreStageAnnouncementsOn() const = 0;
    // The task-line manager is deleting this line: every tooltip slot that
    // shows it lets go of it.
    virtual void ForgetTaskString(const CScenarioTaskString* line) = 0;
};

// How the texts of play reach the screen: the font's own drawing, or a
// recorder in tests.
class IPlayTextDrawer
{
public:
    virtual ~IPlayTextDrawer() {}

    virtual void TextOut(CBitmapFontText* font, IDibBitmap* target, int x, int y, const char* text,
                         unsigned char r, unsigned char g, unsigned char b, int effect,
                         unsigned char alpha) = 0;
    virtual void TextOutF(CBitmapFontText* font, IDibBitmap* target, const char* text, FIXED_FLOAT_16 x,
                          FIXED_FLOAT_16 y, FIXED_FLOAT_16 scaleX, FIXED_FLOAT_16 scaleY, unsigned char r,
                          unsigned char g, unsigned char b, int effect, unsigned char alpha) = 0;
};

// The fonts' own drawing, unclipped and unturned.
IPlayTextDrawer* GetFontTextDrawer();

// The game object's services for the scenario and the texts of play.
class IScenarioGameServices
{
public:
    virtual ~IScenarioGameServices() {}

    // Null outside play.
    virtual IScenarioWindow* GetScenarioWindow() = 0;
    // The fonts of the ids "FontGameplay" and "FontDialog"; null until
    // loaded.
    virtual CBitmapFontText* GetGameplayFont() const = 0;
    virtual CBitmapFontText* GetDialogFont() const = 0;
    // Null while no profile is current.
    virtual TUserProfile* CurrentProfile() const = 0;
    virtual CGameDataStorage* GetLevelDataStorage() const = 0;
    // With 1 stores the checkpoint resume record of the running level.
    virtual int SR_SaveResume(int kind) = 0;
    // The health-display effect ("Effects\animation_hud_life.pfd"); null
    // when it is not loaded.
    virtual CQuandelParticleSystem2* GetHealthDisplayEffect() = 0;
    virtual IPlayTextDrawer* GetPlayTextDrawer() { return GetFontTextDrawer(); }
};

// Null for a game object without the services.
IScenarioGameServices* GetScenarioGameServices(CGameBase* game);
IScenarioWindow* GetScenarioWindow(CGameBase* game);
IPlayTextDrawer* GetPlayTextDrawer(CGameBase* game);
