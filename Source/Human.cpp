/*
 * Turns a kind number into a walking person and drives that person tick by tick. SelectVariant
 * must succeed first: it copies a table row into the sprite sets, morale, speeds and weapon that
 * the other methods read. AnalizeSituation then picks the target and sets aiState and
 * currentActivity together, and the activity methods turn that choice into muscle pull, shots or
 * flight. RunProcess steps the animation from aiState and PreDraw shows the result. Morale lost in
 * NotifyObjectEvent, or a weapon that can't be readied or fired, also leads to running.
 */
#include "Human.h"

#include "GameBase.h"
#include "IFile.h"
#include "ObjectCreator.h"
#include "Walker.h"
#include "Weapon.h"
#include "serializer.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 F(double value)
{
    return FIXED_FLOAT_16::FromDouble(value);
}

// A row's place is its variant number minus one, so rows can't be reordered without changing the
// HUMAN_ constants too. Speeds are in 1/256 frame: 51 is about 0.2 frames a tick, 179 about 0.7.
const THumanKind HUMAN_KINDS[] = {
    {"civ_walk_right", "civ_run_right", 10, 0, 10, 51, 179, 0, 0, 0, 0, 0},
    {"punk_walk_right", "punk_run_right", 10, 0, 10, 51, 179, 0, 0, 0, 0, 0},
    {"woman_walk_right", "woman_run_right", 10, 0, 10, 51, 154, 0, 0, 0, 0, 0},
    {"Arab_walk", "Arab_run", 10, 0, 10, 51, 179, 0, 0, 0, 0, 1},
    {"Human_arctic_walk_right", "Human_arctic_run_right", 10, 0, 10, 51, 179, 0, 0, 0, 0, 0},
    {"Cop_walk_right", "Cop_run_right", 30, 2, 12, 77, 179, WEAPON_KIND_RIFLE, 30, 7, 8, 0},
    {"Soldiergun_walk_right", "Soldiergun_run_right", 100, 3, 15, 77, 128, WEAPON_KIND_SUBMACHINE_GUN, 100, 9,
     8, 0},
    {"Soldiergun_walk_right", "Soldiergun_run_right", 80, 1, 15, 77, 128, WEAPON_KIND_MINES, 1, 0, -3, 0},
    {"bazooka_walk_right", "bazooka_run_right", 100, 1, 15, 77, 179, WEAPON_KIND_GRENADES, 1, 12, 9, 0},
    {"Soldiergun_arctic_walk_right", "Soldiergun_arctic_run_right", 100, 3, 15, 77, 128,
     WEAPON_KIND_SUBMACHINE_GUN, 100, 9, 8, 0},
    {"Soldier_bazooka_arctic_walk_right", "Soldier_bazooka_arctic_run_right", 100, 1, 15, 77, 179,
     WEAPON_KIND_GRENADES, 1, 12, 9, 0},
};

// What a destroyed neighbour costs a human.
const TMoraleLoss HUMAN_MORALE_LOSSES[] = {
    {OBJECT_TYPE_ANIMAL, 0, ANY_LAST_VARIANT, 5 << 16},
    {OBJECT_TYPE_HUMAN, 0, ANY_LAST_VARIANT, 10 << 16},
    {OBJECT_TYPE_CAR, 1, 3, 15 << 16},
    {OBJECT_TYPE_CAR, 5, 5, 15 << 16},
    {OBJECT_TYPE_CAR, 4, 4, 30 << 16},
    {OBJECT_TYPE_TANK, 0, ANY_LAST_VARIANT, 40 << 16},
    {OBJECT_TYPE_HELICOPTER, 2, 2, 35 << 16},
    {OBJECT_TYPE_HELICOPTER, 3, 3, 20 << 16},
    {OBJECT_TYPE_HELICOPTER, 1, 1, 50 << 16},
    {OBJECT_TYPE_HELICOPTER, 4, 8, 50 << 16},
    {OBJECT_TYPE_PLANE, 2, 3, 10 << 16},
    {OBJECT_TYPE_PLANE, -ANY_LAST_VARIANT, ANY_LAST_VARIANT, 20 << 16},
};

// The end numbers are exclusive: women use 18 to 20, men 14 to 17.
const int FEMALE_FIRST_SCREAM = 18, FEMALE_END_SCREAM = 21;
const int MALE_FIRST_SCREAM = 14, MALE_END_SCREAM = 18;

// Variants 1 to 5, the rows whose weapon kind is 0. A new unarmed row outside this range would be
// treated as armed.
bool IsUnarmedKind(int variant)
{
    return variant >= 1 && variant <= HUMAN_POLAR;
}

