// The gameplay window's camera: the followed point, the zoom, the shake,
// the clamp to the level's bounds and the polar stage's eye.
#include "ApplicationData.h"
#include "BackgroundObject.h"
#include "GameplayWindow.h"
#include "LevelManager.h"
#include "ObjectDrawer.h"
#include "ObjectWithShape.h"
#include "QuandelParticleSystem2.h"
#include "QuandelParticleSystemManager2.h"
#include "RandomTables.h"
#include "Worm.h"

#include <cmath>

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
// One tick is 1985/65536 of a second.
const FIXED_FLOAT_16 TICK_SECONDS = FIXED_FLOAT_16::FromRaw(1985);
const int TICKS_PER_SECOND = 33;
// The worm's speed, per second, at which the zoom is at its slow (closest),
// medium and fast (widest) value.
const FIXED_FLOAT_16 SLOW_SPEED = FIXED_FLOAT_16::FromInt(100);
const FIXED_FLOAT_16 MEDIUM_SPEED = FIXED_FLOAT_16::FromInt(300);
const FIXED_FLOAT_16 FAST_SPEED = FIXED_FLOAT_16::FromInt(700);
// At TICK_SECONDS a tick, 30 ticks are about 0.9 s and 60 ticks about 1.8 s.
const int AIR_LOCK_TICKS = 30;
const int ZOOM_OVERRIDE_TICKS = 60;
// The countdown mode keeps one wide view.
const FIXED_FLOAT_16 COUNTDOWN_SCALE = FIXED_FLOAT_16::FromRaw(49152);         // 0.75
const FIXED_FLOAT_16 COUNTDOWN_SCALE_INVERSE = FIXED_FLOAT_16::FromRaw(87381); // 1.3333
// A shown object pulls the camera at most this far a tick.
const FIXED_FLOAT_16 FOLLOW_STEP = FIXED_FLOAT_16::FromInt(16);
const FIXED_FLOAT ZOOM_SETTING_MAX = FIXED_FLOAT::FromInt(100);

// The polar stage's eye: where it sits in the world, the pupil's ellipse
// (9.0 along 15 degrees, 4.5 across) and how transparently it is drawn.
const TVector2D_16 DINO_EYE(FIXED_FLOAT_16::FromInt(-230), FIXED_FLOAT_16::FromInt(-734));
const double DINO_EYE_ELLIPSE_ANGLE = 15.0;
const double DINO_EYE_MINOR_AXIS = 4.5;
const int DINO_EYE_ALPHA = -96; // 159/255 opacity

const double PI = 3.14159265358979323846;

FIXED_FLOAT_16 Abs(FIXED_FLOAT_16 v)
{
    return v < ZERO ? -v : v;
}

// 1/value rounded to 16.16; 0 for 0.
FIXED_FLOAT_16 Inverse(FIXED_FLOAT_16 value)
{
    return value == ZERO ? ZERO : FIXED_FLOAT_16::FromDouble(1.0 / value.ToDouble());
}

// From the slider's end at 0 toward its end at 100, in single precision as
// the game always did.
FIXED_FLOAT_16 Interpolate(FIXED_FLOAT_16 atZero, FIXED_FLOAT_16 atHundred, float percent)
{
    // The difference is signed, so the range may run downward: from 1.0 (raw 65536) to 0.5 (raw
    // 32768) at 50 percent, delta is -16384 and the result is raw 49152, 0.75.
    const float delta = float(atHundred.Raw() - atZero.Raw()) * percent / 100.0f;
    return FIXED_FLOAT_16::FromRaw(atZero.Raw() + FixedPointDetail::RoundHalfAway(delta));
}

FIXED_FLOAT_16 Clamp01(FIXED_FLOAT_16 v)
{
    return v < ZERO ? ZERO : (v > ONE ? ONE : v);
}

} // namespace

