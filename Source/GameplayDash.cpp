/*
 * Runs an endless course: when the worm nears the level's right end, it and the loose things
 * around it are shifted back 1024 units. In RunProcess, rocks, distance and the wrap come before
 * the base window's step; depth damage, the jump boost and steering follow it. Pointer and key
 * events that no widget takes set m_bPressed, which the steering reads on each tick. Wraps are the
 * clock for difficulty, tightening the rock gaps and moving the scenario on. Until the first press
 * m_bWaitingForStart holds back rocks, distance and difficulty, and RestartMiniGame raises it
 * again.
 */
#include "GameplayDash.h"

#include "AchievementsManager.h"
#include "ApplicationData.h"
#include "DashRock.h"
#include "Game.h"
#include "GameplayTaskStrings.h"
#include "InputController.h"
#include "JumpString.h"
#include "LevelManager.h"
#include "LevelWorm.h"
#include "QuandelParticleSystem2.h"
#include "QuandelParticleSystemManager2.h"
#include "RandomTables.h"
#include "Scenario.h"
#include "SpriteSet.h"
#include "Worm.h"
#include "XWidget.h"

#include <new>

namespace
{

// Gaps are in ticks and the upper bound is exclusive: at the start SpawnRock waits 25 to 74 ticks.
const int FIRST_ROCK_GAP_MIN = 25;
const int FIRST_ROCK_GAP_MAX = 75;
const int LEAST_ROCK_GAP_MIN = 5;
const int LEAST_ROCK_GAP_RANGE = 5;
const int ROCK_KINDS = 5;
// Rocks come from 1500 units ahead, anywhere down to 420 units deep.
const FIXED_FLOAT_16 ROCK_AHEAD = FIXED_FLOAT_16::FromInt(1500);
const int ROCK_DEPTH_RANGE = 420;
// A metre is 10.0 world units: 6554 is 65536 / 10, rounded.
const int64_t METRES_PER_UNIT_RAW = 6554;
const int POINTS_PER_METRE = 100;
const int MARKER_STEP = 100;
const int ACHIEVEMENT_DASH_DISTANCE = 9;
// The strip the level repeats: a wrap moves everything back by it.
const FIXED_FLOAT_16 STRIP_WIDTH = FIXED_FLOAT_16::FromInt(1024);
// Both counts are in level wraps: a stage every five, a tighter rock gap every two.
const int STEPS_PER_STAGE = 5;
const int STEPS_PER_GAP_STEP = 2;
// Below the layout's bottom edge plus this the earth hurts.
const FIXED_FLOAT_16 DEPTH_MARGIN = FIXED_FLOAT_16::FromInt(35);
const FIXED_FLOAT_16 DEPTH_DAMAGE = FIXED_FLOAT_16::FromInt(500);
const int SOUND_DEPTH_BITE = 22; // "bite2.wav"
const FIXED_FLOAT_16 DASH_MAX_SPEED = FIXED_FLOAT_16::FromInt(3000);
// The thrust at full push: the worm's own top thrust in earth.
const FIXED_FLOAT_16 DASH_THRUST = FIXED_FLOAT_16::FromInt(450);
const FIXED_FLOAT_16 BOOST_SPEED = FIXED_FLOAT_16::FromInt(500);
const int BOOST_STARS = 30;

const FIXED_FLOAT_16 HALF = FIXED_FLOAT_16::FromRaw(32768);
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
// Climbing: (0.4475, 0.895); diving: (0.7071, -0.7071).
const TVector2D_16 CLIMB_DIRECTION(FIXED_FLOAT_16::FromRaw(29328), FIXED_FLOAT_16::FromRaw(58656));
const TVector2D_16 DIVE_DIRECTION(FIXED_FLOAT_16::FromRaw(46336), FIXED_FLOAT_16::FromRaw(-46336));
const TVector2D_16 AHEAD_DIRECTION(ONE, FIXED_FLOAT_16());

const int KEY_UP = 3;

XGameRoot* MakeDashWindow(CGame* game, int /*param*/)
{
    return new (std::nothrow) CXGameplayDash(game);
}

CommonString FormatMetres(int metres)
{
    CommonString text;
    text.Format("%d m", metres);
    return text;
}

} // namespace