// Leaves out the sapper, variant 8, so with broken morale he takes the civilians' branch and runs
// without a roll.
bool IsSoldierKind(int variant)
{
    return variant == HUMAN_SOLDIER || (variant >= HUMAN_ROCKET && variant <= HUMAN_JETPACK_RIDER);
}

bool HoldsFireClose(int variant)
{
    return variant == HUMAN_ROCKET || variant == HUMAN_ROCKET_ARCTIC || variant == HUMAN_JETPACK_RIDER;
}

} // namespace

// Variants count from 1. The rider, 12, is past the last row and gets null, which makes
// SelectVariant return 0 for it.
const THumanKind* FindHumanKind(int variant)
{
    const int count = static_cast<int>(sizeof(HUMAN_KINDS) / sizeof(HUMAN_KINDS[0]));
    return variant >= 1 && variant <= count ? &HUMAN_KINDS[variant - 1] : nullptr;
}

CHuman::CHuman(CGameBase* gameObject)
    : CCreature(gameObject), reservedValue(), reservedInteger(0), walkSpriteSet(0), runSpriteSet(0),
      framePosition(), walkAnimationSpeed(), runAnimationSpeed(), walkFrameCount(0), runFrameCount(0),
      runningLook(false)
{
    type = OBJECT_TYPE_HUMAN;
    drawingLevel = 201;
    noticeableKinds = 0x4;
    groundFriction = F(2.0);
    airDrag = ONE;
}

// Starts from a bare body: old sprites and mounts go first, so a second SelectVariant doesn't pile
// new ones on top of them.
void CHuman::SelectCommonHumanNumbers()
{
    RemoveSprites();
    weaponMounts.RemoveAll();
    drawFlags = 0;
    rotation = TVector2D_16(ZERO, ONE);
    bodyWidth = F(10);
    bodyHeight = F(20);
    SetCentredBox(*this, bodyWidth, bodyHeight);
    collisionMass = F(0.1);
    collisionInertia = BodyInertia(bodyWidth, bodyHeight, 2);
    collisionRestitution = ONE;
    health = maxHealth = ONE;
    scorePerHit = 0;
    musclePullMinimum = ZERO;
    SetRandomMusclePullMax(F(200), F(60));
    spawnHeight = F(10);
    drawScale = F(0.8);
    drawOffset = TVector2D_16();
    lineOfSightWidth = F(380);
    lineOfSightHeight = F(230);
    lineOfSightBackOffset = F(80);
    lineOfSightDepth = F(30);
    SetupLineOfSight();
    framePosition = FIXED_FLOAT();
    // These indexes rely on SelectVariant adding the walk set first and the run set second, right
    // after the old sprites were removed.
    walkSpriteSet = 0;
    runSpriteSet = 1;
    aiState = AI_STATE_CALM;
    currentActivity = &CActorWithAI::ActivityCalm;
}

int CHuman::MountWeapon(int weaponKind, int ammunition, const TVector2D_16& offset)
{
    const CObjectCreator creator(game);
    CBaseObject* made = creator.CreateWeapon(weaponKind);
    CWeapon* weapon = dynamic_cast<CWeapon*>(made);
    if (!weapon || !weapon->Init())
    {
        // Deletes made, not weapon, because the cast gives null for an object of another class,
        // which still has to be freed. Deleting null does nothing.
        delete made;
        return 0;
    }
    weapon->SetAmmoQuantity(ammunition);
    AddWeapon(weapon, offset);
    return 1;
}

// An unknown kind returns before anything changes. A later failure leaves the common numbers
// already reset and variant at its old value, since variant is written only when all else has
// worked.
int CHuman::SelectVariant(int kind)
{
    const THumanKind* row = FindHumanKind(kind);
    if (!row)
        return 0;
    SelectCommonHumanNumbers();
    if (!AddSpriteSet(CommonString(row->walkSet)) || !AddSpriteSet(CommonString(row->runSet)))
        return 0;
    walkFrameCount = NamedSetFrameCount(*this, walkSpriteSet);
    runFrameCount = NamedSetFrameCount(*this, runSpriteSet);
    morale = FIXED_FLOAT_16::FromInt(row->morale);
    defaultAIState = row->behaviourCode;
    scoreOnKill = row->killScore;
    walkAnimationSpeed = FIXED_FLOAT::FromRaw(row->walkSpeedRaw);
    runAnimationSpeed = FIXED_FLOAT::FromRaw(row->runSpeedRaw);
    drawOffset = TVector2D_16(ZERO, FIXED_FLOAT_16::FromInt(row->drawDown));
    if (row->weaponKind != 0 &&
        !MountWeapon(row->weaponKind, row->ammunition, TVector2D_16(F(row->mountX), F(row->mountY))))
        return 0;
    variant = kind;
    return 1;
}

