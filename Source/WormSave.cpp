// The worm's part of a saved game. A saved game is outside input: every
// count is held to what the structure can keep and to the bytes left, the
// frame counts come from the sets placement took, and the medium stays an
// id until every object of the save is there to be found.
#include "BackgroundObject.h"
#include "EngineLog.h"
#include "IFile.h"
#include "SpriteSet.h"
#include "Worm.h"
#include "serializer.h"

namespace
{

const int POINT_RECORD_BYTES = 16;  // point, fall velocity
const int HISTORY_RECORD_BYTES = 4; // one step
const int PIECE_RECORD_BYTES = 20;  // position, angle, velocity
const int ABILITY_RECORD_BYTES = 26;
const int MAX_PIECES = WORM_BODY_POINTS + 1;

bool RefuseCount(const CWorm& worm, const char* what, int count)
{
    EngineLog(LOG_ERROR, "Objects", "%s: %d %s in the saved worm", worm.identifier.GetDataConst(), count,
              what);
    return false;
}

} // namespace

int CWorm::Serialize(IFile* file, bool isWriting)
{
    if (CActor::Serialize(file, isWriting) != 1)
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(burrowThrust);
    helper.Serialize(minBurrowThrust);
    helper.Serialize(maxBurrowThrust);
    helper.Serialize(turnSpeed);
    helper.Serialize(maxTurnSpeed);
    helper.Serialize(inputBurrowAcceleration);
    helper.Serialize(inputTurnSpeed);
    helper.Serialize(inputDirection);
    helper.Serialize(inputLockTicks);
    helper.Serialize(inputLocked);
    helper.Serialize(turnTargetDirection);
    helper.Serialize(turningToTarget);
    helper.Serialize(reservedFlag);
    helper.Serialize(mediumDrag);
    helper.Serialize(segmentCount);
    helper.Serialize(segmentLength);
    helper.Serialize(bodyPointSpacing);
    helper.Serialize(oscillationAmplitude);
    helper.Serialize(oscillationPhase);
    helper.Serialize(oscillationBlend);
    helper.Serialize(oscillationBlendTarget);
    helper.Serialize(oscillationBlendRate);
    helper.Serialize(nitroSpeedFactor);
    helper.Serialize(skipSpeedCorrection);
    helper.Serialize(boundsCollision);
    helper.Serialize(backgroundCollision);
    helper.Serialize(actorCollision);
    // The frames drawn are those of the sets placement took; a saved count
    // beyond them would index past their frames.
    int savedHeadFrames = headFrameCount, savedBodyFrames = bodyFrameCount;
    helper.Serialize(savedHeadFrames);
    helper.Serialize(savedBodyFrames);
    helper.Serialize(biteFrame);
    helper.Serialize(biteSpeed);
    helper.Serialize(eatenMass);
    helper.Serialize(sizeScale);
    helper.Serialize(speedUpgrade);
    helper.Serialize(skinUpgrade);
    helper.Serialize(nitroUpgrade);
    helper.Serialize(fireBallUpgradeTier);
    helper.Serialize(targetSizeScale);
    helper.Serialize(sizeFrom);
    helper.Serialize(sizeUndershoot);
    helper.Serialize(sizeOvershoot);
    helper.Serialize(sizeMark1);
    helper.Serialize(sizeMark2);
    helper.Serialize(sizePhase);
    helper.Serialize(sizePhaseRate);
    helper.Serialize(skinBlink);
    helper.Serialize(skinBlinkPosition);
    helper.Serialize(skinBlinkSpeed);
    helper.Serialize(exploded);
    helper.Serialize(explosionCountdown);
    helper.Serialize(explosionDelay);
    helper.Serialize(lastMovement);
    helper.Serialize(comboCounter);
    helper.Serialize(comboFloorY);
    if (!helper.IsComplete())
        return FinishRecord(helper, "worm record");
    if (!isWriting)
    {
        headFrameCount = headSprites ? headSprites->frameCount : 0;
        bodyFrameCount = bodySprites ? bodySprites->frameCount : 0;
        // The body has 100 points; the geometry of more segments is nonsense.
        if (segmentCount < 0 || segmentCount > WORM_BODY_POINTS)
            return RefuseCount(*this, "segments", segmentCount);
    }

    int abilityCount = WORM_ABILITIES;
    helper.Serialize(abilityCount);
    if (!isWriting && helper.IsComplete() &&
        (abilityCount > WORM_ABILITIES || !IsReadableCount(helper, abilityCount, ABILITY_RECORD_BYTES)))
        return RefuseCount(*this, "abilities", abilityCount);
    for (int i = 0; i < abilityCount && helper.IsComplete(); i++)
    {
        helper.Serialize(abilityAvailable[i]);
        helper.Serialize(abilityChargesPerGrant[i]);
        helper.Serialize(abilityCharges[i]);
        helper.Serialize(abilityRunning[i]);
        helper.Serialize(abilityDuration[i]);
        helper.Serialize(abilityTimer[i]);
        helper.Serialize(abilityTokensNeeded[i]);
        helper.Serialize(abilityTokens[i]);
    }

    int pointCount = bodyPoints.GetCount();
    helper.Serialize(pointCount);
    if (!isWriting && helper.IsComplete())
    {
        if (pointCount > WORM_BODY_POINTS || !IsReadableCount(helper, pointCount, POINT_RECORD_BYTES))
            return RefuseCount(*this, "body points", pointCount);
        bodyPoints.Empty();
        bodyPointVelocities.Empty();
    }
    for (int i = 0; i < pointCount && helper.IsComplete(); i++)
    {
        TVector2D_16 point = isWriting ? bodyPoints[i] : TVector2D_16();
        TVector2D_16 velocity =
            isWriting && i < bodyPointVelocities.GetCount() ? bodyPointVelocities[i] : TVector2D_16();
        helper.Serialize(point);
        helper.Serialize(velocity);
        if (!isWriting && helper.IsComplete() && bodyPoints.Add(point) && !bodyPointVelocities.Add(velocity))
            bodyPoints.RemoveAt(bodyPoints.GetCount() - 1);
    }

    int historyCount = movementHistory.GetCount();
    helper.Serialize(historyCount);
    if (!isWriting && helper.IsComplete())
    {
        if (historyCount > WORM_MOVEMENT_HISTORY ||
            !IsReadableCount(helper, historyCount, HISTORY_RECORD_BYTES))
            return RefuseCount(*this, "movement steps", historyCount);
        movementHistory.Clear();
    }
    for (int i = 0; i < historyCount && helper.IsComplete(); i++)
    {
        FIXED_FLOAT_16 step = isWriting ? movementHistory[i] : FIXED_FLOAT_16();
        helper.Serialize(step);
        if (!isWriting && helper.IsComplete())
            movementHistory.Add(step);
    }

    int pieceCount = piecePositions.GetCount();
    if (isWriting)
    {
        // The lists are kept together; a shorter one would be read past.
        if (pieceAngles.GetCount() < pieceCount)
            pieceCount = pieceAngles.GetCount();
        if (pieceVelocities.GetCount() < pieceCount)
            pieceCount = pieceVelocities.GetCount();
    }
    helper.Serialize(pieceCount);
    if (!isWriting && helper.IsComplete())
    {
        if (pieceCount > MAX_PIECES || !IsReadableCount(helper, pieceCount, PIECE_RECORD_BYTES))
            return RefuseCount(*this, "pieces", pieceCount);
        if (exploded && pieceCount >= 1)
            StartDestroyedExplosion();
        piecePositions.Empty();
        pieceAngles.Empty();
        pieceVelocities.Empty();
    }
    for (int i = 0; i < pieceCount && helper.IsComplete(); i++)
    {
        TVector2D_16 piecePosition = isWriting ? piecePositions[i] : TVector2D_16();
        FIXED_FLOAT_16 pieceAngle = isWriting ? pieceAngles[i] : FIXED_FLOAT_16();
        TVector2D_16 pieceVelocity = isWriting ? pieceVelocities[i] : TVector2D_16();
        helper.Serialize(piecePosition);
        helper.Serialize(pieceAngle);
        helper.Serialize(pieceVelocity);
        if (!isWriting && helper.IsComplete())
        {
            piecePositions.Add(piecePosition);
            pieceAngles.Add(pieceAngle);
            pieceVelocities.Add(pieceVelocity);
        }
    }
    if (!isWriting)
    {
        // The rebuilt sprites follow the body read; the saved pieces may be
        // fewer or more. Every list holds exactly the saved pieces, a piece
        // without a rebuilt sprite is not drawn.
        if (!exploded)
            pieceSprites.Empty();
        while (pieceSprites.GetCount() > piecePositions.GetCount())
            pieceSprites.RemoveAt(pieceSprites.GetCount() - 1);
        while (pieceSprites.GetCount() < piecePositions.GetCount() && pieceSprites.Add(nullptr))
        {
        }
    }

    // Reading never looks at the current medium: the world reading the
    // record has already deleted the objects of the level it replaces.
    uint32_t mediumId = isWriting ? PointerIdOf(moveThroughObject) : 0;
    helper.Serialize(mediumId);
    if (!isWriting)
    {
        savedMediumId = helper.IsComplete() ? mediumId : 0;
        moveThroughObject = nullptr;
        // A loaded worm waits for new touches.
        turnTargetDirection = TVector2D_16();
        turningToTarget = false;
        inputBurrowAcceleration = inputTurnSpeed = FIXED_FLOAT_16();
        inputDirection = TVector2D_16();
        inputLockTicks = 0;
        inputLocked = false;
    }
    return FinishRecord(helper, "worm record");
}

void CWorm::RestoreMissingPointers()
{
    CActor::RestoreMissingPointers();
    if (savedMediumId == 0)
        return;
    IWorldServices* world = GetWorldServices(game);
    CBaseObject* found = world ? world->FindObjectWithPointerId(savedMediumId) : nullptr;
    savedMediumId = 0;
    // Only a background object is a medium; any other class keeps the worm
    // without one until the collision pass assigns it.
    moveThroughObject =
        found && (found->flags & OBJECT_FLAG_BACKGROUND) ? dynamic_cast<CBackgroundObject*>(found) : nullptr;
}