CXGameplayDash::CXGameplayDash(CXElement* parent)
    : CXGameplayWindow(parent), m_bPressed(false), m_nRockTicks(0), m_nRockGapMin(FIRST_ROCK_GAP_MIN),
      m_nRockGapMax(FIRST_ROCK_GAP_MAX), m_bReleasedInAir(false), m_bBoostUsed(false),
      m_bWaitingForStart(true), m_nGapStepCounter(0), m_nCheckpointStepCounter(0), m_nDistance(0),
      m_nDistanceFraction(0), m_nMarker(0), m_nNextMarker(0), m_bStageAnnouncements(true),
      m_pDashRocks(nullptr)
{
    m_nGameMode = GAME_MODE_DASH;
    // The worm runs 100 pixels left of the view centre and 50 below it.
    m_vCameraTargetOffset = TVector2D_16(FIXED_FLOAT_16::FromInt(-100), FIXED_FLOAT_16::FromInt(50));
    // The zoom slider is ignored here, so the zoom runs from 0.5 when fast
    // to 1.0 when slow.
    m_nScaleMediumMin = HALF;
    m_nScaleSlowMin = ONE;
}

CXGameplayDash::~CXGameplayDash()
{
    if (m_pDashRocks)
        m_pDashRocks->ReleaseReference();
    m_pDashRocks = nullptr;
}

int CXGameplayDash::OnLevelLoadingFinished()
{
    if (CXGameplayWindow::OnLevelLoadingFinished() != 1)
        return 0;
    CWorm* worm = GetWorm();
    if (worm)
    {
        worm->EnableSpecialAbility(WORM_ABILITY_NITRO, false);
        worm->EnableSpecialAbility(WORM_ABILITY_FIREBALL, false);
    }
    delete m_pInputController;
    m_pInputController = nullptr;
    delete m_pScaleController;
    m_pScaleController = nullptr;
    if (worm)
        worm->maxSpeed = DASH_MAX_SPEED;
    m_nRockTicks = 0;
    if (m_pLevelManager)
    {
        // The run starts at the right one of the level's ground points.
        CQuandelObjPtrArray<SpawnPoint*>& points = m_pLevelManager->objectCreator.surfaceSpawnPoints;
        // A single start point is kept. The array holds bare pointers, hence the delete before the
        // removal.
        if (points.GetCount() >= 2)
        {
            delete points[0];
            points.RemoveAt(0);
        }
    }
    CSpriteSetManager* sprites = Game()->GetSpriteSetManager();
    CSpriteSet* rocks = sprites ? sprites->GetSpriteSetNamed("DashRocks") : nullptr;
    if (!rocks)
        return 0;
    // A repeated load keeps the reference already held; a second one would be left over, as the
    // destructor releases only one.
    if (m_pDashRocks)
        return 1;
    const int referenced = rocks->AddReference();
    if (referenced)
        m_pDashRocks = rocks;
    return referenced;
}

void CXGameplayDash::UpdateLevel(bool runLevel)
{
    CXGameplayWindow::UpdateLevel(runLevel);
}

FIXED_FLOAT_16 CXGameplayDash::GetDashThrust() const
{
    return DASH_THRUST;
}

// --- input --------------------------------------------------------------------

bool CXGameplayDash::PassPointerToWidgets(int x, int y, int code)
{
    // The window's own hit mode and modal flag are lifted for this one call, so that the children
    // can claim the point and a miss is left for the climb. Both must be put back before
    // returning.
    const uint8_t savedHitMode = hitMode;
    const bool savedModal = IsModal();
    hitMode = DIALOG_HIT_CHILDREN;
    SetModal(false);
    const bool handled = XDialog::NotifyPointerEvent(x, y, code);
    hitMode = savedHitMode;
    SetModal(savedModal);
    return handled;
}

