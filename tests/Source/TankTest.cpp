/*
 * Checks the tank's three kinds: their table values, when the gun fires, how a tank lands, what is
 * saved and where its parts are drawn. The fixture registers the sprite sets first, because a kind
 * whose art is not loaded is refused. Make then selects the kind, initialises the tank and stands
 * it on the surface. The firing tests put a worm into the tank's noticed list by hand, let
 * AnalizeSituation choose the attacking state, and then count the projectiles the game was given.
 */
#include "Tank.h"

#include "CombatTestGame.h"
#include "ObjectCreator.h"
#include "RandomTables.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace world_test;

namespace
{

class TankTest : public ::testing::Test
{
protected:
    TankTest()
    {
        const char* sets[] = {"Tank", "Tank_polar_1", "Tank_polar_2"};
        for (const char* name : sets)
            game.AddLoadedSet(name, 1, 80, 32);
        const char* tracks[] = {"TankTrackRight", "Tank_polar_1_track", "Tank_polar_2_track"};
        // The track sets get four frames where the bodies get one, and trackFrameCount is expected
        // to be 4.
        for (const char* name : tracks)
            game.AddLoadedSet(name, 4, 80, 12);
    }

    std::unique_ptr<CTank> Make(int kind)
    {
        std::unique_ptr<CTank> tank(new CTank(&game));
        // EXPECT and not ASSERT, because gtest's ASSERT can return only from a void function and
        // this one returns the tank.
        EXPECT_EQ(tank->SelectVariant(kind), 1) << kind;
        EXPECT_EQ(tank->Init(), 1) << kind;
        // On the surface line.
        tank->position = V(0, tank->bodyHeight.ToDouble() / 2);
        return tank;
    }

    // A worm of 20 x 20 centred at (x, y).
    std::unique_ptr<CDynamicObject> Worm(double x, double y)
    {
        std::unique_ptr<CDynamicObject> worm(new CDynamicObject(&game));
        ShapeAsTestWorm(*worm, x, y);
        return worm;
    }

    // Counts the projectiles added to the game so far, so a shot shows as a rise between two
    // calls.
    size_t Shells() const { return game.AddedOfType(OBJECT_TYPE_PROJECTILE).size(); }

