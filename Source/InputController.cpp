/*
 * Turns touches and hardware keys into steering calls on the worm's movement controller, and a
 * slider drag or the zoom keys into a zoom percentage for the play window. A pad touch enters with
 * its slot number, is checked against the slot holding the pad, and goes on to the single-touch
 * method, which stores the drag vector and steers by it; the slider instead sends single touches
 * on as slot 0. PostConstruct loads the images, so it has to run before Draw can show them. The
 * worm, window and drawer are looked up at each use and may be null.
 */
#include "InputController.h"

#include "DibBitmap.h"
#include "GameBase.h"
#include "ImageLoad.h"
#include "MathHelpers.h"
#include "MovementController.h"
#include "ObjectDrawer.h"
#include "WorldServices.h"

// The view's switch between one touch and several (the engine's shell).
void iPhone_EnableMultiTouch(bool enable);

namespace
{

const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const int RESOLUTION_480_BY_360 = 22;

// The pad.
const FIXED_FLOAT_16 PAD_RADIUS = FIXED_FLOAT_16::FromInt(70);
// Wider than the drawn pad, so a press up to 50 pixels outside its rim still takes it.
const FIXED_FLOAT_16 PAD_CAPTURE_RADIUS = FIXED_FLOAT_16::FromInt(120);
const FIXED_FLOAT_16 PAD_KNOB_TRAVEL = FIXED_FLOAT_16::FromInt(40);
const FIXED_FLOAT_16 PAD_EDGE_DISTANCE = FIXED_FLOAT_16::FromInt(80);
// On the 480 x 360 screen the pad is smaller and sits higher.
const FIXED_FLOAT_16 PAD_SMALL_SCALE = FIXED_FLOAT_16::FromRaw(0xB333); // 0.7
const FIXED_FLOAT_16 PAD_SMALL_EDGE_SHIFT = FIXED_FLOAT_16::FromInt(20);
const FIXED_FLOAT_16 PAD_SMALL_BOTTOM_DISTANCE = FIXED_FLOAT_16::FromInt(100);
// Touches on that screen are re-read from the device position of their
// slot, which runs over 1024 x 768.
const int DEVICE_WIDTH = 1024, DEVICE_HEIGHT = 768;
const int SMALL_SCREEN_WIDTH = 480, SMALL_SCREEN_HEIGHT = 360;
const int TOUCH_SLOTS = 6;

// The slider.
const FIXED_FLOAT SLIDER_LEFT = FIXED_FLOAT::FromInt(405);
const FIXED_FLOAT SLIDER_TOP = FIXED_FLOAT::FromInt(75);
const FIXED_FLOAT SLIDER_WIDTH = FIXED_FLOAT::FromInt(50);
const FIXED_FLOAT SLIDER_HEIGHT = FIXED_FLOAT::FromInt(100);
const FIXED_FLOAT SLIDER_RIGHT_HANDED_INSET = FIXED_FLOAT::FromInt(455);
// Raw 15300 is 100 * 153, and 153 / 256 is 0.6 in 24.8, so this is SLIDER_HEIGHT at the low scale.
const FIXED_FLOAT SLIDER_LOW_HEIGHT = FIXED_FLOAT::FromRaw(15300);       // 59.77
const FIXED_FLOAT_16 SLIDER_LOW_SCALE = FIXED_FLOAT_16::FromRaw(0x999A); // 0.6
const int LOW_SCREEN_HEIGHT = 320;
const FIXED_FLOAT SLIDER_TOUCH_MARGIN = FIXED_FLOAT::FromInt(10);
const FIXED_FLOAT KNOB_MIN = FIXED_FLOAT::FromInt(13);
const FIXED_FLOAT KNOB_MAX = FIXED_FLOAT::FromInt(88);
// Equal to KNOB_MAX - KNOB_MIN, the bottom of the travel, so the knob starts at 0 percent.
const FIXED_FLOAT KNOB_START = FIXED_FLOAT::FromInt(75);
const FIXED_FLOAT HUNDRED_PERCENT = FIXED_FLOAT::FromInt(100);
const FIXED_FLOAT ZOOM_KEY_STEP = FIXED_FLOAT::FromInt(2); // percent a tick
const int TRACK_ALPHA = -128, TRACK_DRAGGED_ALPHA = -196;
const int KNOB_DRAGGED_ALPHA = -32;
// While dragged, a magnified copy beside the slider shows the setting the
// finger hides.
const FIXED_FLOAT MAGNIFIED_SHIFT = FIXED_FLOAT::FromInt(80);
const FIXED_FLOAT_16 MAGNIFIED_SCALE = FIXED_FLOAT_16::FromRaw(85197); // 1.3
const FIXED_FLOAT MAGNIFIED_STRETCH = FIXED_FLOAT::FromRaw(332);       // 1.3

IMovementController* Worm(CGameBase* game)
{
    IWorldServices* world = GetWorldServices(game);
    return world ? world->GetMovementController() : nullptr;
}

IObjectDrawer* Drawer(CGameBase* game)
{
    IGameServices* services = GetGameServices(game);
    return services ? services->GetObjectDrawer() : nullptr;
}

bool ControlsOnTheRight(CGameBase* game)
{
    IGameServices* services = GetGameServices(game);
    return services && services->AreControlsOnTheRight();
}

IDibBitmap* Screen(CGameBase* game)
{
    return game ? game->m_pScreenBitmap : nullptr;
}

// The caller owns the bitmap: both PostConstruct methods keep it in a field that the destructor
// deletes.
IDibBitmap* LoadImage(CGameBase* game, const char* name)
{
    if (!game)
        return nullptr;
    const CommonString path = game->GetImagesDirectory() + CommonString(name);
    return ImageLoad(game, path.GetDataConst(), nullptr);
}

int Sign(FIXED_FLOAT_16 v)
{
    return v > FIXED_FLOAT_16() ? 1 : (v < FIXED_FLOAT_16() ? -1 : 0);
}

// The fraction cleared.
FIXED_FLOAT Whole(FIXED_FLOAT v)
{
    // Masking the raw value rounds down, not toward zero: 12.75 becomes 12, but -0.25 (raw -64)
    // becomes -1.
    return FIXED_FLOAT::FromRaw(v.Raw() & ~0xFF);
}

FIXED_FLOAT ClampFixed(FIXED_FLOAT v, FIXED_FLOAT low, FIXED_FLOAT high)
{
    return v < low ? low : (v > high ? high : v);
}

} // namespace