bool CXGameplayDash::NotifyPointerEvent(int x, int y, int code)
{
    if (FindModalChild())
    {
        XGameRoot::NotifyPointerEvent(x, y, code);
        return true;
    }
    if (m_bLoading)
        return true;
    if (PassPointerToWidgets(x, y, code))
        return true;
    // Other codes, such as a move, are swallowed and leave m_bPressed as it was, so a dragged
    // finger keeps the worm climbing.
    if (code == POINTER_PRESSED)
        SetPressed(true);
    else if (code == POINTER_RELEASED)
        SetPressed(false);
    return true;
}

bool CXGameplayDash::NotifyKeyEvent(int key, int down)
{
    // An open child dialog sees the key first, and an up key it uses does not reach the worm. A
    // down value other than 1 counts as a release.
    bool handled = false;
    if (XWidget* dialog = ChildDialogShown())
        handled = dialog->NotifyKeyEvent(key, down);
    if (key == KEY_UP && !handled)
        SetPressed(down == 1);
    return true;
}

bool CXGameplayDash::NotifyMultiTouchPointerEvent(int, int, int, int)
{
    return true;
}

// --- the dash tick --------------------------------------------------------------

void CXGameplayDash::RunProcess()
{
    if (ChildDialogShown())
    {
        CXGameplayWindow::RunProcess();
        return;
    }
    if (m_bLevelFailed)
    {
        // Nothing of the finished run stays on screen behind the dialog;
        // the managers let go of every line they delete everywhere.
        if (m_pJumpStrings)
            m_pJumpStrings->RemoveAllJumpStrings();
        if (m_pTaskStrings)
            m_pTaskStrings->RemoveAllStrings();
        if (m_pScenario)
            m_pScenario->Start();
    }
    CWorm* worm = GetWorm();
    if (!m_bLoading && worm)
    {
        const FIXED_FLOAT_16 wormX = worm->position.x;
        // The counter sinks only after the start. From 0 the first running tick takes it to -1, so
        // a run's first rock comes at once.
        if (!m_bWaitingForStart && --m_nRockTicks <= 0)
            SpawnRock(wormX);
        // The base step has not run yet, so this counts the move made before this tick. It has to
        // precede WrapLevel, whose shift is no distance run.
        if (!m_bWaitingForStart && !m_bLevelFailed)
            AccountDistance(worm->position.x - worm->previousPosition.x);
        const TRect2D_16 bounds = m_pLevelManager->layoutRect;
        // For example, with a layout from 0 to 4096 and a screen 480 wide, the worm wraps on
        // passing 3136 and continues from about 2112.
        if (wormX > bounds.x + bounds.width - FIXED_FLOAT_16::FromInt(2 * Game()->m_nScreenWidth))
        {
            WrapLevel();
            if (!m_bWaitingForStart)
                ProcessDifficulty();
        }
    }
    CXGameplayWindow::RunProcess();
    worm = GetWorm();
    if (!worm)
        return;
    ApplyDepthRule();
    if (m_bWaitingForStart)
    {
        // Until the first press the worm cruises level at half acceleration. The press that starts
        // the run also clears the distance, and the return keeps it from reaching ProcessJumpBoost
        // in the same tick.
        worm->SetBurrowAcceleration(HALF);
        if (m_bPressed)
        {
            worm->TurnToDirection(CLIMB_DIRECTION, HALF);
            worm->UpdateInput(false);
            m_bWaitingForStart = false;
            m_nDistance = 0;
            m_nDistanceFraction = 0;
        }
        else
        {
            worm->TurnToDirection(AHEAD_DIRECTION, HALF);
            worm->UpdateInput(false);
        }
        return;
    }
    ProcessJumpBoost();
    if (m_bLoading)
        return;
    worm->SetBurrowAcceleration(ONE);
    if (m_bPressed)
        worm->TurnToDirection(CLIMB_DIRECTION, HALF);
    else
        worm->TurnToDirection(DIVE_DIRECTION, -HALF);
    worm->UpdateInput(false);
}

