/*
 * Keeps the particle effects in an indexed list, steps and draws them, and lets effects with the
 * same image and layout share one sprite set. A system is handed the storage pointer as it is
 * added, so the storage must outlive the systems. drawnMarks runs parallel to systems, one entry
 * for each index: DrawAndMark sets an entry and DrawTheRest skips the systems whose entry is set.
 */
#include "QuandelParticleSystemManager2.h"

#include "CommonString.h"
#include "QuandelParticleSystem2.h"
#include "SpriteSet.h"

#include <new>

CQuandelParticleSystemSharedSpriteStorage2::CQuandelParticleSystemSharedSpriteStorage2(CGameBase* game_)
    : game(game_), sets(new CSpriteSetManager(game_, 15))
{
}

CQuandelParticleSystemSharedSpriteStorage2::~CQuandelParticleSystemSharedSpriteStorage2()
{
    delete sets;
}

CSpriteSet* CQuandelParticleSystemSharedSpriteStorage2::GetSpriteSet(const char* imageName,
                                                                     const char* alphaName, int frameCount,
                                                                     int framesPerRow)
{
    if (!sets || !imageName || !alphaName)
        return nullptr;
    // Both names and both layout numbers must match: the same image cut into 4 frames a row and
    // into 8 gives two sets.
    for (int i = 0; i < sets->GetNumSpriteSets(); ++i)
    {
        CSpriteSet* set = sets->GetSpriteSetAt(i);
        if (set && set->type == SPRITESET_SINGLE && set->fileName.IsEqual(imageName) &&
            set->alphaFileName.IsEqual(alphaName) && set->definedFrameCount == frameCount &&
            set->framesPerRowOrFirstIndex == framesPerRow)
            return set;
    }
    // The count makes the name unique, as no set is removed here: with three sets present the next
    // one is "set_3".
    CommonString name;
    name.Format("set_%d", sets->GetNumSpriteSets());
    if (!sets->AddSpriteSetSingle(name.GetDataConst(), imageName, alphaName, frameCount, framesPerRow, false,
                                  false))
        return nullptr;
    CSpriteSet* set = sets->GetLastSpriteSet();
    if (set)
        set->forceAtlas = true;
    return set;
}

CQuandelParticleSystemManager2::CQuandelParticleSystemManager2(CGameBase* game_,
                                                               CQuandelImageRotatorScaler* rotator_,
                                                               int growth_)
    : game(game_), rotator(rotator_), systems(growth_), growth(growth_), drawnMarks(growth_),
      sharedStorage(new CQuandelParticleSystemSharedSpriteStorage2(game_))
{
}

CQuandelParticleSystemManager2::~CQuandelParticleSystemManager2()
{
    // Systems first: each gives back its reference on a shared set before
    // the storage deletes the sets.
    for (int i = 0; i < systems.GetCount(); ++i)
        delete systems[i];
    systems.Empty();
    drawnMarks.Empty();
    delete sharedStorage;
}

int CQuandelParticleSystemManager2::AddParticleSystemDefenition(const char* tag, const char* effectFileName)
{
    CQuandelParticleSystem2* system = new (std::nothrow) CQuandelParticleSystem2(game, rotator);
    if (!system)
        return 0;
    system->tag = tag;
    system->effectFileName = effectFileName;
    system->sharedStorage = sharedStorage;
    if (!systems.Add(system))
    {
        delete system;
        return 0;
    }
    // The two lists must stay the same length, because DrawTheRest reads drawnMarks with an index
    // into systems. When the mark cannot be added, the system is taken out of the list before it
    // is deleted, so no dangling pointer stays behind.
    if (!drawnMarks.Add(0))
    {
        systems.RemoveAt(systems.GetCount() - 1);
        delete system;
        return 0;
    }
    return 1;
}

CQuandelParticleSystem2* CQuandelParticleSystemManager2::GetParticleSystemAt(int index) const
{
    if (index < 0 || index >= systems.GetCount())
        return nullptr;
    return systems[index];
}

void CQuandelParticleSystemManager2::RunProcess()
{
    // Each system advances by its own dt, so effects set up with different tick rates can run side
    // by side.
    for (int i = 0; i < systems.GetCount(); ++i)
        systems[i]->_RunProcessTimed(systems[i]->dt);
}

void CQuandelParticleSystemManager2::RunProcessTheRest()
{
    RunProcess();
}

void CQuandelParticleSystemManager2::DrawAndMark(IDibBitmap* target, int index)
{
    CQuandelParticleSystem2* system = GetParticleSystemAt(index);
    if (!system)
        return;
    system->Draw(target);
    drawnMarks[index] = 1;
}

// No method here sets a mark back to 0, so a system drawn once through DrawAndMark is left out in
// later frames too.
void CQuandelParticleSystemManager2::DrawTheRest(IDibBitmap* target)
{
    for (int i = 0; i < systems.GetCount(); ++i)
        if (!drawnMarks[i])
            systems[i]->Draw(target);
}

void CQuandelParticleSystemManager2::StopAll(bool clear)
{
    for (int i = 0; i < systems.GetCount(); ++i)
        systems[i]->Stop(clear);
}
