/*
 * Runs a level as a list of checkpoints read from a text file, one active at a time. Init reads
 * the blocks and carries spawn rules and caps forward, Start opens the first checkpoint, and
 * RunProcess lets the current one update itself, tests its condition and moves on. Checkpoints
 * reach kills, damage and the world through the scenario's window. The index and the task line,
 * which a checkpoint shares with the task string manager, tie the parts together. A restore needs
 * the same scenario already read, since the save holds progress and not the goals.
 */
#include "Scenario.h"

#include "ApplicationData.h"
#include "BaseObject.h"
#include "DibBitmap.h"
#include "EngineLog.h"
#include "GameBase.h"
#include "GameDataReader.h"
#include "GameDataStorage.h"
#include "GameplayTaskStrings.h"
#include "IFile.h"
#include "JumpString.h"
#include "ObjectCreator.h"
#include "ParseUtils.h"
#include "QuandelParticleSystem2.h"
#include "ScenarioServices.h"
#include "serializer.h"

#include <new>
#include <string>

namespace
{

// Seconds in the scenario file become RunProcess calls at this rate, so a countdown matches the
// clock at 33 calls a second.
const int kTicksPerSecond = 33;
// Six integers of four bytes, one for each field that the checkpoint's Serialize walks. A field
// added there has to be counted here too, or the check on the saved count goes wrong.
const int kSavedRuleBytes = 6 * 4;
// These have to equal the values that the window's GetGameMode returns, as they are compared with
// it directly.
const int kEGameModeCampaign = 0;
const int kEGameModeDash = 2;
const int kEGameModeCrates = 3;
const int kEGameModeSurvival = 4;
const int kEGameModeCountdown = 5;
// Where the titles stand on the 480 x 320 screen.
const FIXED_FLOAT_16 kTitleX = FIXED_FLOAT_16::FromInt(240);
const FIXED_FLOAT_16 kTitleY = FIXED_FLOAT_16::FromInt(120);
const FIXED_FLOAT_16 kTaskTextY = FIXED_FLOAT_16::FromInt(180);

CommonString ToString(const CommonStringRS<50>& text)
{
    return CommonString(text.GetData());
}

CommonString Number(int value)
{
    return CommonString(std::to_string(value).c_str());
}

// Copies of every rule, timers included, appended to `to`; 0 when memory
// runs out.
int CopyRules(const CQuandelObjPtrArray<SpawnObjectData*>& from, CQuandelObjPtrArray<SpawnObjectData*>& to)
{
    for (int i = 0; i < from.GetCount(); i++)
    {
        // Each rule becomes a new object, so the two lists do not share timers. The copy is
        // deleted here only when the list did not take it; rules added before a failure stay in
        // `to`.
        SpawnObjectData* copy = new (std::nothrow) SpawnObjectData(*from[i]);
        if (!copy || !to.Add(copy))
        {
            delete copy;
            return 0;
        }
    }
    return 1;
}

// The kill-target checkpoints share this property: a kind keyword whose
// type replaces the target, and whose variant does only when it is not 0.
void ReadKillType(const CommonStringRS<50>& value, int& type, int& variant)
{
    int newType = 0, newVariant = 0;
    CObjectCreator::GetTypeFromString(ToString(Parser::ExtractName(value)), newType, newVariant);
    // Type 0 stands for an unknown keyword and leaves the target as it was. A target of type 3,
    // variant 2 that meets a keyword of type 5, variant 0 becomes type 5, variant 2.
    if (newType == 0)
        return;
    type = newType;
    if (newVariant != 0)
        variant = newVariant;
}

CommonString KindName(int type, int variant, int remaining)
{
    CommonString singular, plural;
    CObjectCreator::GetDisplayName(type, variant, singular, plural);
    // Zero takes the plural, as in "Kill 0" of a kind.
    return remaining == 1 ? singular : plural;
}

} // namespace

// Replaces each "%d" with the next value, in order: "Kill %d in %d" with 3 and 20 gives "Kill 3 in
// 20". The text comes from a data file, so it is copied by hand and not used as a printf format; a
// "%d" beyond `count` and any other percent sign stay as they are.
CommonString SubstituteTaskValues(const char* message, const int* values, int count)
{
    if (!message)
        return CommonString();
    std::string text;
    int used = 0;
    for (const char* c = message; *c; c++)
    {
        if (c[0] == '%' && c[1] == 'd' && used < count)
        {
            text += std::to_string(values[used++]);
            c++;
        }
        else
            text += *c;
    }
    return CommonString(text.c_str());
}

// ---------------------------------------------------------------------------
// The base checkpoint

CScenarioCheckpoint::CScenarioCheckpoint(CGameBase* game, CScenario* scenario)
    : m_pGame(game), m_pScenario(scenario), m_nKind(CHECKPOINT_BASE), m_SpawnRules(1), m_nMaxObjects(0),
      m_nMaxCrates(0), m_nMaxRocks(0), m_nMaxUndergroundAnimals(0), m_pTaskString(nullptr), m_nTaskStringId(0)
{
}

CScenarioCheckpoint::~CScenarioCheckpoint() {}

