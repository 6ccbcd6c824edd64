// The level world's tick in its fixed order, the explosions it sets off and
// the bonus tokens it drops.
#include "Actor.h"
#include "ActorWithAI.h"
#include "BonusToken.h"
#include "DynamicObject.h"
#include "FireHydrant.h"
#include "GameBase.h"
#include "JumpString.h"
#include "LevelManager.h"
#include "QuandelParticleSystem2.h"
#include "QuandelParticleSystemManager2.h"
#include "RandomTables.h"
#include "ScenarioServices.h"

#include <cmath>

// Upper limit on AI turns in one tick. With 12 AI actors in the list and 5 turns, a full round
// takes three ticks.
int g_nMaxObjectsToDoAIPerFrame = 5;
// Index into aiActors of the last turn given. It carries over from tick to tick and may lie beyond
// the end once the list has shrunk, which RunAISchedule handles by starting again at 0.
int g_nLastObjectedCheckedAI = 0;

namespace
{

const int GAME_MODE_CAMPAIGN = 0;
const int GAME_MODE_CRATES = 3;
const int GAME_MODE_SURVIVAL = 4;
const int PROJECTILE_KIND_MINE = 6;
const int SOUND_FIREBALL_BLAST = 13;
const int TOOLTIP_BONUSES = 4;
// Chain blasts reach objects standing on the ground: y from 0 to 20.0.
const int GROUND_BAND_HEIGHT = 20 << 16;
// Blasts land later the farther out they reach: 3 ticks at the centre to
// 15 at the rim, computed on raw values as 3 + 12 d / r.
const int64_t DELAY_DISTANCE_FACTOR = 786432; // 12.0
const int64_t DELAY_BASE = 196608;            // 3.0
const FIXED_FLOAT_16 MEGA_RADIUS = FIXED_FLOAT_16::FromInt(350);
const FIXED_FLOAT_16 MEGA_INNER_RADIUS = FIXED_FLOAT_16::FromInt(175);
const FIXED_FLOAT_16 MEGA_INNER_DAMAGE = FIXED_FLOAT_16::FromInt(1000);
const FIXED_FLOAT_16 MEGA_OUTER_DAMAGE = FIXED_FLOAT_16::FromInt(500);
const FIXED_FLOAT_16 CHAIN_TEXT_RISE = FIXED_FLOAT_16::FromInt(30);
const FIXED_FLOAT_16 CHAIN_SCORE_RISE = FIXED_FLOAT_16::FromInt(60);
const int CHAIN_TEXT_DELAY = 5;

// Turns a distance into ticks; the divisor is the raw radius shifted right by 8. The shifts keep
// the result in 16.16 form: for d = 5.0 and r = 10.0, q is 62914560 / 2560 = 24576, 16 q is 393216
// or 6.0, and with the base of 3.0 the delay is 9 ticks. The final shift drops any fraction.
int BlastDelay(FIXED_FLOAT_16 distance, int64_t radiusDivisor)
{
    // A radius under 1/256 leaves nothing to divide by; everything it
    // reaches sits at its centre.
    const int64_t q =
        radiusDivisor > 0 ? ((distance.Raw() * DELAY_DISTANCE_FACTOR) >> 12) / radiusDivisor : 0;
    return int((16 * q + DELAY_BASE) >> 16);
}

bool IsMine(int type, int variant)
{
    return type == OBJECT_TYPE_PROJECTILE && variant == PROJECTILE_KIND_MINE;
}

bool IsAlive(const CDynamicObject* object)
{
    return !object->destroyed;
}

// A layer's opacity bounces between 0 and 255 with a whole-number step.
void PulseLayer(float& alpha, float& step)
{
    alpha += step;
    if (alpha >= 255.0f)
    {
        // The overshoot is reflected: 250 with a step of 10 reaches 260 and comes back as 250, now
        // moving by -10.
        alpha = 255.0f - (alpha - 255.0f);
        step = -std::fabs(std::trunc(step));
    }
    if (alpha <= 0.0f)
    {
        alpha = std::fabs(std::trunc(alpha));
        step = std::fabs(std::trunc(step));
    }
}

} // namespace

// One tick of the level. Objects run before their collisions are tested, and the clean-up comes
// after the chain explosions, so an actor that a blast destroys outright leaves the live list in
// the same tick.
void CLevelManager::RunProcess()
{
    RunObjects();
    ProcessCollisions();
    objectCreator.RunProcess();
    RunAISchedule();
    ProcessGroundLevelChainExplosions();
    RemoveFinishedObjects();
    if (IPlayWindow* window = GetPlayWindow(game))
        cameraScale = window->GetCamera().m_nScale;
    IGameServices* services = GetGameServices(game);
    if (CQuandelParticleSystemManager2* particles = services ? services->GetParticleSystemManager() : nullptr)
        particles->RunProcessTheRest();
    PulseLayers();
}

