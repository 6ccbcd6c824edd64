// The game's particle effects in one list addressed by index, the drawn
// marks that let level code draw chosen effects at chosen layers before the
// rest, and the storage through which effects that use the same image with
// the same layout share one sprite set.
#pragma once
#include "QuandelArray.h"

class CGameBase;
class CQuandelImageRotatorScaler;
class CQuandelParticleSystem2;
class CSpriteSet;
class CSpriteSetManager;
class IDibBitmap;

class IQuandelParticleSystemSharedSpriteStorage2
{
public:
    virtual ~IQuandelParticleSystemSharedSpriteStorage2() {}
    // A set of single-image frames; the caller takes its own reference.
    // Null when none could be made.
    virtual CSpriteSet* GetSpriteSet(const char* imageName, const char* alphaName, int frameCount,
                                     int framesPerRow) = 0;
};

class CQuandelParticleSystemSharedSpriteStorage2 : public IQuandelParticleSystemSharedSpriteStorage2
{
public:
    explicit CQuandelParticleSystemSharedSpriteStorage2(CGameBase* game);
    ~CQuandelParticleSystemSharedSpriteStorage2() override;

    CQuandelParticleSystemSharedSpriteStorage2(const CQuandelParticleSystemSharedSpriteStorage2&) = delete;
    CQuandelParticleSystemSharedSpriteStorage2&
    operator=(const CQuandelParticleSystemSharedSpriteStorage2&) = delete;

    CSpriteSet* GetSpriteSet(const char* imageName, const char* alphaName, int frameCount,
                             int framesPerRow) override;

    CGameBase* game;
    CSpriteSetManager* sets; // owned
};

class CQuandelParticleSystemManager2
{
public:
    CQuandelParticleSystemManager2(CGameBase* game, CQuandelImageRotatorScaler* rotator, int growth);
    virtual ~CQuandelParticleSystemManager2();

    CQuandelParticleSystemManager2(const CQuandelParticleSystemManager2&) = delete;
    CQuandelParticleSystemManager2& operator=(const CQuandelParticleSystemManager2&) = delete;

    // Appends a system that will read effectFileName later; 1, 0 when out
    // of memory.
    int AddParticleSystemDefenition(const char* tag, const char* effectFileName);
    int GetNumParticleSystems() const { return systems.GetCount(); }
    CQuandelParticleSystem2* GetParticleSystemAt(int index) const;
    void RunProcess();
    // The level's call; the same tick of every system.
    void RunProcessTheRest();
    // Draws one system and marks it, so DrawTheRest never draws it again.
    void DrawAndMark(IDibBitmap* target, int index);
    void DrawTheRest(IDibBitmap* target);
    void StopAll(bool clear);

    CGameBase* game;
    CQuandelImageRotatorScaler* rotator;
    CQuandelArray<CQuandelParticleSystem2*> systems; // owned
    int growth;
    CQuandelArray<int> drawnMarks;
    CQuandelParticleSystemSharedSpriteStorage2* sharedStorage; // owned
};
