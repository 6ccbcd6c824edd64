// The worm's life: what it does with what it touches, damage and death,
// combos and bonus tokens, its two abilities, upgrades bought during play
// and the size animation they start.
#include "DrawHelpers.h"
#include "GameBase.h"
#include "QuandelImageRotatorScaler.h"
#include "RandomTables.h"
#include "SpriteSet.h"
#include "UpgradeManager.h"
#include "Worm.h"

#include <cmath>

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const int GAME_MODE_SURVIVAL = 4;
const int SURVIVAL_EAT_PARTICLES = 10;
const FIXED_FLOAT_16 SURVIVAL_EAT_HEALTH = FIXED_FLOAT_16::FromInt(30);
const FIXED_FLOAT_16 BITE_START_FRAME = FIXED_FLOAT_16::FromInt(2);
const FIXED_FLOAT_16 BITE_SPEED = FIXED_FLOAT_16::FromRaw(0x3333); // 0.2 frames a tick
const FIXED_FLOAT_16 FIRE_BALL_HEAD_FRAME = FIXED_FLOAT_16::FromInt(3);
const FIXED_FLOAT_16 FIRE_BALL_EXTRA_SPEED = FIXED_FLOAT_16::FromInt(400);
const int FIRST_BITE_SOUND = 21, LAST_BITE_SOUND = 23, BITE_SOUND_COOLDOWN = 4;
const int SOUND_FIRE_BALL = 12, SOUND_SPAWN_BONUS = 24, SOUND_WORM_ROAR = 29;
const int TAKE_DAMAGE_TICKS = 33;
const FIXED_FLOAT_16 OPAQUE = FIXED_FLOAT_16::FromInt(255);
// The opacity flips every 3 ticks, so one full blink lasts 6.
const FIXED_FLOAT_16 BLINK_TICKS = FIXED_FLOAT_16::FromInt(3);
const int DEATH_TICKS = 66;
const int NITRO_TICKS_PER_VALUE = 495;
const int FIRE_BALL_CHARGES = 3;
const int TOOLTIP_BONUSES = 4;
// The nitro and fire ball kinds double as indices into the ability arrays in CollectBonus, so they
// cannot be renumbered alone.
const int BONUS_NITRO = 0, BONUS_FIRE_BALL = 1, BONUS_HEALTH = 2, BONUS_MEGA_EXPLOSION = 3;
const int UPGRADE_KINDS = 5;
const FIXED_FLOAT_16 TEXT_RISE = FIXED_FLOAT_16::FromInt(20);
const char* const STYLE_HEALTH = "health";
const char* const STYLE_UPGRADE = "upgability";

// The size animation.
const FIXED_FLOAT_16 SIZE_MARK_1 = FIXED_FLOAT_16::FromInt(102);
const FIXED_FLOAT_16 SIZE_MARK_2 = FIXED_FLOAT_16::FromInt(153);
const FIXED_FLOAT_16 SIZE_PHASE_END = FIXED_FLOAT_16::FromInt(255);
const FIXED_FLOAT_16 SIZE_PHASE_RATE = FIXED_FLOAT_16::FromRaw(389550); // 43 ticks
// Keeps a large size upgrade from shrinking the worm to nothing or below during the first part of
// the animation.
const FIXED_FLOAT_16 SIZE_UNDERSHOOT_FLOOR = FIXED_FLOAT_16::FromRaw(0x8000);

// The flying pieces.
const FIXED_FLOAT_16 PIECE_GRAVITY = FIXED_FLOAT_16::FromRaw(0x3333);
// About 0.995, so a flying piece loses roughly half a percent of its sideways speed each tick.
const FIXED_FLOAT_16 PIECE_X_DRAG = FIXED_FLOAT_16::FromRaw(0xFEB8);
const FIXED_FLOAT_16 FULL_TURN = FIXED_FLOAT_16::FromInt(360);

// Nitro duration in ticks: kept to a signed 16-bit number as the game does.
int NitroTicks(FIXED_FLOAT_16 value)
{
    // A value of 1.0 gives 495 ticks and 1.5 gives 742. From about 66.2 upwards the product no
    // longer fits 16 bits and wraps to a negative number.
    return int(int16_t((int64_t(value.Raw()) * NITRO_TICKS_PER_VALUE) >> 16));
}

