/*
 * Breaks a hydrant into a timed water jet and makes it whole again when the time is up. Brake
 * builds the stream, gives it to the world and links the two objects both ways. RunProcess counts
 * the ticks down, then unlinks the stream and marks it removed, as the destructor does. A save
 * keeps the link as an id, which RestoreMissingPointers turns back into a pointer once the objects
 * can be looked up.
 */
#include "FireHydrant.h"

#include "GameBase.h"
#include "ObjectCreator.h"
#include "WaterStream.h"
#include "serializer.h"

namespace
{

const int TICKS_PER_SECOND = 33;
const int DRAWING_LEVEL = 201;
const FIXED_FLOAT_16 HALF_WIDTH = FIXED_FLOAT_16::FromRaw(163840); // 2.5
const FIXED_FLOAT_16 HALF_HEIGHT = FIXED_FLOAT_16::FromInt(5);
const FIXED_FLOAT_16 POWER = FIXED_FLOAT_16::FromInt(100);
const FIXED_FLOAT_16 STREAM_TIME = FIXED_FLOAT_16::FromInt(5);
const int SCORE = 10;
const int GAME_MODE_CRATES = 3;

} // namespace

CFireHydrant::CFireHydrant(CGameBase* gameObject)
    : CDynamicObject(gameObject), power(), nozzleOffset(), streamTime(), broken(false), streamTicks(0),
      score(0), waterStream(nullptr), m_nSavedStreamId(0)
{
    type = OBJECT_TYPE_FIRE_HYDRANT;
    drawingLevel = DRAWING_LEVEL;
}

CFireHydrant::~CFireHydrant()
{
    // A jet without its hydrant ends with it.
    if (waterStream)
    {
        // The back link is cleared first, so the stream never points at a dead hydrant while it
        // waits for its removal.
        waterStream->hydrant = nullptr;
        waterStream->removed = true;
    }
}

int CFireHydrant::Init()
{
    return CDynamicObject::Init();
}

int CFireHydrant::SelectVariant(int kind)
{
    RemoveSprites();
    const TVector2D_16 box[] = {TVector2D_16(-HALF_WIDTH, HALF_HEIGHT), TVector2D_16(HALF_WIDTH, HALF_HEIGHT),
                                TVector2D_16(HALF_WIDTH, -HALF_HEIGHT),
                                TVector2D_16(-HALF_WIDTH, -HALF_HEIGHT)};
    SetShape(box, 4);
    power = POWER;
    const IPlayWindow* window = GetPlayWindow(game);
    // A zero score makes Brake skip AddScore altogether.
    score = window && window->GetGameMode() == GAME_MODE_CRATES ? 0 : SCORE;
    // The middle of the box's top edge, measured from the centre of an upright hydrant.
    nozzleOffset = TVector2D_16(FIXED_FLOAT_16(), HALF_HEIGHT);
    streamTime = STREAM_TIME;
    broken = false;
    if (!AddSpriteSet("fire_hydrant"))
        return 0;
    variant = kind;
    return 1;
}

void CFireHydrant::Brake()
{
    const CObjectCreator creator(game);
    CWaterStream* stream = dynamic_cast<CWaterStream*>(creator.CreateWaterStream(0));
    // A stream that fails here is not yet in the world, so it is deleted on the spot. The hydrant
    // stays unbroken.
    if (!stream || !stream->LoadSprites() || !stream->Init())
    {
        delete stream;
        if (game)
            game->SetFinished(0);
        return;
    }
    const FIXED_FLOAT_16 rx = rotation.x, ry = rotation.y;
    const FIXED_FLOAT_16 ox = nozzleOffset.x, oy = nozzleOffset.y;
    // Turns the nozzle offset with the hydrant, whose upright direction is (0, 1). An offset of
    // (0, 5) stays (0, 5) when upright and becomes (5, 0) when the direction is (1, 0).
    stream->position = position + TVector2D_16(ox * ry + oy * rx, oy * ry - ox * rx);
    stream->SetPower(power);
    IWorldServices* world = GetWorldServices(game);
    if (!world)
    {
        // Nowhere to spray: the jet would belong to no one.
        delete stream;
        return;
    }
    // From here on the world owns the stream, and the hydrant only refers to it.
    world->AddObject(stream);
    waterStream = stream;
    stream->hydrant = this;
    // Five seconds at 33 ticks give 165. The product is taken in 64 bits so that a long time
    // cannot wrap.
    streamTicks = static_cast<int>((int64_t(streamTime.Raw()) * TICKS_PER_SECOND) >> 16);
    broken = true;
    IPlayWindow* window = GetPlayWindow(game);
    if (window && score >= 1)
        window->AddScore(score, position.x, position.y, false);
}

void CFireHydrant::RunProcess()
{
    if (removed)
        return;
    CDynamicObject::RunProcess();
    if (!broken)
        return;
    streamTicks--;
    if (streamTicks > 0)
        return;
    // The link may already be empty if the stream went first; the hydrant still becomes whole.
    if (waterStream)
    {
        waterStream->hydrant = nullptr;
        waterStream->removed = true;
    }
    waterStream = nullptr;
    broken = false;
}

void CFireHydrant::Draw(IDibBitmap* target)
{
    currentSpriteSet = 0;
    currentFrame = 0;
    CDynamicObject::Draw(target);
}

int CFireHydrant::Serialize(IFile* file, bool isWriting)
{
    if (!CDynamicObject::Serialize(file, isWriting))
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(power);
    helper.Serialize(nozzleOffset);
    helper.Serialize(streamTime);
    helper.Serialize(broken);
    helper.Serialize(streamTicks);
    helper.Serialize(score);
    unsigned int streamId = PointerIdOf(waterStream);
    helper.Serialize(streamId);
    if (!isWriting)
    {
        // The id cannot be resolved while records are still being read, so the pointer stays null
        // until the restore pass.
        waterStream = nullptr;
        m_nSavedStreamId = streamId;
    }
    return FinishRecord(helper, "fire hydrant record");
}

void CFireHydrant::RestoreMissingPointers()
{
    CDynamicObject::RestoreMissingPointers();
    const uint32_t id = m_nSavedStreamId;
    // The id serves one restore only.
    m_nSavedStreamId = 0;
    const IWorldServices* world = GetWorldServices(game);
    CWaterStream* found =
        id != 0 && world ? dynamic_cast<CWaterStream*>(world->FindObjectWithPointerId(id)) : nullptr;
    // A stream clears one hydrant's link when it goes, so it keeps one: the
    // hydrant restored last takes it from any other.
    if (found && found->hydrant && found->hydrant != this && found->hydrant->waterStream == found)
        found->hydrant->waterStream = nullptr;
    // Null when the id finds no water stream; a broken hydrant then just counts down without a
    // jet.
    waterStream = found;
    if (waterStream)
        waterStream->hydrant = this;
}