// The caller owns the result and still has to call PostConstruct and check its answer.
IInputController* IInputController::CreateController(CGameBase* game)
{
    return new CPointerInputController(game);
}

// ---------------------------------------------------------------------------
// CKeysInputController

CKeysInputController::CKeysInputController(CGameBase* gameObject)
    : game(gameObject), accelerating(false), turning(false)
{
}

bool CKeysInputController::PostConstruct()
{
    return true;
}

// The two flags remember what is held, so a repeated key-down is swallowed without a second call
// on the worm. They are kept up to date even when there is no worm.
bool CKeysInputController::NotifyKeyEvent(int key, int state)
{
    IMovementController* worm = Worm(game);
    IPlayWindow* window = GetPlayWindow(game);
    const bool down = state == 1;
    switch (key)
    {
    case GAME_KEY_TURN_LEFT:
    case GAME_KEY_TURN_RIGHT:
        // One flag serves both turn keys: while one is held, a press of the other is swallowed,
        // and releasing either stops the turn.
        if (down && turning)
            return true;
        if (worm)
        {
            worm->ClearInputDirection();
            // Left is the positive turn and right the negative one, the same signs Steer uses.
            worm->SetTurnSpeed(!down ? FIXED_FLOAT_16() : (key == GAME_KEY_TURN_LEFT ? ONE : -ONE));
        }
        turning = down;
        return true;
    case GAME_KEY_THRUST:
        if (down && accelerating)
            return true;
        if (worm)
            worm->SetBurrowAcceleration(down ? ONE : FIXED_FLOAT_16());
        accelerating = down;
        return true;
    case GAME_KEY_FIRE_BALL:
    case GAME_KEY_NITRO:
    {
        // A release is reported as unused, so the window may still offer it to its own buttons.
        if (!down)
            return false;
        const int ability = key == GAME_KEY_FIRE_BALL ? 1 : 0;
        // A disabled ability is not fired, yet the key still counts as used.
        if (window && window->IsInterfaceEnabled(ability))
            window->UseWormSpecialAbility(ability);
        return true;
    }
    case GAME_KEY_UPGRADE:
        if (!down)
            return false;
        if (window)
        {
            window->OpenUpgradeChoice();
            const int upgradeTooltip = 6;
            if (window->IsShowingTooltip(upgradeTooltip))
                window->HideAndMarkShownTooltip(upgradeTooltip);
        }
        return true;
    default:
        return false;
    }
}