// Derived checkpoints take their own keys first and pass the rest here. The result is 0 for a key
// nobody knows or when memory runs out, and 1 otherwise, even when a spawn line is skipped.
int CScenarioCheckpoint::SetProperty(CommonStringRS<50>& key, CommonStringRS<50>& value)
{
    if (key == "message")
        m_strMessage = ToString(Parser::ExtractName(value));
    else if (key == "unlock_level")
        m_strUnlockLevel = ToString(Parser::ExtractName(value));
    else if (key == "max_objects")
        m_nMaxObjects = Parser::AToI(value.GetData());
    else if (key == "max_crates")
        m_nMaxCrates = Parser::AToI(value.GetData());
    else if (key == "max_rocks")
        m_nMaxRocks = Parser::AToI(value.GetData());
    else if (key == "max_ug_animals")
        m_nMaxUndergroundAnimals = Parser::AToI(value.GetData());
    else if (key == "spawn")
    {
        CommonStringRS<50> items[4];
        int count = 0;
        Parser::GetSubStringsArrayVar(value, 4, items, count);
        int type = 0, variant = 0;
        const CommonStringRS<50> kind = Parser::ExtractName(items[0]);
        // A spawn line without a usable kind is dropped and counts as handled, so the rest of the
        // block still loads.
        if (count < 1 || kind.IsEmpty())
            return 1;
        CObjectCreator::GetTypeFromString(ToString(kind), type, variant);
        if (type == 0)
            return 1;
        SpawnObjectData* rule = new (std::nothrow) SpawnObjectData();
        if (!rule)
            return 0;
        *rule = SpawnObjectData{type, variant, 0, 0, 0, 0};
        // The numbers after the kind are optional and go by position. A line with a kind and one
        // number sets max and leaves min_s and range_s at 0.
        if (count > 1)
            rule->max = Parser::AToI(items[1].GetData());
        if (count > 2)
            rule->min_s = Parser::AToI(items[2].GetData());
        if (count > 3)
            rule->range_s = Parser::AToI(items[3].GetData());
        if (!m_SpawnRules.Add(rule))
        {
            delete rule;
            return 0;
        }
    }
    else
        return 0;
    return 1;
}

int CScenarioCheckpoint::CheckCondition()
{
    // A plain checkpoint does not complete by itself: while it is current, the scenario stays at
    // its index.
    return 0;
}

CommonString CScenarioCheckpoint::FormatGameplayTaskMessage()
{
    return CommonString();
}

void CScenarioCheckpoint::RunProcess() {}

int CScenarioCheckpoint::Serialize(IFile* file, bool writing)
{
    SerializeHelper2 helper(file, writing);
    // A pointer means nothing in a later run, so the line's saved id is stored in its place, with
    // 0 for no line. The line needs its id before this is written.
    unsigned int id = writing && m_pTaskString ? m_pTaskString->m_nSavedId : 0;
    helper.Serialize(id);
    int count = m_SpawnRules.GetCount();
    helper.Serialize(count);
    if (!writing)
    {
        // Bounds the saved count by the bytes that are left before anything is allocated. With 100
        // bytes left, at most 100 / 24 = 4 rules are accepted, and a damaged count fails the
        // restore at once.
        const int bytesLeft = file ? file->GetSize() - file->GetCurPos() : 0;
        if (!helper.IsComplete() || count < 0 || count > bytesLeft / kSavedRuleBytes)
            return 0;
        // The id waits here until CScenario::Serialize looks up the line that belongs to it.
        m_nTaskStringId = id;
        m_pTaskString = nullptr;
        // The rules from the scenario file give way to the saved ones, which also carry the
        // running timers.
        m_SpawnRules.RemoveAll();
    }
    for (int i = 0; i < count; i++)
    {
        SpawnObjectData* rule;
        if (writing)
            rule = m_SpawnRules[i];
        else
        {
            rule = new (std::nothrow) SpawnObjectData();
            if (!rule || !m_SpawnRules.Add(rule))
            {
                delete rule;
                return 0;
            }
        }
        // This order is the saved layout for both directions, so a change here makes existing
        // saves unreadable.
        for (int* field :
             {&rule->type, &rule->variant, &rule->max, &rule->min_s, &rule->range_s, &rule->timer})
            helper.Serialize(*field);
        if (!helper.IsComplete())
            return 0;
    }
    return helper.IsComplete() ? 1 : 0;
}

IScenarioWindow* CScenarioCheckpoint::GetWindow() const
{
    return m_pScenario ? m_pScenario->m_pWindow : nullptr;
}

bool CScenarioCheckpoint::IsLastCheckpoint() const
{
    // A checkpoint without a scenario counts as the last one, which makes its text speak of
    // completing the stage.
    if (!m_pScenario)
        return true;
    const int n = m_pScenario->GetNumCheckpoints();
    return n > 0 && m_pScenario->GetCheckpointAt(n - 1) == this;
}

void CScenarioCheckpoint::Restart()
{
    // Puts the player back to the state stored when the checkpoint began. Kills, damage flag and
    // countdown are not touched, so the caller resets those itself before it gets here through
    // FailTask.
    IScenarioWindow* window = GetWindow();
    if (!window)
        return;
    const TCheckpointSnapshot& snapshot = window->GetCheckpointSnapshot();
    IScenarioGameServices* services = GetScenarioGameServices(m_pGame);
    // Parameter 0 of the session holds the score, the same slot that the result dialogs read.
    if (TUserProfile* profile = services ? services->CurrentProfile() : nullptr)
        profile->m_SessionParams.m_nParams[0] = snapshot.score;
    IScenarioWorld* world = window->GetScenarioWorld();
    if (world)
        world->SetWormHealthToMaximum();
    for (int ability = 0; ability < NUM_WORM_ABILITIES; ability++)
    {
        if (world)
            world->SetWormAbilityState(ability, snapshot.abilityTokens[ability],
                                       snapshot.abilityAvailable[ability], snapshot.abilityCharges[ability]);
        window->EnableInterface(ability, snapshot.abilityAvailable[ability]);
    }
    // The score on screen is refreshed after the profile has its old value back, so the number
    // shown matches it.
    window->UpdateScore(true);
    window->BlinkScoreRed();
}

void CScenarioCheckpoint::RefreshTaskText()
{
    // Some game modes announce no task and leave the line null; the checkpoint then runs on
    // without text.
    if (GetWindow() && m_pTaskString)
        m_pTaskString->m_strText = FormatGameplayTaskMessage();
}