// Brings an angle into the range from 0 up to but not including 360. The remainder keeps the sign,
// so -30 needs a full turn added to become 330.
FIXED_FLOAT_16 ReduceDegrees(FIXED_FLOAT_16 degrees)
{
    int32_t raw = degrees.Raw() % FULL_TURN.Raw();
    if (raw < 0)
        raw += FULL_TURN.Raw();
    return FIXED_FLOAT_16::FromRaw(raw);
}

// A random piece velocity: direction from the second draw, length 6 to 11
// units a tick from the first.
TVector2D_16 RandomPieceVelocity()
{
    int r0 = 0, r1 = 0;
    ReadGameRandomTablePair(r0, r1);
    // With r0 = 7 and r1 = 90 the length is 7 and the direction 90 degrees, so the piece starts
    // straight up the y axis at 7 units a tick.
    const double radians = (r1 % 360) * 3.14159265358979323846 / 180.0;
    const double length = r0 % 6 + 6;
    return TVector2D_16(FIXED_FLOAT_16::FromRaw(int32_t(length * std::cos(radians) * 65536.0 + 0.5)),
                        FIXED_FLOAT_16::FromRaw(int32_t(length * std::sin(radians) * 65536.0 + 0.5)));
}

} // namespace

// ---------------------------------------------------------------------------
// Touching and eating

void CWorm::CollisionOccured(CDynamicObject* other)
{
    CActor::CollisionOccured(other);
    if (!other)
        return;
    if (other->flags & OBJECT_FLAG_ACTOR)
        actorCollision = true;
    // The flag is tested first to spare the cast for other objects; the cast still decides, so an
    // object with the flag that is no CActor is not eaten.
    CActor* creature = (other->flags & OBJECT_FLAG_CREATURE) ? dynamic_cast<CActor*>(other) : nullptr;
    if (!creature)
        return;
    // Drops the mass from 16 to 8 fractional bits to match eatenMass.
    eatenMass += FIXED_FLOAT::FromRaw(creature->collisionMass.Raw() >> 8);
    IPlayWindow* window = GetPlayWindow(game);
    // The healing and the particles belong to survival mode, and creatures underground give
    // neither, though they still add mass and start a bite.
    if (window && window->GetGameMode() == GAME_MODE_SURVIVAL && !(creature->flags & OBJECT_FLAG_UNDERGROUND))
    {
        if (IGameServices* services = GetGameServices(game))
            services->BurstGameEffect(GAME_EFFECT_SURVIVAL_EAT, creature->position, SURVIVAL_EAT_PARTICLES);
        health += SURVIVAL_EAT_HEALTH;
        if (health > maxHealth)
            health = maxHealth;
    }
    StartBite();
    PlayBiteSound();
    // The values 0 to 49 out of 100 make the chance one half. The order of the tests means a
    // random number is drawn for humans only.
    if (creature->type == OBJECT_TYPE_HUMAN && ReadGameRandomTable() % 100 <= 49 && ObjectKindHooks().scream)
        ObjectKindHooks().scream(creature);
}

// A non-zero biteSpeed marks a bite in progress. Leaving it alone keeps the jaw from jumping back
// to the start frame when several creatures are touched in quick succession.
void CWorm::StartBite()
{
    if (biteSpeed != ZERO)
        return;
    biteFrame = BITE_START_FRAME;
    biteSpeed = BITE_SPEED;
}

// The next sound and its cooldown are kept in the play window. The sounds run 21, 22, 23 and then
// 21 again, and a call during the cooldown changes nothing.
void CWorm::PlayBiteSound()
{
    IPlayWindow* window = GetPlayWindow(game);
    if (!window)
        return;
    int index = 0, cooldown = 0;
    window->GetBiteSound(index, cooldown);
    if (cooldown > 0)
        return;
    // An index outside the range, such as a starting value of 0, begins the cycle at its first
    // sound.
    if (index < FIRST_BITE_SOUND || index > LAST_BITE_SOUND)
        index = FIRST_BITE_SOUND;
    if (IGameServices* services = GetGameServices(game))
        services->PlaySoundFX(index);
    index = index >= LAST_BITE_SOUND ? FIRST_BITE_SOUND : index + 1;
    window->SetBiteSound(index, BITE_SOUND_COOLDOWN);
}

