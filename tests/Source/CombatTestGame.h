// The world test game with what weapons and projectiles ask besides: the
// earth depth below a point, the polar stage, the laser texture, and every
// sprite set the weapon and projectile kinds add.
#pragma once
#include "DynamicObject.h"
#include "RandomTables.h"
#include "WorldTestGame.h"

namespace world_test
{

class CCombatWorld : public CFakeWorld
{
public:
    FIXED_FLOAT_16 GetEarthDepth(FIXED_FLOAT_16 /*x*/) const override { return earthDepth; }

    FIXED_FLOAT_16 earthDepth;
};

class CCombatWindow : public CFakePlayWindow
{
public:
    bool IsPolarStage() const override { return polarStage; }
    IDibBitmap* GetLaserBitmap() const override { return laserBitmap; }

    bool polarStage = false;
    IDibBitmap* laserBitmap = nullptr;
};

class CCombatTestGame : public CWorldTestGame
{
public:
    CCombatTestGame()
    {
        AddLoadedSet("HelicopterPoliceLights", 1, 8, 8);
        const char* shots[] = {"bullet",     "bullet2",     "tank_bullet", "rocket",
                               "ufo_bullet", "ufo_bullet2", "ufo_blueshar"};
        for (const char* name : shots)
            AddLoadedSet(name, 1, 8, 4);
        AddLoadedSet("mine", 2, 14, 10);
        AddLoadedSet("mine_signal", 1, 16, 16);
        AddLoadedSet("drill_bomb", 4, 10, 20);
        explosions = AddLoadedSet("obj_explosion", 4, 16, 16);
        AddLoadedSet("ufo_laser", 1, 8, 32);
        combatWindow.explosionSprites[0] = explosions;
        combatWindow.explosionSprites[1] = explosions;
        combatWindow.explosionSprites[2] = explosions;
        combatWindow.laserBitmap = sprites.GetSpriteSetNamed("ufo_laser")->frames[0];
        g_GameRandomTableIndex = 0;
        for (int i = 0; i < 1024; i++)
            g_GameRandomTable[i] = (i * 7919) % 32768;
    }
    ~CCombatTestGame() override { combatWorld.DeleteAllAdded(); }

    IWorldServices* GetWorldServices() override { return hasWorld ? &combatWorld : nullptr; }
    IPlayWindow* GetPlayWindow() override { return hasWindow ? &combatWindow : nullptr; }
    int GetGameEffectIndex(EGameEffect effect) override
    {
        return effect >= 0 && effect < EFFECTS ? effectIndex[effect] : -1;
    }

    // The objects given to the level of a type, in order.
    std::vector<CBaseObject*> AddedOfType(int type) const
    {
        std::vector<CBaseObject*> found;
        for (CBaseObject* object : combatWorld.added)
            if (object->type == type)
                found.push_back(object);
        return found;
    }

    CCombatWorld combatWorld;
    CCombatWindow combatWindow;
    CSpriteSet* explosions = nullptr;
    static const int EFFECTS = GAME_EFFECT_SPHERE_HIT + 1;
    int effectIndex[EFFECTS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// Makes the object a worm of 20 x 20 centred at (x, y), the target the
// armed kinds are tried against.
inline void ShapeAsTestWorm(CDynamicObject& worm, double x, double y)
{
    worm.type = OBJECT_TYPE_WORM;
    const TVector2D_16 corners[4] = {V(-10, 10), V(10, 10), V(10, -10), V(-10, -10)};
    worm.SetShape(corners, 4);
    worm.position = V(x, y);
}

} // namespace world_test