void CXGameplayDash::SpawnRock(FIXED_FLOAT_16 wormX)
{
    // Three draws a rock, in this order, whether or not the rock can be made.
    const int gap = ReadGameRandomTable();
    const int kind = ReadGameRandomTable();
    const int depth = ReadGameRandomTable();
    // ProcessDifficulty keeps the spread at 5 or more, so the divisor is not zero. At the start a
    // draw of 130 gives 25 + 130 % 50 = 55 ticks.
    m_nRockTicks = m_nRockGapMin + gap % (m_nRockGapMax - m_nRockGapMin);
    CDashRock* rock = new (std::nothrow) CDashRock(Game());
    if (!rock)
        return;
    // Until AddObject the rock belongs to this method, so a failure deletes it here. The wait is
    // already set, so the next try comes after a normal gap.
    if (rock->SelectVariant(kind % ROCK_KINDS) != 1 || rock->Init() != 1)
    {
        delete rock;
        return;
    }
    // Depth counts down from height 0: a draw of 1000 gives 1000 % 420 = 160, so y is -160.
    rock->position = TVector2D_16(wormX + ROCK_AHEAD, FIXED_FLOAT_16::FromInt(-(depth % ROCK_DEPTH_RANGE)));
    m_pLevelManager->AddObject(rock);
}

void CXGameplayDash::AccountDistance(FIXED_FLOAT_16 dx)
{
    // The product needs 64 bits: a move of 12 units is 786432 raw, and times 6554 that passes 5
    // billion. Shifted back it is 78648, which is one metre (65536) and a fraction of 13112 kept
    // for the next tick.
    const int64_t moved = (int64_t(dx.Raw()) * METRES_PER_UNIT_RAW) >> 16;
    const int64_t sum = m_nDistanceFraction + moved;
    m_nDistanceFraction = int(sum & 0xFFFF);
    // The markers are the hundreds around the distance before this tick's metres are added: 250
    // gives 200 and 300.
    m_nMarker = (m_nDistance / MARKER_STEP) * MARKER_STEP;
    m_nNextMarker = m_nMarker + MARKER_STEP;
    m_strMarker = FormatMetres(m_nMarker);
    m_strNextMarker = FormatMetres(m_nNextMarker);
    // A move to the left only takes from the fraction, never whole metres.
    const int64_t metres = sum >> 16;
    if (metres < 1)
        return;
    m_nDistance += int(metres);
    SetRunScore(GetRunScore() + int(metres) * POINTS_PER_METRE);
    if (Game()->achievements)
        Game()->achievements->SetAchievementProgress(ACHIEVEMENT_DASH_DISTANCE, m_nDistance);
}

void CXGameplayDash::WrapLevel()
{
    // The ground repeats every 1024 units, so one equal shift for everything leaves the distances
    // between things unchanged. Anything left out would suddenly stand 1024 units further ahead of
    // the worm.
    const TVector2D_16 back(-STRIP_WIDTH, FIXED_FLOAT_16());
    CBaseObject* wormObject = m_pLevelManager->GetWormObject();
    if (wormObject)
        wormObject->OffsetPosition(back);
    m_pLevelManager->wormPath.OffsetPosition(back);
    for (int i = 0; i < m_pLevelManager->dynamicObjects.GetCount(); i++)
    {
        CDynamicObject* object = m_pLevelManager->dynamicObjects[i];
        // The worm has been moved above; if this list holds it too, a second shift would put it
        // 2048 units back, away from the rest.
        if (object && object != wormObject)
            object->OffsetPosition(back);
    }
    if (CQuandelParticleSystemManager2* particles = Game()->GetParticleSystemManager())
        for (int i = 0; i < particles->GetNumParticleSystems(); i++)
            if (CQuandelParticleSystem2* system = particles->GetParticleSystemAt(i))
                system->OffsetPosition(back);
    if (m_pJumpStrings)
        m_pJumpStrings->OffsetPosition(back);
}

