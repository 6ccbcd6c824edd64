/*
 * Gives a moving object health, a facing, a box it can see in and a memory of what it has just
 * touched. RunProcess drives the timed parts each tick: delayed damage, the turn cooldown, the
 * fading of old collisions and two animations. Damage goes through TakeDamage, which also destroys
 * the object, and the worm's hits lead on to score, kill counter and achievements. Recent
 * collisions are recorded on both sides, so adding or dropping an entry must keep the other
 * object's holder list in step.
 */
#include "Actor.h"

#include "GameBase.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 TICKS_PER_SECOND = FIXED_FLOAT_16::FromInt(33);
// A water stream keeps hitting what it sprays; anything else touches once.
const int WATER_STREAM_COLLISION_TICKS = 3;
const int COLLISION_TICKS = 25;
const int DAMAGE_TOOLTIP = 3;
const int GAME_MODE_CRATES = 3;
const int HELICOPTER_ACHIEVEMENT = 4, TANK_ACHIEVEMENT = 5, PLANE_ACHIEVEMENT = 6;
const int SAUCER_ACHIEVEMENT = 3, ANIMAL_ACHIEVEMENT = 8, HUMAN_ACHIEVEMENT = 7;
const int SPECIAL_HUMAN_ACHIEVEMENT = 11;
const int SPECIAL_HUMAN_VARIANT = 12;

// The achievement a kill of this kind advances, -1 for none.
int KillAchievement(int type, int variant)
{
    switch (type)
    {
    case OBJECT_TYPE_TANK:
        return TANK_ACHIEVEMENT;
    case OBJECT_TYPE_HELICOPTER:
        return HELICOPTER_ACHIEVEMENT;
    case OBJECT_TYPE_PLANE:
        // Only variant 1 counts towards the plane achievement; other planes advance none.
        return variant == 1 ? PLANE_ACHIEVEMENT : -1;
    case OBJECT_TYPE_FLYING_SAUCER:
        return SAUCER_ACHIEVEMENT;
    case OBJECT_TYPE_ANIMAL:
        return ANIMAL_ACHIEVEMENT;
    case OBJECT_TYPE_HUMAN:
        return HUMAN_ACHIEVEMENT;
    default:
        return -1;
    }
}

} // namespace

CActor::CActor(CGameBase* gameObject)
    : CDynamicObject(gameObject), recentCollisions(10), lineOfSight(gameObject), turnInterval(),
      turnCooldown(0), collisionMass(), collisionInertia(), collisionRestitution(), health(), scorePerHit(0),
      scoreOnKill(0), spareInteger(0), invulnerable(false), takeDamageAnimationRunning(false),
      takeDamageTimer(0), takeHitAnimationRunning(false), takeHitTimer(0), bodyWidth(), bodyHeight(),
      lineOfSightWidth(), lineOfSightHeight(), lineOfSightBackOffset(), lineOfSightDepth(), spawnHeight(),
      deferredDamage(), deferredDamageByWorm(false), deferredDamageDelay(-1), m_SavedCollisions(4)
{
    flags |= OBJECT_FLAG_ACTOR;
    bitmapChosenByObject = true;
    drawFlags = 0;
}

CActor::~CActor()
{
    // The other objects hold this actor as a collision holder and must let go of it before it
    // disappears.
    for (int i = 0; i < recentCollisions.GetCount(); i++)
        if (recentCollisions[i].object)
            recentCollisions[i].object->RemoveCollisionHolder(this);
    recentCollisions.Empty();
}

int CActor::Init()
{
    if (CDynamicObject::Init() == 0)
        return 0;
    ProcessLineOfSight();
    return 1;
}

bool CActor::HoldsCollisionWith(const CDynamicObject* object) const
{
    // A null argument matches entries recorded with a null object, so such a collision also blocks
    // the next one until it expires.
    for (int i = 0; i < recentCollisions.GetCount(); i++)
        if (recentCollisions[i].object == object)
            return true;
    return false;
}

