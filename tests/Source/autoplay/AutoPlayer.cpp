// The program with a player of its own. It runs the game exactly as the
// shipped program does (the same entry, switches, pack and clock) and, before
// each frame's script events, looks at the play screen and moves the finger
// on the steering pad the way a player chasing the task would. Every touch it
// makes is written as a script line, so that the test can give the same
// script to the shipped program and see the same game.
//
//   auto_player GOAL RECORD [program switches...]
//
// GOAL: campaign   play the stage's tasks to the complete dialog, press
//                  "Map" and stop on the selector;
//       checkpoint play until two checkpoints are passed, then quit the way
//                  closing the window does;
//       resume     steer nothing: report the world once it is back;
//       countdown  catch one lizard, then wait for the end;
//       die        ram the vehicles, or in survival wait in front of a
//                  shooter, until the worm dies.
// It prints what it sees, one line each: "music TRACK at FRAME", "task N at
// FRAME", "complete at FRAME", "failed at FRAME", "selector at FRAME",
// "hash HEX at FRAME" (the world's objects and scores) and "stop at FRAME".
#include "Creature.h"
#include "Game.h"
#include "GameAppDelegate.h"
#include "GameplayWindow.h"
#include "InputController.h"
#include "LevelManager.h"
#include "Scenario.h"
#include "SoundManager.h"
#include "Vehicle.h"
#include "Worm.h"
#include "iPhoneFunctions.h"
#include "platform/RunLoop.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{

enum EGoal
{
    GOAL_CAMPAIGN,
    GOAL_CHECKPOINT,
    GOAL_RESUME,
    GOAL_COUNTDOWN,
    GOAL_DIE
};

// Frames the player looks at a dialog before pressing it, and at the last
// thing it waits for before the run stops.
const int kDialogWait = 45;
const int kStopWait = 60;
// Frames of play in the third task before the checkpoint goal quits.
const int kPlayBeforeQuit = 200;
// The complete dialog's "Map" button.
const int kMapX = 240, kMapY = 225;
// Where the worm waits under fire: this far ahead of the shooter, with the
// thrust off once it is this near.
const double kStandOff = 80, kCoastRadius = 60;

struct TPoint
{
    double x = 0, y = 0;
};

TPoint At(const CBaseObject* o)
{
    return {o->position.x.ToDouble(), o->position.y.ToDouble()};
}

// The world's objects and scores folded into one number: what a save must
// bring back. The objects are taken in any order (a restored world sorts
// its lists for drawing).
uint64_t Fold(uint64_t hash, int64_t value)
{
    for (int i = 0; i < 8; i++)
    {
        hash ^= uint64_t(value >> (8 * i)) & 0xff;
        hash *= 1099511628211ull;
    }
    return hash;
}

uint64_t ObjectHash(const CBaseObject* o)
{
    uint64_t hash = 1469598103934665603ull;
    hash = Fold(hash, o->type);
    hash = Fold(hash, o->variant);
    hash = Fold(hash, o->position.x.Raw());
    hash = Fold(hash, o->position.y.Raw());
    hash = Fold(hash, o->removed);
    if (o->flags & OBJECT_FLAG_DYNAMIC)
        hash = Fold(hash, static_cast<const CDynamicObject*>(o)->destroyed);
    if (o->flags & OBJECT_FLAG_ACTOR)
        hash = Fold(hash, static_cast<const CActor*>(o)->health.Raw());
    return hash;
}

uint64_t ListHash(uint64_t hash, const CQuandelObjPtrArray<CBaseObject*>& list)
{
    std::vector<uint64_t> objects;
    for (int i = 0; i < list.GetCount(); i++)
        objects.push_back(ObjectHash(list[i]));
    std::sort(objects.begin(), objects.end());
    for (uint64_t object : objects)
        hash = Fold(hash, int64_t(object));
    return Fold(hash, int64_t(objects.size()));
}

