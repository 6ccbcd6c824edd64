/*
 * Runs the countdown game on top of the common gameplay window: the worm must catch one victim
 * after another before a shrinking clock expires. RunProcess drives it tick by tick, from a short
 * start delay through spawning to the expiry that fails the level. The catch handler moves the
 * stages on: the first catch starts the clock, the third lets the drills in, and each one refills
 * the time. An arrow set where the worm was points to the victim when one appears and again later
 * as a reminder.
 */
#include "GameplayCountdown.h"

#include "BitmapFont.h"
#include "DibBitmap.h"
#include "Game.h"
#include "GameplayTaskStrings.h"
#include "ImageLoad.h"
#include "InputController.h"
#include "JumpString.h"
#include "LevelManager.h"
#include "ObjectCreator.h"
#include "QuandelImageRotatorScaler.h"
#include "ScenarioServices.h"
#include "Worm.h"

#include <algorithm>
#include <cmath>

namespace
{

const int OBJECT_TYPE_VICTIM = 15; // an underground animal
const int VICTIM_VARIANT = 1;      // the lizard
const int OBJECT_TYPE_DRILL = 23;  // an underground vehicle
const int DRILL_VARIANT = 1;

const double FIRST_ALLOWED_TICKS = 330.0; // 10 s
const double ALLOWED_TICKS_STEP = 6.6;    // a fifth of a second
const double LEAST_ALLOWED_TICKS = 165.0; // 5 s
const int TICKS_PER_SECOND = 33;
const int START_DELAY_TICKS = 33;
const int ARROW_AIM_TICKS = 132;
// Takes the timer text from 255 to nothing in three ticks: 169, 83, 0.
const int TIMER_FADE_STEP = 86;
const int REFILL_BLINKS = 2;
// The fade counter runs past the visible range at both ends: above 255 the arrow holds opaque, and
// below 1 it stays hidden between passes.
const int ARROW_FADE_TOP = 455;
const int ARROW_FADE_BOTTOM = -50;
const int ARROW_FADE_STEP = 32;
const int ARROW_PASSES = 2;

const char* const HINT_TEXTS[COUNTDOWN_HINTS] = {
    "Catch and eat lizards to earn score",
    "Find next victim before the time expires",
    "Beware of automatic drills chasing you!",
};

XGameRoot* MakeCountdownWindow(CGame* game, int /*param*/)
{
    // A failed allocation of the window gives null instead of an exception.
    return new (std::nothrow) CXGameplayCountdown(game);
}

} // namespace

CXGameplayCountdown::CXGameplayCountdown(CXElement* parent)
    : CXGameplayWindow(parent), m_bTimerRunning(false), m_nTimerTicks(0),
      m_dAllowedTicks(FIRST_ALLOWED_TICKS), m_nTimerAlpha(0), m_nTimerBlinks(0), m_nArrowAimTicks(0),
      m_pArrowBitmap(nullptr), m_bArrowShown(false), m_nArrowAngle(), m_nArrowPasses(0), m_nArrowFade(0),
      m_nArrowFadeStep(0), m_pCountdownHintLines{}, m_bCountdownHintShown{}, m_nStartTicks(0),
      m_rcVictimArea(), m_bDrillsEnabled(false), m_bVictimsEnabled(false), m_nVictimsEaten(0), m_nMaxDrills(0)
{
    m_nGameMode = GAME_MODE_COUNTDOWN;
    m_vCameraTargetOffset = TVector2D_16();
}

CXGameplayCountdown::~CXGameplayCountdown()
{
    // The window owns the arrow picture that OnInitElement loaded.
    delete m_pArrowBitmap;
    m_pArrowBitmap = nullptr;
}

bool CXGameplayCountdown::OnInitElement()
{
    if (!CXGameplayWindow::OnInitElement())
        return false;
    const CommonString path = Game()->GetImagesDirectory() + "ui\\gameplay\\yellow_arrow";
    m_pArrowBitmap = ImageLoad(Game(), path.GetDataConst(), nullptr);
    if (!m_pArrowBitmap)
        return false;
    // Spans x from -868 to 840 and y from -782 to -8 in world units, so the whole area lies below
    // height 0.
    m_rcVictimArea = TRect2D_16{FIXED_FLOAT_16::FromInt(-868), FIXED_FLOAT_16::FromInt(-782),
                                FIXED_FLOAT_16::FromInt(1708), FIXED_FLOAT_16::FromInt(774)};
    return true;
}

