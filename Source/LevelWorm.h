// What the level world asks of its worm. The world holds the worm the game
// plays with through this, made by the hook below when the world is built,
// so the world's code does not change when the worm's own class does.
#pragma once
#include "FixedPoint.h"

class CBackgroundObject;
class CBaseObject;
class CGameBase;
class CPath;
class IMovementController;

class ILevelWorm
{
public:
    virtual ~ILevelWorm() {}

    // The worm as a level object: its flags, identifier, position, sprites,
    // drawing. Never null.
    virtual CBaseObject* GetObject() = 0;
    virtual IMovementController* GetMovementController() = 0;
    // The tunnel's path the worm feeds; not owned.
    virtual void LinkPath(CPath* path) = 0;
    // A fresh worm at the position, heading along the direction, with that
    // many body segments; false when it cannot be placed.
    virtual bool InitInPosition(TVector2D_16& position, TVector2D_16& direction, int segments) = 0;
    // Back to the state before a level.
    virtual void Reset() = 0;
    virtual void SetSurfaceLine(int wholeUnits) = 0;
    virtual void ChangeMoveThroughObject(CBackgroundObject* object) = 0;
    virtual void SetBurrowAcceleration(FIXED_FLOAT_16 acceleration) = 0;
    // Ability 0 is the nitro.
    virtual void EnableSpecialAbility(int ability, bool enabled) = 0;
    virtual bool IsNitroRunning() const = 0;
};

// Makes the worm of a new level world; the world owns the result. The game's
// own worm unless a test puts another maker in its place; a maker that
// answers null gives worlds without a worm.
typedef ILevelWorm* (*TLevelWormFactory)(CGameBase* game);
TLevelWormFactory& LevelWormFactory();
