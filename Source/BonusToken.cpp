/*
 * Drives a pickup through its life by counting ticks: waiting unseen, rising along a straight line
 * while it fades in, resting, blinking and being removed, with a separate flight when it is taken.
 * SelectVariant gives it size and lifetime, and PlayAppearAnimation records the path and the wait
 * that RunProcess then works off. The early returns in RunProcess decide which timers stand still
 * in a phase. Draw turns the resulting position, angle, opacity and glow into a plain bitmap with
 * an additive one over it.
 */
#include "BonusToken.h"

#include "ObjectDrawer.h"
#include "RandomTables.h"
#include "SpriteSet.h"
#include "serializer.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
// Rounded down, so 33 steps stop just short of 1 and the 34th, clamped, completes the rise.
const FIXED_FLOAT_16 DT = FIXED_FLOAT_16::FromRaw(1985); // 1/33 s
const int TICKS_PER_SECOND = 33;
const int DRAWING_LEVEL = 201;
const FIXED_FLOAT_16 APPEAR_TIME = FIXED_FLOAT_16::FromRaw(78643);      // 1.2 s
const FIXED_FLOAT_16 DEEP_APPEAR_TIME = FIXED_FLOAT_16::FromRaw(26214); // 0.4 s
const FIXED_FLOAT_16 BLINK_PERIOD = FIXED_FLOAT_16::FromInt(5);
const FIXED_FLOAT_16 ROCK_STEP = FIXED_FLOAT_16::FromRaw(32768); // 0.5 degrees
const FIXED_FLOAT_16 ROCK_LIMIT = FIXED_FLOAT_16::FromInt(5);
const FIXED_FLOAT GLOW_STEP = FIXED_FLOAT::FromRaw(1536);
const FIXED_FLOAT GLOW_MAX = FIXED_FLOAT::FromRaw(65280);
const FIXED_FLOAT_16 TOKEN_SCALE = FIXED_FLOAT_16::FromRaw(52429); // 0.8
const FIXED_FLOAT_16 OPAQUE = FIXED_FLOAT_16::FromInt(255);
// Within this of the surface line a token floats up into the air.
const FIXED_FLOAT_16 SURFACE_BAND = FIXED_FLOAT_16::FromInt(20);
const FIXED_FLOAT_16 DEEP_RISE = FIXED_FLOAT_16::FromInt(15);
const FIXED_FLOAT_16 SHALLOW_EARTH = FIXED_FLOAT_16::FromInt(20);

// Flying off once taken.
const FIXED_FLOAT_16 TAKEN_SPIN = FIXED_FLOAT_16::FromInt(10);
const FIXED_FLOAT_16 FULL_TURN = FIXED_FLOAT_16::FromInt(360);
const FIXED_FLOAT_16 TAKEN_FADE = FIXED_FLOAT_16::FromInt(4);
const FIXED_FLOAT_16 TAKEN_GROWTH = FIXED_FLOAT_16::FromRaw(1311); // 0.02
const FIXED_FLOAT_16 TAKEN_CLIMB = FIXED_FLOAT_16::FromInt(5);
const int TAKEN_TICKS = 61;
const int STAR_PARTICLES = 30;

const int FRAME_STEP = 26; // about 0.1 frame a tick, 24.8
const int MIN_BLINK_STEP = 2;
const int MAX_BLINK_STEP = 16;

struct TTokenKind
{
    int32_t radiusRaw;
};
// Indexed by kind - 1.
const TTokenKind KINDS[] = {{13 << 16}, {8 << 16}, {8 << 16}, {8 << 16}};
const int KIND_COUNT = 4;

// a + (b - a) t, in 64 bits.
FIXED_FLOAT_16 Lerp(FIXED_FLOAT_16 a, FIXED_FLOAT_16 b, FIXED_FLOAT_16 t)
{
    // The weights add up to 65536, so t at 0 gives a and at 1 gives b; a 0, b 255 and t 0.5 make
    // 127.5.
    const int64_t raw = (int64_t(a.Raw()) * (65536 - t.Raw()) + int64_t(b.Raw()) * t.Raw()) >> 16;
    return FIXED_FLOAT_16::FromRaw(FixedPointDetail::Saturate(raw));
}

