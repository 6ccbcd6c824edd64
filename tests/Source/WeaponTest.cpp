/*
 * Checks weapons from choosing a kind through aiming, firing, cooling down and reloading to
 * saving, alone and mounted on a creature. A test makes a weapon, gives it a target with Aim,
 * calls Fire and looks at the projectiles that the fake world was given; RunProcess advances
 * cooldown and reload by one tick. The laser differs from the rest, since it holds one beam object
 * that it moves with each shot. Weapon and beam point at each other, so several tests delete,
 * destroy or reload one side and check that the other keeps no stale link.
 */
#include "Weapon.h"

#include "CombatTestGame.h"
#include "LaserBeam.h"
#include "LogCapture.h"
#include "ObjectCreator.h"
#include "RandomTables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace world_test;

namespace
{

// A minimal owner for mounted weapons that pulls itself nowhere, so position, speed and rotation
// stay under the test's control.
class CArmedCreature : public CCreature
{
public:
    explicit CArmedCreature(CGameBase* game) : CCreature(game)
    {
        maxHealth = F(1);
        health = maxHealth;
    }

    bool CanNoticeObject(const CDynamicObject*) const override { return true; }
    void AnalizeSituation() override {}
    TVector2D_16 GetMusclePullVector() const override { return TVector2D_16(); }
};

// The game outlives the weapons that the tests make as locals, because a fixture member is
// destroyed after the test body has ended. The weapons hold its address.
class WeaponTest : public ::testing::Test
{
protected:
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. Init follows
    // only after a kind is chosen.
    std::unique_ptr<CWeapon> Make(int kind)
    {
        std::unique_ptr<CWeapon> weapon(new CWeapon(&game));
        EXPECT_EQ(weapon->SelectVariant(kind), 1) << kind;
        EXPECT_EQ(weapon->Init(), 1);
        return weapon;
    }

    // Aims from muzzle at target, the aim along the line between them.
    static void AimAt(CWeapon& weapon, const TVector2D_16& muzzle, const TVector2D_16& target)
    {
        // The shooter's velocity is left as constructed; tests that need one fill in the targeting
        // info themselves.
        TTargetingInfo info;
        info.targetPoint = target;
        info.muzzlePosition = muzzle;
        TVector2D_16 d = target - muzzle;
        d.Normalize();
        info.aimDirection = d;
        weapon.Aim(info);
    }

    // The list is in the order of firing, so the tests take back() as the newest shot. A laser
    // beam counts as a projectile here.
    std::vector<CBaseObject*> Shots() const { return game.AddedOfType(OBJECT_TYPE_PROJECTILE); }