// The order matters. The level runs first so that the follow point sees this tick's positions,
// then the offset is built around that point, then the zoom changes, and only then is the result
// clamped and handed to the particles. When the level does not run, the camera snaps to the worm,
// or keeps its last point if there is no worm.
void CXGameplayWindow::UpdateLevel(bool runLevel)
{
    CWorm* worm = GetWorm();
    TVector2D_16 p = m_vFollowPoint;
    if (runLevel)
    {
        if (m_pLevelManager)
            m_pLevelManager->RunProcess();
        ProcessShowPosition();
        p = m_vFollowPoint;
    }
    else if (worm)
    {
        p = worm->position;
        m_vFollowPoint = p;
    }

    const TCoordRect2D& view = m_Camera.m_rcView;
    // The offset is rebuilt from the view's centre on each call, so a shake is never carried over
    // into the next tick. With a view 480 wide at x 0, no target offset and p.x = 100, the
    // camera's x is 240 - 100 = 140.
    TVector2D_16 base(FIXED_FLOAT_16::FromInt(view.x) + FIXED_FLOAT_16::FromInt(view.width) / 2,
                      FIXED_FLOAT_16::FromInt(view.y) + FIXED_FLOAT_16::FromInt(view.height) / 2);
    base += m_vCameraTargetOffset;
    if (m_nShakeTicks >= 1)
    {
        m_nShakeTicks--;
        int r1 = 0, r2 = 0;
        ReadGameRandomTablePair(r1, r2);
        // For a table value of 0 or more this gives a jolt of -4 to 3 units on each axis.
        base.x += FIXED_FLOAT_16::FromInt(r1 % 8 - 4);
        base.y += FIXED_FLOAT_16::FromInt(r2 % 8 - 4);
    }
    // y is added where x is subtracted because the world's y runs up and the screen's y runs down.
    m_Camera.m_vCamera = TVector2D_16(base.x - p.x, base.y + p.y);
    m_Camera.m_vZoomCentre = p;

    UpdateZoom();
    // UpdateZoom still runs in this mode, which keeps its timers counting, but its scale is
    // overwritten here. The scale and its inverse are set together because they must describe the
    // same zoom.
    if (m_nGameMode == GAME_MODE_COUNTDOWN)
    {
        m_Camera.m_nScale = COUNTDOWN_SCALE;
        m_Camera.m_nScaleInverse = COUNTDOWN_SCALE_INVERSE;
    }
    // The clamp measures the level's edges through the camera, so it needs the final scale. The
    // particle systems come last so that they get the clamped offset.
    ClampCameraToLayout();
    CopyCameraToParticleSystems();
}

// Picks a target scale from the worm's speed and the player's zoom setting, then moves the current
// scale toward it with a limited speed, acceleration and deceleration. A larger scale is a closer
// view. Shrinking the scale is allowed at any time; growing it depends on the two timers below.
void CXGameplayWindow::UpdateZoom()
{
    CWorm* worm = GetWorm();

    // Zooming in waits until the worm has been back in the earth a while,
    // unless the player has just moved the slider or the level is lost.
    if (worm && worm->GetMediumVariant() == BACKGROUND_SKY)
        m_nAirTicks = AIR_LOCK_TICKS;
    bool zoomInAllowed = true;
    if (m_nAirTicks >= 1)
    {
        m_nAirTicks--;
        zoomInAllowed = false;
    }
    // Both timers run down independently, so a slider change during the air lock lifts the lock
    // for its own 60 ticks without resetting it.
    if (m_nZoomOverrideTicks > 0)
    {
        m_nZoomOverrideTicks--;
        zoomInAllowed = true;
    }
    else if (m_bLevelFailed)
        zoomInAllowed = true;

    const FIXED_FLOAT_16 speed = worm ? worm->GetAvgMovement() * TICKS_PER_SECOND : ZERO;
    float percent = 0.0f;
    if (m_nGameMode != GAME_MODE_DASH)
    {
        const TUserProfile* profile = Game()->CurrentProfile();
        // The setting has 8 fraction bits, so dividing the raw value by 256 gives 0 to 100. Dash
        // mode ignores the setting and uses the 0 end of each range.
        percent = profile ? float(profile->m_nZoom.Raw()) / 256.0f : 0.0f;
    }
    const FIXED_FLOAT_16 fast = Interpolate(m_nScaleFastMin, m_nScaleFastMax, percent);
    const FIXED_FLOAT_16 medium = Interpolate(m_nScaleMediumMin, m_nScaleMediumMax, percent);
    const FIXED_FLOAT_16 slow = Interpolate(m_nScaleSlowMin, m_nScaleSlowMax, percent);
    FIXED_FLOAT_16 target;
    // Two straight segments meet at the medium speed. At 500, t is (500 - 300) / (700 - 300) =
    // 0.5, halfway between medium and fast; at 200, t is also 0.5, halfway between slow and
    // medium. Clamping t holds the slow scale below 100 and the fast one above 700.
    if (speed > MEDIUM_SPEED)
    {
        const FIXED_FLOAT_16 t = Clamp01((speed - MEDIUM_SPEED) / (FAST_SPEED - MEDIUM_SPEED));
        target = fast + (ONE - t) * (medium - fast);
    }
    else
    {
        const FIXED_FLOAT_16 t = Clamp01((speed - SLOW_SPEED) / (MEDIUM_SPEED - SLOW_SPEED));
        target = medium + (ONE - t) * (slow - medium);
    }
    m_nScaleTarget = target;

    const FIXED_FLOAT_16 scale = m_Camera.m_nScale;
    if (target == scale)
        return;
    // Brake when the distance left is what the speed needs to stop in.
    const int64_t speedSquared = (int64_t(m_nScalingSpeed.Raw()) * m_nScalingSpeed.Raw()) >> 12;
    // The stopping distance v * v / (2 * deceleration). The shifts by 12 and 4 together remove the
    // 16 extra fraction bits of the squared raw value, which is taken in 64 bits and saturated so
    // that it cannot wrap.
    const FIXED_FLOAT_16 braking =
        FIXED_FLOAT_16::FromRaw(FixedPointDetail::Saturate(speedSquared >> 4)) / (m_nScalingDeceleration * 2);
    if (braking >= Abs(target - scale))
    {
        m_nScalingSpeed -= m_nScalingDeceleration * TICK_SECONDS;
        if (m_nScalingSpeed < ZERO)
            m_nScalingSpeed = ZERO;
    }
    else if (m_nScalingSpeed < m_nScalingSpeedMax)
    {
        m_nScalingSpeed += m_nScalingAcceleration * TICK_SECONDS;
        if (m_nScalingSpeed > m_nScalingSpeedMax)
            m_nScalingSpeed = m_nScalingSpeedMax;
    }
    // The speed is a magnitude without a sign; the direction comes from which side of the scale
    // the target lies on.
    const FIXED_FLOAT_16 step = m_nScalingSpeed * TICK_SECONDS;
    FIXED_FLOAT_16 next = target > scale ? scale + step : scale - step;
    // A step that reaches or passes the target lands exactly on it, so the scale does not swing
    // back and forth around it.
    if ((target > scale && next >= target) || (target < scale && next <= target))
    {
        next = target;
        m_nScalingSpeed = ZERO;
    }
    // A refused zoom-in also drops the speed, so that the zoom starts from rest once it is allowed
    // again.
    if (next <= scale || zoomInAllowed)
    {
        if (next < ZERO)
            next = ZERO;
        m_Camera.m_nScale = next;
        m_Camera.m_nScaleInverse = Inverse(next);
    }
    else
        m_nScalingSpeed = ZERO;
}