    CCombatTestGame game;
};

TEST_F(TankTest, EveryKindTakesItsRow)
{
    struct Case
    {
        int kind;
        double width, height, health, mass, scale;
        int weapon, ammunition;
        TVector2D_16 mount;
        bool snow;
    };
    const Case cases[] = {
        {TANK_KIND_TANK, 66, 28, 100, 55, 0.8, WEAPON_KIND_CANNON, 15, V(61, 5), false},
        {TANK_KIND_POLAR_MAIN, 74, 29, 100, 55, 0.9, WEAPON_KIND_CANNON, 15, V(55, 5), true},
        {TANK_KIND_POLAR_LITE, 78, 31, 75, 40, 0.8, WEAPON_KIND_LITE_CANNON, 25, V(32, 21), true},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CTank> tank = Make(c.kind);
        EXPECT_EQ(tank->bodyWidth, F(c.width)) << c.kind;
        EXPECT_EQ(tank->bodyHeight, F(c.height)) << c.kind;
        EXPECT_EQ(tank->health, F(c.health)) << c.kind;
        EXPECT_EQ(tank->collisionMass, F(c.mass)) << c.kind;
        // Compared with a tolerance because 0.8 and 0.9 have no exact fixed-point value.
        EXPECT_NEAR(tank->scale.ToDouble(), c.scale, 0.0001) << c.kind;
        EXPECT_EQ(tank->morale, F(250));
        EXPECT_EQ(tank->trackFrameCount, 4);
        EXPECT_EQ(tank->smokeOffset, V(-20, 4));
        EXPECT_EQ((tank->flags & VEHICLE_FLAG_SNOW_WHEELS) != 0, c.snow) << c.kind;
        ASSERT_EQ(tank->weaponMounts.GetCount(), 1);
        EXPECT_EQ(tank->weaponMounts[0]->offset, c.mount);
        CWeapon* weapon = MountedWeapon(tank->weaponMounts[0]);
        ASSERT_NE(weapon, nullptr);
        EXPECT_EQ(weapon->variant, c.weapon) << c.kind;
        EXPECT_EQ(weapon->ammunition, c.ammunition) << c.kind;
    }
}

// A kind the class does not know is refused, not made as a zero-size tank
// without sprites or gun.
TEST_F(TankTest, UnknownKindsAreRefused)
{
    // Values on both sides of the known kinds. A refusal must also leave the object empty, with no
    // sprite sets and no mounts.
    for (int kind : {0, 4, 19, -1})
    {
        CTank tank(&game);
        EXPECT_EQ(tank.SelectVariant(kind), 0) << kind;
        EXPECT_EQ(tank.namedSets.GetCount(), 0);
        EXPECT_EQ(tank.weaponMounts.GetCount(), 0);
    }
    CObjectCreator creator(&game);
    // The creator passes the refusal on as null, so its callers never receive a half-built tank.
    EXPECT_EQ(creator.CreateObject(OBJECT_TYPE_TANK, 4), nullptr);
    std::unique_ptr<CBaseObject> made(creator.CreateObject(OBJECT_TYPE_TANK, TANK_KIND_POLAR_LITE));
    EXPECT_NE(dynamic_cast<CTank*>(made.get()), nullptr);
    // A game with no sprite sets: even a known kind is refused when its art is not there.
    CCombatTestGame bare;
    CTank withoutArt(&bare);
    EXPECT_EQ(withoutArt.SelectVariant(TANK_KIND_TANK), 0);
}

TEST_F(TankTest, ShellsComeOneReloadApartUntilTheGunIsSpent)
{
    std::unique_ptr<CTank> tank = Make(TANK_KIND_TANK);
    std::unique_ptr<CDynamicObject> worm = Worm(150, 30);
    tank->noticedObjects.Add(worm.get());
    tank->AnalizeSituation();
    ASSERT_EQ(tank->aiState, CAR_STATE_ATTACKING);
    std::vector<int> shotTicks;
    // Fifteen shots 115 ticks apart end at tick 14 * 115 = 1610. The limit of 1775 leaves room for
    // the change to running, and stops the loop if that never comes.
    for (int tick = 0; tick < 15 * 115 + 50 && tank->aiState != CAR_STATE_RUNNING; tick++)
    {
        // Taken before both calls, so a shell is credited to this tick whichever of them adds it.
        const size_t before = Shells();
        tank->PerformActivity();
        tank->RunProcess();
        if (Shells() > before)
            shotTicks.push_back(tick);
    }
    ASSERT_EQ(shotTicks.size(), 15u);
    EXPECT_EQ(shotTicks.front(), 0) << "in the tick it first analyses";
    for (size_t i = 1; i < shotTicks.size(); i++)
        EXPECT_EQ(shotTicks[i] - shotTicks[i - 1], 115) << i;
    EXPECT_EQ(game.sounds.front(), 7);
    EXPECT_EQ(tank->aiState, CAR_STATE_RUNNING) << "a spent gun sends it away";
    // The worm is declared after the tank and so is destroyed first. Taking it out of the list
    // keeps the tank from holding a dead pointer.
    tank->RemoveNoticedObject(worm.get());
}

// A gun fires only when it was aimed this tick: a shell fired from an aim
// refused by the turret would start from the weapon's old muzzle point, or
// from the origin before the first aim.
TEST_F(TankTest, ATankFiresOnlyInsideItsForwardCone)
{
    struct Case
    {
        const char* name;
        double tankVx;
        int facing;
        double wormX, wormY;
        bool fires;
    };
    // Tank at (0, 14), gun at (61, 5): the muzzle is at (61, 19) facing
    // right, the aim 5 above the worm.
    const Case cases[] = {
        {"ahead", 0, 0, 150, 30, true},
        {"45 degrees up", 0, 0, 161, 114, true},
        {"more than 45 degrees up", 0, 0, 161, 115, false},
        {"behind a moving tank", 40, 0, -150, 30, false},
        {"ahead of a tank backing away", -40, 0, 150, 30, false},
        {"behind a standing tank", 0, 0, -150, 30, true},
        {"ahead of a tank driving on", 40, 0, 150, 30, true},
    };
    for (const Case& c : cases)
    {
        // The game is shared by all cases, so shells from the case before would otherwise be
        // counted in this one.
        game.combatWorld.DeleteAllAdded();
        std::unique_ptr<CTank> tank = Make(TANK_KIND_TANK);
        tank->ChangeOrientation(c.facing);
        // Speed is kept without a sign and the direction carries it: -40 becomes speed 40 along
        // (-1, 0). A standing tank gets direction (1, 0).
        tank->speed = F(c.tankVx < 0 ? -c.tankVx : c.tankVx);
        tank->movementDirection = V(c.tankVx < 0 ? -1 : 1, 0);
        std::unique_ptr<CDynamicObject> worm = Worm(c.wormX, c.wormY);
        tank->noticedObjects.Add(worm.get());
        tank->AnalizeSituation();
        ASSERT_EQ(tank->aiState, CAR_STATE_ATTACKING) << c.name;
        tank->ActivityAttacking();
        const std::vector<CBaseObject*> shells = game.AddedOfType(OBJECT_TYPE_PROJECTILE);
        EXPECT_EQ(!shells.empty(), c.fires) << c.name;
        if (!shells.empty())
        {
            // 40 lies between the origin at 0 and the muzzle at 61, so it tells the two starting
            // points apart.
            EXPECT_GT(shells[0]->position.x.ToDouble(), 40) << c.name << ": from the muzzle, not the origin";
        }
        tank->RemoveNoticedObject(worm.get());
    }
}

TEST_F(TankTest, ALandingAtNoHorizontalSpeedDrivesOnForward)
{
    std::unique_ptr<CTank> tank = Make(TANK_KIND_POLAR_LITE);
    // The body is 31 high and rests at 15.5, so the tank starts half a unit in the air and has to
    // land during the ten moves.
    tank->position = V(0, 16);
    tank->speed = F(0);
    for (int i = 0; i < 10; i++)
        tank->Move();
    EXPECT_NEAR(tank->position.y.ToDouble(), 15.5, 0.001);
    EXPECT_EQ(tank->movementDirection, V(1, 0));
}

TEST_F(TankTest, ASavedTankKeepsItsTrackAndItsGunsAmmunition)
{
    std::unique_ptr<CTank> tank = Make(TANK_KIND_POLAR_MAIN);
    for (int i = 0; i < 7; i++)
        tank->RunProcess();
    // Different from the 15 a new tank has, so finding 6 in the copy proves that it came from the
    // record.
    MountedWeapon(tank->weaponMounts[0])->SetAmmoQuantity(6);
    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(tank->Serialize(out.get(), true), 1);
    const std::vector<uint8_t> bytes = WrittenBytes(*out);
    std::unique_ptr<CTank> copy = Make(TANK_KIND_POLAR_MAIN);
    std::unique_ptr<CMemoryFile> in = ReadableFile(bytes);
    ASSERT_EQ(copy->Serialize(in.get(), false), 1);
    // The reader must end exactly at the last byte. Stopping short or running over would put
    // whatever follows in a save out of step.
    EXPECT_EQ(in->GetCurPos(), int(bytes.size()));
    EXPECT_EQ(copy->trackPhase, tank->trackPhase);
    EXPECT_EQ(copy->trackFrameCount, 4);
    ASSERT_EQ(copy->weaponMounts.GetCount(), 1);
    EXPECT_EQ(MountedWeapon(copy->weaponMounts[0])->ammunition, 6);
    EXPECT_EQ(copy->bodyOffset, V(12, 0)) << "from the kind again";

    // A record cut short is refused.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 2);
    std::unique_ptr<CTank> short_ = Make(TANK_KIND_POLAR_MAIN);
    std::unique_ptr<CMemoryFile> partial = ReadableFile(cut);
    EXPECT_EQ(short_->Serialize(partial.get(), false), 0);
}

TEST_F(TankTest, TheLightPolarTanksBodyAndTrackSitOffItsPosition)
{
    std::unique_ptr<CTank> tank = Make(TANK_KIND_POLAR_LITE);
    tank->position = V(0, 15.5);
    tank->RunProcess();
    EXPECT_EQ(tank->drawOffset, V(0, 3));
    game.drawer.calls.clear();
    tank->IsVisibleOnScreenToDraw(&game.screen);
    tank->PreDraw(&game.screen);
    tank->Draw(&game.screen);
    // The body is drawn first and the track second. With the position at 15.5, the body offset of
    // 3 gives 18.5 above the surface, and the track sits at 15.5 - 12 = 3.5.
    ASSERT_EQ(game.drawer.calls.size(), 2u);
    // World (0, 0) is the screen centre (240, 160), y down on the screen.
    EXPECT_EQ(game.drawer.calls[0].y, FIXED_FLOAT::FromDouble(160 - 18.5));
    EXPECT_EQ(game.drawer.calls[1].operation, CRecordingObjectDrawer::Op_RotatedBitmapTransparent);
    EXPECT_EQ(game.drawer.calls[1].y, FIXED_FLOAT::FromDouble(160 - 3.5)) << "12 below the position";
    tank->ChangeOrientation(1);
    tank->RunProcess();
    // Turning mirrors the horizontal part of the offset, which is 0 for this kind, so nothing
    // changes. The main polar tank below has 12 there and shows the flip.
    EXPECT_EQ(tank->drawOffset, V(0, 3));
    std::unique_ptr<CTank> main = Make(TANK_KIND_POLAR_MAIN);
    main->ChangeOrientation(1);
    main->RunProcess();
    EXPECT_EQ(main->drawOffset, V(-12, 0)) << "mirrored with the facing";
}

} // namespace