    CCombatTestGame game;
};

// Kind 10 has no row because it is refused. Different kinds may share a projectile, such as 5 and
// 13, which both fire projectile 4 but cool down and reload at different rates.
TEST_F(WeaponTest, EveryKindFiresItsProjectileWithItsCooldownReloadAndSound)
{
    struct Case
    {
        int kind;
        int cooldown;
        int reload;
        int projectile;
        int sound; // 0: none
    };
    const Case cases[] = {
        {1, 33, 99, 2, 2},  {2, 8, 66, 2, 1},    {3, 47, 115, 3, 7},  {4, 4, 82, 2, 2},
        {5, 33, 825, 4, 5}, {6, 3, 231, 5, 7},   {7, 33, 330, 6, 6},  {8, 111, 495, 7, 6},
        {9, 1, 99, 8, 0},   {11, 4, 99, 10, 4},  {12, 44, 99, 11, 7}, {13, 8, 165, 4, 5},
        {14, 4, 66, 12, 4}, {15, 8, 33, 13, 30}, {16, 2, 132, 12, 4}, {17, 8, 66, 13, 30},
    };
    for (const Case& c : cases)
    {
        game.sounds.clear();
        // Clears the shots of the previous kind so that exactly one is expected. That kind's
        // weapon is already gone, as it was local to the loop body.
        game.combatWorld.DeleteAllAdded();
        std::unique_ptr<CWeapon> weapon = Make(c.kind);
        // Plenty of ammunition makes sure that the reload below is not refused for want of rounds.
        weapon->SetAmmoQuantity(1000);
        AimAt(*weapon, V(0, 50), V(100, 50));
        ASSERT_EQ(weapon->Fire(), WEAPON_FIRED) << c.kind;
        EXPECT_EQ(weapon->cooldown, c.cooldown) << c.kind;
        ASSERT_EQ(Shots().size(), 1u) << c.kind;
        EXPECT_EQ(Shots()[0]->variant, c.projectile) << c.kind;
        EXPECT_EQ(game.sounds, c.sound ? std::vector<int>{c.sound} : std::vector<int>{}) << c.kind;
        // A reload may be started right after a shot, while the weapon is still cooling down.
        EXPECT_EQ(weapon->Reload(), 1);
        EXPECT_EQ(weapon->reloadTicks, c.reload) << c.kind;
    }
}

// A refused kind leaves a clip of size 0, so firing reports an empty clip and a reload is turned
// down; no separate state marks the weapon as unusable.
TEST_F(WeaponTest, KindsOutsideTheTableAreRefusedAndNeverFire)
{
    for (int kind : {0, 10, 18, -1})
    {
        CWeapon weapon(&game);
        EXPECT_EQ(weapon.SelectVariant(kind), 0) << kind;
        EXPECT_EQ(weapon.clipSize, 0);
        EXPECT_EQ(weapon.Fire(), WEAPON_CLIP_EMPTY);
        EXPECT_EQ(weapon.Reload(), 0);
    }
    EXPECT_TRUE(Shots().empty());
}

// A result of 0 does not mean that nothing was changed: the clip is already set up and filled when
// the missing flash makes the choice fail.
TEST_F(WeaponTest, WithoutTheMuzzleFlashTheNumbersAreSetButTheKindFails)
{
    CWorldTestGame bare;
    CWeapon weapon(&bare);
    EXPECT_EQ(weapon.SelectVariant(WEAPON_KIND_RIFLE), 0);
    EXPECT_EQ(weapon.clipSize, 8);
    EXPECT_EQ(weapon.roundsInClip, 8);
}

// Runs a full clip with the exact tick counts: 8 shots with 33 ticks after each, then a reload
// that fills the clip on tick 99 and not before.
TEST_F(WeaponTest, TheRifleCoolsDownEmptiesItsClipAndReloadsInNinetyNineTicks)
{
    std::unique_ptr<CWeapon> rifle = Make(WEAPON_KIND_RIFLE);
    rifle->SetAmmoQuantity(40);
    for (int shot = 0; shot < 8; shot++)
    {
        AimAt(*rifle, V(10, 20), V(200, 20));
        ASSERT_EQ(rifle->Fire(), WEAPON_FIRED) << shot;
        ASSERT_EQ(Shots().size(), size_t(shot + 1));
        EXPECT_EQ(Shots().back()->position, V(10, 20));
        // Fire is tried before each of the 33 ticks and must be refused without costing a round or
        // adding a shot.
        for (int tick = 0; tick < 33; tick++)
        {
            EXPECT_FALSE(rifle->IsReadyToFire());
            ASSERT_EQ(rifle->Fire(), WEAPON_COOLING_DOWN);
            rifle->RunProcess();
        }
    }
    EXPECT_EQ(game.sounds, std::vector<int>(8, 2));
    // The cooldown of the last shot has run out by now, so the answer is the empty clip and not
    // the cooling down.
    EXPECT_EQ(rifle->Fire(), WEAPON_CLIP_EMPTY);
    // Eight shots from 40 rounds leave 32; the refused calls in between took none.
    EXPECT_EQ(rifle->ammunition, 32);
    EXPECT_EQ(rifle->Reload(), 1);
    // Covers ticks 1 to 98. If calling Reload again restarted the count, the clip would never
    // fill.
    for (int tick = 1; tick < 99; tick++)
    {
        rifle->RunProcess();
        ASSERT_EQ(rifle->roundsInClip, 0) << tick;
        // A reload that runs is not started again.
        ASSERT_EQ(rifle->Reload(), 1);
    }
    rifle->RunProcess();
    EXPECT_EQ(rifle->roundsInClip, 8);
    EXPECT_TRUE(rifle->IsReadyToFire());
}

// Setting the quantity to 0 empties a clip that was full, so no leftover rounds can be fired, and
// a refused reload leaves its counter at 0.
TEST_F(WeaponTest, NoAmmunitionEmptiesTheClipAndStopsReloads)
{
    std::unique_ptr<CWeapon> rifle = Make(WEAPON_KIND_RIFLE);
    rifle->SetAmmoQuantity(0);
    EXPECT_EQ(rifle->roundsInClip, 0);
    EXPECT_EQ(rifle->Fire(), WEAPON_CLIP_EMPTY);
    EXPECT_EQ(rifle->Reload(), 0);
    EXPECT_EQ(rifle->reloadTicks, 0);
}

// Without a world the shot is refused with the same result as during a cooldown, and the round
// stays in the clip.
TEST_F(WeaponTest, WithoutALevelNothingIsFired)
{
    std::unique_ptr<CWeapon> rifle = Make(WEAPON_KIND_RIFLE);
    game.hasWorld = false;
    EXPECT_EQ(rifle->Fire(), WEAPON_COOLING_DOWN);
    EXPECT_EQ(rifle->roundsInClip, 8);
}

// Failing to make the projectile ends the game, but the weapon is left as it was: no round is
// taken and no cooldown starts.
TEST_F(WeaponTest, AProjectileThatCannotBeMadeStopsTheGame)
{
    std::unique_ptr<CWeapon> rifle = Make(WEAPON_KIND_RIFLE);
    // Projectiles need the gameplay window.
    game.hasWindow = false;
    // The capture must exist before the shot, since the message with the projectile kind is logged
    // during Fire.
    ScopedLogCapture log;
    EXPECT_EQ(rifle->Fire(), WEAPON_PROJECTILE_FAILED);
    EXPECT_TRUE(game.IsFinished());
    EXPECT_EQ(rifle->roundsInClip, 8);
    EXPECT_EQ(rifle->cooldown, 0);
    EXPECT_NE(log.All().find("projectile kind 2"), std::string::npos);
}

// The rifle's shot is moved sideways by a fixed share of the distance: (1 - 0.99) x 100 = 1. The
// drawn number only picks the side: 1000 is even and gives +1, 1001 is odd and gives -1.
TEST_F(WeaponTest, TheSpreadTurnsTheShotAcrossTheAimBySideOfTheDrawnParity)
{
    std::unique_ptr<CWeapon> rifle = Make(WEAPON_KIND_RIFLE);
    for (int value : {1000, 1001})
    {
        // Written at the current index, as that is the entry the next draw takes.
        g_GameRandomTable[g_GameRandomTableIndex] = value;
        AimAt(*rifle, V(0, 0), V(100, 0));
        const TVector2D_16 target = rifle->GetShotTarget();
        // 1 - 0.99 across the aim, times the distance, as the 16.16
        // normalising gives it.
        EXPECT_NEAR(target.x.ToDouble(), 100.0, 0.01) << value;
        EXPECT_NEAR(target.y.ToDouble(), value % 2 == 0 ? 1.0 : -1.0, 0.03) << value;
    }
    // Rockets have no spread: the target comes back unchanged and no random number is used up, so
    // the sequence for later draws stays the same.
    std::unique_ptr<CWeapon> rockets = Make(WEAPON_KIND_ROCKETS);
    const int index = g_GameRandomTableIndex;
    AimAt(*rockets, V(3, 4), V(-50, 77));
    EXPECT_EQ(rockets->GetShotTarget(), V(-50, 77));
    EXPECT_EQ(g_GameRandomTableIndex, index);
}

// One targeting info is reused for all four weapons, so what was set for an earlier shot still
// holds unless it is changed.
TEST_F(WeaponTest, ShotsLeaveAlongTheAimWithTheShootersVelocityAndTheirDamage)
{
    std::unique_ptr<CWeapon> cannon = Make(WEAPON_KIND_CANNON);
    std::unique_ptr<CWeapon> grenades = Make(WEAPON_KIND_GRENADES);
    std::unique_ptr<CWeapon> mines = Make(WEAPON_KIND_MINES);
    TTargetingInfo info;
    info.targetPoint = V(100, 0);
    info.aimDirection = V(1, 0);
    grenades->Aim(info);
    ASSERT_EQ(grenades->Fire(), WEAPON_FIRED);
    const CProjectile* grenade = static_cast<CProjectile*>(Shots().back());
    // Lobbed half a unit up on the unit direction: about 26.6 degrees.
    EXPECT_NEAR(grenade->movementDirection.x.ToDouble(), 0.8944, 0.001);
    EXPECT_NEAR(grenade->movementDirection.y.ToDouble(), 0.4472, 0.001);
    EXPECT_EQ(grenade->rotation, grenade->movementDirection);
    EXPECT_NEAR(grenade->speed.ToDouble(), 350.0, 0.5);

    // Mines have no muzzle speed: a standing owner drops them at rest,
    // a moving one throws them with its own velocity.
    info.shooterVelocity = V(30, -40);
    mines->Aim(info);
    ASSERT_EQ(mines->Fire(), WEAPON_FIRED);
    const CProjectile* mine = static_cast<CProjectile*>(Shots().back());
    EXPECT_NEAR(mine->speed.ToDouble(), 50.0, 0.01);
    // Mines hang upright whatever the throw.
    EXPECT_EQ(mine->rotation, V(0, 1));

    // The velocity is cleared again so that the throw of the mine does not carry over to the next
    // shots.
    info.shooterVelocity = TVector2D_16();
    cannon->Aim(info);
    ASSERT_EQ(cannon->Fire(), WEAPON_FIRED);
    const CProjectile* shell = static_cast<CProjectile*>(Shots().back());
    EXPECT_EQ(shell->damage, F(80));
    std::unique_ptr<CWeapon> gun = Make(WEAPON_KIND_UFO_GUN);
    gun->Aim(info);
    ASSERT_EQ(gun->Fire(), WEAPON_FIRED);
    EXPECT_EQ(static_cast<CProjectile*>(Shots().back())->damage, F(60));
}

// No shot is fired here: the aim alone lets the flash show, and one draw uses it up.
TEST_F(WeaponTest, AMuzzleFlashShowsForOneDrawAfterAnAim)
{
    std::unique_ptr<CWeapon> rifle = Make(WEAPON_KIND_RIFLE);
    // The weapon itself stands off the left edge, at 240 - 300 = -60 on the screen. The flash must
    // still appear at the muzzle, at 240 + 20 = 260 and 160 - 30 = 130, and drawing must not leave
    // the weapon moved.
    rifle->position = V(-300, 0);
    AimAt(*rifle, V(20, 30), V(100, 30));
    rifle->PreDraw(&game.screen);
    rifle->Draw(&game.screen);
    ASSERT_EQ(game.drawer.calls.size(), 1u);
    EXPECT_EQ(game.drawer.calls[0].operation, CRecordingObjectDrawer::Op_RotatedBitmapAdditive);
    // At the muzzle: world (20, 30) from the screen centre.
    EXPECT_EQ(game.drawer.calls[0].x, FIXED_FLOAT::FromInt(260));
    EXPECT_EQ(game.drawer.calls[0].y, FIXED_FLOAT::FromInt(130));
    EXPECT_EQ(rifle->position, V(-300, 0));
    game.drawer.Clear();
    rifle->PreDraw(&game.screen);
    rifle->Draw(&game.screen);
    EXPECT_TRUE(game.drawer.calls.empty());
}

// Firing on each tick keeps the same beam alive, so 67 shots leave one projectile in the world and
// make no sound.
TEST_F(WeaponTest, TheLaserHoldsOneBeamThatLastsWhileItIsFiredEachTick)
{
    std::unique_ptr<CWeapon> laser = Make(WEAPON_KIND_LASER);
    int ticks = 0;
    // The clip holds 200 rounds and a shot takes 3: after 66 shots 2 are left, and the 67th
    // empties it.
    while (laser->roundsInClip > 0)
    {
        AimAt(*laser, V(0, 100), V(50, 0));
        ASSERT_EQ(laser->Fire(), WEAPON_FIRED);
        laser->RunProcess();
        ticks++;
    }
    EXPECT_EQ(ticks, 67);
    ASSERT_EQ(Shots().size(), 1u);
    CLaserBeam* beam = static_cast<CLaserBeam*>(Shots()[0]);
    EXPECT_EQ(laser->beam, beam);
    EXPECT_FALSE(beam->destroyed);
    EXPECT_TRUE(game.sounds.empty());
    // The first tick without a shot lets it go; it leaves one tick later.
    laser->RunProcess();
    EXPECT_EQ(laser->beam, nullptr);
    EXPECT_TRUE(beam->destroyed);
    beam->RunProcess();
    EXPECT_TRUE(beam->removed);
}

// The beam is a strip of four corners, with points 0 and 1 at the muzzle and 2 and 3 at the far
// end, one unit to each side of the aim.
TEST_F(WeaponTest, ABeamDownwardsEndsOnTheGroundAndUpwardsReachesAThousand)
{
    struct Case
    {
        TVector2D_16 target;
        TVector2D_16 far0, far1; // points 2 and 3
    };
    // The two far corners change sides between the cases because the direction across the aim
    // turns with the aim.
    const Case cases[] = {
        // Straight down from (0, 100): the edges meet the ground at x = +-1.
        {V(0, 0), V(-1, 0), V(1, 0)},
        // Straight up: 1000 beyond the muzzle.
        {V(0, 200), V(1, 1100), V(-1, 1100)},
    };
    for (const Case& c : cases)
    {
        game.combatWorld.DeleteAllAdded();
        std::unique_ptr<CWeapon> laser = Make(WEAPON_KIND_LASER);
        AimAt(*laser, V(0, 100), c.target);
        ASSERT_EQ(laser->Fire(), WEAPON_FIRED);
        CLaserBeam* beam = laser->beam;
        ASSERT_NE(beam, nullptr);
        ASSERT_EQ(beam->shape.GetCount(), 4);
        // The beam's position stays at the origin, so its corners can be read as world
        // coordinates.
        EXPECT_EQ(beam->position, TVector2D_16());
        EXPECT_EQ(beam->GetVertex(2), c.far0);
        EXPECT_EQ(beam->GetVertex(3), c.far1);
        // Held: the next shot moves the beam, it makes no second one.
        AimAt(*laser, V(0, 100), c.target);
        // The tick counts off the laser's cooldown of 1. It does not let the beam go, because a
        // shot was fired since the last tick.
        laser->RunProcess();
        ASSERT_EQ(laser->Fire(), WEAPON_FIRED);
        EXPECT_EQ(Shots().size(), 1u);
        // Two shots of 3 rounds each leave 194 of 200.
        EXPECT_EQ(laser->roundsInClip, 194);
    }
}

// The strip is drawn as two triangles of three corners, so six vertices in all, with positions and
// texture coordinates in 16.16 fixed point.
TEST_F(WeaponTest, TheBeamIsDrawnAsTwoTrianglesOfTheLaserTexture)
{
    std::unique_ptr<CWeapon> laser = Make(WEAPON_KIND_LASER);
    AimAt(*laser, V(0, 100), V(0, 0));
    ASSERT_EQ(laser->Fire(), WEAPON_FIRED);
    laser->beam->Draw(&game.screen);
    ASSERT_EQ(game.drawer.calls.size(), 2u);
    EXPECT_EQ(game.drawer.calls[0].operation, CRecordingObjectDrawer::Op_SetBlendMode);
    EXPECT_EQ(game.drawer.calls[0].blend, 0);
    EXPECT_EQ(game.drawer.calls[1].count, 2);
    ASSERT_EQ(game.drawer.vertices.size(), 6u);
    // Point 1 (muzzle + the half width across the aim) at (239, 60);
    // point 2 on the ground.
    EXPECT_EQ(game.drawer.vertices[0].x, 239 << 16);
    EXPECT_EQ(game.drawer.vertices[0].y, 60 << 16);
    EXPECT_EQ(game.drawer.vertices[2].u, 8 << 16);
    EXPECT_EQ(game.drawer.vertices[2].v, 32 << 16);
    EXPECT_EQ(game.drawer.vertices[5].y, 160 << 16);
    EXPECT_EQ(game.drawer.vertices[5].alpha, 255);
}

// Fault: a beam outlived the weapon that held it and the owner that fired
// it, and hurt the worm for good.
TEST_F(WeaponTest, ABeamGoesWithItsWeaponAndWithItsOwner)
{
    {
        std::unique_ptr<CWeapon> laser = Make(WEAPON_KIND_LASER);
        AimAt(*laser, V(0, 100), V(0, 0));
        ASSERT_EQ(laser->Fire(), WEAPON_FIRED);
    }
    // The weapon died with the block above, but the beam object is still in the world: it is only
    // marked destroyed and its link cleared, so it can be looked at until the world deletes it.
    ASSERT_EQ(Shots().size(), 1u);
    EXPECT_TRUE(static_cast<CLaserBeam*>(Shots()[0])->destroyed);
    EXPECT_EQ(static_cast<CLaserBeam*>(Shots()[0])->GetWeapon(), nullptr);
    game.combatWorld.DeleteAllAdded();

    // In this half the weapon lives on and the owner is destroyed, which must end the beam and
    // clear the weapon's link to it.
    CArmedCreature owner(&game);
    owner.AddWeapon(Make(WEAPON_KIND_LASER).release(), V(5, 10));
    AimMountedWeapon(&owner, owner.weaponMounts[0], V(0, -50), F(10));
    ASSERT_TRUE(FireMountedWeapon(&owner, owner.weaponMounts[0]));
    CLaserBeam* beam = MountedWeapon(owner.weaponMounts[0])->beam;
    ASSERT_NE(beam, nullptr);
    owner.Destroy(false);
    EXPECT_TRUE(owner.destroyed);
    EXPECT_TRUE(beam->destroyed);
    EXPECT_EQ(MountedWeapon(owner.weaponMounts[0])->beam, nullptr);
}

// Tries both orders of deletion, since either side would otherwise keep a pointer to freed memory.
TEST_F(WeaponTest, DeletingTheBeamOrTheWeaponFirstLeavesNoLink)
{
    std::unique_ptr<CWeapon> laser = Make(WEAPON_KIND_LASER);
    AimAt(*laser, V(0, 100), V(0, 0));
    ASSERT_EQ(laser->Fire(), WEAPON_FIRED);
    // The level deletes the beam mid-tick: the weapon forgets it and fires
    // a new one.
    game.combatWorld.DeleteAdded(laser->beam);
    EXPECT_EQ(laser->beam, nullptr);
    // The cooldown of the first shot must run out before a new beam can be fired.
    laser->RunProcess();
    AimAt(*laser, V(0, 100), V(0, 0));
    ASSERT_EQ(laser->Fire(), WEAPON_FIRED);
    CLaserBeam* second = laser->beam;
    ASSERT_NE(second, nullptr);
    laser.reset();
    EXPECT_EQ(second->GetWeapon(), nullptr);
    // Comes last because the second beam belongs to the world and is still read above.
    game.combatWorld.DeleteAllAdded();
}

// The muzzle is the owner's position plus the mount offset turned by the owner's rotation: (100,
// 0) + (-10, 4) = (90, 4).
TEST_F(WeaponTest, MountsAimFromTheTurnedOffsetLeadingAgainstTheOwnersMotion)
{
    CArmedCreature owner(&game);
    owner.position = V(100, 0);
    owner.speed = F(90);
    owner.movementDirection = V(1, 0);
    owner.AddWeapon(Make(WEAPON_KIND_ROCKETS).release(), V(4, 10));
    // Turned a quarter anticlockwise (up axis pointing to -x).
    owner.rotation = V(-1, 0);
    AimMountedWeapon(&owner, owner.weaponMounts[0], V(200, 0), F(10));
    const TTargetingInfo& info = MountedWeapon(owner.weaponMounts[0])->targeting;
    EXPECT_EQ(info.targetPoint, V(200, 0));
    // (ox ry + oy rx, oy ry - ox rx) = (-10, 4).
    EXPECT_EQ(info.muzzlePosition, V(90, 4));
    // The straight line from muzzle to target is (110, -4). The expected aim is (100, 6): 10 less
    // along the owner's motion and 10 higher, which here equals the last argument. Only the
    // direction shifts; the stored target point stays (200, 0).
    TVector2D_16 expected(F(200) - F(10) - F(90), F(10) - F(4));
    expected.Normalize();
    EXPECT_EQ(info.aimDirection, expected);
    EXPECT_EQ(info.shooterVelocity, V(90, 0));
}

// A false result from FireMountedWeapon or ReadyMountedWeapon means that the weapon has nothing
// left, not that the call went wrong.
TEST_F(WeaponTest, MountsReportASpentWeaponAndADeadOwnerFiresNothing)
{
    CArmedCreature owner(&game);
    owner.AddWeapon(Make(WEAPON_KIND_CANNON).release(), V(0, 0));
    TWeaponMount* mount = owner.weaponMounts[0];
    CWeapon* cannon = MountedWeapon(mount);
    AimMountedWeapon(&owner, mount, V(100, 0), F(5));
    // One shell in all: fired, then nothing to reload.
    EXPECT_FALSE(FireMountedWeapon(&owner, mount));
    EXPECT_EQ(Shots().size(), 1u);
    EXPECT_FALSE(ReadyMountedWeapon(mount));

    // New ammunition does not fill the empty clip at once; the cannon has to go through its reload
    // of 115 ticks first.
    cannon->SetAmmoQuantity(3);
    EXPECT_TRUE(ReadyMountedWeapon(mount));
    EXPECT_EQ(cannon->reloadTicks, 115);
    owner.Destroy(false);
    // 200 ticks outlast the reload of 115, so the weapon itself is ready and only the dead owner
    // can be why no shot appears.
    for (int i = 0; i < 200; i++)
        cannon->RunProcess();
    // A dead owner gives true, so its weapon is not reported as spent, and the number of shots
    // stays at 1.
    EXPECT_TRUE(FireMountedWeapon(&owner, mount));
    EXPECT_EQ(Shots().size(), 1u);
    EXPECT_EQ(MountedWeapon(nullptr), nullptr);
}

// Saves a rifle in the middle of a reload and a laser that holds a beam, loads both into another
// owner, and then runs the originals and the copies side by side.
TEST_F(WeaponTest, MountsAndAWeaponMidReloadHoldingABeamComeBackFromASave)
{
    CArmedCreature owner(&game);
    owner.AddWeapon(Make(WEAPON_KIND_RIFLE).release(), V(7, 3));
    owner.AddWeapon(Make(WEAPON_KIND_LASER).release(), V(-2, 9));
    CWeapon* rifle = MountedWeapon(owner.weaponMounts[0]);
    CWeapon* laser = MountedWeapon(owner.weaponMounts[1]);
    rifle->SetAmmoQuantity(20);
    AimMountedWeapon(&owner, owner.weaponMounts[0], V(80, 5), F(10));
    ASSERT_EQ(rifle->Fire(), WEAPON_FIRED);
    // The clip is emptied by hand to avoid firing it out. Of the 99 reload ticks 40 are then run,
    // which leaves 59 to save.
    rifle->roundsInClip = 0;
    ASSERT_EQ(rifle->Reload(), 1);
    for (int i = 0; i < 40; i++)
        rifle->RunProcess();
    AimMountedWeapon(&owner, owner.weaponMounts[1], V(0, -80), F(10));
    ASSERT_EQ(laser->Fire(), WEAPON_FIRED);
    CLaserBeam* beam = laser->beam;
    ASSERT_NE(beam, nullptr);
    CPointerIdAssigner ids;
    // The beam is saved as an id and not as an address, so it needs its id before the mounts are
    // written.
    ids.Assign(beam);
    // Puts the beam among the world's objects, where the link can be found again by its id after
    // loading.
    game.combatWorld.objects.push_back(beam);

    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(SerializeWeaponMounts(out.get(), true, owner.weaponMounts, &game), 1);
    const std::vector<uint8_t> bytes = WrittenBytes(*out);

    CArmedCreature copy(&game);
    // This mount must be gone after loading, when only the two saved ones may remain.
    copy.AddWeapon(Make(WEAPON_KIND_MINES).release(), V(1, 1));
    std::unique_ptr<CMemoryFile> in = ReadableFile(bytes);
    ASSERT_EQ(SerializeWeaponMounts(in.get(), false, copy.weaponMounts, &game), 1);
    EXPECT_EQ(in->GetCurPos(), int(bytes.size()));
    ASSERT_EQ(copy.weaponMounts.GetCount(), 2);
    EXPECT_EQ(copy.weaponMounts[0]->offset, V(7, 3));
    EXPECT_EQ(copy.weaponMounts[1]->offset, V(-2, 9));
    CWeapon* rifleCopy = MountedWeapon(copy.weaponMounts[0]);
    CWeapon* laserCopy = MountedWeapon(copy.weaponMounts[1]);
    ASSERT_NE(rifleCopy, nullptr);
    ASSERT_NE(laserCopy, nullptr);
    EXPECT_EQ(rifleCopy->variant, WEAPON_KIND_RIFLE);
    EXPECT_EQ(rifleCopy->reloadTicks, rifle->reloadTicks);
    EXPECT_EQ(rifleCopy->ammunition, rifle->ammunition);
    EXPECT_EQ(rifleCopy->targeting.muzzlePosition, rifle->targeting.muzzlePosition);
    EXPECT_EQ(rifleCopy->targeting.aimDirection, rifle->targeting.aimDirection);
    // Loading alone does not restore the link. RestoreMissingPointers is a second step, run when
    // the objects that ids refer to are in place.
    EXPECT_EQ(laserCopy->beam, nullptr);
    laserCopy->RestoreMissingPointers();
    EXPECT_EQ(laserCopy->beam, beam);
    // Both continue alike: the reload ends on the same tick.
    for (int i = 0; i < 59; i++)
    {
        rifle->RunProcess();
        rifleCopy->RunProcess();
        ASSERT_EQ(rifleCopy->roundsInClip, rifle->roundsInClip) << i;
    }
    EXPECT_EQ(rifleCopy->roundsInClip, 8);
    // The original lets go of the beam; the restored one holds it on.
    laser->beam = nullptr;
    // The beam points back at one weapon, so this link has to be moved to the copy by hand as
    // well.
    beam->SetWeapon(laserCopy);
    AimMountedWeapon(&copy, copy.weaponMounts[1], V(0, -80), F(10));
    // The laser was saved right after a shot, so the copy has its cooldown to run down before it
    // can fire.
    laserCopy->RunProcess();
    ASSERT_EQ(laserCopy->Fire(), WEAPON_FIRED);
    EXPECT_EQ(laserCopy->beam, beam);
    // The two are the rifle's shot and the one beam; a third would mean that the copy had made its
    // own beam.
    EXPECT_EQ(game.AddedOfType(OBJECT_TYPE_PROJECTILE).size(), 2u);
    // The beam was put into this list by hand, so the test takes it out again before the fixture
    // is torn down.
    game.combatWorld.objects.clear();
}

// The beam gets an id but is not put among the world's objects, so the search after loading finds
// nothing. The weapon must then have no beam and make a new one with its next shot.
TEST_F(WeaponTest, ASavedBeamThatIsGoneLeavesTheWeaponWithoutOne)
{
    std::unique_ptr<CWeapon> laser = Make(WEAPON_KIND_LASER);
    AimAt(*laser, V(0, 100), V(0, 0));
    ASSERT_EQ(laser->Fire(), WEAPON_FIRED);
    CPointerIdAssigner ids;
    ids.Assign(laser->beam);
    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(laser->Serialize(out.get(), true), 1);
    std::unique_ptr<CWeapon> copy = Make(WEAPON_KIND_LASER);
    std::unique_ptr<CMemoryFile> in = ReadableFile(WrittenBytes(*out));
    ASSERT_EQ(copy->Serialize(in.get(), false), 1);
    copy->RestoreMissingPointers();
    EXPECT_EQ(copy->beam, nullptr);
    copy->RunProcess();
    AimAt(*copy, V(0, 100), V(0, 0));
    ASSERT_EQ(copy->Fire(), WEAPON_FIRED);
    EXPECT_NE(copy->beam, nullptr);
    // Both beams are alive at this point, so different addresses prove that they are different
    // objects.
    EXPECT_NE(copy->beam, laser->beam);
}

// Changes one byte at a time in a good record and expects the load to return 0 and the log to name
// the reason.
TEST_F(WeaponTest, DamagedMountRecordsAreRefusedWithAReason)
{
    CArmedCreature owner(&game);
    owner.AddWeapon(Make(WEAPON_KIND_RIFLE).release(), V(7, 3));
    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(SerializeWeaponMounts(out.get(), true, owner.weaponMounts, &game), 1);
    std::vector<uint8_t> bytes = WrittenBytes(*out);
    struct Case
    {
        size_t at;
        uint8_t value;
        const char* reason;
    };
    // Numbers are stored with the low byte first, so 0x7f in byte 3 turns the count from 1 into
    // 0x7f000001, while bytes 12 and 16 are the low bytes of the type and the kind.
    const Case cases[] = {
        {3, 0x7f, "count"},  // a count beyond the bytes there
        {12, 16, "type 16"}, // a mount holding something else
        {16, 10, "kind 10"}, // a weapon kind the creator refuses
    };
    for (const Case& c : cases)
    {
        // A fresh copy for each case keeps the damage to a single byte, so the logged reason
        // belongs to that byte.
        std::vector<uint8_t> damaged = bytes;
        damaged[c.at] = c.value;
        CArmedCreature copy(&game);
        ScopedLogCapture log;
        std::unique_ptr<CMemoryFile> in = ReadableFile(damaged);
        EXPECT_EQ(SerializeWeaponMounts(in.get(), false, copy.weaponMounts, &game), 0) << c.reason;
        EXPECT_NE(log.All().find(c.reason), std::string::npos) << log.All();
    }
    // A record that ends three bytes early must be refused like the damaged ones.
    std::unique_ptr<CMemoryFile> cut = ReadableFile(std::vector<uint8_t>(bytes.begin(), bytes.end() - 3));
    CArmedCreature copy(&game);
    ScopedLogCapture log;
    EXPECT_EQ(SerializeWeaponMounts(cut.get(), false, copy.weaponMounts, &game), 0);
}

} // namespace
