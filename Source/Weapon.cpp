/*
 * Runs a weapon from its settings to its shots, and the mounts that tie weapons to an owner.
 * SelectVariant fills the settings from a table; AimMountedWeapon then stores muzzle, direction
 * and shooter velocity through Aim, and Fire turns that stored aim into projectiles handed to the
 * level world. RunProcess must run once a tick, as it counts down the cooldown and the reload and
 * lets go of a beam that was not fired since its last call. Saving keeps a beam as an id, which
 * RestoreMissingPointers turns back into a link once the world's objects can be found.
 */
#include "Weapon.h"

#include "EngineLog.h"
#include "GameBase.h"
#include "IFile.h"
#include "LaserBeam.h"
#include "ObjectCreator.h"
#include "RandomTables.h"
#include "serializer.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 TICKS_PER_SECOND = FIXED_FLOAT_16::FromInt(33);
const char MUZZLE_FLASH_SET[] = "HelicopterPoliceLights";

// One row per weapon kind; raw 16.16 values.
struct TWeaponKind
{
    int kind;
    int projectileKind;
    // 1.0 shoots straight at the target; 62259 is 0.95, which turns a shot aside by 0.05 of its
    // distance.
    int32_t accuracy;
    int32_t damageFactor;
    // Shots per second; Fire turns it into ticks of cooldown.
    int32_t fireRate;
    // Rounds in a full clip, and also the ammunition a new weapon starts with.
    int clip;
    // Seconds, turned into ticks by Reload.
    int32_t reloadTime;
    // Added to the shooter's velocity, so with 0 the projectile starts at the shooter's own
    // velocity.
    int32_t muzzleSpeed;
    // 0 plays no sound.
    int sound;
};

const int32_t R1 = 65536;
const TWeaponKind WEAPON_KINDS[] = {
    {WEAPON_KIND_RIFLE, 2, 64881, R1, R1, 8, 3 * R1, 350 * R1, 2},
    {WEAPON_KIND_SUBMACHINE_GUN, 2, 62259, 58982, 4 * R1, 20, 2 * R1, 250 * R1, 1},
    {WEAPON_KIND_CANNON, 3, 58982, R1, 45875, 1, 7 * R1 / 2, 300 * R1, 7},
    {WEAPON_KIND_MACHINE_GUN, 2, 64225, 3 * R1 / 2, 7 * R1, 60, 5 * R1 / 2, 350 * R1, 2},
    {WEAPON_KIND_ROCKETS, 4, R1, R1, R1, 3, 25 * R1, 0, 5},
    {WEAPON_KIND_GRENADES, 5, R1, R1, 10 * R1, 1, 7 * R1, 350 * R1, 7},
    {WEAPON_KIND_MINES, 6, R1, R1, R1, 1, 10 * R1, 0, 6},
    {WEAPON_KIND_DRILL_BOMBS, 7, R1, R1, 19661, 3, 15 * R1, 0, 6},
    {WEAPON_KIND_LASER, 8, R1, R1, 100 * R1, 200, 3 * R1, 0, 0},
    {WEAPON_KIND_UFO_GUN, 10, 64225, 3 * R1 / 2, 8 * R1, 60, 3 * R1, 1000 * R1, 4},
    {WEAPON_KIND_LITE_CANNON, 11, 58982, R1, 3 * R1 / 4, 1, 3 * R1, 280 * R1, 7},
    {WEAPON_KIND_ROCKETS_2, 4, R1, R1, 4 * R1, 8, 5 * R1, 300 * R1, 5},
    {WEAPON_KIND_UFO_GUN_2, 12, 64225, 3 * R1 / 2, 8 * R1, 60, 2 * R1, 1000 * R1, 4},
    {WEAPON_KIND_OCTOPUS_GUN, 13, 64225, 3 * R1 / 2, 4 * R1, 8, R1, 150 * R1, 30},
    {WEAPON_KIND_UFO_BOSS_GUN, 12, 64225, 3 * R1 / 2, 12 * R1, 13, 4 * R1, 1000 * R1, 4},
    {WEAPON_KIND_UFO_BOSS_GUN_BLUE, 13, 64225, 3 * R1 / 2, 4 * R1, 13, 2 * R1, 150 * R1, 30},
};
// Grenades are lobbed: half a unit up on the unit shot direction.
const TVector2D_16 GRENADE_LOB(FIXED_FLOAT_16(), FIXED_FLOAT_16::FromRaw(R1 / 2));