void CLevelManager::RunObjects()
{
    // Objects added while the lists run, run in the same pass.
    for (int i = 0; i < allObjects.GetCount(); i++)
        allObjects[i]->RunProcess();
    for (int i = 0; i < destroyedObjects.GetCount(); i++)
        destroyedObjects[i]->RunProcess();
}

// Hands out AI turns in rotation: a few actors look around and decide, while each actor in the
// list performs its activity every tick. The walk resumes after the last index served and stops at
// the limit or when it comes back to where it began.
void CLevelManager::RunAISchedule()
{
    if (aiActors.GetCount() == 0)
        return;
    const int old = g_nLastObjectedCheckedAI;
    int i = old + 1 < aiActors.GetCount() ? old + 1 : 0;
    // The edges are whole units and positions are raw 16.16 values, hence the factor 65536; 64
    // bits keep the product from overflowing.
    const int64_t left = int64_t(activeLeft) * 65536, right = int64_t(activeRight) * 65536;
    // Actors outside the active area use their turn unexamined.
    for (int examined = 0; examined < g_nMaxObjectsToDoAIPerFrame;)
    {
        // The list can shorten while actors think, so the index is tested again before use.
        if (i < aiActors.GetCount())
        {
            CActorWithAI* actor = aiActors[i];
            const int64_t x = actor->position.x.Raw();
            if (x > left && x < right)
            {
                actor->ObserveSurroundings(dynamicObjects);
                actor->AnalizeSituation();
            }
        }
        g_nLastObjectedCheckedAI = i;
        examined++;
        i = i + 1 < aiActors.GetCount() ? i + 1 : 0;
        // With 3 actors and index 2 served last, this tick serves 0 and 1 and then stops.
        if (i == old)
            break;
    }
    for (int k = 0; k < aiActors.GetCount(); k++)
        aiActors[k]->PerformActivity();
}

// Counts the pending timers down and sets off those that reach zero, each as a strip along the
// ground centred on its x. While it does so it keeps the deepest link the worm caused, and at the
// end announces and scores that one link. bestDepth starts at 0, so without such a link nothing is
// shown.
void CLevelManager::ProcessGroundLevelChainExplosions()
{
    int bestDepth = 0;
    TVector2D_16 bestPosition;
    // Blasts queue new timers at the end of the list while it is walked
    // backwards: those wait their own eleven ticks.
    for (int t = chainTimers.GetCount() - 1; t >= 0; t--)
    {
        if (t >= chainTimers.GetCount())
            continue;
        ChainExplosionTimer* pending = chainTimers[t];
        pending->ticksLeft -= 1;
        if (pending->ticksLeft > 0)
            continue;
        // The timer is copied, taken out of the list and freed before the blast, so that code run
        // by the damage never meets a timer that is already spent.
        const ChainExplosionTimer timer = *pending;
        chainTimers.RemoveAt(t);
        delete pending;

        TRect2D_16 band;
        band.x = timer.x - timer.radius;
        band.y = FIXED_FLOAT_16();
        // Doubled in 64 bits and clamped, because twice a radius of 16384.0 or more no longer fits
        // a 32-bit raw value.
        band.width =
            FIXED_FLOAT_16::FromRaw(int(FixedPointDetail::Saturate(2 * int64_t(timer.radius.Raw()))));
        band.height = FIXED_FLOAT_16::FromRaw(GROUND_BAND_HEIGHT);
        const bool sourceIsMine = IsMine(timer.sourceType, timer.sourceVariant);
        // A vehicle that went up on its own spares the worm beside it; one
        // the chain destroyed does not.
        const bool sparesWorm =
            sourceIsMine || (timer.chainDepth == 0 && (timer.sourceFlags & OBJECT_FLAG_VEHICLE) != 0);
        for (int i = dynamicObjects.GetCount() - 1; i >= 0; i--)
        {
            if (i >= dynamicObjects.GetCount())
                continue;
            CDynamicObject* object = dynamicObjects[i];
            if (!IsAlive(object) ||
                !PtInRect(object->position.x.Raw() >> 16, object->position.y.Raw() >> 16, &band))
                continue;
            bool candidate = false;
            if (object->flags & OBJECT_FLAG_ACTOR)
            {
                if (object->type == OBJECT_TYPE_WORM && sparesWorm)
                    continue;
                // The depth is set before the damage, so whatever the damage sets off can already
                // see it. A blast of depth 0 gives its victims depth 1, the first link.
                object->chainDepth = timer.chainDepth + 1;
                static_cast<CActor*>(object)->TakeDamage(timer.damage, timer.byWorm, 0);
                candidate = timer.byWorm && (object->flags & OBJECT_FLAG_VEHICLE) && object->destroyed;
            }
            else if (IsMine(object->type, object->variant))
            {
                object->chainDepth = timer.chainDepth + 1;
                object->Destroy(timer.byWorm);
                candidate = timer.byWorm;
            }
            else if (object->type == OBJECT_TYPE_FIRE_HYDRANT)
            {
                CFireHydrant* hydrant = static_cast<CFireHydrant*>(object);
                if (!hydrant->broken)
                    hydrant->Brake();
            }
            // Strictly greater, so the first object met at a depth keeps the text's position.
            if (candidate && object->chainDepth > bestDepth)
            {
                bestDepth = object->chainDepth;
                bestPosition = object->position;
            }
        }
    }

    IPlayWindow* window = GetPlayWindow(game);
    if (bestDepth == 0 || window == nullptr)
        return;
    // Only the first link and the third are announced.
    const char* text = bestDepth == 1 ? "CHAIN!" : bestDepth == 3 ? "MEGA CHAIN!!" : nullptr;
    if (text == nullptr)
        return;
    IScenarioWindow* texts = GetScenarioWindow(game);
    if (CJumpStringManager* manager = texts ? texts->GetJumpStringManager() : nullptr)
        manager->ShowJumpString(text, "chain", bestDepth == 1 ? 0 : 1, bestPosition.x,
                                bestPosition.y - CHAIN_TEXT_RISE, CHAIN_TEXT_DELAY, nullptr);
    window->AddScoreOther(bestDepth == 1 ? 100 : 200, bestPosition.x, bestPosition.y - CHAIN_SCORE_RISE);
}

