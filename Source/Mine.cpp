/*
 * Takes a mine through its fall and its wait on the ground, on top of the shared projectile
 * behaviour. SelectVariant fetches the blink frame and the signal picture and must succeed before
 * the mine is used. RunProcess opens the parachute, lets the projectile base advance, then steps
 * the signal phase while no parachute is held. The phase sets the opacities from which Draw makes
 * the circles.
 */
#include "Mine.h"

#include "GameBase.h"
#include "ObjectDrawer.h"
#include "SpriteSet.h"
#include "serializer.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 FRAME_0_TIME = FIXED_FLOAT_16::FromInt(2);
const FIXED_FLOAT_16 FRAME_1_TIME = FIXED_FLOAT_16::FromRaw(32768); // 0.5 s
const FIXED_FLOAT_16 LANDING_SPEED_LIMIT = FIXED_FLOAT_16::FromInt(50);
const int32_t CIRCLE_SCALES[CMine::SIGNAL_CIRCLES] = {32768, 42598, 52429}; // 0.5, 0.65, 0.8
const FIXED_FLOAT_16 PARACHUTE_HEIGHT = FIXED_FLOAT_16::FromInt(15);
const FIXED_FLOAT_16 PARACHUTE_BELOW_TOP = FIXED_FLOAT_16::FromInt(2);
// One signal cycle is 33 ticks.
const FIXED_FLOAT_16 SIGNAL_STEP = FIXED_FLOAT_16::FromRaw(13107);   // 0.2
// 33 steps of 13107 make 432531, one more than this limit, so the 33rd tick sets the phase back to
// 0.
const FIXED_FLOAT_16 SIGNAL_CYCLE = FIXED_FLOAT_16::FromRaw(432530); // 6.6
const int SIGNAL_LIT = 160;
const int SIGNAL_FADE = 20;

} // namespace

CMine::CMine(CGameBase* gameObject)
    : CProjectile(gameObject), frame0Time(FRAME_0_TIME), frame1Time(FRAME_1_TIME), circleScale(),
      circleOpacity(), signalPhase(), signalBitmap(nullptr)
{
    bitmapChosenByObject = true;
    landingSpeedLimit = LANDING_SPEED_LIMIT;
}

CMine::~CMine()
{
    signalBitmap = nullptr;
}

int CMine::Init()
{
    return CProjectile::Init();
}

int CMine::SelectVariant(int kind)
{
    if (!CProjectile::SelectVariant(kind))
        return 0;
    animationLength = frame0Time;
    animating = true;
    for (int i = 0; i < SIGNAL_CIRCLES; i++)
        circleScale[i] = FIXED_FLOAT_16::FromRaw(CIRCLE_SCALES[i]);
    currentBitmap = GetSprite(0, currentFrame);
    CSpriteSetManager* manager = game ? game->GetSpriteSetManager() : nullptr;
    CSpriteSet* signal = manager ? manager->GetSpriteSetNamed("mine_signal") : nullptr;
    // A missing set or one without frames leaves null here, and the 0 then returned makes
    // CreateObject discard the mine.
    signalBitmap = signal && signal->frames && signal->frameCount >= 1 ? signal->frames[0] : nullptr;
    return signalBitmap ? 1 : 0;
}

void CMine::NotifyObjectEvent(CBaseObject* sender, int event)
{
    CProjectile::NotifyObjectEvent(sender, event);
    // Set after the base has handled the event, so that upright wins over a rotation given there.
    if (event == PROJECTILE_EVENT_FIRED)
        rotation = TVector2D_16(ZERO, ONE);
}

void CMine::Destroy(bool /*byWorm*/)
{
    CProjectile::Destroy(false);
}

void CMine::Move()
{
    MoveFreeFallingOrWithParachute();
}

void CMine::RunProcess()
{
    if (removed)
        return;
    // Opens above height 15 and only while the mine moves downward, so one thrown upward coasts to
    // its peak first.
    if (!parachuteInUse && position.y > PARACHUTE_HEIGHT && (speed * movementDirection.y) < ZERO)
        UseParachute(ZERO, GetShapeBounds().height / 2 - PARACHUTE_BELOW_TOP);
    CProjectile::RunProcess();
    if (!destroyed && !parachute)
        RunSignalCycle();
    // Rebuilt from (0, -1) on each pass, so the parachute's swing is added once and does not pile
    // up.
    drawOffset = TVector2D_16(ZERO, -ONE);
    if (parachute)
        drawOffset += GetSwingUnderParachuteOffset();
}

void CMine::RunSignalCycle()
{
    signalPhase += SIGNAL_STEP;
    if (signalPhase > SIGNAL_CYCLE)
        signalPhase = ZERO;
    const int lit = signalPhase.ToInt();
    for (int i = 0; i < SIGNAL_CIRCLES; i++)
    {
        // Circle i lights while the phase is between i and i + 1, then fades by 20 a tick: 160,
        // 140 and so on to 20, then 0, which takes 8 ticks. From phase 3 to the wrap no circle
        // lights, so the signal pauses.
        if (lit == i)
            circleOpacity[i] = SIGNAL_LIT;
        else
            circleOpacity[i] = circleOpacity[i] > SIGNAL_FADE ? circleOpacity[i] - SIGNAL_FADE : 0;
    }
}

void CMine::AnimationRun()
{
    if (animationTick != 0)
        return;
    if (currentFrame == 0)
    {
        currentFrame = 1;
        animationLength = frame1Time;
    }
    else
    {
        currentFrame = 0;
        animationLength = frame0Time;
    }
    currentBitmap = GetSprite(0, currentFrame);
}

void CMine::Draw(IDibBitmap* target)
{
    if (removed)
        return;
    if (parachuteInUse)
        DrawUsedParachute(target);
    currentBitmap = GetSprite(0, currentFrame);
    CProjectile::Draw(target);
    if (!destroyed && !parachute)
        DrawSignalCircles(target);
    DrawDestroyedExplosion(target);
}

void CMine::DrawSignalCircles(IDibBitmap* target)
{
    IPlayWindow* window = GetPlayWindow(game);
    IGameServices* services = GetGameServices(game);
    IObjectDrawer* drawer = services ? services->GetObjectDrawer() : nullptr;
    if (!window || !drawer || !signalBitmap)
        return;
    const TPlayCamera& camera = window->GetCamera();
    const FIXED_FLOAT_16 x = CameraScreenX(camera, position.x + drawOffset.x);
    const FIXED_FLOAT_16 y = CameraScreenY(camera, position.y + drawOffset.y);
    for (int i = 0; i < SIGNAL_CIRCLES; i++)
    {
        const FIXED_FLOAT_16 circle = camera.m_nScale * circleScale[i];
        if (circleOpacity[i] >= 1 && BitmapReachesTarget(signalBitmap, target, x, y, circle))
            drawer->DrawRotatedBitmapTransparent(signalBitmap, target, x.ToFixed(), y.ToFixed(),
                                                 FIXED_FLOAT(), circle, circleOpacity[i] - 255, 0);
    }
}

int CMine::Serialize(IFile* file, bool isWriting)
{
    if (!CProjectile::Serialize(file, isWriting))
        return 0;
    // The same calls read and write, so their order is the record layout. Circle scales and the
    // signal bitmap are left out because SelectVariant supplies them.
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(frame0Time);
    helper.Serialize(frame1Time);
    for (int i = 0; i < SIGNAL_CIRCLES; i++)
        helper.Serialize(circleOpacity[i]);
    helper.Serialize(signalPhase);
    return FinishRecord(helper, "mine record");
}
