// Helicopters: gunships with machine guns or rockets, mine and drill-bomb
// droppers, the unarmed cargo helicopter and the police helicopter that
// shadows the worm. Every kind is a row of one table.
#pragma once
#include "Flyer.h"

enum EHelicopterKind
{
    HELICOPTER_KIND_ASSAULT = 1,
    HELICOPTER_KIND_POLICE = 2,
    HELICOPTER_KIND_CARGO = 3,
    HELICOPTER_KIND_ROCKETS = 4,
    HELICOPTER_KIND_MINES = 5,
    HELICOPTER_KIND_DRILL = 6,
    HELICOPTER_KIND_POLAR_ATTACK = 7,
    HELICOPTER_KIND_POLAR_ROCKETS = 8
};

class CHelicopter : public CHullFlyer
{
public:
    explicit CHelicopter(CGameBase* game);

    // The rotor runs two frames.
    int Init() override;
    // 0 for a kind outside 1..8, a missing sprite set or a weapon that
    // cannot be made.
    int SelectVariant(int kind) override;
    void RunProcess() override;
    // The rotor and the lights over the body.
    void Draw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;

    // Fields after the shared ones, in record order.
    // Whole part = the rotor frame shown.
    FIXED_FLOAT_16 rotorFrame;
    int rotorFrameCount;
    // 0..511, +32 a tick.
    int lightPhase;
    // Not saved: SelectVariant sets it.
    FIXED_FLOAT_16 rotorHeight;

protected:
    // Mines droppers attack whenever they see the worm, drill-bomb
    // droppers only while it is wholly in the earth, the rest while it is
    // out.
    bool AttacksTarget() const override;
};

// Hovers over a deep worm at a station of its own, backs off and shoots
// when the worm comes up.
class CPoliceHelicopter : public CHelicopter
{
public:
    explicit CPoliceHelicopter(CGameBase* game);

    int Serialize(IFile* file, bool isWriting) override;
    void NotifyObjectEvent(CBaseObject* sender, int event) override;
    void AnalizeSituation() override;
    // Shadowing the worm from its station.
    void ActivityCalm() override;
    void ActivityWorried() override;
    // Standing off and shooting.
    void ActivityEscaping() override;
    void ActivityAttacking() override;

    // The station x this helicopter takes over the worm: the worm's x, or
    // the first of worm x + 60, - 60, + 120 ... (own side first) that no
    // other police helicopter holds.
    FIXED_FLOAT_16 FindStation() const;

private:
    // A tick in which it turns does nothing else in that activity.
    bool TurnNow();
    void PressOn();
    void HoldBack();
};