// A round blast: full damage out to half the radius, half of it from there to the rim, and a delay
// that grows with the distance. With radius 100.0 and damage 80.0, an actor 60.0 away is dealt
// 40.0 with a delay of 10 ticks.
void CLevelManager::SingleNonGroundLevelExplosion(TVector2D_16 centre, FIXED_FLOAT_16 radius,
                                                  FIXED_FLOAT_16 damage, unsigned int flags, bool byWorm)
{
    TRect2D_16 square;
    square.x = centre.x - radius;
    square.y = centre.y - radius;
    square.width = FIXED_FLOAT_16::FromRaw(int(FixedPointDetail::Saturate(2 * int64_t(radius.Raw()))));
    square.height = square.width;
    const bool sparesWorm = (flags & OBJECT_FLAG_VEHICLE) && (flags & OBJECT_FLAG_FLYING);
    const bool onlyWorm = GetGameMode() == GAME_MODE_CRATES;
    for (int i = dynamicObjects.GetCount() - 1; i >= 0; i--)
    {
        if (i >= dynamicObjects.GetCount())
            continue;
        CDynamicObject* object = dynamicObjects[i];
        if (!IsAlive(object) || !(object->flags & OBJECT_FLAG_ACTOR))
            continue;
        const bool isWorm = object->type == OBJECT_TYPE_WORM;
        if ((isWorm && sparesWorm) || (onlyWorm && !isWorm))
            continue;
        if (!PtInRect(object->position.x.Raw() >> 16, object->position.y.Raw() >> 16, &square))
            continue;
        const FIXED_FLOAT_16 d = (object->position - centre).Length();
        if (d > radius)
            continue;
        const FIXED_FLOAT_16 dealt =
            d.Raw() > (radius.Raw() >> 1) ? FIXED_FLOAT_16::FromRaw(damage.Raw() >> 1) : damage;
        static_cast<CActor*>(object)->TakeDamage(dealt, byWorm, BlastDelay(d, radius.Raw() >> 8));
    }
}

void CLevelManager::StartMegaExplosionAt(TVector2D_16 centre)
{
    if (CQuandelParticleSystem2* effect = GetGameEffect(game, GAME_EFFECT_MEGABOMB))
    {
        // Placed twice, so the burst starts at the centre and not along a
        // path from wherever the effect last was.
        effect->SetPosition(centre.x, -centre.y, false);
        effect->Start();
        effect->SetPosition(centre.x, -centre.y, false);
        effect->EmitNewParticles(1);
        effect->Stop(false);
    }
    if (IPlayWindow* window = GetPlayWindow(game))
        window->ShakeEarth();
    if (IGameServices* services = GetGameServices(game))
        services->PlaySoundFX(SOUND_FIREBALL_BLAST);
    for (int i = dynamicObjects.GetCount() - 1; i >= 0; i--)
    {
        if (i >= dynamicObjects.GetCount())
            continue;
        CDynamicObject* object = dynamicObjects[i];
        if (!IsAlive(object) || !(object->flags & OBJECT_FLAG_ACTOR) || object->type == OBJECT_TYPE_WORM)
            continue;
        const FIXED_FLOAT_16 d = (object->position - centre).Length();
        if (d > MEGA_RADIUS)
            continue;
        static_cast<CActor*>(object)->TakeDamage(d > MEGA_INNER_RADIUS ? MEGA_OUTER_DAMAGE
                                                                       : MEGA_INNER_DAMAGE,
                                                 true, BlastDelay(d, MEGA_RADIUS.Raw() >> 8));
    }
}

