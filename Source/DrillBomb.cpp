/*
 * Runs a bomb that falls nose first, bores into the ground below the surface line and explodes at
 * a depth drawn when it enters. Move picks the forces from the height and the drilling flag,
 * integrates them through CDynamicObject::Move, then calls Drill while the bomb is underground.
 * Drill sets the flag once, stops the fall, and later ends the bomb by Destroy or by plain
 * removal. The same flag answers the stuck-in-earth hook that chooses the explosion flash.
 */
#include "DrillBomb.h"

#include "DibBitmap.h"
#include "RandomTables.h"
#include "SpriteSet.h"
#include "serializer.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 DRILL_THRUST = FIXED_FLOAT_16::FromInt(1000);
const FIXED_FLOAT_16 DRILLING_DRAG = FIXED_FLOAT_16::FromInt(8);
const int SHALLOWEST_TARGET = 128;
const FIXED_FLOAT_16 DRILL_FRAME_STEP = FIXED_FLOAT_16::FromRaw(26214); // 0.4 frame a tick

// Stuck in the earth, it explodes with the other flash.
bool IsDrilling(const CDynamicObject* projectile)
{
    const CDrillBomb* bomb = dynamic_cast<const CDrillBomb*>(projectile);
    return bomb && bomb->drilling;
}

// Stores the hook during static initialisation and yields true. The table is a function-local
// static, so it exists by then whichever source file initialises first.
const bool s_bHookRegistered = (ObjectKindHooks().isStuckInEarth = IsDrilling, true);

} // namespace

CDrillBomb::CDrillBomb(CGameBase* gameObject)
    : CProjectile(gameObject), drillThrust(), drilling(false), drillingDrag(DRILLING_DRAG), earthDepth(),
      targetDepth(-ONE), animationPhase(), frameCount(0), halfHeight()
{
    (void)s_bHookRegistered;
}

CDrillBomb::~CDrillBomb() {}

int CDrillBomb::Init()
{
    return CProjectile::Init();
}

int CDrillBomb::SelectVariant(int kind)
{
    if (!CProjectile::SelectVariant(kind))
        return 0;
    IDibBitmap* frame = GetSprite(0, 0);
    if (!frame)
        return 0;
    drillThrust = DRILL_THRUST;
    frameCount = namedSets.GetCount() > 0 ? namedSets[0]->frameCount : 0;
    halfHeight = FIXED_FLOAT_16::FromInt(BitmapHeight(frame) / 2);
    return 1;
}

void CDrillBomb::RunProcess()
{
    if (removed)
        return;
    CProjectile::RunProcess();
}

void CDrillBomb::Move()
{
    const IWorldServices* world = GetWorldServices(game);
    const TVector2D_16 g = world ? world->GetGravityVector() : TVector2D_16();
    const FIXED_FLOAT_16 surfaceY = SurfaceY();
    // With y up the thrust is negative. Against a drilling drag of 8, thrust 1000 settles at v.y =
    // -125, where -1000 + 8 * 125 is zero; gravity's y plays no part underground.
    const FIXED_FLOAT_16 thrustY = drilling ? -drillThrust : ZERO;
    const TVector2D_16 v = GetSpeedVector();
    // Taken before the step, so Drill judges this tick by where the bomb was at its start.
    const FIXED_FLOAT_16 bottom = position.y - halfHeight;
    TVector2D_16 a;
    if (bottom > surfaceY)
        a = TVector2D_16(g.x - airDrag * v.x, g.y + thrustY - airDrag * v.y);
    else if (drilling)
        a = TVector2D_16(g.x, thrustY - drillingDrag * v.y);
    else
        a = TVector2D_16(g.x - groundFriction * v.x, ZERO);
    SetAccelerationVector(a);
    CDynamicObject::Move();
    rotation = movementDirection;
    if (bottom < surfaceY)
        Drill(bottom, surfaceY);
}

void CDrillBomb::Drill(FIXED_FLOAT_16 bottom, FIXED_FLOAT_16 surfaceY)
{
    if (!drilling)
    {
        speed = ZERO;
        rotation = TVector2D_16(ZERO, -ONE);
        animating = true;
        drilling = true;
        const IWorldServices* world = GetWorldServices(game);
        earthDepth = world ? world->GetEarthDepth(position.x) : ZERO;
        if (earthDepth >= ONE)
        {
            // An earth depth of 400 gives 272 here and a target from 128 to 399 for a non-negative
            // table value. A depth of 100 makes the divisor 1 and the target 128, which the test
            // below cuts back to 100.
            const int deeper = earthDepth.ToInt() - SHALLOWEST_TARGET;
            targetDepth = FIXED_FLOAT_16::FromInt(SHALLOWEST_TARGET +
                                                  ReadGameRandomTable() % (deeper > 1 ? deeper : 1));
        }
    }
    const FIXED_FLOAT_16 depth = targetDepth < ZERO || targetDepth > earthDepth ? earthDepth : targetDepth;
    if (bottom > surfaceY - depth)
        return;
    const IWorldServices* world = GetWorldServices(game);
    const int64_t x = position.x.Raw(), margin = halfHeight.Raw();
    if (world && (x > int64_t(world->GetActiveAreaRight()) * 65536 + margin ||
                  x < int64_t(world->GetActiveAreaLeft()) * 65536 - margin))
    {
        removed = true;
        return;
    }
    Destroy(false);
}

void CDrillBomb::AnimationRun()
{
    animationPhase += DRILL_FRAME_STEP;
    const FIXED_FLOAT_16 frames = FIXED_FLOAT_16::FromInt(frameCount);
    // The step is under one frame, so a single subtraction is enough to wrap.
    if (frameCount > 0 && animationPhase >= frames)
        animationPhase -= frames;
    currentFrame = animationPhase.ToInt();
}

void CDrillBomb::Destroy(bool byWorm)
{
    CProjectile::Destroy(byWorm);
}

void CDrillBomb::Draw(IDibBitmap* target)
{
    if (removed)
        return;
    CProjectile::Draw(target);
    DrawDestroyedExplosion(target);
}

int CDrillBomb::Serialize(IFile* file, bool isWriting)
{
    if (!CProjectile::Serialize(file, isWriting))
        return 0;
    // Reading and writing share this order, so moving a line changes the record.
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(drillThrust);
    helper.Serialize(drilling);
    helper.Serialize(drillingDrag);
    helper.Serialize(earthDepth);
    helper.Serialize(targetDepth);
    helper.Serialize(animationPhase);
    helper.Serialize(frameCount);
    helper.Serialize(halfHeight);
    return FinishRecord(helper, "drill bomb record");
}