uint64_t WorldHash(CXGameplayWindow* window)
{
    CLevelManager* world = window->GetLevelManager();
    uint64_t hash = ListHash(1469598103934665603ull, world->allObjects);
    hash = ListHash(hash, world->destroyedObjects);
    hash = Fold(hash, window->GetRunScore());
    hash = Fold(hash, window->GetCheckpointKills());
    return Fold(hash, window->m_pScenario ? window->m_pScenario->m_nIndex : -1);
}

// About the height of the surface the people walk on: the worm starts below
// it.
double GroundLevel(const CLevelManager* world)
{
    return world->wormStartPosition.y.ToDouble() + 120;
}

class CAutoPlayer
{
public:
    explicit CAutoPlayer(EGoal goal) : m_Goal(goal) {}

    void Observe(int64_t frame);
    bool Write(const std::string& path) const;

private:
    struct TTouch
    {
        int64_t frame;
        PlatformTouchPhase phase;
        int x, y;
    };
    void Touch(int64_t frame, PlatformTouchPhase phase, int x, int y);
    void Tap(int64_t frame, int x, int y);
    void Release(int64_t frame);
    void Report(const char* what, int64_t frame) const { std::printf("%s at %" PRId64 "\n", what, frame); }
    static void ReportHash(CXGameplayWindow* window, int64_t frame)
    {
        std::printf("hash %016" PRIx64 " at %" PRId64 "\n", WorldHash(window), frame);
    }
    // Survival's death goal waits under fire instead of ramming.
    bool UnderFire(CXGameplayWindow* window) const
    {
        return m_Goal == GOAL_DIE && window->GetGameMode() == GAME_MODE_SURVIVAL;
    }
    // Turns the patrol round near either end of the level.
    void TurnPatrolAtTheEnds(const CLevelManager* world, double x);
    void Watch(int64_t frame, CGame* game, CXGameplayWindow* window);
    void Steer(int64_t frame, CXGameplayWindow* window);
    // The point the worm makes for, in world units (y up); false for none.
    bool Aim(CXGameplayWindow* window, CWorm* worm, TPoint& aim);
    void AimUnderFire(CXGameplayWindow* window, CWorm* worm, TPoint& aim);

    EGoal m_Goal;
    std::vector<std::string> m_Lines;
    std::deque<TTouch> m_Due;
    bool m_bHeld = false;
    int m_nFingerX = 0, m_nFingerY = 0;
    int m_nMusic = -2;
    int m_nTask = -1;
    bool m_bComplete = false, m_bFailed = false, m_bOnSelector = false, m_bHashed = false;
    bool m_bCaught = false;
    int64_t m_nQuitAt = -1;
    int64_t m_nStopAt = -1;
    int64_t m_nPressAt = -1;
    int m_nPatrolSide = 1;
    // Waiting under fire with the thrust off this frame.
    bool m_bCoast = false;
    // The shooter the worm waits in front of and the side it waits on.
    const CBaseObject* m_pShooter = nullptr;
    int m_nShooterSide = 1;
    // Last frame's positions, for leading a moving target.
    std::map<const CBaseObject*, TPoint> m_Seen;
    // AUTO_PLAYER_TRACE set: the worm and the objects now and then.
    const bool m_bTrace = std::getenv("AUTO_PLAYER_TRACE") != nullptr;
};

void CAutoPlayer::Touch(int64_t frame, PlatformTouchPhase phase, int x, int y)
{
    static const char* const names[] = {"down", "move", "up"};
    const int name = phase == kTouchBegan ? 0 : (phase == kTouchMoved ? 1 : 2);
    // The finger a script line moves: the mouse's.
    PlatformRunLoop::Main().InjectLandscapeTouch(1, phase, x, y);
    m_Lines.push_back(std::to_string(frame) + " " + names[name] + " " + std::to_string(x) + " " +
                      std::to_string(y));
}