// Opens the mouth at a visible creature before any contact. Nothing is eaten here; that happens in
// CollisionOccured.
void CWorm::BiteOnSight()
{
    IWorldServices* world = GetWorldServices(game);
    if (!world || biteSpeed != ZERO)
        return;
    const int count = world->GetDynamicObjectCount();
    // StartBite sets biteSpeed, which ends the loop, so one visible creature is enough and the
    // remaining line of sight tests are skipped.
    for (int i = 0; i < count && biteSpeed == ZERO; i++)
    {
        CBaseObject* object = world->GetDynamicObjectAt(i);
        if (!object || object == this || object->removed || !(object->flags & OBJECT_FLAG_CREATURE))
            continue;
        CDynamicObject* creature = dynamic_cast<CDynamicObject*>(object);
        if (creature && !creature->destroyed && HasLineOfSightTo(creature))
            StartBite();
    }
}

// ---------------------------------------------------------------------------
// Damage and death

void CWorm::TakeDamage(FIXED_FLOAT_16 damage, bool /*byWorm*/, int /*delay*/)
{
    IPlayWindow* window = GetPlayWindow(game);
    // Damage is also ignored once the level is complete, so a worm that has won cannot die
    // afterwards.
    if (damage.Raw() < 1 || destroyed || !window || window->IsLevelComplete())
        return;
    // skinUpgrade is a factor on the damage, so smaller values protect more. With 10 damage, a
    // factor of 0.75 and nitro running, the worm loses 3.75.
    damage = damage * skinUpgrade;
    if (IsNitroRunning())
        damage = FIXED_FLOAT_16::FromRaw(damage.Raw() >> 1);
    // The two reductions can round a tiny hit down to zero, which then counts as no hit: no
    // blinking and no checkpoint mark.
    if (damage.Raw() < 1)
        return;
    health -= damage;
    if (health > ZERO)
    {
        PlayTakeDamageAnimation();
        takeDamageTimer = TAKE_DAMAGE_TICKS;
    }
    else
    {
        health = ZERO;
        // The qualified name runs the CDynamicObject version directly instead of going through
        // virtual dispatch.
        CDynamicObject::Destroy(false);
        // The worm stays whole at first. RunDestroyedProcess counts the delay down and only then
        // breaks it into pieces.
        exploded = false;
        explosionCountdown = explosionDelay = DEATH_TICKS;
        for (int i = 0; i < movementHistory.GetCount(); i++)
            movementHistory[i] = ZERO;
        window->BeginLevelFailed();
    }
    // Reached for fatal and lesser hits alike, but not for those ignored above.
    window->SetWormDamagedInCheckpoint(true);
}

// Subtracting opacity from 255 swaps it between 255 and 0. A counter at zero, as
// StopTakeDamageAnimation leaves it, makes the very next call flip it.
void CWorm::TakeDamageAnimationRun()
{
    blinkCounter -= ONE;
    if (blinkCounter <= ZERO)
    {
        opacity = OPAQUE - opacity;
        blinkCounter = BLINK_TICKS;
    }
}

// The blink may stop in its zero half, so opacity is put back to full; otherwise Draw would go on
// showing the flash.
void CWorm::StopTakeDamageAnimation()
{
    opacity = OPAQUE;
    blinkCounter = ZERO;
    CActor::StopTakeDamageAnimation();
}

// Runs in two stages, one step a call: first the countdown with the worm whole, then the flight of
// the pieces. With the delay of 66 the worm breaks on the 66th call, and the pieces first move on
// the 67th.
void CWorm::RunDestroyedProcess()
{
    if (!exploded)
    {
        if (--explosionCountdown <= 0)
            StartDestroyedExplosion();
        return;
    }
    const int count = piecePositions.GetCount();
    // The bound is the shortest of the three lists, so lists of unequal length are not read past
    // their ends.
    for (int i = 0; i < count && i < pieceVelocities.GetCount() && i < pieceAngles.GetCount(); i++)
    {
        TVector2D_16& velocity = pieceVelocities[i];
        // Position moves before gravity acts, so the first step uses the full starting velocity.
        // Gravity takes about 0.2 a tick, so a piece rising at 6 turns downwards after about 30
        // ticks.
        piecePositions[i] += velocity;
        velocity.y -= PIECE_GRAVITY;
        velocity.x = velocity.x * PIECE_X_DRAG;
        // The spin follows the sideways speed: a piece moving at 8 units a tick turns by about 4
        // degrees, and one moving the other way turns backwards.
        pieceAngles[i] = ReduceDegrees(pieceAngles[i] + FIXED_FLOAT_16::FromRaw(velocity.x.Raw() >> 1));
    }
}