void CHuman::RunProcess()
{
    if (removed)
        return;
    CCreature::RunProcess();
    if (variant == HUMAN_JETPACK_RIDER)
        return;
    // Read after the base class has run, so a change of state made there already picks this tick's
    // animation. Both animations share framePosition, and each is stepped with its own frame
    // count.
    runningLook = aiState == AI_STATE_RUNNING;
    if (runningLook)
        StepFrame(framePosition, runAnimationSpeed, runFrameCount);
    else
        StepFrame(framePosition, walkAnimationSpeed, walkFrameCount);
}

void CHuman::PreDraw(IDibBitmap* target)
{
    // Uses runningLook rather than aiState, so the set drawn is the one framePosition was last
    // stepped for, even if the state has changed since.
    currentBitmap = GetSprite(runningLook ? runSpriteSet : walkSpriteSet, framePosition.ToInt());
    CCreature::PreDraw(target);
}

void CHuman::NotifyObjectEvent(CBaseObject* sender, int event)
{
    CCreature::NotifyObjectEvent(sender, event);
    if (event != OBJECT_EVENT_DESTROYED)
        return;
    // Losses are raw 16.16 values, so 10 << 16 takes off 10. A police officer starts at 30: three
    // destroyed humans bring morale to 0, which AnalizeSituation already counts as broken.
    morale -= MoraleLossFor(HUMAN_MORALE_LOSSES,
                            int(sizeof(HUMAN_MORALE_LOSSES) / sizeof(HUMAN_MORALE_LOSSES[0])), sender);
}

void CHuman::Move()
{
    if (MoveWalker(*this))
        RunAlongSurface(*this);
}

void CHuman::ChangeOrientation(int facing)
{
    if (facing != drawFlags)
        CCreature::ChangeOrientation(facing);
}

bool CHuman::CanNoticeObject(const CDynamicObject* object) const
{
    return object && object != this && (object->flags & OBJECT_FLAG_ACTOR) && HasLineOfSightTo(object);
}

void CHuman::StartRunning()
{
    SetRunningState();
}

// State and activity pointer have to change together. The pointer names the base class method, but
// the call is virtual and reaches this class's override.
void CHuman::Calm()
{
    aiState = AI_STATE_CALM;
    currentActivity = &CActorWithAI::ActivityCalm;
}

void CHuman::Attack()
{
    aiState = AI_STATE_ATTACKING;
    currentActivity = &CActorWithAI::ActivityAttacking;
}

// The order of the tests decides: running is never left from here, broken morale comes before the
// search for a worm, and only then do the kinds part ways.
void CHuman::AnalizeSituation()
{
    target = nullptr;
    for (int i = 0; i < noticedObjects.GetCount(); i++)
        if (noticedObjects[i]->type == OBJECT_TYPE_WORM)
        {
            target = noticedObjects[i];
            break;
        }
    // The target has been refreshed by now, even for someone running. This return also keeps a
    // fleeing civilian from screaming again at each call.
    if (aiState == AI_STATE_RUNNING)
        return;
    if (morale <= ZERO)
    {
        if (variant == HUMAN_POLICE)
        {
            // Below 51 the officer carries on as if morale held, but the roll is repeated at each
            // call while morale stays at or below zero.
            if (DrawPercentage() >= 51)
            {
                StartRunning();
                return;
            }
        }
        else if (IsSoldierKind(variant))
        {
            const int r = DrawPercentage();
            // A roll of 26 or more runs. From 11 to 25 the soldier just carries on, and at 10 or
            // less he also gets default state 4 before carrying on.
            if (r >= 26)
            {
                StartRunning();
                return;
            }
            if (r <= 10)
                defaultAIState = 4;
        }
        else
        {
            StartRunning();
            return;
        }
    }
    if (!target)
    {
        Calm();
        return;
    }
    if (IsUnarmedKind(variant))
    {
        StartRunning();
        Scream();
        return;
    }
    ApplyContactLatch(*this, *target, FIXED_FLOAT_16::FromInt(10));
    // A worm whose top is level with the surface or lower is wholly in the earth, so there is
    // nothing to shoot at.
    if (BoundingTop(*target) <= LevelSurfaceY(game))
    {
        Calm();
        return;
    }
    if (variant == HUMAN_SAPPER)
    {
        const FIXED_FLOAT_16 dx = target->position.x - position.x;
        // Exactly 200 still counts as near. Farther away the sapper's state and activity stay as
        // they were.
        if ((dx < ZERO ? -dx : dx) <= F(200))
            Attack();
        return;
    }
    Attack();
}