void CAutoPlayer::Tap(int64_t frame, int x, int y)
{
    Release(frame);
    Touch(frame, kTouchBegan, x, y);
    m_Due.push_back({frame + 2, kTouchEnded, x, y});
}

void CAutoPlayer::Release(int64_t frame)
{
    if (!m_bHeld)
        return;
    Touch(frame, kTouchEnded, m_nFingerX, m_nFingerY);
    m_bHeld = false;
}

void CAutoPlayer::Observe(int64_t frame)
{
    while (!m_Due.empty() && m_Due.front().frame <= frame)
    {
        const TTouch t = m_Due.front();
        m_Due.pop_front();
        Touch(frame, t.phase, t.x, t.y);
    }
    if (m_nStopAt >= 0 && frame >= m_nStopAt)
    {
        Report("stop", frame);
        PlatformRunLoop::Main().Stop(0);
        return;
    }
    if (m_nQuitAt >= 0 && frame >= m_nQuitAt)
    {
        // The world as it is saved: nothing runs between here and the save.
        CGame* game = dynamic_cast<CGame*>(g_pGameObject);
        if (CXGameplayWindow* window = game ? dynamic_cast<CXGameplayWindow*>(game->gameplayWindow) : nullptr)
            ReportHash(window, frame);
        m_Lines.push_back(std::to_string(frame) + " quit");
        Report("quit", frame);
        m_nQuitAt = -1;
        PlatformRunLoop::Main().Quit();
        return;
    }
    CGame* game = dynamic_cast<CGame*>(g_pGameObject);
    if (!game)
        return;
    if (CSoundManager* sound = game->GetSoundManager())
    {
        if (sound->GetCurrentMusicTrack() != m_nMusic)
        {
            m_nMusic = sound->GetCurrentMusicTrack();
            std::printf("music %d at %" PRId64 "\n", m_nMusic, frame);
        }
    }
    CXGameplayWindow* window = dynamic_cast<CXGameplayWindow*>(game->gameplayWindow);
    Watch(frame, game, window);
    if (window && !window->m_bLoading && !window->IsEffectRunning() && !m_bComplete && !m_bFailed &&
        m_nQuitAt < 0 && m_Goal != GOAL_RESUME)
        Steer(frame, window);
    else
        Release(frame);
}

// What the player notices: the music, the tasks, the dialogs and the
// selector after the stage.
void CAutoPlayer::Watch(int64_t frame, CGame* game, CXGameplayWindow* window)
{
    if (!window)
    {
        if (m_bComplete && !m_bOnSelector && game->gameplayWindow == nullptr)
        {
            m_bOnSelector = true;
            Report("selector", frame);
            m_nStopAt = frame + kStopWait;
        }
        return;
    }
    if (window->m_bLoading)
        return;
    if (m_Goal == GOAL_RESUME && !m_bHashed)
    {
        m_bHashed = true;
        ReportHash(window, frame);
        // One frame more: its picture is the world back, before it plays on.
        m_nStopAt = frame + 1;
    }
    const int task = window->m_pScenario ? window->m_pScenario->m_nIndex : -1;
    if (task != m_nTask)
    {
        m_nTask = task;
        std::printf("task %d at %" PRId64 "\n", task, frame);
        if (m_Goal == GOAL_CHECKPOINT && task == 2)
            m_nQuitAt = frame + kPlayBeforeQuit;
    }
    if (!m_bComplete && window->FindChildWithWidgetId("dlg_complete"))
    {
        m_bComplete = true;
        Report("complete", frame);
        Release(frame);
        if (m_Goal == GOAL_CAMPAIGN)
            m_nPressAt = frame + kDialogWait;
        else
            m_nStopAt = frame + kStopWait;
    }
    if (m_nPressAt == frame)
        Tap(frame, kMapX, kMapY);
    if (!m_bFailed &&
        (window->FindChildWithWidgetId("dlg_failed") || window->FindChildWithWidgetId("dlg_failed_cp")))
    {
        m_bFailed = true;
        Report("failed", frame);
        m_nStopAt = frame + kStopWait;
    }
}