int CScenarioCheckpoint::GetKills() const
{
    IScenarioWindow* window = GetWindow();
    return window ? window->GetCheckpointKills() : 0;
}

void CScenarioCheckpoint::FailTask()
{
    // The blink marks the line as failed; the new numbers follow when the caller refreshes the
    // text later in the same tick.
    if (m_pTaskString)
        m_pTaskString->Blink();
    Restart();
}

const char* CScenarioCheckpoint::GoalText() const
{
    return IsLastCheckpoint() ? "to complete the stage" : "for the next level";
}

int CScenarioCheckpoint::SecondsLeft(int ticksLeft)
{
    // Rounds up, so the display reaches 0 only when the ticks do. From 330 ticks it gives 10, from
    // 329 still 10, from 297 it gives 9, and from 1 it gives 1.
    return (ticksLeft + kTicksPerSecond - 1) / kTicksPerSecond;
}

int CScenarioCheckpoint::TicksForSeconds(int seconds)
{
    return seconds * kTicksPerSecond;
}

int CScenarioCheckpoint::AtLeastOne(const CommonStringRS<50>& value)
{
    // A target of zero or less would be met at once, so such values are raised to 1.
    const int number = Parser::AToI(value.GetData());
    return number < 1 ? 1 : number;
}

// ---------------------------------------------------------------------------
// Kill a number

CScenarioCheckpointKillNumber::CScenarioCheckpointKillNumber(CGameBase* game, CScenario* scenario)
    : CScenarioCheckpoint(game, scenario), m_nKillsNeeded(1), m_nKillType(0), m_nKillVariant(0),
      m_nRemainingLastShown(-1)
{
    // CScenario::OnNewCheckpoint casts by this value, so every derived constructor has to set the
    // kind that fits its class.
    m_nKind = CHECKPOINT_KILL_NUMBER;
}

int CScenarioCheckpointKillNumber::SetProperty(CommonStringRS<50>& key, CommonStringRS<50>& value)
{
    if (key == "kills")
        m_nKillsNeeded = AtLeastOne(value);
    else if (key == "kill_type")
        ReadKillType(value, m_nKillType, m_nKillVariant);
    else
        return CScenarioCheckpoint::SetProperty(key, value);
    return 1;
}

int CScenarioCheckpointKillNumber::CheckCondition()
{
    return GetWindow() && GetKills() >= m_nKillsNeeded ? 1 : 0;
}

int CScenarioCheckpointKillNumber::RemainingKills() const
{
    // Several kills can land between two checks, so the count may pass the goal: 5 needed with 6
    // made gives -1, which is shown as 0.
    const int remaining = m_nKillsNeeded - GetKills();
    return remaining < 0 ? 0 : remaining;
}

CommonString CScenarioCheckpointKillNumber::KillText(int remaining, const char* tail) const
{
    // Type 0 means that no kind was named, and the text then goes from the number straight to the
    // tail, as in "Kill 3 for the next level".
    CommonString text = CommonString("Kill ") + Number(remaining) + CommonString(" ");
    if (m_nKillType != 0)
        text = text + KindName(m_nKillType, m_nKillVariant, remaining) + CommonString(" ");
    return text + CommonString(tail);
}

CommonString CScenarioCheckpointKillNumber::FormatGameplayTaskMessage()
{
    if (!GetWindow())
        return CommonString();
    const int remaining = RemainingKills();
    // A message from the scenario file replaces the built-in wording and gets the remaining kills
    // as its one value.
    if (m_strMessage.Length() > 0)
        return SubstituteTaskValues(m_strMessage.GetDataConst(), &remaining, 1);
    return KillText(remaining, GoalText());
}

void CScenarioCheckpointKillNumber::RefreshKills()
{
    if (!GetWindow() || !m_pTaskString)
        return;
    // The text is rebuilt only when the number changes, as this runs on each tick. The difference
    // is compared without the clamp used for display, so kills past the goal still count as a
    // change.
    const int remaining = m_nKillsNeeded - GetKills();
    if (remaining == m_nRemainingLastShown)
        return;
    RefreshTaskText();
    m_nRemainingLastShown = remaining;
}

void CScenarioCheckpointKillNumber::RunProcess()
{
    RefreshKills();
}