const TWeaponKind* FindKind(int kind)
{
    for (const TWeaponKind& row : WEAPON_KINDS)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

TVector2D_16 Normalized(TVector2D_16 v)
{
    v.Normalize();
    return v;
}

TVector2D_16 Scaled(const TVector2D_16& v, FIXED_FLOAT_16 s)
{
    return TVector2D_16(v.x * s, v.y * s);
}

} // namespace

CWeapon::CWeapon(CGameBase* gameObject)
    : CDynamicObject(gameObject), accuracy(), damageFactor(), fireRate(), reloadTime(), projectileKind(0),
      clipSize(0), muzzleSpeed(), continuousBeam(false), beam(nullptr), beamHeldThisTick(false), targeting(),
      lobOffset(), ammunition(0), roundsInClip(0), cooldown(0), reloadTicks(0), reservedFlag(false),
      flashPending(false), m_nShotSound(0), m_nSavedBeamId(0)
{
    type = OBJECT_TYPE_WEAPON;
}

CWeapon::~CWeapon()
{
    // The beam was handed to the world when it was fired, so it is told of the release and not
    // deleted here.
    ReleaseBeam();
}

int CWeapon::Init()
{
    return CDynamicObject::Init();
}

int CWeapon::SelectVariant(int kind)
{
    const TWeaponKind* row = FindKind(kind);
    // An unknown kind fails before any field is changed.
    if (!row)
        return 0;
    accuracy = FIXED_FLOAT_16::FromRaw(row->accuracy);
    damageFactor = FIXED_FLOAT_16::FromRaw(row->damageFactor);
    fireRate = FIXED_FLOAT_16::FromRaw(row->fireRate);
    reloadTime = FIXED_FLOAT_16::FromRaw(row->reloadTime);
    projectileKind = row->projectileKind;
    clipSize = row->clip;
    muzzleSpeed = FIXED_FLOAT_16::FromRaw(row->muzzleSpeed);
    continuousBeam = kind == WEAPON_KIND_LASER;
    lobOffset = kind == WEAPON_KIND_GRENADES ? GRENADE_LOB : TVector2D_16();
    // Ammunition counts the rounds in the clip too. Unless SetAmmoQuantity raises it, the weapon
    // has one clip and Reload then refuses.
    ammunition = clipSize;
    roundsInClip = clipSize;
    m_nShotSound = row->sound;
    variant = kind;
    return AddSpriteSet(CommonString(MUZZLE_FLASH_SET));
}

void CWeapon::SetAmmoQuantity(int n)
{
    ammunition = n;
    // The clip may not hold more than the total that is left.
    if (roundsInClip > n)
        roundsInClip = n;
}

bool CWeapon::IsReadyToFire() const
{
    // A running reload does not block firing: rounds still in the clip can be used meanwhile.
    return cooldown <= 0 && roundsInClip > 0;
}

void CWeapon::Aim(const TTargetingInfo& info)
{
    // Fire works from this copy alone, so without a new Aim it shoots from the previous muzzle
    // position at the previous target.
    targeting = info;
    flashPending = true;
}