// Takes the samples, frames and angles the same way Draw does, so each piece starts where its
// sprite was last shown. The four lists are filled together and share one index.
void CWorm::StartDestroyedExplosion()
{
    exploded = true;
    piecePositions.Empty();
    pieceAngles.Empty();
    pieceVelocities.Empty();
    pieceSprites.Empty();
    TVector2D_16 samples[WORM_BODY_POINTS + 2];
    const int sampleCount = SampleBody(samples);
    FIXED_FLOAT_16 frame = FIXED_FLOAT_16::FromInt(bodyFrameCount - 1);
    const FIXED_FLOAT_16 frameStep =
        segmentCount >= 2 ? FIXED_FLOAT_16::FromInt(bodyFrameCount) / (segmentCount - 1) : ZERO;
    // With fewer than two segments there is no range of frames to spread, so the frame stays at
    // the first one, as in Draw.
    if (segmentCount < 2)
        frame = ZERO;
    for (int j = 1; j < sampleCount; j++)
    {
        const TVector2D_16 q = samples[j - 1], p = samples[j];
        IDibBitmap* sprite = nullptr;
        if (j == 1)
            sprite = tailSprites && tailSprites->frames && tailSprites->frameCount >= 1
                         ? tailSprites->frames[0]
                         : nullptr;
        else
        {
            sprite = BodyFrame(frame);
            frame -= frameStep;
        }
        const int degrees = fast_atan2((p.x - q.x).Raw(), (q.y - p.y).Raw()) + 90;
        // A missing sprite is added as null rather than left out, which keeps the lists in step;
        // DrawExploded skips it.
        pieceSprites.Add(sprite);
        pieceAngles.Add(ReduceDegrees(FIXED_FLOAT_16::FromInt(degrees)));
        piecePositions.Add(q);
        pieceVelocities.Add(RandomPieceVelocity());
    }
    const int headDegrees = fast_atan2(rotation.x.Raw(), -rotation.y.Raw()) + 90;
    // The head must be the last entry, because DrawExploded picks the head origin by that
    // position.
    pieceSprites.Add(HeadFrame());
    pieceAngles.Add(ReduceDegrees(FIXED_FLOAT_16::FromInt(headDegrees)));
    piecePositions.Add(sampleCount > 0 ? samples[sampleCount - 1] : position);
    pieceVelocities.Add(RandomPieceVelocity());
}

// ---------------------------------------------------------------------------
// Combos and bonuses

void CWorm::IncrementComboCounter(TVector2D_16 where)
{
    // The tests below use the value before the increment, so previous == 1 means the second hit of
    // a combo counted from zero.
    const int previous = comboCounter++;
    IWorldServices* world = GetWorldServices(game);
    if (!world || previous < 0)
        return;
    const TRect2D_16 level = world->GetLayoutRect();
    const int x = where.x.ToInt();
    // Only the horizontal position is checked, both edges included. The combo has already been
    // counted by then, even when no bonus can appear.
    if (x < level.x.ToInt() || x > (level.x + level.width).ToInt())
        return;
    IPlayWindow* window = GetPlayWindow(game);
    bool spawn = false;
    // Counted from zero, survival mode spawns on the 2nd, 4th and 6th hit. Other modes spawn on
    // the 3rd, 6th and 9th, with an even chance on the 2nd.
    if (window && window->GetGameMode() == GAME_MODE_SURVIVAL)
        spawn = previous == 1 || previous == 3 || previous == 5;
    else if (previous == 1)
        spawn = ReadGameRandomTable() % 100 <= 49;
    else
        spawn = previous == 2 || previous == 5 || previous == 8;
    if (spawn)
        world->SpawnBonusAt(where.x, where.y);
}