bool CKeysInputController::NotifyPointerEvent(int, int, int)
{
    return false;
}

bool CKeysInputController::NotifyMultiTouchPointerEvent(int, int, int, int)
{
    return false;
}

void CKeysInputController::RunProcess() {}

void CKeysInputController::Draw() {}

void CKeysInputController::CancelFocus() {}

// ---------------------------------------------------------------------------
// CPointerInputController

CPointerInputController::CPointerInputController(CGameBase* gameObject)
    : game(gameObject), padImageScale(ONE), padCentreX(), padCentreY(), padRadius(PAD_RADIUS),
      captureRadius(PAD_CAPTURE_RADIUS), knobTravel(PAD_KNOB_TRAVEL), dragVector(), padPressed(false),
      capturedTouch(-1), padImage(nullptr), knobImage(nullptr)
{
    const FIXED_FLOAT_16 w = FIXED_FLOAT_16::FromInt(BitmapWidth(Screen(game)));
    const FIXED_FLOAT_16 h = FIXED_FLOAT_16::FromInt(BitmapHeight(Screen(game)));
    const bool right = ControlsOnTheRight(game);
    // The pad sits in a bottom corner, 80 pixels from both edges. On 1024 x 768 with the controls
    // on the right, the centre is (944, 688).
    padCentreX = right ? w - PAD_EDGE_DISTANCE : PAD_EDGE_DISTANCE;
    padCentreY = h - PAD_EDGE_DISTANCE;
    if (game && game->GetCurrentResolutionId() == RESOLUTION_480_BY_360)
    {
        // The three lengths shrink together, to about 49, 84 and 28 pixels, so the pad keeps its
        // proportions. The centre moves 20 pixels toward the side edge: x is 420 on the right or
        // 60 on the left, and y is 260.
        padRadius = padRadius * PAD_SMALL_SCALE;
        captureRadius = captureRadius * PAD_SMALL_SCALE;
        knobTravel = knobTravel * PAD_SMALL_SCALE;
        padCentreX += right ? PAD_SMALL_EDGE_SHIFT : -PAD_SMALL_EDGE_SHIFT;
        padCentreY = h - PAD_SMALL_BOTTOM_DISTANCE;
    }
    // Stays on for the pad's lifetime; the destructor switches it off again.
    iPhone_EnableMultiTouch(true);
}

CPointerInputController::~CPointerInputController()
{
    delete padImage;
    delete knobImage;
    iPhone_EnableMultiTouch(false);
}

bool CPointerInputController::PostConstruct()
{
    // Freeing the old images first lets PostConstruct run again without leaking them. If one load
    // fails, the other image stays owned by its field.
    delete padImage;
    delete knobImage;
    padImage = LoadImage(game, "ui\\wasd_pad_1");
    knobImage = LoadImage(game, "ui\\wasd_pad_2");
    if (!padImage || !knobImage)
        return false;
    const int halfWidth = BitmapWidth(padImage) / 2;
    // Scales the image so that its half width equals padRadius: 200 pixels wide with radius 70
    // gives 70 / 100 = 0.7. The knob is drawn with the same factor. An image under 2 pixels wide
    // keeps the scale of one, which avoids a division by zero.
    if (halfWidth > 0)
        padImageScale = padRadius / FIXED_FLOAT_16::FromInt(halfWidth);
    return true;
}

bool CPointerInputController::NotifyKeyEvent(int, int)
{
    return false;
}

// While the pad is held, touches of other slots are refused, so a second finger can neither move
// nor release it.
bool CPointerInputController::NotifyMultiTouchPointerEvent(int x, int y, int touch, int code)
{
    if (padPressed)
    {
        // A press that came through the single-touch path holds slot 0.
        if (capturedTouch == -1 && touch == 0)
            capturedTouch = 0;
        if (touch != capturedTouch)
            return false;
    }
    // NotifyPointerEvent reads capturedTouch to find the device position, so the slot is lent to
    // it for the call. The old value is put back at once; otherwise a refused press would leave
    // its slot marked as the holder.
    const int held = capturedTouch;
    capturedTouch = touch;
    const bool used = NotifyPointerEvent(x, y, code);
    capturedTouch = held;
    if (!used)
        return false;
    // A used release frees the slot and a used press takes it; a move leaves the holder as it was.
    if (code == 2)
        capturedTouch = -1;
    else if (code == 1)
        capturedTouch = touch;
    return true;
}