// Draws a token by weight and adds it to the level; answers 1 if one was dropped. Outside the
// campaign and survival modes, without a level record or with all weights zero it answers 0 and
// does nothing else.
int CLevelManager::SpawnBonusAt(FIXED_FLOAT_16 x, FIXED_FLOAT_16 y)
{
    IPlayWindow* window = GetPlayWindow(game);
    if (window == nullptr || !hasLevelRecord)
        return 0;
    const int mode = window->GetGameMode();
    if (mode != GAME_MODE_CAMPAIGN && mode != GAME_MODE_SURVIVAL)
        return 0;
    // Under the ground only nitro and fire ball can drop.
    const int kinds = y.Raw() >= 0 ? CGameDataStorage::NUM_ABILITIES : 2;
    int64_t total = 0;
    for (int k = 0; k < kinds; k++)
        total += abilityWeights[k];
    if (total < 1)
        return 0;
    // r picks a slot from 0 to total - 1. With weights 3, 0 and 1 the total is 4: r of 0 to 2
    // gives kind 1 and r of 3 gives kind 3, as a weight of zero adds nothing to the sum.
    const int64_t r = ReadGameRandomTable() % total;
    int kind = 1;
    int64_t sum = 0;
    for (int k = 0; k < kinds; k++)
    {
        sum += abilityWeights[k];
        if (sum > r)
        {
            kind = k + 1;
            break;
        }
    }
    CBaseObject* token = objectCreator.CreateBonusToken(kind);
    if (token == nullptr || !token->LoadSprites() || !token->Init())
    {
        delete token;
        game->SetFinished(0);
        return 0;
    }
    token->position = TVector2D_16(x, y);
    static_cast<CBonusToken*>(token)->PlayAppearAnimation();
    AddObject(token);
    IGameServices* services = GetGameServices(game);
    const bool learned = services && services->IsTooltipLearned(TOOLTIP_BONUSES);
    if (!learned && !window->IsShowingTooltip(TOOLTIP_BONUSES))
        window->ShowTooltipString(TOOLTIP_BONUSES);
    return 1;
}

// Sweeps both lists at the end of a tick. The removed flag is tested first, so an object that is
// both removed and destroyed goes straight out without passing through the destroyed list. The
// index advances only past objects that stay, because a removal shifts the next one into its
// place.
void CLevelManager::RemoveFinishedObjects()
{
    for (int i = 0; i < allObjects.GetCount();)
    {
        CBaseObject* object = allObjects[i];
        // The worm and its tunnel are members of the world, whatever their
        // flag says (a dead worm's pieces end by setting it): they stay.
        const bool member = object == GetWormObject() || object == &wormPath;
        if (object->removed && !member)
        {
            RemoveObject(object, true);
            continue;
        }
        if ((object->flags & OBJECT_FLAG_ACTOR) && object->type != OBJECT_TYPE_WORM &&
            static_cast<CDynamicObject*>(object)->destroyed)
        {
            RemoveObject(object, false);
            // The destroyed list owns it from here; out of memory it is lost
            // to the level.
            if (!destroyedObjects.Add(object))
            {
                delete object;
                continue;
            }
            if (object->flags & OBJECT_FLAG_NEVER_CULLED)
                destroyedFocusObjects.Add(object);
            continue;
        }
        i++;
    }
    for (int i = 0; i < destroyedObjects.GetCount();)
    {
        CBaseObject* object = destroyedObjects[i];
        if (!object->removed)
        {
            i++;
            continue;
        }
        // The focus list holds a second pointer to the same object, which has to go before the
        // object is freed.
        for (int k = destroyedFocusObjects.GetCount() - 1; k >= 0; k--)
            if (destroyedFocusObjects[k] == object)
            {
                destroyedFocusObjects.RemoveAt(k);
                break;
            }
        delete object;
        destroyedObjects.RemoveAt(i);
    }
}

void CLevelManager::PulseLayers()
{
    for (int i = 0; i < LEVEL_MAX_LAYERS; i++)
        if (layerPulse[i])
            PulseLayer(layerAlpha[i], layerAlphaStep[i]);
}