TVector2D_16 CWeapon::GetShotTarget() const
{
    const FIXED_FLOAT_16 spread = ONE - accuracy;
    // At full accuracy the target point itself is returned, without the lead in the aim direction
    // and without drawing from the random table.
    if (spread <= ZERO)
        return targeting.targetPoint;
    const int r = ReadGameRandomTable();
    const TVector2D_16 d = targeting.aimDirection;
    // The lowest bit picks the side, and the spread is added at right angles to the aim. The
    // deviation has one fixed size: with accuracy 0.95 and a target 200 away, the shot passes
    // about 10 to the left or right.
    TVector2D_16 deviated = (r & 1) == 0 ? TVector2D_16(d.x - spread * d.y, d.y + spread * d.x)
                                         : TVector2D_16(d.x + spread * d.y, d.y - spread * d.x);
    deviated.Normalize();
    // The turned direction is stretched back to the real distance, so the result is again a point
    // beside the target.
    const FIXED_FLOAT_16 distance = (targeting.targetPoint - targeting.muzzlePosition).Length();
    return targeting.muzzlePosition + Scaled(deviated, distance);
}

int CWeapon::Fire()
{
    if (cooldown > 0)
        return WEAPON_COOLING_DOWN;
    if (roundsInClip < 1)
        return WEAPON_CLIP_EMPTY;
    IWorldServices* world = GetWorldServices(game);
    // Only the level world can take a projectile.
    if (!world)
        return WEAPON_COOLING_DOWN;
    // Whole rounds used in one tick: the laser's 100 / 33 gives 3, while rates below 33 give 0 and
    // are raised to 1.
    int shots = static_cast<int>((fireRate / 33).Raw() >> 16);
    if (shots < 1)
        shots = 1;
    // Keeps the clip from going below zero: a laser clip of 200 takes 66 calls of 3 rounds and a
    // last one of 2.
    if (shots > roundsInClip)
        shots = roundsInClip;

    // A beam that is still held is steered to the new aim instead of making another projectile. It
    // uses up rounds like any other shot.
    if (continuousBeam && beam)
    {
        beam->targetPoint = GetShotTarget();
        beam->position = targeting.muzzlePosition;
        // Tells the next RunProcess to keep the beam.
        beamHeldThisTick = true;
        beam->NotifyObjectEvent(this, PROJECTILE_EVENT_FIRED);
        cooldown = 1;
    }
    else
    {
        const CObjectCreator creator(game);
        for (int i = 0; i < shots; i++)
        {
            CProjectile* projectile = dynamic_cast<CProjectile*>(creator.CreateProjectile(projectileKind));
            // A projectile that cannot be prepared ends the game. The return comes before any
            // rounds are taken or a cooldown is set.
            if (!projectile || !projectile->LoadSprites() || !projectile->Init())
            {
                delete projectile;
                EngineLog(LOG_ERROR, "Weapons", "%s: projectile kind %d cannot be made",
                          identifier.GetDataConst(), projectileKind);
                if (game)
                    game->SetFinished(0);
                return WEAPON_PROJECTILE_FAILED;
            }
            const TVector2D_16 target = GetShotTarget();
            projectile->targetPoint = target;
            projectile->position = targeting.muzzlePosition;
            TVector2D_16 d = Normalized(target - targeting.muzzlePosition);
            // A level shot (1, 0) becomes (1, 0.5), about 27 degrees upward after normalizing. The
            // sideways part of the offset follows the side the shot goes to.
            if (lobOffset != TVector2D_16())
            {
                d.x += d.x >= ZERO ? lobOffset.x : -lobOffset.x;
                d.y += lobOffset.y;
                d.Normalize();
            }
            // The shot inherits the motion of the shooter, so its speed and direction can differ
            // from the aim.
            const TVector2D_16 launch = Scaled(d, muzzleSpeed) + targeting.shooterVelocity;
            projectile->speed = launch.Length();
            projectile->movementDirection = Normalized(launch);
            projectile->rotation = projectile->movementDirection;
            projectile->damage = projectile->baseDamage * damageFactor;
            // The event goes out after flight and damage are set and before the world receives the
            // projectile.
            projectile->NotifyObjectEvent(this, PROJECTILE_EVENT_FIRED);
            world->AddObject(projectile);
            // One beam stands for all the rounds of this tick, so the loop ends here, without a
            // muzzle flash or shot sound.
            if (continuousBeam)
            {
                beam = dynamic_cast<CLaserBeam*>(projectile);
                beamHeldThisTick = beam != nullptr;
                break;
            }
            flashPending = true;
            IGameServices* services = GetGameServices(game);
            if (services && m_nShotSound != 0)
                services->PlaySoundFX(m_nShotSound);
        }
        // 33 / rate, rounded down, in the original's integer steps.
        const int32_t rate8 = fireRate.Raw() / 256;
        // Rate 7 is 1792 in 24.8 form: 34603008 / 1792 = 19309, and 19309 / 4096 gives 4 ticks.
        // Fast rates such as the laser's come out as 0 and are raised to 1.
        cooldown = rate8 > 0 ? static_cast<int>((int64_t(33) * (1 << 20) / rate8) / 4096) : 1;
        if (cooldown < 1)
            cooldown = 1;
    }
    // Both counters fall together because the clip is part of the ammunition.
    ammunition -= shots;
    roundsInClip -= shots;
    return WEAPON_FIRED;
}