void CXGameplayDash::ProcessDifficulty()
{
    if (++m_nCheckpointStepCounter >= STEPS_PER_STAGE)
    {
        // Reset even when the stage cannot advance, so a stage held back is tried again five wraps
        // later.
        m_nCheckpointStepCounter = 0;
        // A stage waits until its task line has settled: a line still fading
        // would be left half drawn by the next announcement.
        if (m_pScenario && m_pScenario->m_nIndex < m_pScenario->GetNumCheckpoints() - 1 && m_pTaskStrings &&
            m_pTaskStrings->AreAllStringsFullyShown())
        {
            m_pScenario->OnReachedCheckpoint();
            m_pScenario->m_nIndex++;
            m_pScenario->OnNewCheckpoint();
        }
    }
    if (++m_nGapStepCounter >= STEPS_PER_GAP_STEP)
    {
        m_nGapStepCounter = 0;
        // The first step turns 25 to 75 into 24 to 73. The minimum reaches 5 after 20 steps, or 40
        // wraps, with the maximum at 35; the maximum settles at 10 after 33 steps.
        m_nRockGapMin = m_nRockGapMin - 1 < LEAST_ROCK_GAP_MIN ? LEAST_ROCK_GAP_MIN : m_nRockGapMin - 1;
        m_nRockGapMax -= 2;
        if (m_nRockGapMax - m_nRockGapMin <= LEAST_ROCK_GAP_RANGE)
            m_nRockGapMax = m_nRockGapMin + LEAST_ROCK_GAP_RANGE;
    }
}

void CXGameplayDash::ApplyDepthRule()
{
    CWorm* worm = GetWorm();
    if (!worm || worm->destroyed || !m_pLevelManager)
        return;
    const TRect2D_16 bounds = m_pLevelManager->layoutRect;
    // Heights grow upward, so a worm at or above the limit is left alone. Below it the damage
    // repeats on each tick the worm stays there, and a downward heading is mirrored to bring it
    // out.
    if (worm->position.y >= bounds.y + bounds.height + DEPTH_MARGIN)
        return;
    worm->TakeDamage(DEPTH_DAMAGE, false, 0);
    if (worm->movementDirection.y < FIXED_FLOAT_16())
        worm->movementDirection.y = -worm->movementDirection.y;
    Game()->PlaySoundFX(SOUND_DEPTH_BITE);
}

void CXGameplayDash::ProcessJumpBoost()
{
    CWorm* worm = GetWorm();
    if (!worm)
        return;
    // Back in the earth both flags clear, which allows one boost a jump. In the air the touch must
    // first be let go: the hold that carried the worm out does not count as the second press.
    if (worm->position.y <= FIXED_FLOAT_16())
    {
        m_bReleasedInAir = false;
        m_bBoostUsed = false;
        return;
    }
    if (!m_bPressed)
    {
        m_bReleasedInAir = true;
        return;
    }
    if (!m_bReleasedInAir || m_bBoostUsed)
        return;
    m_bBoostUsed = true;
    // Normalized to about (0.7071, 0.7071): the boost points 45 degrees up and ahead whatever the
    // heading was, and 500 replaces the speed instead of adding to it.
    TVector2D_16 direction(ONE, ONE);
    direction.Normalize();
    worm->movementDirection = direction;
    worm->speed = BOOST_SPEED;
    Game()->BurstGameEffect(GAME_EFFECT_CATCH_STAR, worm->position, BOOST_STARS);
}

// --- drawing ------------------------------------------------------------------