int CXGameplayCountdown::OnLevelLoadingFinished()
{
    // When the base step fails, m_nStartTicks stays 0, so victims are never enabled and the game
    // does not begin.
    if (CXGameplayWindow::OnLevelLoadingFinished() != 1)
        return 0;
    if (CWorm* worm = GetWorm())
    {
        worm->EnableSpecialAbility(WORM_ABILITY_NITRO, false);
        worm->EnableSpecialAbility(WORM_ABILITY_FIREBALL, false);
    }
    delete m_pScaleController;
    m_pScaleController = nullptr;
    if (m_pJumpStrings)
        m_pJumpStrings->ShowJumpString(CommonString("Countdown!"), CommonString("level"), 0,
                                       FIXED_FLOAT_16::FromInt(240), FIXED_FLOAT_16::FromInt(120), 6,
                                       nullptr);
    m_nStartTicks = START_DELAY_TICKS;
    return 1;
}

void CXGameplayCountdown::RunProcess()
{
    // Read before the base step, so a tick that began with a dialog up stays paused even if the
    // base step closes that dialog.
    const bool dialogShown = ChildDialogShown() != nullptr;
    CXGameplayWindow::RunProcess();
    if (dialogShown || m_bLevelFailed)
        return;
    // Acts once, on the step from 1 to 0; afterwards the counter rests at 0 and the first test
    // keeps it there.
    if (m_nStartTicks >= 1 && --m_nStartTicks == 0)
    {
        m_bVictimsEnabled = true;
        if (!m_bCountdownHintShown[0])
            ShowCountdownTooltip(0);
    }
    if (m_bTimerRunning)
    {
        // Expiry fails the level, destroys the worm and sets the text by hand, so the display ends
        // on "00".
        if (--m_nTimerTicks <= 0)
        {
            BeginLevelFailed();
            if (CWorm* worm = GetWorm())
                worm->Destroy(false);
            m_strTimer = CommonString("00");
        }
        else
            m_strTimer = FormatTimerString();
        // The text fades out in the last 11 ticks of each second and back
        // in during the next.
        if (m_bLevelFailed || m_nTimerTicks % TICKS_PER_SECOND >= 11)
            m_nTimerAlpha = std::min(255, m_nTimerAlpha + TIMER_FADE_STEP);
        else if ((m_nTimerAlpha -= TIMER_FADE_STEP) < 0)
        {
            m_nTimerAlpha = 0;
            if (m_nTimerBlinks > 0)
                m_nTimerBlinks--;
        }
    }
    // One victim at a time: a new one is made only when none is left. A failed spawn is simply
    // tried again on the next tick.
    if (m_bVictimsEnabled && m_pLevelManager && !FindVictim())
        SpawnVictim();
    // Adds at most one drill per tick until the cap is met.
    if (m_bDrillsEnabled && m_pLevelManager &&
        m_pLevelManager->GetNumObjectsOfType(OBJECT_TYPE_DRILL, DRILL_VARIANT) < m_nMaxDrills)
        SpawnDrill();
    ProcessArrowToVictim();
    if (m_nArrowAimTicks >= 1 && --m_nArrowAimTicks == 0)
    {
        // Before the first catch the reminder rearms itself, so the arrow keeps returning. Once
        // the clock runs, it comes only once for each victim.
        ReinitArrowToVictim();
        if (!m_bTimerRunning)
            m_nArrowAimTicks = ARROW_AIM_TICKS;
    }
}

void CXGameplayCountdown::SpawnVictim()
{
    SpawnObjectData rule = {OBJECT_TYPE_VICTIM, VICTIM_VARIANT, 1, 0, 0, 0};
    if (m_pLevelManager->objectCreator.SpawnNewObjectInRect(&rule, m_rcVictimArea) != 1)
        return;
    ReinitArrowToVictim();
    // With the clock running the reminder is due halfway through the time left: 329 ticks give
    // 164. Otherwise it is due after 132 ticks, 4 seconds.
    m_nArrowAimTicks = m_bTimerRunning ? m_nTimerTicks / 2 : ARROW_AIM_TICKS;
}

void CXGameplayCountdown::SpawnDrill()
{
    SpawnObjectData rule = {OBJECT_TYPE_DRILL, DRILL_VARIANT, 1, 0, 0, 0};
    m_pLevelManager->objectCreator.SpawnNewActor(&rule);
}

// --- catches ------------------------------------------------------------------

