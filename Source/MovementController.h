// How the input controllers steer the worm: thrust, a turn rate, or a
// direction to turn to. The worm applies the steering in its next tick.
#pragma once
#include "FixedPoint.h"

class IDibBitmap;

class IMovementController
{
public:
    virtual ~IMovementController() {}

    // 0 to 1.0 of the medium's thrust range.
    virtual void SetBurrowAcceleration(FIXED_FLOAT_16 acceleration) = 0;
    // A share of the medium's turn rate; positive turns counter-clockwise
    // (y up).
    virtual void SetTurnSpeed(FIXED_FLOAT_16 speed) = 0;
    // Turns at `speed` toward `direction` and stops on it.
    virtual void TurnToDirection(const TVector2D_16& direction, FIXED_FLOAT_16 speed) = 0;
    // The unit direction of movement.
    virtual TVector2D_16 GetDirection() const = 0;
    virtual void Draw(IDibBitmap* target) = 0;
    // Forgets the stored target direction, so that the stored input steers
    // by turn rate (the keys do this before every turn).
    virtual void ClearInputDirection() = 0;
};