int CWeapon::Reload()
{
    if (ammunition <= 0)
        return 0;
    // A reload under way is not restarted, so this may be called every tick. 2.5 seconds give
    // 82.5, cut to 82 ticks.
    if (reloadTicks <= 0)
        reloadTicks = static_cast<int16_t>((reloadTime * TICKS_PER_SECOND).Raw() >> 16);
    return 1;
}

void CWeapon::ReleaseBeam()
{
    // The link is cleared before the beam is told, so a call back into this weapon finds no beam
    // and cannot release it twice.
    CLaserBeam* released = beam;
    beam = nullptr;
    if (released)
        released->NotifyObjectEvent(this, PROJECTILE_EVENT_RELEASED);
}

void CWeapon::RunProcess()
{
    if (removed)
        return;
    if (cooldown >= 1)
        cooldown--;
    if (continuousBeam)
    {
        // Holding a beam means firing again between two calls of RunProcess; a call without a shot
        // before it lets the beam go.
        if (beam && !beamHeldThisTick)
            ReleaseBeam();
        beamHeldThisTick = false;
    }
    if (reloadTicks >= 1)
    {
        reloadTicks--;
        // With a clip of 8 and 5 rounds left the clip gets 5. Rounds still in it are not lost, as
        // the ammunition includes them.
        if (reloadTicks == 0)
            roundsInClip = clipSize < ammunition ? clipSize : ammunition;
    }
}

void CWeapon::PreDraw(IDibBitmap* target)
{
    const TVector2D_16 ownPosition = position;
    // The flash belongs at the muzzle, so the position is swapped for the visibility test and the
    // base class's drawing, then put back.
    position = targeting.muzzlePosition;
    visibleThisFrame = false;
    if (flashPending && IsVisibleOnScreenToDraw(target))
    {
        visibleThisFrame = true;
        currentSpriteSet = 0;
        currentFrame = 0;
        bitmapChosenByObject = false;
        CDynamicObject::PreDraw(target);
    }
    position = ownPosition;
    // The flash lasts one drawn frame. Draw relies on visibleThisFrame, so PreDraw has to come
    // first.
    flashPending = false;
}

void CWeapon::Draw(IDibBitmap* target)
{
    if (visibleThisFrame)
        CDynamicObject::DrawAdditive(target);
}