// Shifts the camera so that the view does not show space beyond the level's edges. Each edge is
// converted to screen coordinates at the current zoom, and the gap it leaves is added to the
// offset. Without a level manager there are no bounds and the camera stays as it is.
void CXGameplayWindow::ClampCameraToLayout()
{
    if (!m_pLevelManager)
        return;
    const TRect2D_16 bounds = m_pLevelManager->GetLayoutRect();
    const TCoordRect2D& view = m_Camera.m_rcView;
    const FIXED_FLOAT_16 x1 = CameraScreenX(m_Camera, bounds.x);
    const FIXED_FLOAT_16 x2 = CameraScreenX(m_Camera, bounds.x + bounds.width);
    const FIXED_FLOAT_16 y1 = CameraScreenY(m_Camera, bounds.y);
    const FIXED_FLOAT_16 y2 = CameraScreenY(m_Camera, bounds.y + bounds.height);
    const FIXED_FLOAT_16 viewX = FIXED_FLOAT_16::FromInt(view.x);
    const FIXED_FLOAT_16 viewY = FIXED_FLOAT_16::FromInt(view.y);
    const FIXED_FLOAT_16 viewWidth = FIXED_FLOAT_16::FromInt(view.width);
    const FIXED_FLOAT_16 viewHeight = FIXED_FLOAT_16::FromInt(view.height);
    // A level smaller than the view gets both corrections.
    FIXED_FLOAT_16 dx, dy;
    // If the level's left edge lands at 20 in a view that starts at 0, dx becomes -20 and the edge
    // moves back to 0.
    if (x1 > viewX)
        dx += viewX - x1;
    if (x2 < viewWidth)
        dx += viewWidth - x2;
    if (y1 > viewY)
        dy += viewY - y1;
    if (y2 < viewHeight)
        dy += viewHeight - y2;
    m_Camera.m_vCamera += TVector2D_16(dx, dy);
}

// Gives the gameplay effects the same zoom and offset as the level, so that both are drawn in
// register.
void CXGameplayWindow::CopyCameraToParticleSystems()
{
    CQuandelParticleSystemManager2* systems = Game()->particleSystems;
    if (!systems)
        return;
    const FIXED_FLOAT_16 zoom = m_Camera.m_nScale < ZERO ? ZERO : m_Camera.m_nScale;
    const FIXED_FLOAT_16 inverse = Inverse(zoom);
    const int last = Game()->lastGameplayEffect;
    // lastGameplayEffect is an inclusive index. Systems after it keep their own camera, and the
    // second test guards against a list shorter than that.
    for (int i = 0; i <= last && i < systems->GetNumParticleSystems(); i++)
    {
        CQuandelParticleSystem2* system = systems->GetParticleSystemAt(i);
        if (!system)
            continue;
        // Particle space has y down.
        system->zoomCentre = TVector2D_16(m_Camera.m_vZoomCentre.x, -m_Camera.m_vZoomCentre.y);
        system->zoom = zoom;
        system->inverseZoom = inverse;
        system->cameraOrigin = m_Camera.m_vCamera;
    }
}