// Health and the explosion act at once and ignore amount, while the two ability kinds collect
// tokens towards a grant.
void CWorm::CollectBonus(int kind, int amount)
{
    IWorldServices* world = GetWorldServices(game);
    IPlayWindow* window = GetPlayWindow(game);
    IGameServices* services = GetGameServices(game);
    switch (kind)
    {
    case BONUS_MEGA_EXPLOSION:
        if (world)
            world->StartMegaExplosionAt(position);
        break;
    case BONUS_HEALTH:
        // Shifting by 17 halves the value and drops the fraction, so a maximum of 301 restores
        // 150.
        health += FIXED_FLOAT_16::FromInt(maxHealth.Raw() >> 17);
        if (health > maxHealth)
            health = maxHealth;
        if (window)
            window->ShowJumpString("I feel better!", STYLE_HEALTH, 0, position.x, position.y + TEXT_RISE);
        break;
    case BONUS_NITRO:
    case BONUS_FIRE_BALL:
    {
        abilityTokens[kind] += amount;
        // In survival mode a single token is enough, whatever the ability normally needs.
        const int needed =
            window && window->GetGameMode() == GAME_MODE_SURVIVAL ? 1 : abilityTokensNeeded[kind];
        // A restored game can already hold more tokens than needed.
        if (abilityTokens[kind] >= needed)
        {
            // Surplus tokens are not carried over: 2 held plus 2 collected with 3 needed gives one
            // grant and leaves 0.
            abilityTokens[kind] = 0;
            abilityAvailable[kind] = true;
            // Charges add up, so a grant received before the earlier ones are spent is not lost.
            abilityCharges[kind] += abilityChargesPerGrant[kind];
            if (world)
                world->WormNotificationSpecialAbilityAvailable(kind, true);
        }
        if (window && services && !services->IsTooltipLearned(TOOLTIP_BONUSES) &&
            window->IsShowingTooltip(TOOLTIP_BONUSES))
            window->HideAndMarkShownTooltip(TOOLTIP_BONUSES);
        break;
    }
    default:
        // An unknown kind leaves before the sounds are played.
        return;
    }
    if (services)
    {
        services->PlaySoundFX(SOUND_SPAWN_BONUS);
        if (kind == BONUS_HEALTH)
            services->PlaySoundFX(SOUND_WORM_ROAR);
    }
}

// ---------------------------------------------------------------------------
// Abilities

int CWorm::EnableSpecialAbility(int ability, bool on)
{
    if (ability < 0 || ability >= WORM_ABILITIES)
        return 0;
    // Switching an ability off keeps its remaining charges; switching it on adds one grant on top
    // of them.
    abilityAvailable[ability] = on;
    if (on)
        abilityCharges[ability] += abilityChargesPerGrant[ability];
    IWorldServices* world = GetWorldServices(game);
    return world ? world->WormNotificationSpecialAbilityAvailable(ability, on) : 0;
}

bool CWorm::IsSpecialAbilityAvailable(int ability) const
{
    return ability >= 0 && ability < WORM_ABILITIES && abilityAvailable[ability];
}

// Spends one charge and starts the timer. An ability that is already running refuses a second use,
// so its timer cannot be extended by pressing again.
void CWorm::UseSpecialAbility(int ability)
{
    if (ability < 0 || ability >= WORM_ABILITIES || abilityRunning[ability] || !abilityAvailable[ability] ||
        abilityCharges[ability] <= 0)
        return;
    abilityCharges[ability]--;
    // The duration is copied at the start, so a nitro upgrade bought while nitro runs applies from
    // the next use.
    abilityTimer[ability] = abilityDuration[ability];
    abilityRunning[ability] = true;
    if (ability == WORM_ABILITY_NITRO)
    {
        if (IPlayWindow* window = GetPlayWindow(game))
            window->UpdateGameplayMusic();
    }
    else
        ShootFireBall();
    UpdateInput(true);
    // Spending the last charge withdraws the ability from offer, but abilityRunning stays set, so
    // the use just started goes on.
    if (abilityCharges[ability] <= 0)
    {
        abilityAvailable[ability] = false;
        if (IWorldServices* world = GetWorldServices(game))
            world->WormNotificationSpecialAbilityAvailable(ability, false);
    }
}