int CWeapon::Serialize(IFile* file, bool isWriting)
{
    if (!CDynamicObject::Serialize(file, isWriting))
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(accuracy);
    helper.Serialize(damageFactor);
    helper.Serialize(fireRate);
    helper.Serialize(reloadTime);
    helper.Serialize(projectileKind);
    helper.Serialize(clipSize);
    helper.Serialize(muzzleSpeed);
    helper.Serialize(continuousBeam);
    helper.Serialize(beamHeldThisTick);
    helper.Serialize(targeting.targetPoint);
    helper.Serialize(targeting.muzzlePosition);
    helper.Serialize(targeting.aimDirection);
    helper.Serialize(targeting.shooterVelocity);
    helper.Serialize(lobOffset);
    helper.Serialize(ammunition);
    helper.Serialize(roundsInClip);
    helper.Serialize(cooldown);
    helper.Serialize(reloadTicks);
    helper.Serialize(reservedFlag);
    // A pointer means nothing in a later run, so the beam is written as an id.
    unsigned int beamId = PointerIdOf(beam);
    helper.Serialize(beamId);
    // After a complete read, a beam held before loading is unlinked from both sides, so neither
    // end keeps an outdated pointer.
    if (!isWriting && helper.IsComplete())
    {
        // The link waits for the fix-up.
        if (beam)
            beam->SetWeapon(nullptr);
        beam = nullptr;
        m_nSavedBeamId = beamId;
    }
    return FinishRecord(helper, "weapon record");
}

void CWeapon::RestoreMissingPointers()
{
    CDynamicObject::RestoreMissingPointers();
    const uint32_t id = m_nSavedBeamId;
    // Clearing the id makes a second call harmless: it finds 0 and leaves the current link alone.
    m_nSavedBeamId = 0;
    if (id == 0)
        return;
    const IWorldServices* world = GetWorldServices(game);
    CLaserBeam* found = world ? dynamic_cast<CLaserBeam*>(world->FindObjectWithPointerId(id)) : nullptr;
    if (!found)
        return;
    // A beam clears one weapon's link when it goes, so it keeps one: the
    // weapon restored last takes it from any other.
    CWeapon* other = found->GetWeapon();
    if (other && other != this && other->beam == found)
        other->beam = nullptr;
    beam = found;
    // Both ends are set together, the weapon's beam and the beam's weapon.
    found->SetWeapon(this);
}

// ---------------------------------------------------------------------------
// Weapon mounts

CWeapon* MountedWeapon(const TWeaponMount* mount)
{
    return mount ? dynamic_cast<CWeapon*>(mount->weapon) : nullptr;
}

bool ReadyMountedWeapon(TWeaponMount* mount)
{
    CWeapon* weapon = MountedWeapon(mount);
    // An empty mount or a full clip needs nothing and counts as ready. A partly used clip is
    // topped up as well; the answer is false once the ammunition is gone.
    if (!weapon || weapon->roundsInClip >= weapon->clipSize)
        return true;
    return weapon->Reload() != 0 || weapon->ammunition > 0;
}

bool FireMountedWeapon(const CDynamicObject* owner, TWeaponMount* mount)
{
    CWeapon* weapon = MountedWeapon(mount);
    // True here means there is nothing to report, not that a shot was fired.
    if (!weapon || (owner && owner->destroyed))
        return true;
    weapon->Fire();
    // The reload starts in the same call that empties the clip. False tells the caller that the
    // weapon has no ammunition left.
    if (weapon->roundsInClip > 0)
        return true;
    return weapon->Reload() != 0 || weapon->ammunition > 0;
}

void AimMountedWeapon(const CDynamicObject* owner, TWeaponMount* mount, const TVector2D_16& target,
                      FIXED_FLOAT_16 aboveTarget)
{
    CWeapon* weapon = MountedWeapon(mount);
    if (!weapon || !owner)
        return;
    const TVector2D_16 o = mount->offset;
    const TVector2D_16 r = owner->rotation;
    // Turns the mount offset with the body, where rotation (0, 1) means unturned. A quarter turn
    // to (1, 0) moves an offset of (10, 0) to (0, -10).
    const TVector2D_16 turned(o.x * r.y + o.y * r.x, o.y * r.y - o.x * r.x);
    const TVector2D_16 v = owner->GetSpeedVector();
    TTargetingInfo info;
    info.targetPoint = target;
    info.muzzlePosition = owner->position + turned;
    // The lead against the owner's own motion truncates towards zero.
    const FIXED_FLOAT_16 lead = FIXED_FLOAT_16::FromRaw(v.x.Raw() / 9);
    info.aimDirection = Normalized(TVector2D_16(target.x - lead - info.muzzlePosition.x,
                                                target.y + aboveTarget - info.muzzlePosition.y));
    // The velocity is taken at the mount's place on the body, not at its centre.
    info.shooterVelocity = owner->GetSpeedVectorAt(turned);
    weapon->Aim(info);
}