void CActor::CollisionOccured(CDynamicObject* other)
{
    TRecentCollision entry;
    entry.object = other;
    entry.ticksLeft =
        other && other->type == OBJECT_TYPE_WATER_STREAM ? WATER_STREAM_COLLISION_TICKS : COLLISION_TICKS;
    // A null object has no holder list to update, so its entry stands alone.
    if (!recentCollisions.Add(entry) || !other)
        return;
    // An entry the other object could not record would outlive it.
    if (!other->AddCollisionHolder(this))
        recentCollisions.RemoveAt(recentCollisions.GetCount() - 1);
}

bool CActor::CanCollideWith(CDynamicObject* other)
{
    return !HoldsCollisionWith(other);
}

void CActor::ForgetRecentCollisionsWith(const CDynamicObject* object)
{
    // Runs backwards so that a removal does not shift entries still to be visited. The object
    // itself is not told, unlike when an entry expires.
    for (int i = recentCollisions.GetCount() - 1; i >= 0; i--)
        if (recentCollisions[i].object == object)
            recentCollisions.RemoveAt(i);
}

void CActor::ForgetExpiredCollisions()
{
    for (int i = 0; i < recentCollisions.GetCount();)
    {
        TRecentCollision& entry = recentCollisions[i];
        entry.ticksLeft--;
        if (entry.ticksLeft > 0)
        {
            i++;
            continue;
        }
        // Copied out first, because the entry reference is no longer valid after RemoveAt. The
        // index stays where it is, since the next entry moves into the gap.
        CDynamicObject* object = entry.object;
        recentCollisions.RemoveAt(i);
        // The same object may have several entries, and the link on its side has to last until the
        // final one is gone.
        if (object && !HoldsCollisionWith(object))
            object->RemoveCollisionHolder(this);
    }
}

void CActor::TakeHit(const TVector2D_16& /*direction*/, FIXED_FLOAT_16 strength)
{
    if (strength != ZERO && health > ZERO)
        PlayTakeHitAnimation();
}

void CActor::PlayTakeDamageAnimation()
{
    // The timer is left alone, and RunProcess lowers it before testing it. A value of 2 gives one
    // call of TakeDamageAnimationRun, while 1 or 0 ends the animation on the next tick.
    takeDamageAnimationRunning = true;
}

void CActor::StopTakeDamageAnimation()
{
    takeDamageAnimationRunning = false;
    takeDamageTimer = 0;
}

void CActor::PlayTakeHitAnimation()
{
    takeHitAnimationRunning = true;
}

void CActor::StopTakeHitAnimation()
{
    takeHitAnimationRunning = false;
    takeHitTimer = 0;
}

void CActor::TakeDamageAnimationRun() {}

void CActor::TakeHitAnimationRun() {}

void CActor::ChangeOrientation(int facing)
{
    // Mirroring twice would undo itself, so a request for the present facing must change nothing.
    if (facing == drawFlags)
        return;
    if (facing != 0 && facing != 1)
    {
        if (game)
            game->SetFinished(0);
        return;
    }
    drawFlags = facing;
    // The body and the sight box are mirrored together, or the actor would look behind itself.
    MirrorShape(true, false);
    lineOfSight.MirrorShape(true, false);
}

void CActor::Turn()
{
    if (turnCooldown > 0)
        return;
    ChangeOrientation(drawFlags == 0 ? 1 : 0);
    // Seconds become ticks at 33 a second: an interval of 2 blocks the next turn for 66 ticks.
    turnCooldown = static_cast<int16_t>((turnInterval * TICKS_PER_SECOND).ToInt());
}

void CActor::ProcessLineOfSight()
{
    lineOfSight.position = position;
}