bool CPointerInputController::NotifyPointerEvent(int x, int y, int code)
{
    TVector2D_16 p(FIXED_FLOAT_16::FromInt(x), FIXED_FLOAT_16::FromInt(y));
    // Without a touch slot (a direct call) the given point is all there is.
    if (game && game->GetCurrentResolutionId() == RESOLUTION_480_BY_360 && capturedTouch >= 0 &&
        capturedTouch < TOUCH_SLOTS)
    {
        // Scales from device to screen size: device (512, 384) becomes (240, 180). The x and y
        // arguments are ignored in this case.
        const int* device = game->m_TouchDevicePos[capturedTouch];
        p.x = FIXED_FLOAT_16::FromInt(
            RoundHalfAwayFromZero(double(device[0]) * SMALL_SCREEN_WIDTH / DEVICE_WIDTH));
        p.y = FIXED_FLOAT_16::FromInt(
            RoundHalfAwayFromZero(double(device[1]) * SMALL_SCREEN_HEIGHT / DEVICE_HEIGHT));
    }
    const TVector2D_16 fromCentre(p.x - padCentreX, p.y - padCentreY);
    switch (code)
    {
    case 1:
        // A press at exactly the capture radius is already outside. A refused press changes
        // nothing, so the caller can pass it on.
        if (!(fromCentre.Length() < captureRadius))
            return false;
        dragVector = fromCentre;
        Steer();
        padPressed = true;
        return true;
    case 3:
        if (!padPressed)
            return false;
        dragVector = fromCentre;
        Steer();
        return true;
    case 2:
        // A release without a held pad is refused, so lifting a finger that never took the pad
        // does not stop the worm.
        if (!padPressed)
            return false;
        if (IMovementController* worm = Worm(game))
        {
            worm->SetBurrowAcceleration(FIXED_FLOAT_16());
            worm->SetTurnSpeed(FIXED_FLOAT_16());
        }
        padPressed = false;
        return true;
    default:
        return false;
    }
}

// Thrust depends on the drag's length and turning on its direction. Thrust goes on at half the
// travel, 20 pixels on the full-size pad, and there is nothing between off and full.
void CPointerInputController::Steer()
{
    IMovementController* worm = Worm(game);
    if (!worm)
        return;
    // An on/off throttle.
    worm->SetBurrowAcceleration(dragVector.Length() < knobTravel / 2 ? FIXED_FLOAT_16() : ONE);
    // The screen's y runs down and the worm's direction has y up, so y changes sign.
    TVector2D_16 u(dragVector.x, -dragVector.y);
    u.Normalize();
    const TVector2D_16 g = worm->GetDirection();
    // The sign of the cross product tells the shorter way round. With the worm heading right, g =
    // (1, 0), and the finger straight above the centre, u = (0, 1), it is 1 and the turn is
    // positive; a finger below gives -1.
    const FIXED_FLOAT_16 cross = g.x * u.y - g.y * u.x;
    // The default also covers a target exactly behind the worm: the cross product is zero but the
    // signs differ, so it turns the positive way.
    FIXED_FLOAT_16 s = ONE;
    if (cross < FIXED_FLOAT_16())
        s = -ONE;
    else if (cross == FIXED_FLOAT_16() && Sign(g.x) == Sign(u.x) && Sign(g.y) == Sign(u.y))
        s = FIXED_FLOAT_16(); // already heading there
    // When the worm already heads there, no call is made and its turning state is left alone.
    if (s != FIXED_FLOAT_16())
        worm->TurnToDirection(u, s);
}

// Steering calls are made as touch events arrive, so a tick has nothing to add.
void CPointerInputController::RunProcess() {}

// Unlike a release, this stops the worm whether or not the pad was held.
void CPointerInputController::CancelFocus()
{
    padPressed = false;
    capturedTouch = -1;
    if (IMovementController* worm = Worm(game))
    {
        worm->SetBurrowAcceleration(FIXED_FLOAT_16());
        worm->SetTurnSpeed(FIXED_FLOAT_16());
    }
}

