/*
 * Puts the game's worm behind the interface the level world talks to. The adapter owns a CWorm by
 * value and passes each call on to it, or sets one of its fields, so the world needs no knowledge
 * of the class. LevelWormFactory hands out a reference to the stored maker, so assigning to it
 * changes which worm later worlds get.
 */
#include "LevelWorm.h"

#include "Worm.h"

namespace
{

// The game's worm, held by value behind the world's seam.
class CGameLevelWorm : public ILevelWorm
{
public:
    explicit CGameLevelWorm(CGameBase* game) : m_Worm(game) {}

    CBaseObject* GetObject() override { return &m_Worm; }
    IMovementController* GetMovementController() override { return &m_Worm; }
    void LinkPath(CPath* path) override { m_Worm.path = path; }
    bool InitInPosition(TVector2D_16& position, TVector2D_16& direction, int segments) override
    {
        return m_Worm.InitInPosition(position, direction, segments);
    }
    void Reset() override { m_Worm.Reset(); }
    void SetSurfaceLine(int wholeUnits) override { m_Worm.comboFloorY = wholeUnits; }
    void ChangeMoveThroughObject(CBackgroundObject* object) override
    {
        m_Worm.ChangeMoveThroughObject(object);
    }
    void SetBurrowAcceleration(FIXED_FLOAT_16 acceleration) override
    {
        m_Worm.SetBurrowAcceleration(acceleration);
    }
    // A level may start with the ability ready.
    void EnableSpecialAbility(int ability, bool enabled) override
    {
        // An ability number outside the array is ignored instead of writing past its end.
        if (ability >= 0 && ability < WORM_ABILITIES)
            m_Worm.abilityAvailable[ability] = enabled;
    }
    bool IsNitroRunning() const override { return m_Worm.IsNitroRunning(); }

private:
    CWorm m_Worm;
};

ILevelWorm* MakeGameLevelWorm(CGameBase* game)
{
    return new CGameLevelWorm(game);
}

} // namespace

TLevelWormFactory& LevelWormFactory()
{
    static TLevelWormFactory s_Factory = MakeGameLevelWorm;
    return s_Factory;
}