int CScenarioCheckpointKillNumber::Serialize(IFile* file, bool writing)
{
    if (!CScenarioCheckpoint::Serialize(file, writing))
        return 0;
    SerializeHelper2 helper(file, writing);
    // The goal itself is not saved, as it comes from the scenario file. This number is, so that a
    // restored checkpoint does not rebuild unchanged text.
    helper.Serialize(m_nRemainingLastShown);
    return helper.IsComplete() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Kill the boss

CScenarioCheckpointKillBoss::CScenarioCheckpointKillBoss(CGameBase* game, CScenario* scenario)
    : CScenarioCheckpointKillNumber(game, scenario), m_bBossAlarmRaised(false)
{
    m_nKind = CHECKPOINT_KILL_BOSS;
}

void CScenarioCheckpointKillBoss::RunProcess()
{
    RefreshKills();
    // The alarm is raised once for each checkpoint. If there is no window yet, the flag stays
    // false and the next tick tries again.
    if (!m_bBossAlarmRaised)
        RaiseBossAlarm();
}

void CScenarioCheckpointKillBoss::RaiseBossAlarm()
{
    IScenarioWindow* window = GetWindow();
    if (!window)
        return;
    if (IScenarioWorld* world = window->GetScenarioWorld())
    {
        for (int i = world->GetNumActors() - 1; i >= 0; i--)
        {
            CBaseObject* actor = world->GetActorAt(i);
            // The worm and actors matching the kill target are left alone; of the others, those
            // with the AI flag are set running.
            if (!actor || actor->type == OBJECT_TYPE_WORM)
                continue;
            if (actor->type == m_nKillType && actor->variant == m_nKillVariant)
                continue;
            if (actor->flags & OBJECT_FLAG_AI)
                world->SetActorRunning(actor);
        }
    }
    window->UpdateGameplayMusic();
    // Set last, after the actors and the music are dealt with. Without a world the music still
    // changes and the alarm counts as raised.
    m_bBossAlarmRaised = true;
}

int CScenarioCheckpointKillBoss::Serialize(IFile* file, bool writing)
{
    if (!CScenarioCheckpointKillNumber::Serialize(file, writing))
        return 0;
    SerializeHelper2 helper(file, writing);
    // Saved so that a restored boss fight does not send the other actors running a second time.
    helper.Serialize(m_bBossAlarmRaised);
    return helper.IsComplete() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Kill a number without damage

CScenarioCheckpointKillNumberGetNoDamage::CScenarioCheckpointKillNumberGetNoDamage(CGameBase* game,
                                                                                   CScenario* scenario)
    : CScenarioCheckpointKillNumber(game, scenario)
{
    m_nKind = CHECKPOINT_KILL_NUMBER_NO_DAMAGE;
}

CommonString CScenarioCheckpointKillNumberGetNoDamage::FormatGameplayTaskMessage()
{
    if (!GetWindow())
        return CommonString();
    const int remaining = RemainingKills();
    if (m_strMessage.Length() > 0)
        return SubstituteTaskValues(m_strMessage.GetDataConst(), &remaining, 1);
    return KillText(remaining, IsLastCheckpoint() ? "and get no damage to complete the stage"
                                                  : "and get no damage for the next level");
}

void CScenarioCheckpointKillNumberGetNoDamage::RunProcess()
{
    IScenarioWindow* window = GetWindow();
    // Damage starts the count over. The kills go to 0 and the flag is cleared before the restart;
    // a flag left set would fail the task again on each tick. RefreshKills below then shows the
    // full number again.
    if (window && window->IsWormDamagedInCheckpoint())
    {
        window->SetCheckpointKills(0);
        window->SetWormDamagedInCheckpoint(false);
        FailTask();
    }
    RefreshKills();
}

// ---------------------------------------------------------------------------
// Take no damage for a time

CScenarioCheckpointGetNoDamage::CScenarioCheckpointGetNoDamage(CGameBase* game, CScenario* scenario)
    : CScenarioCheckpoint(game, scenario), m_nSeconds(0), m_nTicksLeft(0), m_nSecondsLastShown(-1)
{
    m_nKind = CHECKPOINT_NO_DAMAGE;
}

int CScenarioCheckpointGetNoDamage::SetProperty(CommonStringRS<50>& key, CommonStringRS<50>& value)
{
    if (key != "seconds")
        return CScenarioCheckpoint::SetProperty(key, value);
    m_nSeconds = AtLeastOne(value);
    // The countdown is ready as soon as the property is read, and m_nSeconds is kept to refill it
    // after a failure.
    m_nTicksLeft = TicksForSeconds(m_nSeconds);
    return 1;
}

int CScenarioCheckpointGetNoDamage::CheckCondition()
{
    IScenarioWindow* window = GetWindow();
    // RunProcess runs before this in the same tick and has refilled the countdown if there was
    // damage, so a hit on the last tick does not complete the task.
    return window && m_nTicksLeft <= 0 && !window->IsWormDamagedInCheckpoint() ? 1 : 0;
}

CommonString CScenarioCheckpointGetNoDamage::FormatGameplayTaskMessage()
{
    if (!GetWindow())
        return CommonString();
    // Integer division rounds towards zero, so SecondsLeft still gives 0 at -64 ticks, (-64 + 32)
    // / 33, but -1 at -65. Values below that are caught here to keep a negative number off the
    // screen.
    const int seconds = m_nTicksLeft < -64 ? 0 : SecondsLeft(m_nTicksLeft);
    if (m_strMessage.Length() > 0)
        return SubstituteTaskValues(m_strMessage.GetDataConst(), &seconds, 1);
    if (seconds == 1)
        return CommonString("Get no damage for 1 second ") + CommonString(GoalText());
    return CommonString("Get no damage for ") + Number(seconds) + CommonString(" seconds ") +
           CommonString(GoalText());
}

void CScenarioCheckpointGetNoDamage::RunProcess()
{
    IScenarioWindow* window = GetWindow();
    // A hit refills the whole countdown and this tick is not taken off it. Otherwise the ticks go
    // down by one, and they may pass zero while the checkpoint stays current.
    if (window && window->IsWormDamagedInCheckpoint())
    {
        window->SetWormDamagedInCheckpoint(false);
        m_nTicksLeft = TicksForSeconds(m_nSeconds);
        FailTask();
    }
    else
        m_nTicksLeft--;
    if (!window || !m_pTaskString)
        return;
    // There are 33 ticks to a second, so this comparison spares rebuilding the text on most of
    // them.
    const int seconds = SecondsLeft(m_nTicksLeft);
    if (seconds == m_nSecondsLastShown)
        return;
    RefreshTaskText();
    m_nSecondsLastShown = seconds;
}

int CScenarioCheckpointGetNoDamage::Serialize(IFile* file, bool writing)
{
    if (!CScenarioCheckpoint::Serialize(file, writing))
        return 0;
    SerializeHelper2 helper(file, writing);
    // The ticks are saved and not the full length, which the scenario file supplies again when it
    // is read.
    helper.Serialize(m_nTicksLeft);
    helper.Serialize(m_nSecondsLastShown);
    return helper.IsComplete() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Kill a number within a time

CScenarioCheckpointKillNumberInTime::CScenarioCheckpointKillNumberInTime(CGameBase* game, CScenario* scenario)
    : CScenarioCheckpoint(game, scenario), m_nKillsNeeded(1), m_nKillType(0), m_nKillVariant(0),
      m_nSeconds(0), m_nTicksLeft(0), m_nSecondsLastShown(-1), m_nRemainingLastShown(-1)
{
    m_nKind = CHECKPOINT_KILL_NUMBER_IN_TIME;
}

int CScenarioCheckpointKillNumberInTime::SetProperty(CommonStringRS<50>& key, CommonStringRS<50>& value)
{
    if (key == "kills")
        m_nKillsNeeded = AtLeastOne(value);
    else if (key == "kill_type")
        ReadKillType(value, m_nKillType, m_nKillVariant);
    else if (key == "seconds")
    {
        m_nSeconds = AtLeastOne(value);
        m_nTicksLeft = TicksForSeconds(m_nSeconds);
    }
    else
        return CScenarioCheckpoint::SetProperty(key, value);
    return 1;
}

int CScenarioCheckpointKillNumberInTime::CheckCondition()
{
    // Time is not tested here: RunProcess restarts the task when it runs out, so enough kills at
    // this point were made in time. Kills that arrive on the tick where the countdown reaches 0
    // still pass.
    return GetWindow() && GetKills() >= m_nKillsNeeded ? 1 : 0;
}

CommonString CScenarioCheckpointKillNumberInTime::FormatGameplayTaskMessage()
{
    if (!GetWindow())
        return CommonString();
    int remaining = m_nKillsNeeded - GetKills();
    if (remaining < 0)
        remaining = 0;
    const int seconds = m_nTicksLeft < -64 ? 0 : SecondsLeft(m_nTicksLeft);
    if (m_strMessage.Length() > 0)
    {
        // The values fill a custom message by position, so its first "%d" is the kills and its
        // second the seconds.
        const int values[2] = {remaining, seconds};
        return SubstituteTaskValues(m_strMessage.GetDataConst(), values, 2);
    }
    CommonString text = CommonString("Kill ") + Number(remaining) + CommonString(" ");
    if (m_nKillType != 0)
        text = text + KindName(m_nKillType, m_nKillVariant, remaining) + CommonString(" ");
    return text + CommonString("in ") + Number(seconds) + CommonString(" seconds ") +
           CommonString(GoalText());
}

void CScenarioCheckpointKillNumberInTime::RunProcess()
{
    IScenarioWindow* window = GetWindow();
    // With 10 seconds the first 330 calls count down to 0 and the next one fails the task if kills
    // are short. The refill and the cleared kills give the next attempt the full time and the full
    // goal.
    if (m_nTicksLeft > 0)
        m_nTicksLeft--;
    else if (window && GetKills() < m_nKillsNeeded)
    {
        m_nTicksLeft = TicksForSeconds(m_nSeconds);
        window->SetCheckpointKills(0);
        FailTask();
    }
    if (!window || !m_pTaskString)
        return;
    const int seconds = SecondsLeft(m_nTicksLeft);
    const int remaining = m_nKillsNeeded - GetKills();
    // Either number can change alone, so both have to match before the rebuild is skipped.
    if (seconds == m_nSecondsLastShown && remaining == m_nRemainingLastShown)
        return;
    RefreshTaskText();
    m_nSecondsLastShown = seconds;
    m_nRemainingLastShown = remaining;
}

int CScenarioCheckpointKillNumberInTime::Serialize(IFile* file, bool writing)
{
    if (!CScenarioCheckpoint::Serialize(file, writing))
        return 0;
    SerializeHelper2 helper(file, writing);
    helper.Serialize(m_nTicksLeft);
    helper.Serialize(m_nSecondsLastShown);
    helper.Serialize(m_nRemainingLastShown);
    return helper.IsComplete() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The scenario

CScenario::CScenario(CGameBase* game)
    : m_pGame(game), m_pWindow(nullptr), m_Checkpoints(1), m_nIndex(0), m_bDone(false), m_pOpenBlock(nullptr),
      m_CarriedRules(1), m_nCarriedCaps{0, 0, 0}
{
}

CScenario::~CScenario()
{
    // A block is still open here when reading stopped inside it, at the end of the file or on an
    // error. It is not in the list, so it is deleted separately.
    delete m_pOpenBlock;
    m_CarriedRules.RemoveAll();
    m_Checkpoints.RemoveAll();
}

int CScenario::Init(const char* path)
{
    if (!m_pGame)
        return 0;
    // The window is fetched before the path is tested, so a game without a scenario file still has
    // one. That case succeeds with an empty list.
    m_pWindow = GetScenarioWindow(m_pGame);
    if (!path || !*path)
        return 1;
    m_strFileName = path;
    if (!ReadScenarioFile(m_strFileName))
        return 0;
    return PostReadInitScenario();
}

int CScenario::ReadScenarioFile(CommonString path)
{
    const char* szFile = path.GetDataConst() ? path.GetDataConst() : "";
    IFile* file = m_pGame ? m_pGame->CreateMemoryFileObject() : nullptr;
    if (!file)
    {
        EngineLog(LOG_ERROR, "Scenario", "%s: no file object to read it with", szFile);
        return 0;
    }
    if (!file->Open(m_pGame, szFile, FILE_MODE_READ))
    {
        EngineLog(LOG_ERROR, "Scenario", "%s: not found", szFile);
        delete file;
        return 0;
    }
    file->Seek(0, FILE_SEEK_START);
    // The result is kept until the file is closed and deleted, so both outcomes release it.
    const int result = ReadCheckpoints(file, szFile);
    file->Close();
    delete file;
    return result;
}

int CScenario::ReadCheckpoints(IFile* file, const char* szFile)
{
    CommonStringRS<50> line;
    while (Parser::GetNextLine(file, line))
    {
        CommonStringRS<50> key, value;
        // Lines that do not split into a key and a value are skipped.
        if (!Parser::ReadPropertyFromString(line, key, value))
            continue;
        // The value is tested first: "end" closes a block under any key.
        if (value == "end")
        {
            // An "end" outside a block is ignored.
            if (!m_pOpenBlock)
                continue;
            if (!m_Checkpoints.Add(m_pOpenBlock))
            {
                EngineLog(LOG_ERROR, "Scenario", "%s: line %d: out of memory", szFile,
                          LineNumberBefore(file));
                return 0;
            }
            // The list holds the block now. If the pointer stayed set, the next "cp" line or the
            // destructor would delete a checkpoint that is still in use.
            m_pOpenBlock = nullptr;
        }
        else if (key == "cp")
        {
            // A "cp" line before the "end" of the previous block discards that block, so a
            // checkpoint has to be closed to count.
            delete m_pOpenBlock;
            m_pOpenBlock = CreateCheckpoint(value);
            if (!m_pOpenBlock)
            {
                EngineLog(LOG_ERROR, "Scenario", "%s: line %d: \"%.80s\" is no checkpoint kind", szFile,
                          LineNumberBefore(file), value.GetData());
                return 0;
            }
        }
        else if (m_pOpenBlock)
            m_pOpenBlock->SetProperty(key, value);
    }
    // Properties outside a block are passed over, and the result of SetProperty is not tested, so
    // an unknown key does not stop the load.
    return 1;
}

CScenarioCheckpoint* CScenario::CreateCheckpoint(const CommonStringRS<50>& word)
{
    // The position plus one is the kind: "no_damage" at position 1 gives 2. The order has to
    // follow the CHECKPOINT_ values, and the loop's limit has to grow with the table.
    static const char* const s_Words[] = {"kill_number", "no_damage", "kill_number_in_time",
                                          "kill_number_no_damage", "kill_boss"};
    for (int i = 0; i < 5; i++)
        if (word == s_Words[i])
            return CreateCheckpoint(i + 1);
    return nullptr;
}

// The caller takes ownership of the new checkpoint. Null means an unknown kind or no memory.
CScenarioCheckpoint* CScenario::CreateCheckpoint(int kind)
{
    switch (kind)
    {
    case CHECKPOINT_BASE:
        return new (std::nothrow) CScenarioCheckpoint(m_pGame, this);
    case CHECKPOINT_KILL_NUMBER:
        return new (std::nothrow) CScenarioCheckpointKillNumber(m_pGame, this);
    case CHECKPOINT_NO_DAMAGE:
        return new (std::nothrow) CScenarioCheckpointGetNoDamage(m_pGame, this);
    case CHECKPOINT_KILL_NUMBER_IN_TIME:
        return new (std::nothrow) CScenarioCheckpointKillNumberInTime(m_pGame, this);
    case CHECKPOINT_KILL_NUMBER_NO_DAMAGE:
        return new (std::nothrow) CScenarioCheckpointKillNumberGetNoDamage(m_pGame, this);
    case CHECKPOINT_KILL_BOSS:
        return new (std::nothrow) CScenarioCheckpointKillBoss(m_pGame, this);
    default:
        return nullptr;
    }
}

int CScenario::PostReadInitScenario()
{
    // A checkpoint that leaves out its spawn rules or caps takes those of the nearest earlier one
    // that has them, so the walk has to go in file order. Its own rules replace the carried list
    // as a whole and are not merged with it.
    for (int i = 0; i < m_Checkpoints.GetCount(); i++)
    {
        CScenarioCheckpoint* checkpoint = m_Checkpoints[i];
        if (checkpoint->m_SpawnRules.GetCount() > 0)
        {
            m_CarriedRules.RemoveAll();
            if (!CopyRules(checkpoint->m_SpawnRules, m_CarriedRules))
                return 0;
        }
        else if (!CopyRules(m_CarriedRules, checkpoint->m_SpawnRules))
            return 0;
        // The object cap is not among these: a checkpoint without one leaves the world's setting
        // alone in OnNewCheckpoint.
        int* caps[3] = {&checkpoint->m_nMaxCrates, &checkpoint->m_nMaxRocks,
                        &checkpoint->m_nMaxUndergroundAnimals};
        for (int c = 0; c < 3; c++)
        {
            // Anything below 1 counts as not given. Crate caps of 5, 0 and 8 become 5, 5 and 8.
            if (*caps[c] < 1)
                *caps[c] = m_nCarriedCaps[c];
            else
                m_nCarriedCaps[c] = *caps[c];
        }
    }
    return 1;
}

void CScenario::Start()
{
    m_nIndex = 0;
    OnNewCheckpoint();
}

void CScenario::OnNewCheckpoint()
{
    // The reset comes first, so that the caps, rules and kill target below are set up after it and
    // not before.
    if (m_pWindow)
        m_pWindow->ResetForNextCheckpoint();
    CScenarioCheckpoint* checkpoint = Current();
    if (!checkpoint)
        return;
    IScenarioWorld* world = m_pWindow ? m_pWindow->GetScenarioWorld() : nullptr;
    if (world)
    {
        if (checkpoint->m_nMaxObjects >= 1)
            world->SetMaxObjects(checkpoint->m_nMaxObjects);
        if (checkpoint->m_nMaxCrates >= 1)
            world->SetMaxCrates(checkpoint->m_nMaxCrates);
        if (checkpoint->m_nMaxRocks >= 1)
            world->SetMaxRocks(checkpoint->m_nMaxRocks);
        if (checkpoint->m_nMaxUndergroundAnimals >= 1)
            world->SetMaxUndergroundAnimals(checkpoint->m_nMaxUndergroundAnimals);
        // The world is given the address of the checkpoint's own list, so the list has to stay
        // alive while its rules are in use. The timers are set up after the new rules are in
        // place.
        world->SetObjectGenerationRules(&checkpoint->m_SpawnRules);
        world->InitObjectGenerationTimers();
    }
    if (m_pWindow)
    {
        // The kinds in the first group share one base class with the target fields, which makes
        // the cast valid. The timed kind keeps its own copies and needs its own cast. A new kind
        // with a kill target has to be added here, or its target is not passed on.
        switch (checkpoint->m_nKind)
        {
        case CHECKPOINT_KILL_NUMBER:
        case CHECKPOINT_KILL_NUMBER_NO_DAMAGE:
        case CHECKPOINT_KILL_BOSS:
        {
            const CScenarioCheckpointKillNumber* kill =
                static_cast<CScenarioCheckpointKillNumber*>(checkpoint);
            m_pWindow->SetCheckpointKillTarget(kill->m_nKillType, kill->m_nKillVariant);
            break;
        }
        case CHECKPOINT_KILL_NUMBER_IN_TIME:
        {
            const CScenarioCheckpointKillNumberInTime* kill =
                static_cast<CScenarioCheckpointKillNumberInTime*>(checkpoint);
            m_pWindow->SetCheckpointKillTarget(kill->m_nKillType, kill->m_nKillVariant);
            break;
        }
        default:
            break;
        }
    }
    AnnounceCheckpoint(checkpoint);
}

void CScenario::AnnounceCheckpoint(CScenarioCheckpoint* checkpoint)
{
    if (!m_pWindow)
        return;
    CommonString announcement;
    switch (m_pWindow->GetGameMode())
    {
    // A mode that returns early creates no task line, so the checkpoint's m_pTaskString is left as
    // it was.
    case kEGameModeDash:
        if (!m_pWindow->AreStageAnnouncementsOn())
            return;
        announcement = m_nIndex == 1   ? "Great !"
                       : m_nIndex == 2 ? "Impressive !"
                       : m_nIndex == 3 ? "Fantastic !"
                                       : "Super Dash !";
        break;
    case kEGameModeCrates:
        announcement = "Air Defence!";
        break;
    case kEGameModeSurvival:
        if (m_nIndex != 0)
            return;
        announcement = "SURVIVAL !";
        break;
    case kEGameModeCountdown:
        return;
    default:
        announcement = CommonString("LEVEL ") + Number(m_nIndex + 1);
        break;
    }
    CJumpStringManager* texts = m_pWindow->GetJumpStringManager();
    if (texts)
        texts->ShowJumpString(announcement, "level", 0, kTitleX, kTitleY, 39, nullptr);
    // The text is built after OnNewCheckpoint has reset the window, so it shows the new
    // checkpoint's full goal.
    const CommonString task = checkpoint->FormatGameplayTaskMessage();
    CScenarioTaskStringManager* lines = m_pWindow->GetTaskStringManager();
    // The line is created before the second jump string, which is handed the pointer. The
    // checkpoint keeps the same pointer to update its text.
    checkpoint->m_pTaskString = lines ? lines->AddString(task, false) : nullptr;
    if (texts)
        texts->ShowJumpString(task, "task", 1, kTitleX, kTaskTextY, 72, checkpoint->m_pTaskString);
}

void CScenario::RunProcess()
{
    if (!m_pWindow || m_bDone)
        return;
    const int mode = m_pWindow->GetGameMode();
    // In these modes the checkpoints are neither updated nor tested here, and the index does not
    // move.
    if (mode == kEGameModeDash || mode == kEGameModeCountdown)
        return;
    // The last checkpoint pushes the index to the count and the level completes on the next call.
    // m_bDone keeps BeginLevelComplete from being called again. An empty scenario completes on its
    // first call.
    if (m_nIndex >= m_Checkpoints.GetCount())
    {
        m_bDone = true;
        m_pWindow->BeginLevelComplete();
        return;
    }
    CScenarioCheckpoint* checkpoint = Current();
    if (!checkpoint)
        return;
    // The update comes before the test, so a restart caused by damage or a timeout is already in
    // effect when the condition is read.
    checkpoint->RunProcess();
    if (!checkpoint->CheckCondition())
        return;
    // This has to come before the index moves, as it looks up the finished checkpoint and tests
    // for the last one through the index.
    OnReachedCheckpoint();
    m_nIndex++;
    if (m_nIndex < m_Checkpoints.GetCount())
    {
        OnNewCheckpoint();
        // The resume point is written after the new checkpoint is set up, so it holds that one's
        // start. None is written after the last checkpoint.
        if (mode == kEGameModeCampaign)
        {
            IScenarioGameServices* services = GetScenarioGameServices(m_pGame);
            if (services)
                services->SR_SaveResume(1);
        }
    }
}

void CScenario::OnReachedCheckpoint()
{
    if (!m_pWindow)
        return;
    const bool campaign = m_pWindow->GetGameMode() == kEGameModeCampaign;
    IScenarioGameServices* services = GetScenarioGameServices(m_pGame);
    if (campaign)
    {
        if (IScenarioWorld* world = m_pWindow->GetScenarioWorld())
            world->SetWormHealthToMaximum();
        if (CQuandelParticleSystem2* effect = services ? services->GetHealthDisplayEffect() : nullptr)
        {
            effect->Start();
            effect->EmitNewParticles(30);
            effect->Stop(false);
        }
    }
    CScenarioCheckpoint* checkpoint = Current();
    if (checkpoint && checkpoint->m_pTaskString)
    {
        // The pointer is cleared along with the removal, so a later refresh cannot write to a line
        // that was given up.
        checkpoint->m_pTaskString->Remove();
        checkpoint->m_pTaskString = nullptr;
    }
    // Other modes stop here: the messages, the level unlock and the upgrade belong to the
    // campaign.
    if (!campaign)
        return;
    CJumpStringManager* texts = m_pWindow->GetJumpStringManager();
    const bool last = m_nIndex == m_Checkpoints.GetCount() - 1;
    if (texts)
        texts->ShowJumpString(last ? "Well Done!" : "Check Point reached!", "cp", 0, kTitleX, kTitleY, 0,
                              nullptr);
    if (checkpoint && checkpoint->m_strUnlockLevel.Length() > 0)
    {
        TUserProfile* profile = services ? services->CurrentProfile() : nullptr;
        bool added = false;
        // The message appears when the level was newly added, so replaying a stage does not
        // announce the same unlock again.
        if (profile && profile->AddUnlockedLevelId(checkpoint->m_strUnlockLevel.GetDataConst(), added) == 1 &&
            added)
            ShowUnlockedLevel(checkpoint->m_strUnlockLevel);
    }
    m_pWindow->RequestUpgrade();
}

void CScenario::ShowUnlockedLevel(const CommonString& levelId)
{
    // The caller has already tested m_pWindow, which is used below without a check. A level
    // without a record or a display name still gets the headline but no name.
    IScenarioGameServices* services = GetScenarioGameServices(m_pGame);
    CGameDataStorage* storage = services ? services->GetLevelDataStorage() : nullptr;
    const CGameDataStorage::TLevelData* record = storage ? storage->GetLevelInfo(levelId) : nullptr;
    CJumpStringManager* texts = m_pWindow->GetJumpStringManager();
    if (!texts)
        return;
    const IDibBitmap* screen = m_pGame->m_pScreenBitmap;
    const int width = screen ? BitmapWidth(screen) : 0;
    const int height = screen ? BitmapHeight(screen) : 0;
    // 0.35 and 0.55 of the height, to the nearest 16.16 value.
    const FIXED_FLOAT_16 x = FIXED_FLOAT_16::FromInt(width / 2);
    // Adding 50 before dividing by 100 rounds to the nearest value. A height of 320 gives 112 here
    // and 176 below. From a height of 596 the product with 55 no longer fits 32 bits, hence the
    // 64-bit step.
    const FIXED_FLOAT_16 y1 = FIXED_FLOAT_16::FromRaw(int32_t((int64_t(height) * 65536 * 35 + 50) / 100));
    const FIXED_FLOAT_16 y2 = FIXED_FLOAT_16::FromRaw(int32_t((int64_t(height) * 65536 * 55 + 50) / 100));
    texts->ShowJumpString("New Stage unlocked!", "stage", 0, x, y1, 148, nullptr);
    if (record && record->display_name.Length() > 0)
        texts->ShowJumpString(record->display_name, "stage", 1, x, y2, 171, nullptr);
}

int CScenario::Serialize(IFile* file, bool writing)
{
    SerializeHelper2 helper(file, writing);
    const int n = m_Checkpoints.GetCount();
    // The index goes first because it decides which checkpoint reads the data that follows. An
    // index equal to the count is valid: the checkpoints are all reached and no checkpoint record
    // is stored.
    int index = m_nIndex;
    helper.Serialize(index);
    if (!helper.IsComplete())
        return 0;
    if (!writing)
    {
        // The file may have changed since the save: an index it cannot hold
        // fails the restore instead of reading past the list.
        if (index < 0 || index > n)
        {
            EngineLog(LOG_ERROR, "Scenario", "%s: saved checkpoint %d of %d",
                      m_strFileName.GetDataConst() ? m_strFileName.GetDataConst() : "(no scenario file)",
                      index, n);
            return 0;
        }
        m_nIndex = index;
    }
    // Progress is stored for the current checkpoint alone; earlier ones are finished and later
    // ones start from the scenario file.
    if (CScenarioCheckpoint* checkpoint = Current())
        if (!checkpoint->Serialize(file, writing))
            return 0;
    helper.Serialize(m_bDone);
    if (!writing && m_pWindow && m_pWindow->GetTaskStringManager())
    {
        if (CScenarioCheckpoint* checkpoint = Current())
        {
            // Turns the saved id back into a pointer, so the manager has to hold its restored
            // lines by now. An id of 0 means that there was no line.
            if (checkpoint->m_nTaskStringId != 0)
                checkpoint->m_pTaskString =
                    m_pWindow->GetTaskStringManager()->FindStringWithPointerId(checkpoint->m_nTaskStringId);
            checkpoint->m_nTaskStringId = 0;
        }
        IScenarioWorld* world = m_pWindow->GetScenarioWorld();
        // The world needs the address of the list again after a restore. Once the checkpoints are
        // all reached, the last one's rules stay in force.
        if (world && n > 0)
            world->SetObjectGenerationRules(&m_Checkpoints[m_nIndex < n ? m_nIndex : n - 1]->m_SpawnRules);
    }
    return helper.IsComplete() ? 1 : 0;
}

CScenarioCheckpoint* CScenario::Current() const
{
    return GetCheckpointAt(m_nIndex);
}

// Drops the pointers that checkpoints hold to this line, so that none is left behind to write to
// it once the line is gone.
void CScenario::ForgetTaskString(const CScenarioTaskString* line)
{
    if (!line)
        return;
    for (int i = 0; i < m_Checkpoints.GetCount(); i++)
        if (m_Checkpoints[i] && m_Checkpoints[i]->m_pTaskString == line)
            m_Checkpoints[i]->m_pTaskString = nullptr;
}

CScenarioCheckpoint* CScenario::GetCheckpointAt(int index) const
{
    // An index outside the list gives null, which callers rely on: after the last checkpoint
    // m_nIndex equals the count and Current has nothing to return.
    return index >= 0 && index < m_Checkpoints.GetCount() ? m_Checkpoints[index] : nullptr;
}