void CXGameplayDash::DrawDashGameMiles()
{
    CWorm* worm = GetWorm();
    IPlayTextDrawer* drawer = GetPlayTextDrawer(Game());
    if (m_bWaitingForStart || !worm || !drawer)
        return;
    const FIXED_FLOAT_16 scale = FIXED_FLOAT_16::FromRaw(98304); // 1.5
    const FIXED_FLOAT_16 run = FIXED_FLOAT_16::FromRaw(int32_t(m_nDistance) * 65536 + m_nDistanceFraction);
    const struct
    {
        int metres;
        const CommonString* text;
    } markers[] = {{m_nMarker, &m_strMarker}, {m_nNextMarker, &m_strNextMarker}};
    for (const auto& marker : markers)
    {
        // Where the worm passed, or will pass, that many metres.
        const FIXED_FLOAT_16 behind =
            (run - FIXED_FLOAT_16::FromInt(marker.metres)) * FIXED_FLOAT_16::FromInt(10);
        // With 250 metres run, marker 200 lies 50 * 10 = 500 units behind the worm, and marker 300
        // gives -500, so it is drawn 500 ahead. Measuring from the worm keeps the markers right
        // across a wrap.
        const FIXED_FLOAT_16 x = CameraScreenX(m_Camera, worm->position.x - behind);
        const FIXED_FLOAT_16 y = CameraScreenY(m_Camera, FIXED_FLOAT_16());
        drawer->TextOutF(Game()->GetDialogFont(), Game()->m_pScreenBitmap, marker.text->GetDataConst(), x, y,
                         scale, scale, 255, 255, 255, 0, 150);
    }
}

// --- restart --------------------------------------------------------------------

void CXGameplayDash::RestartMiniGame()
{
    if (XWidget* failed = FindChildWithWidgetId("dlg_failed"))
    {
        RemoveChild(failed);
        delete failed;
    }
    // A run that got through every stage is not congratulated again.
    if (m_pScenario && m_pScenario->m_nIndex >= m_pScenario->GetNumCheckpoints() - 1)
        m_bStageAnnouncements = false;
    m_bLevelFailed = false;
    m_bPressed = false;
    m_nRockTicks = 0;
    m_bReleasedInAir = false;
    m_bBoostUsed = false;
    m_bWaitingForStart = true;
    if (m_pLevelManager)
    {
        m_pLevelManager->wormPath.Clear();
        if (ILevelWorm* worm = m_pLevelManager->GetWorm())
            worm->Reset();
        m_pLevelManager->PlaceWorm();
        CBaseObject* wormObject = m_pLevelManager->GetWormObject();
        for (int i = 0; i < m_pLevelManager->dynamicObjects.GetCount(); i++)
        {
            CDynamicObject* object = m_pLevelManager->dynamicObjects[i];
            // Objects are marked, not deleted, so the list keeps its length during the loop; the
            // worm is spared for the new run.
            if (object && object != wormObject)
                object->removed = true;
        }
    }
    if (CQuandelParticleSystemManager2* particles = Game()->GetParticleSystemManager())
        particles->StopAll(true);
    SetRunScore(0);
    if (m_pHUD)
        m_pHUD->UpdateScore(true);
    if (m_pJumpStrings)
        m_pJumpStrings->RemoveAllJumpStrings();
    if (m_pTaskStrings)
        m_pTaskStrings->RemoveAllStrings();
    if (m_pScenario)
        m_pScenario->Start();
    m_nRockGapMin = FIRST_ROCK_GAP_MIN;
    m_nRockGapMax = FIRST_ROCK_GAP_MAX;
    m_nGapStepCounter = 0;
    m_nCheckpointStepCounter = 0;
    m_nDistance = 0;
    m_nDistanceFraction = 0;
    // The marker numbers keep their old values, but with blank texts no old label shows before
    // AccountDistance makes both anew on the next run's first counted tick.
    m_strMarker = CommonString();
    m_strNextMarker = CommonString();
}

void RegisterGameplayDash()
{
    RegisterGameScreen(GAME_SCREEN_GAMEPLAY_DASH, MakeDashWindow);
}