void CAutoPlayer::TurnPatrolAtTheEnds(const CLevelManager* world, double x)
{
    if (x > world->activeRight - 150)
        m_nPatrolSide = -1;
    else if (x < world->activeLeft + 150)
        m_nPatrolSide = 1;
}

bool CAutoPlayer::Aim(CXGameplayWindow* window, CWorm* worm, TPoint& aim)
{
    CLevelManager* world = window->GetLevelManager();
    const TPoint w = At(worm);
    int killType = 0, killVariant = 0;
    window->GetKillFilter(killType, killVariant);
    CScenarioCheckpoint* task = window->m_pScenario ? window->m_pScenario->Current() : nullptr;
    const bool keepDown = task && task->m_nKind == CHECKPOINT_NO_DAMAGE;
    if (m_Goal == GOAL_COUNTDOWN)
    {
        if (m_bCaught)
            return false;
        killType = OBJECT_TYPE_UNDERGROUND_ANIMAL;
        killVariant = 0;
    }

    if (UnderFire(window))
    {
        AimUnderFire(window, worm, aim);
        return true;
    }

    const double ground = GroundLevel(world);
    if (keepDown)
    {
        // Out of reach of every gun: a slow patrol deep in the earth.
        TurnPatrolAtTheEnds(world, w.x);
        aim = {w.x + 300 * m_nPatrolSide, ground - 260};
        return true;
    }

    const CBaseObject* best = nullptr;
    double bestDistance = 0;
    // With none of the task's kind about, anything on the ground will do:
    // it makes room for the kind to come.
    for (int pass = 0; pass < 2 && !best; pass++)
        for (int i = 0; i < world->GetDynamicObjectCount(); i++)
        {
            const CBaseObject* o = world->GetDynamicObjectAt(i);
            if (o == worm || o->removed || !(o->flags & OBJECT_FLAG_ACTOR))
                continue;
            if (static_cast<const CDynamicObject*>(o)->destroyed)
                continue;
            bool wanted = false;
            if (m_Goal == GOAL_DIE && pass == 0)
                wanted = o->type == OBJECT_TYPE_CAR || o->type == OBJECT_TYPE_HELICOPTER ||
                         o->type == OBJECT_TYPE_TANK;
            else if (m_Goal == GOAL_DIE)
                wanted = o->type == OBJECT_TYPE_HUMAN;
            else if (killType != 0 && pass == 0)
                wanted = o->type == killType && (killVariant == 0 || o->variant == killVariant);
            else if (pass == 0)
                wanted = o->type == OBJECT_TYPE_HUMAN || o->type == OBJECT_TYPE_ANIMAL;
            else
                wanted = o->type == OBJECT_TYPE_HUMAN || o->type == OBJECT_TYPE_ANIMAL ||
                         o->type == OBJECT_TYPE_CAR || o->type == OBJECT_TYPE_TANK;
            if (!wanted)
                continue;
            const TPoint p = At(o);
            const double d = std::hypot(p.x - w.x, p.y - w.y);
            if (!best || d < bestDistance)
            {
                best = o;
                bestDistance = d;
            }
        }
    if (!best)
    {
        aim = {w.x + 300 * m_nPatrolSide, ground - 150};
        TurnPatrolAtTheEnds(world, w.x);
        return true;
    }
    TPoint t = At(best);
    auto seen = m_Seen.find(best);
    if (seen != m_Seen.end())
    {
        // Where it will be when the worm gets there.
        const double lead = std::min(40.0, bestDistance / 12);
        t.x += (t.x - seen->second.x) * lead;
    }
    if (m_Goal == GOAL_DIE)
    {
        // Head on into it, as fast as the worm goes.
        aim = t;
        return true;
    }
    if (std::fabs(t.x - w.x) > 220)
        aim = {t.x, t.y - 160}; // under it first
    else
        aim = {t.x, t.y + 40}; // then up through it
    return true;
}