// Returns true only when a ball was set up and handed to the world. The ball is placed at the head
// and takes over the worm's direction.
bool CWorm::ShootFireBall()
{
    IGameServices* services = GetGameServices(game);
    IWorldServices* world = GetWorldServices(game);
    CBaseObject* made = services && world ? services->CreateFireBall() : nullptr;
    CDynamicObject* ball = dynamic_cast<CDynamicObject*>(made);
    // Whoever makes an object that fails its set-up deletes it.
    if (!ball || ball->SelectVariant(0) != 1 || ball->Init() != 1)
    {
        // Deletes the pointer as it was made, not the cast one, which is null when the object is
        // of another kind. Deleting null does nothing.
        delete made;
        return false;
    }
    ball->position = bodyPoints.GetCount() > 0 ? bodyPoints[0] : position;
    // Equal positions keep the new ball from seeming to have travelled from wherever it was
    // created.
    ball->previousPosition = ball->position;
    ball->movementDirection = movementDirection;
    // Added to the worm's own speed, so the ball pulls ahead however fast the worm is moving.
    ball->speed = speed + FIRE_BALL_EXTRA_SPEED;
    world->AddObject(ball);
    StartBite();
    // Must follow StartBite, which sets an earlier frame when it begins a bite. If a bite is
    // already under way, the frame is still moved here.
    biteFrame = FIRE_BALL_HEAD_FRAME;
    services->PlaySoundFX(SOUND_FIRE_BALL);
    return true;
}

// ---------------------------------------------------------------------------
// Upgrades

FIXED_FLOAT_16 CWorm::GetUpgradeValue(int kind) const
{
    IGameServices* services = GetGameServices(game);
    const FIXED_FLOAT_16* values = nullptr;
    int count = 0, level = 0;
    if (kind < 0 || kind >= UPGRADE_KINDS || !services ||
        !services->GetUpgradeRow(kind, values, count, level) || !values || count < 1)
        return ZERO;
    // A level outside the row uses the nearest end: with 4 values, level 9 reads values[3] and a
    // negative level reads values[0].
    level = level < 0 ? 0 : (level > count - 1 ? count - 1 : level);
    return values[level];
}

// Applies a level bought during play. Unlike GetUpgradeValue, a level outside the row is refused
// rather than clamped.
void CWorm::OnNewUpgradeLevel(int kind, const FIXED_FLOAT_16* values, int levelCount, int level)
{
    if (!values || level < 0 || level >= levelCount || kind < 0 || kind >= UPGRADE_KINDS)
        return;
    const FIXED_FLOAT_16 value = values[level];
    // Size, speed and skin are used as factors, so a value of zero or less becomes 1. Nitro reads
    // the untouched value instead, and zero there means no running time.
    const FIXED_FLOAT_16 v = value.Raw() < 1 ? ONE : value;
    switch (kind)
    {
    case 0:
        // Nothing to animate. Setting the target equal to the size makes
        // ProcessSmoothSetWeightScale return at once.
        if (v == sizeScale)
        {
            targetSizeScale = sizeFrom = sizeUndershoot = sizeOvershoot = v;
            sizeMark1 = sizeMark2 = sizePhase = sizePhaseRate = ZERO;
            break;
        }
        {
            const FIXED_FLOAT_16 d = v - sizeScale;
            targetSizeScale = v;
            // Starts from the size shown now, so an upgrade bought during a running animation
            // continues from there without a jump.
            sizeFrom = sizeScale;
            // The worm first moves against the change, then past the target, then settles. From 1
            // to 1.25 the difference is 0.25, so it goes to 0.5, then 1.75, then 1.25.
            sizeUndershoot = sizeScale - d * 2;
            if (sizeUndershoot < SIZE_UNDERSHOOT_FLOOR)
                sizeUndershoot = SIZE_UNDERSHOOT_FLOOR;
            sizeOvershoot = v + d * 2;
            sizeMark1 = SIZE_MARK_1;
            sizeMark2 = SIZE_MARK_2;
            sizePhase = ZERO;
            sizePhaseRate = SIZE_PHASE_RATE;
        }
        break;
    case 1:
    {
        speedUpgrade = v;
        const int n = bodyPoints.GetCount();
        // Gives one burst per segment. With more segments than points k is 0, and the test below
        // keeps the loop from running with a step that never advances.
        const int k = segmentCount > 0 ? n / segmentCount : 0;
        IGameServices* services = GetGameServices(game);
        if (services && k > 0)
            for (int i = 0; i < n; i += k)
                services->BurstGameEffect(GAME_EFFECT_SPEED_UPGRADE, bodyPoints[i], 1);
        StartVisualizeUpgrade("Speed upgraded!", 2);
        break;
    }
    case 2:
        skinUpgrade = v;
        if (bodyPoints.GetCount() > 0)
        {
            skinBlinkPosition = ZERO;
            // A sixteenth of the body a tick, so the band reaches the tail in 16 ticks whatever
            // the length.
            skinBlinkSpeed = FIXED_FLOAT_16::FromInt(bodyPoints.GetCount()) / 16;
            skinBlink = true;
        }
        break;
    case 3:
        nitroUpgrade = value;
        abilityDuration[WORM_ABILITY_NITRO] = NitroTicks(value);
        StartVisualizeUpgrade("Nitro powerup upgraded!", 1);
        break;
    // The check at the top leaves only kind 4 for this branch.
    default:
        // Every level above the first counts the same: level 0 grants 3 charges and any higher one
        // grants 4.
        fireBallUpgradeTier = level > 0 ? 1 : 0;
        abilityChargesPerGrant[WORM_ABILITY_FIRE_BALL] = FIRE_BALL_CHARGES + fireBallUpgradeTier;
        StartVisualizeUpgrade("Fire ball powerup upgraded!", 0);
        break;
    }
}