void CHuman::ActivityBasic()
{
    RemoveWhenWalkedOutOfTheActiveArea(*this);
}

void CHuman::ActivityCalm()
{
    SetMusclePull(F(0.1));
    ProcessTurnRandomly();
    for (int i = 0; i < weaponMounts.GetCount(); i++)
        ReadyWeapon(weaponMounts[i]);
}

void CHuman::ActivityRunning()
{
    RunFromTarget(*this);
}

void CHuman::FireReadyWeapons()
{
    // Copied once before the loop, so all mounts aim at one point even if a shot changes target.
    // The caller must have checked that target isn't null.
    const TVector2D_16 aim = target->position;
    for (int i = 0; i < weaponMounts.GetCount(); i++)
    {
        TWeaponMount* mount = weaponMounts[i];
        const CWeapon* weapon = MountedWeapon(mount);
        if (!weapon || !weapon->IsReadyToFire())
            continue;
        AimWeapon(mount, aim);
        FireWeapon(mount);
        // Running out of rounds can end the attack, not the loop's list.
    }
}

// Each early return leaves the muscle pull as it was. Only someone about to shoot is brought to a
// stop.
void CHuman::ActivityAttacking()
{
    if (!target)
        return;
    const FIXED_FLOAT_16 dx = target->position.x - position.x;
    // A shooter needs the worm in front; the sapper lays mines whichever way he faces.
    if (variant != HUMAN_SAPPER)
    {
        if (drawFlags == 0 && dx < ZERO)
            return;
        // Raw 256 is 1/256 of a unit, so a worm at practically the same x still counts as in
        // front.
        if (drawFlags == 1 && dx.Raw() >= 256)
            return;
    }
    if (HoldsFireClose(variant) && (dx < ZERO ? -dx : dx) < F(35))
        return;
    SetMusclePull(ZERO);
    FireReadyWeapons();
}

// Facing 0 pulls towards growing x, any other value towards falling x.
TVector2D_16 CHuman::GetMusclePullVector() const
{
    return TVector2D_16(drawFlags == 0 ? currentMusclePull : -currentMusclePull, ZERO);
}

void CHuman::ReadyWeapon(TWeaponMount* mount)
{
    if (!ReadyMountedWeapon(mount))
        StartRunning();
}

void CHuman::AimWeapon(TWeaponMount* mount, const TVector2D_16& point)
{
    AimMountedWeapon(this, mount, point, FIXED_FLOAT_16::FromInt(10));
}

void CHuman::FireWeapon(TWeaponMount* mount)
{
    // Stops the remaining mounts in FireReadyWeapons from firing once this human is destroyed.
    if (destroyed)
        return;
    if (!FireMountedWeapon(this, mount))
        StartRunning();
}

// The counters live in the play window, one for women and one for men, so screams rotate across
// all humans of the level. A woman's counter of 20 plays 20, becomes 21, reaches the end and is
// stored as 18. A counter below the range, such as 0, is first raised to its start.
void CHuman::Scream()
{
    IPlayWindow* window = GetPlayWindow(game);
    IGameServices* services = GetGameServices(game);
    if (!window || !services)
        return;
    const bool female = variant == HUMAN_WOMAN;
    const int first = female ? FEMALE_FIRST_SCREAM : MALE_FIRST_SCREAM;
    const int end = female ? FEMALE_END_SCREAM : MALE_END_SCREAM;
    int counter = window->GetScreamCounter(female);
    if (counter < first)
        counter = first;
    services->PlaySoundFX(counter);
    counter++;
    if (counter >= end)
        counter = first;
    window->SetScreamCounter(female, counter);
}

// The order of the calls is the record layout, for reading and writing alike.
int CHuman::Serialize(IFile* file, bool isWriting)
{
    if (CCreature::Serialize(file, isWriting) != 1)
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(reservedValue);
    helper.Serialize(reservedInteger);
    helper.Serialize(walkSpriteSet);
    helper.Serialize(runSpriteSet);
    helper.Serialize(framePosition);
    helper.Serialize(walkAnimationSpeed);
    helper.Serialize(runAnimationSpeed);
    // The frames are those of the sets this kind loaded when it was made.
    int savedWalkFrames = walkFrameCount, savedRunFrames = runFrameCount;
    // On reading, the two counts are taken only to reach the field after them, and the members
    // keep their values.
    helper.Serialize(savedWalkFrames);
    helper.Serialize(savedRunFrames);
    helper.Serialize(runningLook);
    return FinishRecord(helper, "human record");
}