// Moves the follow point, not the camera itself. The first destroyed focus object takes the camera
// from the worm and is approached in limited steps; once there is none, the point jumps back to
// the worm in a single tick.
void CXGameplayWindow::ProcessShowPosition()
{
    CWorm* worm = GetWorm();
    CBaseObject* shown = nullptr;
    if (m_pLevelManager && m_pLevelManager->destroyedFocusObjects.GetCount() > 0)
        shown = m_pLevelManager->destroyedFocusObjects[0];
    if (!shown)
    {
        if (worm)
            m_vFollowPoint = worm->position;
        return;
    }
    TVector2D_16 p = shown->position;
    if (const CObjectWithShape* object = dynamic_cast<const CObjectWithShape*>(shown))
    {
        // A shaped object is followed by the centre of its bounding rectangle, since its position
        // need not be its middle.
        const TRect2D_16 rect = object->GetBoundingRect();
        p = TVector2D_16(rect.x + rect.width / 2, rect.y + rect.height / 2);
    }
    TVector2D_16 towards = p - m_vFollowPoint;
    // Snapping inside the last step prevents overshoot and keeps a zero vector away from
    // Normalize. From 40 units away the distance goes 40, 24, 8, 0.
    if (towards.Length() < FOLLOW_STEP)
    {
        m_vFollowPoint = p;
        return;
    }
    towards.Normalize();
    m_vFollowPoint += towards * FOLLOW_STEP;
}

void CXGameplayWindow::ShakeEarth()
{
    // A new shake restarts the countdown and does not add to one still running.
    m_nShakeTicks = GAMEPLAY_SHAKE_TICKS;
}

// Stores the slider's value, limited to 0 to 100, in the profile, where UpdateZoom reads it. The
// override timer starts even without a profile.
void CXGameplayWindow::SetScaleMultiplier(FIXED_FLOAT value)
{
    if (TUserProfile* profile = Game()->CurrentProfile())
        profile->m_nZoom =
            value < FIXED_FLOAT() ? FIXED_FLOAT() : (value > ZOOM_SETTING_MAX ? ZOOM_SETTING_MAX : value);
    m_nZoomOverrideTicks = ZOOM_OVERRIDE_TICKS;
}

// Turns the pupil toward the worm and stores its offset from the eye's centre for DrawDinoEye. The
// pupil sits on the ellipse's rim in that direction, however far away the worm is.
void CXGameplayWindow::ProcessDinoEye()
{
    if (!m_pDinoEyeBitmap)
        return;
    CWorm* worm = GetWorm();
    if (!worm)
        return;
    const TVector2D_16 w = worm->position;
    TVector2D_16 d;
    double angle = 0.0;
    // Straight above, below or beside the eye the pupil stays centred.
    if (w.x != DINO_EYE.x && w.y != DINO_EYE.y)
    {
        d = w - DINO_EYE;
        angle = std::atan2(d.y.ToDouble(), d.x.ToDouble()) * 180.0 / PI;
        // atan2 gives negative angles below the axis; adding 360 brings them into the 0 to 360
        // range.
        if (d.y < ZERO)
            angle += 360.0;
    }
    double e = angle - DINO_EYE_ELLIPSE_ANGLE;
    if (e < 0.0)
        e += 360.0;
    else if (e > 360.0)
        e -= 360.0;
    const double c = std::cos(e * PI / 180.0);
    // The ellipse's polar equation about its centre, where 0.75 is 1 - (4.5 / 9.0) squared. Along
    // the long axis c is 1 and the radius is 4.5 / 0.5 = 9.0; across it c is 0 and the radius is
    // 4.5.
    const double radius = DINO_EYE_MINOR_AXIS / std::sqrt(1.0 - 0.75 * c * c);
    d.Normalize();
    m_vDinoEyePupil = d * FIXED_FLOAT_16::FromDouble(radius);
}

void CXGameplayWindow::DrawDinoEye(IDibBitmap* target)
{
    if (!m_pDinoEyeBitmap)
        return;
    IObjectDrawer* drawer = Game()->GetObjectDrawer();
    if (!drawer)
        return;
    // The pupil's offset is in world units, so it is added before the camera conversion and grows
    // and shrinks with the zoom.
    const TVector2D_16 at = DINO_EYE + m_vDinoEyePupil;
    drawer->DrawRotatedBitmapTransparent(m_pDinoEyeBitmap, target, CameraScreenX(m_Camera, at.x).ToFixed(),
                                         CameraScreenY(m_Camera, at.y).ToFixed(), FIXED_FLOAT(),
                                         m_Camera.m_nScale, DINO_EYE_ALPHA, 0);
}