void CWorm::OnNewUpgradeLevel(CUpgradeInfo* info, int level)
{
    if (info)
        OnNewUpgradeLevel(info->m_nKind, info->m_Values.GetData(), info->GetNumLevels(), level);
}

void CWorm::StartVisualizeUpgrade(const char* text, int variant)
{
    if (IPlayWindow* window = GetPlayWindow(game))
        window->ShowJumpString(text, STYLE_UPGRADE, variant, position.x, position.y + TEXT_RISE);
}

// Advances the size animation by one tick through three curves. At about 5.94 a tick, the phase
// passes 102 on tick 18 and 153 on tick 26, and reaches 255 on tick 43.
void CWorm::ProcessSmoothSetWeightScale()
{
    if (targetSizeScale == sizeScale)
        return;
    const CQuandelImageRotatorScaler* rotator =
        GetGameServices(game) ? GetGameServices(game)->GetRotator() : nullptr;
    sizePhase += sizePhaseRate;
    if (sizePhase >= SIZE_PHASE_END)
    {
        sizePhase = SIZE_PHASE_END;
        // The target is assigned directly rather than computed, so the equality test that ends the
        // animation is certain to succeed.
        sizeScale = targetSizeScale;
    }
    else if (sizePhase == sizeMark1)
        sizeScale = sizeUndershoot;
    else if (sizePhase == sizeMark2)
        sizeScale = sizeOvershoot;
    else if (sizePhase < sizeMark1)
        sizeScale = sizeFrom + SCurve16(sizePhase / sizeMark1, rotator) * (sizeUndershoot - sizeFrom);
    else if (sizePhase < sizeMark2)
        sizeScale = sizeUndershoot + SCurve16((sizePhase - sizeMark1) / (sizeMark2 - sizeMark1), rotator) *
                                         (sizeOvershoot - sizeUndershoot);
    else
        sizeScale =
            sizeOvershoot + SCurve16((sizePhase - sizeMark2) / (SIZE_PHASE_END - sizeMark2), rotator) *
                                (targetSizeScale - sizeOvershoot);
    // Runs after each change of sizeScale, including the last, so that the final size is applied
    // too.
    ApplySize();
    if (sizeScale == targetSizeScale)
    {
        sizeFrom = sizeOvershoot = sizeScale;
        // Clearing the phase also ends the glow, which Draw shows only for phases between 0 and
        // 255.
        sizePhase = sizePhaseRate = ZERO;
    }
}

// Moves the band that Draw paints along the body, and keeps it going past the tail until the trail
// has left as well.
void CWorm::SkinBlinkRun()
{
    if (!skinBlink)
        return;
    skinBlinkPosition += skinBlinkSpeed;
    const int n = bodyPoints.GetCount();
    // Sixteen segments in points, the distance of the last of the five bands. With 80 points and
    // 20 segments the trail is 64, the speed 5, and the blink ends on tick 29 at 145, past 144.
    FIXED_FLOAT_16 trail = segmentCount > 0 ? FIXED_FLOAT_16::FromInt(16 * n / segmentCount) : ZERO;
    // Without segments, or when the division rounds down to zero, a fixed trail of 16 points is
    // used.
    if (trail <= ZERO)
        trail = FIXED_FLOAT_16::FromInt(16);
    if (skinBlinkPosition >= FIXED_FLOAT_16::FromInt(n) + trail)
    {
        skinBlink = false;
        skinBlinkPosition = ZERO;
    }
}