// low + span r / 100, r a percentage draw.
FIXED_FLOAT_16 PercentOf(int low, int span, int r)
{
    return FIXED_FLOAT_16::FromRaw(
        FixedPointDetail::Saturate((int64_t(low) << 16) + ((int64_t(span) << 16) * r) / 100));
}

int Ticks(FIXED_FLOAT_16 seconds)
{
    // The fraction is cut: 1.2 seconds make 39 ticks and 0.4 seconds 13.
    return static_cast<int>((int64_t(seconds.Raw()) * TICKS_PER_SECOND) >> 16);
}

} // namespace

CBonusToken::CBonusToken(CGameBase* gameObject)
    : CDynamicObject(gameObject), count(0), lifeTicks(0), waiting(false), waitTicks(0),
      appearTime(APPEAR_TIME), riseProgress(ONE), riseStep(), riseStart(), riseTarget(), opacityStart(),
      opacityEnd(), blinking(false), taken(false), takenTicks(0), blinkPeriod(BLINK_PERIOD), reserved(0),
      rockStep(ROCK_STEP), glow(), glowStep(GLOW_STEP), blinkStep(), framePosition()
{
    type = OBJECT_TYPE_BONUS_TOKEN;
    drawingLevel = DRAWING_LEVEL;
    scale = ONE;
    // A token placed without its appear animation rests where it was put,
    // fully visible: the rise counts as done.
    opacity = OPAQUE;
}

CBonusToken::~CBonusToken() {}

int CBonusToken::Init()
{
    return CDynamicObject::Init();
}

int CBonusToken::SelectVariant(int kind)
{
    RemoveSprites();
    if (kind < 1 || kind > KIND_COUNT)
        return 0;
    SetShape(FIXED_FLOAT_16::FromRaw(KINDS[kind - 1].radiusRaw));
    count = 1;
    const int r = ReadGameRandomTable() % 101;
    // 15 to 25 seconds; a draw of 50 gives 20 seconds, or 660 ticks.
    lifeTicks = Ticks(PercentOf(15, 10, r));
    scale = TOKEN_SCALE;
    variant = kind;
    return 1;
}

// Needs the final position, since it becomes the start of the rise. riseProgress stays untouched
// until RunProcess has counted the wait down.
void CBonusToken::PlayAppearAnimation()
{
    waiting = true;
    opacity = ZERO;
    riseStart = position;
    const IWorldServices* world = GetWorldServices(game);
    const FIXED_FLOAT_16 surfaceY = world ? world->GetSurfaceY() : ZERO;
    if (position.y > surfaceY - SURFACE_BAND)
    {
        const FIXED_FLOAT_16 earth = world ? world->GetEarthDepth(position.x) : ZERO;
        const int r = ReadGameRandomTable() % 101;
        // The height is a level coordinate, 5 to 15 over shallow earth and 10 to 80 otherwise; a
        // draw of 50 gives 10 or 45.
        riseTarget =
            TVector2D_16(position.x, earth < SHALLOW_EARTH ? PercentOf(5, 10, r) : PercentOf(10, 70, r));
        waitTicks = Ticks(appearTime);
    }
    else
    {
        riseTarget = TVector2D_16(position.x, position.y + DEEP_RISE);
        // appearTime sets how long the token waits, not how fast it rises, so a deep one starts
        // moving after 13 ticks instead of 39.
        appearTime = DEEP_APPEAR_TIME;
        waitTicks = Ticks(appearTime);
    }
    opacityStart = ZERO;
    opacityEnd = OPAQUE;
}