void ReleaseMountedBeams(CQuandelObjPtrArray<TWeaponMount*>& mounts)
{
    for (int i = 0; i < mounts.GetCount(); i++)
    {
        CWeapon* weapon = MountedWeapon(mounts[i]);
        if (weapon)
            weapon->ReleaseBeam();
    }
}

int SerializeWeaponMounts(IFile* file, bool isWriting, CQuandelObjPtrArray<TWeaponMount*>& mounts,
                          CGameBase* game)
{
    // A mount's fixed part: offset and type pair.
    const int MOUNT_HEAD_BYTES = 16;
    SerializeHelper2 helper(file, isWriting);
    int count = mounts.GetCount();
    helper.Serialize(count);
    // The count is checked against the record before anything is built, so a damaged one cannot
    // drive the loop. The 16 bytes are two offset values and two integers of 4 bytes.
    if (!helper.IsComplete() || !IsReadableCount(helper, count, MOUNT_HEAD_BYTES))
    {
        EngineLog(LOG_ERROR, "Weapons", "weapon mounts: count %d cut short or damaged", count);
        return 0;
    }
    if (isWriting)
    {
        for (int i = 0; i < count; i++)
        {
            CDynamicObject* weapon = mounts[i]->weapon;
            helper.Serialize(mounts[i]->offset);
            // Type and kind stand ahead of the weapon's own record because the reader must create
            // the weapon before it can load it.
            int type = weapon ? weapon->type : 0, kind = weapon ? weapon->variant : 0;
            helper.Serialize(type);
            helper.Serialize(kind);
            if (!helper.IsComplete() || !weapon || !weapon->Serialize(file, true))
                return 0;
        }
        return 1;
    }
    mounts.RemoveAll();
    const CObjectCreator creator(game);
    for (int i = 0; i < count; i++)
    {
        TVector2D_16 offset;
        int type = 0, kind = 0;
        helper.Serialize(offset);
        helper.Serialize(type);
        helper.Serialize(kind);
        if (!helper.IsComplete() || type != OBJECT_TYPE_WEAPON)
        {
            EngineLog(LOG_ERROR, "Weapons", "weapon mounts: mount %d holds type %d", i, type);
            return 0;
        }
        CWeapon* weapon = dynamic_cast<CWeapon*>(creator.CreateWeapon(kind));
        if (!weapon)
        {
            EngineLog(LOG_ERROR, "Weapons", "weapon mounts: weapon kind %d cannot be made", kind);
            return 0;
        }
        TWeaponMount* mount = new TWeaponMount(weapon, offset);
        // The mount joins the list before its weapon is read, so if reading fails the list still
        // holds it.
        if (!mounts.Add(mount))
        {
            delete mount;
            return 0;
        }
        if (!weapon->Serialize(file, false) || !weapon->Init())
            return 0;
    }
    return 1;
}

void RestoreMountedWeaponPointers(CQuandelObjPtrArray<TWeaponMount*>& mounts)
{
    // Second step of loading: the mounted weapons look up their beams, so the world's objects must
    // be loaded by now.
    for (int i = 0; i < mounts.GetCount(); i++)
        if (mounts[i]->weapon)
            mounts[i]->weapon->RestoreMissingPointers();
}
