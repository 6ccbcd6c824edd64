// The police car: follows the digging worm along the surface at a station
// of its own, so that a group of them spreads out above it, keeps its
// distance once the worm nears the surface and shoots when it is out.
#pragma once
#include "Car.h"

class CPoliceCar : public CCar
{
public:
    explicit CPoliceCar(CGameBase* game);

    void NotifyObjectEvent(CBaseObject* sender, int event) override;
    void AnalizeSituation() override;
    // The chase of the station above the worm.
    void ActivityCalm() override;
    // Keeps 150.0 away and shoots a worm that is out.
    void ActivityEscaping() override;

    // The x this car chases: the worm's own, or the first point beside it
    // that no other police car holds.
    FIXED_FLOAT_16 FindStation() const;

private:
    // One thrust or turning decision towards the station.
    void ChaseStation();
};