void CPointerInputController::Draw()
{
    IObjectDrawer* drawer = Drawer(game);
    IDibBitmap* screen = Screen(game);
    if (!drawer || !screen)
        return;
    if (padImage)
        drawer->DrawRotatedBitmap(padImage, screen, padCentreX.ToFixed(), padCentreY.ToFixed(), FIXED_FLOAT(),
                                  padImageScale, 0);
    if (!knobImage)
        return;
    TVector2D_16 knob;
    if (padPressed)
    {
        // The limit applies to the picture alone; Steer works from the full drag. A drag of (60,
        // 80) has length 100 and, with a travel of 40, draws the knob at (24, 32).
        knob = dragVector;
        if (knob.Length() > knobTravel)
        {
            knob.Normalize();
            knob = knob * knobTravel;
        }
    }
    drawer->DrawRotatedBitmap(knobImage, screen, (padCentreX + knob.x).ToFixed(),
                              (padCentreY + knob.y).ToFixed(), FIXED_FLOAT(), padImageScale, 0);
}

// ---------------------------------------------------------------------------
// CScaleInputController

CScaleInputController::CScaleInputController(CGameBase* gameObject)
    : game(gameObject), trackImage(nullptr), knobImage(nullptr), left(), top(), knobX(), knobMin(KNOB_MIN),
      knobMax(KNOB_MAX), knobPosition(KNOB_START), grabOffset(), width(), height(), drawScale(),
      capturedTouch(-1)
{
}

CScaleInputController::~CScaleInputController()
{
    delete trackImage;
    delete knobImage;
}

bool CScaleInputController::PostConstruct()
{
    delete trackImage;
    delete knobImage;
    trackImage = LoadImage(game, "ui\\controls\\scaler");
    knobImage = LoadImage(game, "ui\\controls\\scaler_drag");
    if (!trackImage || !knobImage)
        return false;
    left = SLIDER_LEFT;
    top = SLIDER_TOP;
    width = SLIDER_WIDTH;
    height = SLIDER_HEIGHT;
    drawScale = ONE;
    if (BitmapHeight(Screen(game)) < LOW_SCREEN_HEIGHT)
    {
        height = SLIDER_LOW_HEIGHT;
        drawScale = SLIDER_LOW_SCALE;
    }
    // Mirrors the slider as on a 480 pixel wide screen: the normal right edge, 455, leaves 25
    // pixels, and 480 - 455 puts the left edge at 25.
    if (ControlsOnTheRight(game))
        left = FIXED_FLOAT::FromInt(BitmapWidth(Screen(game))) - SLIDER_RIGHT_HANDED_INSET;
    return true;
}

// The knob runs downward as the percentage falls: with a travel of 75, 100 percent gives 0, 40
// gives 45 and 0 gives 75. The value is not clamped here, and the window is not told.
void CScaleInputController::SetScaleMultiplier(FIXED_FLOAT percent)
{
    knobPosition = ((knobMax - knobMin) * (HUNDRED_PERCENT - percent)) / 100;
}

// Claims the zoom keys, but the zooming is done in RunProcess, which polls them so that a held key
// keeps working.
bool CScaleInputController::NotifyKeyEvent(int key, int)
{
    return key == GAME_KEY_ZOOM_IN || key == GAME_KEY_ZOOM_OUT;
}

bool CScaleInputController::NotifyPointerEvent(int x, int y, int code)
{
    return NotifyMultiTouchPointerEvent(x, y, 0, code);
}

bool CScaleInputController::NotifyMultiTouchPointerEvent(int x, int y, int touch, int code)
{
    const FIXED_FLOAT fingerY = Whole(FIXED_FLOAT::FromInt(y) - top);
    if (code == 1 && capturedTouch == -1)
    {
        // The touch area reaches 10 pixels beyond each side: a slider at 405..455 by 75..175
        // answers from 395..465 by 65..185.
        TRect2D area;
        area.x = left - SLIDER_TOUCH_MARGIN;
        area.y = top - SLIDER_TOUCH_MARGIN;
        area.width = width + SLIDER_TOUCH_MARGIN * 2;
        area.height = height + SLIDER_TOUCH_MARGIN * 2;
        if (!PtInRect(x, y, &area))
            return false;
        capturedTouch = touch;
        // Keeps the finger's distance from the knob, so the knob does not jump when taken. With
        // top 75, a press at y 170 gives fingerY 95; a knob at 13 + 75 = 88 gives an offset of 7.
        grabOffset = fingerY - knobPosition - knobMin;
        return true;
    }
    if (capturedTouch == -1 || touch != capturedTouch)
        return false;
    if (code == 3)
    {
        // Continuing that drag to y 120: 45 - 7 = 38, so knobPosition is 25 and the zoom 100 -
        // 2500 / 75, about 66.7 percent. Whole drops a fraction that SetScaleMultiplier may have
        // left in the knob's position.
        const FIXED_FLOAT k = Whole(ClampFixed(fingerY - grabOffset, knobMin, knobMax));
        knobPosition = k - knobMin;
        const FIXED_FLOAT percent = HUNDRED_PERCENT - knobPosition * HUNDRED_PERCENT / (knobMax - knobMin);
        if (IPlayWindow* window = GetPlayWindow(game))
            window->SetScaleMultiplier(percent);
        return true;
    }
    if (code == 2)
    {
        capturedTouch = -1;
        grabOffset = FIXED_FLOAT();
        return true;
    }
    return false;
}