void CBonusToken::PlayTakenAnimation()
{
    blinking = false;
    // A second call must not burst the stars again; it just restores full opacity.
    if (!taken)
    {
        IGameServices* services = GetGameServices(game);
        if (services)
            services->BurstGameEffect(GAME_EFFECT_CATCH_STAR, position,
                                      services->IsDeviceGLES2() ? STAR_PARTICLES : STAR_PARTICLES / 2);
        taken = true;
    }
    opacity = OPAQUE;
}

void CBonusToken::OffsetPosition(TVector2D_16 offset)
{
    CDynamicObject::OffsetPosition(offset);
    // During the rise RunProcess computes the position from these two ends, so leaving them behind
    // would pull the token back to its old place.
    riseStart += offset;
    riseTarget += offset;
}

void CBonusToken::RunProcess()
{
    if (removed)
        return;
    if (!taken)
    {
        angle += rockStep;
        if (angle >= ROCK_LIMIT)
        {
            // Clamping before the step is reversed keeps the swing at 5 degrees; from upright it
            // takes 10 ticks to reach one side.
            angle = ROCK_LIMIT;
            rockStep = -rockStep;
        }
        else if (angle <= -ROCK_LIMIT)
        {
            angle = -ROCK_LIMIT;
            rockStep = -rockStep;
        }
    }
    CDynamicObject::RunProcess();
    if (removed)
        return;

    glow += glowStep;
    if (glow >= GLOW_MAX)
    {
        // The ramp up from 0 takes 43 ticks, 42 full steps of 1536 and a cut one, and the way down
        // as many.
        glow = GLOW_MAX;
        glowStep = -glowStep;
    }
    else if (glow <= FIXED_FLOAT())
    {
        glow = FIXED_FLOAT();
        glowStep = -glowStep;
    }

    if (waiting)
    {
        waitTicks--;
        if (waitTicks > 0)
        {
            opacity = ZERO;
            // Leaving here keeps lifeTicks whole, so the wait does not shorten the token's life.
            return;
        }
        waiting = false;
        riseProgress = ZERO;
        riseStep = DT;
        return;
    }

    if (taken)
    {
        angle += TAKEN_SPIN;
        if (angle >= FULL_TURN)
            angle -= FULL_TURN;
        opacity -= TAKEN_FADE;
        scale += TAKEN_GROWTH;
        position.y += TAKEN_CLIMB;
        takenTicks++;
        // For a token taken at rest, 60 ticks bring the opacity from 255 to 15 and the height up
        // by 300; the 61st removes it. lifeTicks keeps running meanwhile and can end the flight
        // sooner.
        if (takenTicks >= TAKEN_TICKS)
        {
            removed = true;
            return;
        }
    }

    if (riseProgress < ONE)
    {
        riseProgress += riseStep;
        riseProgress = riseProgress < ZERO ? ZERO : (riseProgress > ONE ? ONE : riseProgress);
        position = TVector2D_16(Lerp(riseStart.x, riseTarget.x, riseProgress),
                                Lerp(riseStart.y, riseTarget.y, riseProgress));
        opacity = Lerp(opacityStart, opacityEnd, riseProgress);
    }

    lifeTicks--;
    if (lifeTicks <= 0)
    {
        blinking = false;
        opacity = ZERO;
        removed = true;
        return;
    }

    const int period = Ticks(blinkPeriod);
    if (blinking)
    {
        opacity += blinkStep;
        if (opacity >= OPAQUE && blinkStep > ZERO)
        {
            opacity = OPAQUE;
            blinkStep = -blinkStep;
        }
        else if (opacity <= ZERO && blinkStep < ZERO)
        {
            opacity = ZERO;
            blinkStep = -blinkStep;
        }
        // The step grows as life runs out: with a period of 165 ticks, 80 left gives 16 x 85 / 165
        // = 8 and 1 left gives 15. The first ticks come out below 2 and are raised to it.
        int size = period > 0 ? MAX_BLINK_STEP * (period - lifeTicks) / period : MIN_BLINK_STEP;
        if (size < MIN_BLINK_STEP)
            size = MIN_BLINK_STEP;
        blinkStep = FIXED_FLOAT_16::FromInt(blinkStep < ZERO ? -size : size);
    }
    else if (!taken && lifeTicks <= period)
    {
        blinking = true;
        opacity = OPAQUE;
        blinkStep = -ONE;
    }
}