int CActor::SetupLineOfSight()
{
    // Absolute heights, taken now: the box does not follow the actor's y.
    const FIXED_FLOAT_16 y = position.y;
    // The corners are relative to the actor: a width of 200 with a back offset of 50 reaches from
    // -50 to 150. Height 100, depth 20 and y 30 give 50 and -50, which are 80 and -20 once the
    // position is added.
    const FIXED_FLOAT_16 back = lineOfSightBackOffset;
    const FIXED_FLOAT_16 front = lineOfSightWidth - back;
    const FIXED_FLOAT_16 top = lineOfSightHeight - lineOfSightDepth - y;
    const FIXED_FLOAT_16 bottom = -lineOfSightDepth - y;
    const TVector2D_16 corners[4] = {TVector2D_16(-back, top), TVector2D_16(front, top),
                                     TVector2D_16(front, bottom), TVector2D_16(-back, bottom)};
    lineOfSight.SetShape(corners, 4);
    lineOfSight.position = position;
    return 1;
}

bool CActor::HasLineOfSightTo(const CObjectWithShape* other) const
{
    if (!other)
        return false;
    if (lineOfSight.IntersectsObject(other))
        return true;
    // An object without a shape has no vertex to look at.
    return other->shape.GetCount() > 0 && lineOfSight.IsPointInObject(other->GetVertex(0));
}

int CActor::SpawnAt(SpawnPoint* point)
{
    if (!point)
        return 0;
    // The sums use raw 16.16 values in 64 bits, because the product of two such numbers does not
    // fit in 32; the shift by 16 brings it back to scale.
    const TPlayCamera& camera = GetPlayCamera(game);
    const int64_t origin = camera.m_vCamera.x.Raw();
    const int64_t centre = camera.m_vZoomCentre.x.Raw();
    const int64_t inverseZoom = camera.m_nScaleInverse.Raw();
    const int64_t screenWidth = game ? int64_t(game->m_nScreenWidth) << 16 : 0;
    const int64_t px = point->x.Raw();
    int64_t x0 = px;
    if (point->side == SPAWN_SIDE_RIGHT)
    {
        // The world x of the screen's right edge: a point beyond it comes
        // halfway in.
        const int64_t edge = centre + ((inverseZoom * (screenWidth - origin - centre)) >> 16);
        if (edge < px)
            x0 = (edge + px) / 2;
        // With no zoom and the screen's edge at 480, a point at 600 becomes 540, and one at 400
        // stays. The body width is then added outwards, and Saturate keeps the result within the
        // fixed-point range.
        position.x = FIXED_FLOAT_16::FromRaw(FixedPointDetail::Saturate(x0)) + bodyWidth;
    }
    else
    {
        const int64_t edge = centre + ((inverseZoom * (-origin - centre)) >> 16);
        if (edge > px)
            x0 = (edge + px) / 2;
        position.x = FIXED_FLOAT_16::FromRaw(FixedPointDetail::Saturate(x0)) - bodyWidth;
    }
    const IWorldServices* world = GetWorldServices(game);
    // Must come before SetupLineOfSight, which builds the box from position.y. The turn for the
    // right side comes last, as it mirrors the finished box.
    position.y = (world ? world->GetSurfaceY() : ZERO) + spawnHeight;
    const int result = SetupLineOfSight();
    if (point->side == SPAWN_SIDE_RIGHT && result == 1)
    {
        ChangeOrientation(1);
        return 1;
    }
    return result;
}

