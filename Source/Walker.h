// What the people and animals of a level share: the pull-driven motion of
// walkers with the landing on the surface line, the walk and run frame
// stepping, the morale each kind loses when something near it is
// destroyed, the close-contact latch, and the random draws of their
// analyses.
#pragma once
#include "Creature.h"

// One row of a morale table: a destroyed sender of this type with a
// variant in first..last costs `loss`.
struct TMoraleLoss
{
    int type;
    int firstVariant;
    int lastVariant;
    int32_t lossRaw;
};
const int ANY_LAST_VARIANT = 1000000;

// The first row that names the sender; 0 for a sender no row names.
FIXED_FLOAT_16 MoraleLossFor(const TMoraleLoss* rows, int count, const CBaseObject* sender);

// The worm within 10.0 of the actor's box, both ways, costs morale once
// per approach; farther away the latch opens again.
void ApplyContactLatch(CActorWithAI& actor, const CObjectWithShape& other, FIXED_FLOAT_16 cost);

// A percentage (0..100) and a per-mille (0..1000) from the game table.
int DrawPercentage();
int DrawPerMille();
// Two per-mille draws, both at most limit.
bool DrawPerMillePairAtMost(int limit);

// The bottom and top of the bounding rectangle (y up).
FIXED_FLOAT_16 BoundingBottom(const CObjectWithShape& object);
FIXED_FLOAT_16 BoundingTop(const CObjectWithShape& object);
// The level's surface line and gravity; 0 and none without a level.
FIXED_FLOAT_16 LevelSurfaceY(CGameBase* game);
TVector2D_16 LevelGravity(CGameBase* game);
// +1 facing right, -1 facing left.
int FacingSign(const CBaseObject& object);

// Sets the acceleration from a vector: its length, and its direction
// taken from the components scaled by 0.1 so large values cannot overflow.
void SetAccelerationVector(CDynamicObject& object, const TVector2D_16& a);

// One tick of a walker: falling with drag in the air, pulled along and
// braked by friction on the ground, then lifted onto the surface line.
// True when the walker landed this tick (it was lifted).
bool MoveWalker(CCreature& walker);
// The speed becomes |v.x| along +x or -x by the sign of v.x (0 counts as
// positive).
void RunAlongSurface(CDynamicObject& object);

// 24.8 frame positions: advances and wraps at count frames; never below 0.
void StepFrame(FIXED_FLOAT& position, FIXED_FLOAT step, int count);

// Frames in one of the object's named sets; 0 when it has none.
int NamedSetFrameCount(const CBaseObject& object, int set);

// Moment of inertia of a body box by the walkers' rule, kept raw.
FIXED_FLOAT BodyInertia(FIXED_FLOAT_16 width, FIXED_FLOAT_16 height, int massFactor);

// The rectangle width x height centred on the position.
void SetCentredBox(CObjectWithShape& object, FIXED_FLOAT_16 width, FIXED_FLOAT_16 height);

// Lies wholly left or right of the level layout's x range.
bool IsOutsideLayoutX(CGameBase* game, const CObjectWithShape& object);

// A walker is removed once it has walked more than its body width out of
// the active area on the side it faces.
void RemoveWhenWalkedOutOfTheActiveArea(CActor& walker);

// The running activity of people and animals: at full pull away from the
// target, turning when it faces it; removed once wholly outside the layout.
void RunFromTarget(CCreature& walker);