void CXGameplayCountdown::IncrementNumEatenUndergroundAnimalsInLevel(TVector2D_16 position)
{
    if (m_bLevelFailed)
        return;
    // Holds the count before this catch, so 0, 2 and 4 below mean the first, third and fifth.
    const int caught = m_nVictimsEaten++;
    if (caught == 0)
    {
        RemoveHint(0);
        ShowCountdownTooltip(1);
        m_bTimerRunning = true;
    }
    else if (caught == 2)
    {
        RemoveHint(1);
        ShowCountdownTooltip(2);
        m_bDrillsEnabled = true;
    }
    else if (caught == 4)
        RemoveHint(2);
    // Paid from the time left before the refill: 200 ticks are 6 whole seconds and give 16 points.
    // RefillTimer has to stay last, or a catch would be scored on a full clock.
    const int points = m_nTimerTicks / TICKS_PER_SECOND + 10;
    AddScore(points, position.x, position.y, false);
    if (m_bDrillsEnabled)
        m_nMaxDrills = points / 500 + 1;
    RefillTimer();
}

// Gives no points and does not count as a catch, but grants fresh time for the next victim. It
// does not start a clock that is not yet running.
void CXGameplayCountdown::UndergroundAnimalPerished()
{
    RefillTimer();
}

void CXGameplayCountdown::RefillTimer()
{
    // The allowance is used before it is shortened: successive refills give 330, 323 and 316
    // ticks, and from the 26th on 165. Keeping it as a double preserves the fractions that the
    // cast drops.
    m_nTimerTicks = int(m_dAllowedTicks);
    m_dAllowedTicks = std::max(m_dAllowedTicks - ALLOWED_TICKS_STEP, LEAST_ALLOWED_TICKS);
    m_nTimerBlinks = REFILL_BLINKS;
}

CommonString CXGameplayCountdown::FormatTimerString() const
{
    CommonString text;
    // Rounds up, so "01" stays until the last tick: 329 ticks show 10, and both 33 and 1 show 01.
    // The text is empty before the clock starts, which keeps DrawCountdownGameTimer from drawing.
    if (m_bTimerRunning)
        text.Format("%02d", (m_nTimerTicks + TICKS_PER_SECOND - 1) / TICKS_PER_SECOND);
    return text;
}

// --- hints --------------------------------------------------------------------

void CXGameplayCountdown::ShowCountdownTooltip(int index)
{
    if (index < 0 || index >= COUNTDOWN_HINTS)
        return;
    CScenarioTaskString* line =
        m_pTaskStrings ? m_pTaskStrings->AddString(CommonString(HINT_TEXTS[index]), true) : nullptr;
    if (line)
        line->SetColor(255, 255, 255);
    // A line that could not be added is stored as null, which RemoveHint accepts, and the hint
    // still counts as shown.
    m_pCountdownHintLines[index] = line;
    m_bCountdownHintShown[index] = true;
}

void CXGameplayCountdown::RemoveHint(int index)
{
    if (CScenarioTaskString* line = m_pCountdownHintLines[index])
        line->Remove();
    m_pCountdownHintLines[index] = nullptr;
}

// Drops the hint pointer to the given line, so RemoveHint does not call Remove on it later.
void CXGameplayCountdown::ForgetTaskString(const CScenarioTaskString* line)
{
    CXGameplayWindow::ForgetTaskString(line);
    for (CScenarioTaskString*& hint : m_pCountdownHintLines)
        if (hint == line)
            hint = nullptr;
}

// --- the arrow ----------------------------------------------------------------

CBaseObject* CXGameplayCountdown::FindVictim() const
{
    if (!m_pLevelManager)
        return nullptr;
    // Matches the type alone, so an animal of another variant also counts as the victim and holds
    // back a spawn.
    for (int i = m_pLevelManager->GetDynamicObjectCount() - 1; i >= 0; i--)
    {
        CBaseObject* object = m_pLevelManager->GetDynamicObjectAt(i);
        if (object && object->type == OBJECT_TYPE_VICTIM)
            return object;
    }
    return nullptr;
}

// Turns the direction into degrees from 0 up to but not including 360, where 0 points along
// growing y and 90 along growing x. A victim straight towards smaller x has atan2 at 180, then 90
// - 180 = -90, which wraps to 270.
FIXED_FLOAT CXGameplayCountdown::AimAngle(const TVector2D_16& from, const TVector2D_16& to)
{
    const double dx = (to.x - from.x).ToDouble();
    const double dy = (to.y - from.y).ToDouble();
    FIXED_FLOAT_16 degrees = FIXED_FLOAT_16::FromDouble(std::atan2(dy, dx) * 360.0 / (2.0 * M_PI));
    if (dy < 0)
        degrees = degrees + FIXED_FLOAT_16::FromInt(360);
    FIXED_FLOAT_16 angle = FIXED_FLOAT_16::FromInt(90) - degrees;
    while (angle < FIXED_FLOAT_16())
        angle = angle + FIXED_FLOAT_16::FromInt(360);
    while (angle >= FIXED_FLOAT_16::FromInt(360))
        angle = angle - FIXED_FLOAT_16::FromInt(360);
    return angle.ToFixed();
}