void CActor::TakeDamage(FIXED_FLOAT_16 damage, bool byWorm, int delay)
{
    if (damage <= ZERO)
        return;
    if (delay >= 1)
    {
        // There is room for one delayed hit, so a new one replaces any that is still waiting.
        deferredDamage = damage;
        deferredDamageByWorm = byWorm;
        deferredDamageDelay = delay;
        return;
    }
    // Only the amount is dropped: the hit still plays the animation and can still earn the score
    // per hit.
    if (invulnerable)
        damage = ZERO;
    health -= damage;
    bool killed = false;
    if (health <= ZERO)
    {
        health = ZERO;
        // Not the virtual one: an actor's Destroy comes back here.
        CDynamicObject::Destroy(byWorm);
        killed = true;
    }
    else
        PlayTakeDamageAnimation();

    IPlayWindow* window = GetPlayWindow(game);
    if (!window)
        return;
    // Only the worm's hits score, and only while the actor is not flagged as underground.
    if (byWorm && !(flags & OBJECT_FLAG_UNDERGROUND))
        ScoreDamage(killed);
    IGameServices* services = GetGameServices(game);
    if (services && !services->IsTooltipLearned(DAMAGE_TOOLTIP) && window->IsShowingTooltip(DAMAGE_TOOLTIP) &&
        window->GetTooltipTimer(DAMAGE_TOOLTIP) <= 0)
        window->HideAndMarkShownTooltip(DAMAGE_TOOLTIP);
}

void CActor::ScoreDamage(bool killed)
{
    IPlayWindow* window = GetPlayWindow(game);
    int score = 0;
    // In this mode a kill is worth 1 and a mere hit nothing. Otherwise a hit worth 5 with 20 for
    // the kill gives 5, or 25 when it kills.
    if (window->GetGameMode() == GAME_MODE_CRATES)
        score = killed ? 1 : 0;
    else
        score = scorePerHit + (killed ? scoreOnKill : 0);
    if (score >= 1)
        window->AddScore(score, position.x, position.y, true);
    if (killed)
        CountKill();
}

void CActor::CountKill()
{
    IPlayWindow* window = GetPlayWindow(game);
    int filterType = 0, filterVariant = 0;
    window->GetKillFilter(filterType, filterVariant);
    // A filter type of 0 counts every kill, and a filter variant of 0 accepts every variant of the
    // chosen type.
    if (filterType == 0 || (filterType == type && (filterVariant == 0 || filterVariant == variant)))
        window->IncrementKillCounter();
    IGameServices* services = GetGameServices(game);
    if (!services)
        return;
    const int achievement = KillAchievement(type, variant);
    if (achievement >= 0)
        services->IncAchievementProgress(achievement);
    // Such a human advances two achievements, this one and the general one for humans.
    if (type == OBJECT_TYPE_HUMAN && variant == SPECIAL_HUMAN_VARIANT)
        services->IncAchievementProgress(SPECIAL_HUMAN_ACHIEVEMENT);
}

void CActor::Destroy(bool byWorm)
{
    // Works as a blow of full health, so score and achievements follow as for any kill. An
    // invulnerable actor with health left survives it.
    TakeDamage(maxHealth, byWorm, 0);
}

void CActor::RunProcess()
{
    if (removed)
        return;
    CDynamicObject::RunProcess();
    // The base class call may have destroyed the actor, and then no delayed damage or timer may
    // run.
    if (destroyed)
        return;
    if (deferredDamage > ZERO && deferredDamageDelay >= 1)
    {
        // A delay of 3 strikes on the third call. The hit is passed on with a delay of 0, or it
        // would only be stored again.
        deferredDamageDelay--;
        if (deferredDamageDelay == 0)
        {
            TakeDamage(deferredDamage, deferredDamageByWorm, 0);
            deferredDamage = ZERO;
            deferredDamageByWorm = false;
            deferredDamageDelay = -1;
        }
    }
    ProcessLineOfSight();
    if (turnCooldown >= 1)
        turnCooldown--;
    ForgetExpiredCollisions();
    if (takeDamageAnimationRunning)
    {
        takeDamageTimer--;
        if (takeDamageTimer <= 0)
            StopTakeDamageAnimation();
        else
            TakeDamageAnimationRun();
    }
    if (takeHitAnimationRunning)
    {
        takeHitTimer--;
        if (takeHitTimer <= 0)
            StopTakeHitAnimation();
        else
            TakeHitAnimationRun();
    }
}