// Steps from the current zoom setting rather than from the knob, then tells the window and moves
// the knob to match. If both keys are held, zooming in wins.
void CScaleInputController::RunProcess()
{
    if (!game)
        return;
    const bool zoomIn = game->m_KeyDown[GAME_KEY_ZOOM_IN] != 0;
    const bool zoomOut = game->m_KeyDown[GAME_KEY_ZOOM_OUT] != 0;
    if (!zoomIn && !zoomOut)
        return;
    IGameServices* services = GetGameServices(game);
    const FIXED_FLOAT setting = services ? services->GetZoomSetting() : FIXED_FLOAT();
    const FIXED_FLOAT percent = zoomIn ? ClampFixed(setting + ZOOM_KEY_STEP, FIXED_FLOAT(), HUNDRED_PERCENT)
                                       : ClampFixed(setting - ZOOM_KEY_STEP, FIXED_FLOAT(), HUNDRED_PERCENT);
    if (IPlayWindow* window = GetPlayWindow(game))
        window->SetScaleMultiplier(percent);
    SetScaleMultiplier(percent);
}

void CScaleInputController::Draw()
{
    IObjectDrawer* drawer = Drawer(game);
    IDibBitmap* screen = Screen(game);
    if (!drawer || !screen || !trackImage || !knobImage)
        return;
    const bool dragged = capturedTouch != -1;
    const FIXED_FLOAT cx = left + width / 2;
    const FIXED_FLOAT cy = top + height / 2;
    const FIXED_FLOAT scale8 = drawScale.ToFixed();
    // Knob positions are kept in unscaled slider units, so the scale is applied here: at 0.6 the
    // travel of 75 covers about 45 pixels.
    const FIXED_FLOAT knobY = top + (knobMin + knobPosition) * scale8;
    drawer->DrawRotatedBitmapTransparent(trackImage, screen, cx, cy, FIXED_FLOAT(), drawScale,
                                         dragged ? TRACK_DRAGGED_ALPHA : TRACK_ALPHA, 0);
    drawer->DrawRotatedBitmapTransparent(knobImage, screen, cx + knobX * scale8, knobY, FIXED_FLOAT(),
                                         drawScale, dragged ? KNOB_DRAGGED_ALPHA : 0, 0);
    if (!dragged)
        return;
    const FIXED_FLOAT mx = ControlsOnTheRight(game) ? cx + MAGNIFIED_SHIFT : cx - MAGNIFIED_SHIFT;
    // Dividing by scale8 undoes the slider's own scale before the 1.3 is applied. At full scale
    // with cy 125, a knob at y 88 is 37 above the middle and appears about 48 above it, near y 77.
    const FIXED_FLOAT my = cy + (knobY - cy) * MAGNIFIED_STRETCH / scale8;
    drawer->DrawRotatedBitmapTransparent(trackImage, screen, mx, cy, FIXED_FLOAT(), MAGNIFIED_SCALE,
                                         TRACK_ALPHA, 0);
    drawer->DrawRotatedBitmapTransparent(knobImage, screen, mx + knobX * MAGNIFIED_SCALE.ToFixed(), my,
                                         FIXED_FLOAT(), MAGNIFIED_SCALE, 0, 0);
}

// The zoom and the knob stay where the drag left them; grabOffset is set anew by the next press.
void CScaleInputController::CancelFocus()
{
    capturedTouch = -1;
}