// What can shoot at the worm: the armed humans and vehicles.
bool Armed(const CBaseObject* o)
{
    if (o->type == OBJECT_TYPE_HUMAN)
        return static_cast<const CCreature*>(o)->weaponMounts.GetCount() > 0;
    if (o->flags & OBJECT_FLAG_VEHICLE)
        return static_cast<const CVehicle*>(o)->weaponMounts.GetCount() > 0;
    return false;
}

// Survival heals the worm for all it eats, and shots miss a worm on the
// move: the guns aim at where it is, and fire only at a worm above the
// ground ahead of them. So the worm waits at the surface in front of one
// shooter, short of its feet, and crawls there with the thrust off.
void CAutoPlayer::AimUnderFire(CXGameplayWindow* window, CWorm* worm, TPoint& aim)
{
    CLevelManager* world = window->GetLevelManager();
    const TPoint w = At(worm);
    const double ground = GroundLevel(world);
    auto usable = [&](const CBaseObject* o)
    {
        return o != worm && !o->removed && (o->flags & OBJECT_FLAG_ACTOR) &&
               !static_cast<const CDynamicObject*>(o)->destroyed && Armed(o);
    };
    // One shooter until it is gone: every change of mind is a trip, and a
    // trip is time out of the line of fire.
    const CBaseObject* shooter = nullptr;
    for (int i = 0; i < world->GetDynamicObjectCount(); i++)
        if (world->GetDynamicObjectAt(i) == m_pShooter && usable(m_pShooter))
            shooter = m_pShooter;
    if (!shooter)
    {
        double nearest = 0;
        for (int i = 0; i < world->GetDynamicObjectCount(); i++)
        {
            const CBaseObject* o = world->GetDynamicObjectAt(i);
            const double d = std::fabs(At(o).x - w.x);
            if (usable(o) && (!shooter || d < nearest))
            {
                shooter = o;
                nearest = d;
            }
        }
        m_pShooter = shooter;
        // The side it looks to when chosen; one that turns away turns back
        // sooner than the worm gets round it.
        if (shooter)
            m_nShooterSide = shooter->drawFlags == 0 ? 1 : -1;
    }
    if (!shooter)
    {
        aim = {w.x + 300 * m_nPatrolSide, ground};
        TurnPatrolAtTheEnds(world, w.x);
        return;
    }
    aim = {At(shooter).x + m_nShooterSide * kStandOff, ground};
    aim.x = std::max(world->activeLeft + 100.0, std::min(world->activeRight - 100.0, aim.x));
    m_bCoast = std::hypot(aim.x - w.x, aim.y - w.y) < kCoastRadius;
}