void CXGameplayCountdown::ReinitArrowToVictim()
{
    // Switched off first, so the arrow stays hidden when there is no victim or no worm.
    m_bArrowShown = false;
    m_nArrowPasses = 0;
    m_nArrowFade = 0;
    CBaseObject* victim = FindVictim();
    CWorm* worm = GetWorm();
    if (!victim || !worm)
        return;
    m_vArrowOrigin = worm->position;
    m_nArrowAngle = AimAngle(m_vArrowOrigin, victim->position);
    m_bArrowShown = true;
    m_nArrowPasses = ARROW_PASSES;
    m_nArrowFade = 0;
    m_nArrowFadeStep = ARROW_FADE_STEP;
}

void CXGameplayCountdown::ProcessArrowToVictim()
{
    if (!m_bArrowShown)
        return;
    // The counter climbs to 455, falls to -50 and repeats; one pass ends at each bottom. From 0,
    // two passes take 15 + 16 + 16 + 16 = 63 ticks, just under two seconds.
    m_nArrowFade += m_nArrowFadeStep;
    if (m_nArrowFade >= ARROW_FADE_TOP)
    {
        m_nArrowFade = ARROW_FADE_TOP;
        m_nArrowFadeStep = -m_nArrowFadeStep;
    }
    else if (m_nArrowFade <= ARROW_FADE_BOTTOM)
    {
        m_nArrowFade = ARROW_FADE_BOTTOM;
        m_nArrowFadeStep = -m_nArrowFadeStep;
        if (--m_nArrowPasses <= 0)
        {
            m_bArrowShown = false;
            return;
        }
    }
    // The arrow stays where it was put, turning after a moving victim.
    if (CBaseObject* victim = FindVictim())
        m_nArrowAngle = AimAngle(m_vArrowOrigin, victim->position);
}

void CXGameplayCountdown::DrawArrowToVictim()
{
    CQuandelImageRotatorScaler* rotator = Game()->GetRotator();
    // A counter below 1 draws nothing, which makes the gap between the two passes.
    if (!m_bArrowShown || !m_pArrowBitmap || !GetWorm() || m_nArrowFade < 1 || !rotator)
        return;
    const FIXED_FLOAT x = CameraScreenX(m_Camera, m_vArrowOrigin.x).ToFixed();
    const FIXED_FLOAT y = CameraScreenY(m_Camera, m_vArrowOrigin.y).ToFixed();
    const FIXED_FLOAT originX = FIXED_FLOAT::FromInt(BitmapWidth(m_pArrowBitmap) / 2);
    const FIXED_FLOAT originY = FIXED_FLOAT::FromInt(BitmapHeight(m_pArrowBitmap) / 2);
    // Fading in over the first 255 steps, opaque above them.
    const int alphaOffset = m_nArrowFade <= 255 ? m_nArrowFade - 255 : 0;
    rotator->DrawRotatedBitmapWithSourceOriginWithBlendMode(
        m_pArrowBitmap, Game()->m_pScreenBitmap, x, y, m_nArrowAngle, originX, originY,
        FIXED_FLOAT_16::FromRaw(52429) /* 0.8 */, 0, alphaOffset, 255, 255, 255, 0);
}

void CXGameplayCountdown::DrawCountdownGameTimer()
{
    CBitmapFontText* font = Game()->GetGameplayFont();
    IPlayTextDrawer* drawer = GetPlayTextDrawer(Game());
    if (m_strTimer.Length() == 0 || m_nTimerAlpha < 1 || !font || !drawer)
        return;
    // Centres the digits' width on 315, then sets them 15 to the right of the colon: a 40-pixel
    // text puts the colon at 295 and the digits at 310.
    const int x = 315 - font->Length2(m_strTimer.GetDataConst()) / 2;
    const bool blinking = m_nTimerBlinks > 0;
    // Lowering red and blue while green stays at 255 turns the white text green after a refill.
    const unsigned char red = blinking ? 64 : 255;
    const unsigned char blue = blinking ? 64 : 255;
    const unsigned char alpha = static_cast<unsigned char>(m_nTimerAlpha);
    drawer->TextOut(font, Game()->m_pScreenBitmap, x, 21, ":", red, 255, blue, 0, alpha);
    drawer->TextOut(font, Game()->m_pScreenBitmap, x + 15, 24, m_strTimer.GetDataConst(), red, 255, blue, 0,
                    alpha);
}

void RegisterGameplayCountdown()
{
    RegisterGameScreen(GAME_SCREEN_GAMEPLAY_COUNTDOWN, MakeCountdownWindow);
}