void CBonusToken::Draw(IDibBitmap* target)
{
    if (opacity.Raw() < 1)
        return;
    IPlayWindow* window = GetPlayWindow(game);
    IGameServices* services = GetGameServices(game);
    IObjectDrawer* drawer = services ? services->GetObjectDrawer() : nullptr;
    CSpriteSet* set = window ? window->GetBonusSprites(variant) : nullptr;
    if (!drawer || !set || !set->frames || set->frameCount <= 0)
        return;
    const int frameCount = set->frameCount;
    int frame = framePosition.Raw() / 256;
    if (frame < 0 || frame >= frameCount)
        frame = 0;
    // Moves on once per drawing, about ten drawings to a frame, and before the null test, so an
    // empty frame cannot hold the animation up.
    framePosition = FIXED_FLOAT::FromRaw((framePosition.Raw() + FRAME_STEP) % (frameCount * 256));
    IDibBitmap* bitmap = set->frames[frame];
    if (!bitmap)
        return;

    const TPlayCamera& camera = window->GetCamera();
    const FIXED_FLOAT_16 x = CameraScreenX(camera, position.x);
    const FIXED_FLOAT_16 y = CameraScreenY(camera, position.y);
    const FIXED_FLOAT_16 drawn = scale * camera.m_nScale;
    // The remainder keeps the sign of angle, so a rocking -5 becomes 355 below.
    int64_t degrees = angle.Raw() % FULL_TURN.Raw();
    if (degrees < 0)
        degrees += FULL_TURN.Raw();
    const FIXED_FLOAT turn = FIXED_FLOAT_16::FromRaw(static_cast<int32_t>(degrees)).ToFixed();
    if (!BitmapReachesTarget(bitmap, target, x, y, drawn))
        return;
    // The drawer gets the opacity as an offset from full: 255 gives 0 and 55 gives -200.
    drawer->DrawRotatedBitmapTransparent(bitmap, target, x.ToFixed(), y.ToFixed(), turn, drawn,
                                         opacity.ToInt() - 255, 0);
    // Two 24.8 numbers make 16 fraction bits, and the shift by 24 also divides by 256: full
    // opacity and full glow give 254, passed as -1.
    const int64_t g = int64_t(opacity.ToFixed().Raw()) * glow.Raw();
    if (glow.Raw() >= 1 && g >= (int64_t(1) << 16))
        drawer->DrawRotatedBitmapAdditive(bitmap, target, x.ToFixed(), y.ToFixed(), turn, drawn, 255, 255,
                                          192, static_cast<int>(g >> 24) - 255, 0);
}

int CBonusToken::Serialize(IFile* file, bool isWriting)
{
    if (!CDynamicObject::Serialize(file, isWriting))
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(count);
    helper.Serialize(lifeTicks);
    helper.Serialize(waiting);
    helper.Serialize(waitTicks);
    helper.Serialize(appearTime);
    helper.Serialize(riseStart);
    helper.Serialize(riseTarget);
    helper.Serialize(opacityStart);
    helper.Serialize(opacityEnd);
    helper.Serialize(blinking);
    helper.Serialize(taken);
    helper.Serialize(takenTicks);
    helper.Serialize(blinkPeriod);
    helper.Serialize(reserved);
    helper.Serialize(rockStep);
    helper.Serialize(glow);
    helper.Serialize(glowStep);
    helper.Serialize(blinkStep);
    // The two rise fields come last, away from their place in the class; reading relies on this
    // same order.
    helper.Serialize(riseProgress);
    helper.Serialize(riseStep);
    return FinishRecord(helper, "bonus token record");
}