void CAutoPlayer::Steer(int64_t frame, CXGameplayWindow* window)
{
    CWorm* worm = window->GetWorm();
    CPointerInputController* pad = dynamic_cast<CPointerInputController*>(window->m_pInputController);
    if (!worm || !pad || worm->destroyed)
    {
        Release(frame);
        return;
    }
    if (m_Goal == GOAL_COUNTDOWN && !m_bCaught && window->GetRunScore() > 0)
        m_bCaught = true;
    CLevelManager* world = window->GetLevelManager();
    std::map<const CBaseObject*, TPoint> now;
    for (int i = 0; i < world->GetDynamicObjectCount(); i++)
        now[world->GetDynamicObjectAt(i)] = At(world->GetDynamicObjectAt(i));
    TPoint aim;
    m_bCoast = false;
    const bool aiming = Aim(window, worm, aim);
    m_Seen = std::move(now);
    if (!aiming)
    {
        Release(frame);
        return;
    }
    const TPoint w = At(worm);
    if (m_bTrace && frame % 300 == 0)
    {
        int type = 0, variant = 0;
        window->GetKillFilter(type, variant);
        std::printf("  filter %d/%d:", type, variant);
        for (int i = 0; i < world->GetDynamicObjectCount(); i++)
        {
            const CBaseObject* o = world->GetDynamicObjectAt(i);
            std::printf(" %d/%d%s", o->type, o->variant, (o->flags & OBJECT_FLAG_ACTOR) ? "" : "-");
        }
        std::printf("\n");
    }
    if (m_bTrace && frame % 60 == 0)
        std::printf("  %" PRId64 ": worm %.0f,%.0f medium %d aim %.0f,%.0f health %.0f held %d turn %.2f max "
                    "%.2f locked %d dir %.2f,%.2f\n",
                    frame, w.x, w.y, worm->GetMediumVariant(), aim.x, aim.y, worm->health.ToDouble(),
                    int(m_bHeld), worm->turnSpeed.ToDouble(), worm->maxTurnSpeed.ToDouble(),
                    int(worm->inputLocked), worm->GetDirection().x.ToDouble(),
                    worm->GetDirection().y.ToDouble());
    double dx = aim.x - w.x, dy = aim.y - w.y;
    const double length = std::hypot(dx, dy);
    if (length < 1)
        return;
    // The finger a knob's travel out from the pad's centre, screen y down.
    // Under half the knob's travel the thrust is off.
    const double travel = pad->knobTravel.ToDouble() * (m_bCoast ? 0.3 : 1.0);
    const int x = int(std::lround(pad->padCentreX.ToDouble() + dx / length * travel));
    const int y = int(std::lround(pad->padCentreY.ToDouble() - dy / length * travel));
    if (!m_bHeld)
    {
        Touch(frame, kTouchBegan, x, y);
        m_bHeld = true;
    }
    else if (std::abs(x - m_nFingerX) + std::abs(y - m_nFingerY) >= 3)
        Touch(frame, kTouchMoved, x, y);
    else if (UnderFire(window) && frame % 10 == 0 && worm->maxTurnSpeed.Raw() > 0 &&
             worm->turnSpeed.Raw() == 0 &&
             (worm->GetDirection().x.ToDouble() * dx + worm->GetDirection().y.ToDouble() * dy) / length < 0.9)
        Touch(frame, kTouchMoved, x, y); // a knock or a wall took the turn away: ask again
    else
        return;
    m_nFingerX = x;
    m_nFingerY = y;
}

bool CAutoPlayer::Write(const std::string& path) const
{
    std::ofstream out(path);
    for (const std::string& line : m_Lines)
        out << line << "\n";
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr,
                     "usage: auto_player campaign|checkpoint|resume|countdown|die RECORD [switches]\n");
        return 2;
    }
    static const char* const goals[] = {"campaign", "checkpoint", "resume", "countdown", "die"};
    int goal = -1;
    for (int i = 0; i < 5; i++)
        if (std::strcmp(argv[1], goals[i]) == 0)
            goal = i;
    if (goal < 0)
    {
        std::fprintf(stderr, "auto_player: no goal \"%s\"\n", argv[1]);
        return 2;
    }
    CAutoPlayer player(static_cast<EGoal>(goal));
    PlatformRunLoop::Main().SetFrameObserver([&player](int64_t frame) { player.Observe(frame); });
    // The program's own switches follow the record's path; the program's
    // name stays first.
    std::vector<char*> args;
    args.push_back(argv[0]);
    for (int i = 3; i < argc; i++)
        args.push_back(argv[i]);
    const int code = GameAppMain(int(args.size()), args.data(), CreateGameObject);
    std::fflush(stdout);
    if (!player.Write(argv[2]))
    {
        std::fprintf(stderr, "auto_player: cannot write %s\n", argv[2]);
        return 1;
    }
    return code;
}
