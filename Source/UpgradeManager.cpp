/*
 * Reads the value table, draws random offers weighted by the levels still left, and turns the
 * player's pick into a higher level. The profile's session parameters hold the levels; the table
 * only bounds them, so it must be loaded before offers are requested or a record is read.
 * RequestUpgrade queues an offer, RunProcess shows the button while one waits, and a press opens
 * the dialog for the offer at the head. That offer leaves the queue only when
 * UpgradeChoiseButtonPressed handles it, after which the next one appears in the same dialog.
 * Start must find the button first, otherwise RunProcess and the button press do nothing.
 */
#include "UpgradeManager.h"

#include "ApplicationData.h"
#include "EngineLog.h"
#include "Game.h"
#include "GameWidgets.h"
#include "IFile.h"
#include "ParseUtils.h"
#include "RandomTables.h"
#include "UpgradeWidgets.h"
#include "serializer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace
{
// The position of a key is its kind number, so the order must match EUpgradeKind. Keys are
// compared exactly, case included.
const char* const kKindKeys[NUM_UPGRADE_KINDS] = {"size", "speed", "skin", "nitro", "fireball"};
const char kLayoutFile[] = "ui_gameplay.txt";

// x + 0.5 with the fraction cut off, x a 16.16 value times a whole factor.
int NearestTimes(int64_t raw, int factor)
{
    // The product is formed in 64 bits and 32768 is one half in 16.16. For example raw 13107
    // (about 0.2) times 10 is 131070, plus 32768 is 163838, which divides down to 2.
    return int((raw * factor + 32768) / 65536);
}

// The attribute on this separate declaration lets the compiler check the arguments against the
// format.
CommonString FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
CommonString FormatText(const char* format, ...)
{
    // vsnprintf cuts longer results to 199 characters and the terminator.
    char text[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return CommonString(text);
}

int PositiveModulo(int value, int count)
{
    // The remainder takes the sign of value in C++: -3 % 5 is -3, which becomes 2. The count must
    // not be zero.
    const int m = value % count;
    return m < 0 ? m + count : m;
}
} // namespace

// Kind -1 stays in place when the key on the line matches none of the known ones.
CUpgradeInfo::CUpgradeInfo() : m_nKind(-1), m_Values(1) {}

CUpgradeInfo::~CUpgradeInfo() {}

// The button stays null until Start finds it; the methods that use it test for that.
CUpgradeManager::CUpgradeManager(CGame* game)
    : m_pGame(game), m_Table(1), m_pAvailableButton(nullptr), m_PendingOffers(1), m_pChoice(nullptr)
{
}

CUpgradeManager::~CUpgradeManager()
{
    // Frees only the record of the open choice. The dialog and buttons it points to are widgets of
    // the window and are not deleted here.
    delete m_pChoice;
}

// ---------------------------------------------------------------------------
// The table

int CUpgradeManager::Init(const char* path)
{
    return path ? ReadUpgradesInfoFile(CommonString(path)) : 0;
}

int CUpgradeManager::ReadUpgradesInfoFile(CommonString path)
{
    std::unique_ptr<IMemFile> file(m_pGame->CreateMemoryFileObject());
    // A file that cannot be opened leaves the present table untouched, because the table is
    // cleared only in the overload that does the reading.
    if (!file || !file->Open(m_pGame, path.GetDataConst(), FILE_MODE_READ))
    {
        EngineLog(LOG_ERROR, "Upgrades", "%s: cannot be opened",
                  path.GetDataConst() ? path.GetDataConst() : "");
        return 0;
    }
    const int result = ReadUpgradesInfoFile(file.get());
    file->Close();
    if (!result)
        EngineLog(LOG_ERROR, "Upgrades",
                  "%s: needs size, speed, skin, nitro and fireball first, each with a value",
                  path.GetDataConst());
    return result;
}

int CUpgradeManager::ReadUpgradesInfoFile(IFile* file)
{
    m_Table.RemoveAll();
    CommonStringRS<50> line;
    while (Parser::GetNextLine(file, line))
    {
        CommonStringRS<50> key;
        CommonStringRS<50> value;
        // Lines that give no property, or one without a key, are passed over and take no table
        // position.
        if (!Parser::ReadPropertyFromString(line, key, value) || key.IsEmpty())
            continue;
        CUpgradeInfo* info = new (std::nothrow) CUpgradeInfo();
        if (!info)
            return 0;
        // An unknown key keeps kind -1 but still becomes an entry, so such lines may only follow
        // the five required ones.
        for (int kind = 0; kind < NUM_UPGRADE_KINDS; kind++)
            if (std::strcmp(key.GetDataConst(), kKindKeys[kind]) == 0)
                info->m_nKind = kind;
        // At most MAX_UPGRADE_VALUES values are taken from a line. The array sizes in
        // GetRandomUpgradeButtonTypes and the MAX_PENDING_UPGRADES limit rely on this.
        CommonStringRS<50> items[MAX_UPGRADE_VALUES];
        int count = 0;
        Parser::GetSubStringsArrayVar(value, MAX_UPGRADE_VALUES, items, count);
        for (int i = 0; i < count; i++)
            if (!info->m_Values.Add(Parser::AToF16(items[i].GetDataConst(), 0)))
            {
                delete info;
                return 0;
            }
        // Until Add succeeds the entry belongs to this function, so a failed Add has to free it.
        if (!m_Table.Add(info))
        {
            delete info;
            return 0;
        }
    }
    // The counting operations take position k as kind k: a table of
    // another shape would make them read entries that do not exist.
    bool shaped = m_Table.GetCount() >= NUM_UPGRADE_KINDS;
    // The count is tested before any entry is read. A file starting with speed, then size, fails
    // at k = 0, where the entry's kind is 1. At least one value per kind keeps the top level at 0
    // or above.
    for (int k = 0; shaped && k < NUM_UPGRADE_KINDS; k++)
        shaped = m_Table[k]->m_nKind == k && m_Table[k]->GetNumLevels() >= 1;
    if (!shaped)
    {
        m_Table.RemoveAll();
        return 0;
    }
    return 1;
}

// Searches from the end, so of several entries with the same kind the last is returned; null if
// there is none.
CUpgradeInfo* CUpgradeManager::GetUpgradeInfo(int kind) const
{
    for (int i = m_Table.GetCount() - 1; i >= 0; i--)
        if (m_Table[i]->m_nKind == kind)
            return m_Table[i];
    return nullptr;
}

int CUpgradeManager::GetLevel(int kind) const
{
    // The test against the table count covers a table that is empty because loading failed or has
    // not happened.
    if (kind < 0 || kind >= NUM_UPGRADE_KINDS || kind >= m_Table.GetCount())
        return 0;
    const TUserProfile* profile = m_pGame->CurrentProfile();
    if (!profile)
        return 0;
    // A kind's level sits one slot further on, at kind + 1. UpgradeChoiseButtonPressed writes the
    // same slot, so the two must change together.
    const int level = profile->m_SessionParams.m_nParams[kind + 1];
    const int top = m_Table[kind]->GetNumLevels() - 1;
    // With three values the top level is 2: a stored 7 counts as 2 and a stored -4 as 0. Indexing
    // the values with the result therefore stays in range.
    return level < 0 ? 0 : (level > top ? top : level);
}

int CUpgradeManager::GetRemainingLevels(int kind) const
{
    if (kind < 0 || kind >= NUM_UPGRADE_KINDS || kind >= m_Table.GetCount())
        return 0;
    // Four values at level 1 leave 4 - 1 - 1 = 2 raises. The result cannot go negative, since
    // GetLevel never exceeds the top.
    return m_Table[kind]->GetNumLevels() - 1 - GetLevel(kind);
}

int CUpgradeManager::GetNumUnfinishedUpgrades() const
{
    int sum = 0;
    for (int k = 0; k < NUM_UPGRADE_KINDS; k++)
        sum += GetRemainingLevels(k);
    return sum;
}

// ---------------------------------------------------------------------------
// Offers

void CUpgradeManager::GetRandomUpgradeButtonTypes(int& first, int& second) const
{
    // Both results stay -1 when no kind has a level left; with a single kind left only first is
    // set.
    first = second = -1;
    int available[NUM_UPGRADE_KINDS];
    int availableCount = 0;
    int weighted[NUM_UPGRADE_KINDS * MAX_UPGRADE_VALUES];
    int weightedCount = 0;
    for (int k = 0; k < NUM_UPGRADE_KINDS; k++)
    {
        const int r = GetRemainingLevels(k);
        if (r < 1)
            continue;
        available[availableCount++] = k;
        // Each kind is entered once per level left, so kinds further from their top are drawn more
        // often. With size 3, speed 1 and skin 2 left the list is 0 0 0 1 2 2, and size holds
        // three of six places.
        for (int i = 0; i < r; i++)
            weighted[weightedCount++] = k;
    }
    if (availableCount == 0)
        return;
    if (availableCount == 1)
    {
        first = available[0];
        return;
    }
    // Two kinds leave nothing to draw: both are offered, already in rising order, and the random
    // table is not read.
    if (availableCount == 2)
    {
        first = available[0];
        second = available[1];
        return;
    }
    // The modulo keeps the index within the list even if the table yields a negative number.
    first = weighted[PositiveModulo(ReadGameRandomTable(), weightedCount)];
    // Removes all entries of the first kind in place, so the second draw must give another kind.
    // From 0 0 0 1 2 2 with first 0, the list 1 2 2 remains. At least three kinds were available,
    // so kept is never zero.
    int kept = 0;
    for (int i = 0; i < weightedCount; i++)
        if (weighted[i] != first)
            weighted[kept++] = weighted[i];
    second = weighted[PositiveModulo(ReadGameRandomTable(), kept)];
    // Offers keep the smaller kind first, which also fixes which button stands in which place.
    if (second < first)
    {
        const int swap = first;
        first = second;
        second = swap;
    }
}

bool CUpgradeManager::AppendOffer(int first, int second)
{
    TOffer* offer = new (std::nothrow) TOffer{first, second};
    if (!offer)
        return false;
    // The queue holds the pointer only after a successful Add; until then the offer must be freed
    // here.
    if (!m_PendingOffers.Add(offer))
    {
        delete offer;
        return false;
    }
    return true;
}

void CUpgradeManager::UpdateButtonCount()
{
    if (m_pAvailableButton)
        m_pAvailableButton->SetNumUpgrades(m_PendingOffers.GetCount());
}

int CUpgradeManager::RequestUpgrade()
{
    // Each waiting offer already claims one of the levels left. With three levels left and three
    // offers queued the difference is 0, and no further offer is made.
    if (GetNumUnfinishedUpgrades() - m_PendingOffers.GetCount() < 1)
        return 0;
    int first = -1;
    int second = -1;
    GetRandomUpgradeButtonTypes(first, second);
    if (first == -1 && second == -1)
        return 0;
    if (!AppendOffer(first, second))
        return 0;
    UpdateButtonCount();
    return 1;
}

// ---------------------------------------------------------------------------
// The window's side

XGameRoot* CUpgradeManager::Window() const
{
    return m_pGame ? m_pGame->gameplayWindow : nullptr;
}

IUpgradeWindow* CUpgradeManager::WindowOps() const
{
    // Gives null both when there is no window and when the window does not implement the
    // interface.
    return dynamic_cast<IUpgradeWindow*>(Window());
}

// A missing window interface counts as a destroyed worm. Callers rely on this: once the result is
// false, their own ops pointer is not null.
bool CUpgradeManager::WormDestroyed() const
{
    IUpgradeWindow* ops = WindowOps();
    return !ops || ops->IsWormDestroyed();
}

// Looks up the button and brings its count and visibility in line with the queue, which may
// already hold offers read from a record.
void CUpgradeManager::Start()
{
    XGameRoot* window = Window();
    m_pAvailableButton =
        window ? dynamic_cast<CXUpgradeAvailableButton*>(window->FindChildWithWidgetId("btn_upgrade_avail"))
               : nullptr;
    if (!m_pAvailableButton)
        return;
    UpdateButtonCount();
    if (m_PendingOffers.GetCount() > 0)
        m_pAvailableButton->Show();
    else
        m_pAvailableButton->Hide();
}

void CUpgradeManager::RunProcess()
{
    if (!m_pAvailableButton)
        return;
    IUpgradeWindow* ops = WindowOps();
    // This test must come before any use of ops, which is null only when WormDestroyed returns
    // true.
    if (WormDestroyed() || m_PendingOffers.GetCount() == 0)
    {
        m_pAvailableButton->Hide();
        return;
    }
    if (ops->HaveAbsAlignedJumpStrings())
    {
        m_pAvailableButton->Hide();
        return;
    }
    m_pAvailableButton->Show();
    const TUserProfile* profile = m_pGame->CurrentProfile();
    // The tooltip is requested only while the profile does not mark it as shown and it is not on
    // screen, so running this every step does not request it over and over.
    if (profile && !profile->m_bTooltipShown[UPGRADE_TOOLTIP] && !ops->IsShowingTooltip(UPGRADE_TOOLTIP))
        ops->ShowTooltipString(UPGRADE_TOOLTIP);
}

void CUpgradeManager::OnUpgradeButtonPressed()
{
    XGameRoot* window = Window();
    IUpgradeWindow* ops = WindowOps();
    // The order matters: WormDestroyed rules out a null ops before ops is used. An open choice or
    // another modal child blocks the press, so a second choice cannot replace the first.
    if (!window || WormDestroyed() || m_PendingOffers.GetCount() == 0 || ops->HaveAbsAlignedJumpStrings() ||
        !m_pAvailableButton || !m_pAvailableButton->IsShown() || m_pChoice || window->FindModalChild())
        return;
    if (CreateUpgradeChoiseDialog() != 1)
        return;
    // Copies the offer and leaves it queued, so cancelling the dialog does not lose it.
    const TOffer offer = *m_PendingOffers[0];
    ShowUpgradeChoise(offer.first, offer.second);
    if (m_pChoice && m_pChoice->dialog)
        m_pChoice->dialog->FormatUpgradeExplanations(offer.first, offer.second);
}

// Returns 1 at once if the dialog already exists, otherwise the result of the layout action that
// shows it.
int CUpgradeManager::CreateUpgradeChoiseDialog()
{
    XGameRoot* window = Window();
    if (!window)
        return 0;
    if (window->FindChildWithWidgetId("dlg_upgrades"))
        return 1;
    return window->DoAction(CommonString(kLayoutFile), CommonString("acn_show_upgrades"));
}

int CUpgradeManager::ShowUpgradeChoise(int first, int second)
{
    XGameRoot* window = Window();
    if (!window)
        return 0;
    // Replaces the record of the previous choice; deleting null is harmless. The dialog and button
    // pointers start null and are filled in only as the widgets are found.
    delete m_pChoice;
    m_pChoice =
        new (std::nothrow) TChoice{first, second, nullptr, nullptr, nullptr, CommonString(), CommonString()};
    if (!m_pChoice)
        return 0;
    CXUpgradeDialog* dialog = dynamic_cast<CXUpgradeDialog*>(window->FindChildWithWidgetId("dlg_upgrades"));
    if (!dialog)
        return 0;
    m_pChoice->dialog = dialog;
    XWidget* place0 = dialog->FindChildWithWidgetId("img_upgrade_dummy0");
    XWidget* place1 = dialog->FindChildWithWidgetId("img_upgrade_dummy1");
    if (!place0 || !place1)
        return 0;
    // The two dummies mark where the buttons go. Subtracting the dialog's position makes the
    // coordinates relative to it: a dummy at x 160 in a dialog at x 100 gives 60.
    const TCoordRect2D at = dialog->GetPosition();
    const TCoordRect2D at0 = place0->GetPosition();
    const TCoordRect2D at1 = place1->GetPosition();
    // The id both names the layout widget and identifies the press later: kind 3 gives
    // "btn_upgrade_3", which UpgradeChoiseButtonPressed compares with the pressed button's id.
    m_pChoice->firstId = FormatText("btn_upgrade_%d", first);
    m_pChoice->secondId = FormatText("btn_upgrade_%d", second);
    const FIXED_FLOAT fadeIn = FIXED_FLOAT::FromRaw(102);
    // A second kind of -1 names no layout widget: no second button.
    XWidget* button0 = first >= 0
                           ? dialog->DisplayWidget(kLayoutFile, m_pChoice->firstId.GetDataConst(),
                                                   at0.x - at.x, at0.y - at.y, 0, 0, 0, 0, true,
                                                   FIXED_FLOAT(), fadeIn, false, FIXED_FLOAT(), FIXED_FLOAT())
                           : nullptr;
    XWidget* button1 = second >= 0
                           ? dialog->DisplayWidget(kLayoutFile, m_pChoice->secondId.GetDataConst(),
                                                   at1.x - at.x, at1.y - at.y, 0, 0, 0, 0, true,
                                                   FIXED_FLOAT(), fadeIn, false, FIXED_FLOAT(), FIXED_FLOAT())
                           : nullptr;
    if (!button0 && !button1)
        return 0;
    m_pChoice->firstButton = dynamic_cast<CXUpgradeButton*>(button0);
    m_pChoice->secondButton = dynamic_cast<CXUpgradeButton*>(button1);
    if (button0)
        dialog->SetFocus(button0);
    return 1;
}

// Forgets the choice but touches neither the dialog nor the queue. Anything still needed from
// m_pChoice must be copied before the call.
void CUpgradeManager::CloseChoice()
{
    delete m_pChoice;
    m_pChoice = nullptr;
    m_pGame->ClearKeyPressedStates();
    m_pGame->ClearKeyStates();
}

void CUpgradeManager::UpgradeChoiseButtonPressed(CommonString buttonId)
{
    if (!m_pChoice)
        return;
    int chosen = -1;
    CXUpgradeButton* chosenButton = nullptr;
    // strcmp must not be given a null pointer.
    const char* id = buttonId.GetDataConst() ? buttonId.GetDataConst() : "";
    if (m_pChoice->firstButton && std::strcmp(id, m_pChoice->firstId.GetDataConst()) == 0)
    {
        chosen = m_pChoice->first;
        chosenButton = m_pChoice->firstButton;
    }
    else if (m_pChoice->secondButton && std::strcmp(id, m_pChoice->secondId.GetDataConst()) == 0)
    {
        chosen = m_pChoice->second;
        chosenButton = m_pChoice->secondButton;
    }
    if (chosenButton)
        chosenButton->chosen = true;
    // Both buttons go, chosen or not, because the next offer creates its own pair in the same
    // dialog.
    for (CXUpgradeButton* button : {m_pChoice->firstButton, m_pChoice->secondButton})
        if (button)
            button->SheduleDestroyWithEffect(FIXED_FLOAT(), FIXED_FLOAT::FromRaw(128));
    // Taken out before CloseChoice deletes the record; it is needed again for the texts of the
    // next offer.
    CXUpgradeDialog* dialog = m_pChoice->dialog;
    CloseChoice();

    TUserProfile* profile = m_pGame->CurrentProfile();
    // The level rises only if one is left, so the new level is always a valid index into the
    // kind's values. The offer is used up below in either case.
    if (chosen >= 0 && chosen < NUM_UPGRADE_KINDS && profile && GetRemainingLevels(chosen) >= 1)
    {
        // Counts from the clamped level: a stored -4 reads as 0, and 1 is written back.
        const int level = GetLevel(chosen) + 1;
        profile->m_SessionParams.m_nParams[chosen + 1] = level;
        if (IUpgradeWindow* ops = WindowOps())
            ops->OnNewUpgradeLevel(m_Table[chosen], level);
    }
    if (m_PendingOffers.GetCount() > 0)
    {
        // The offer is deleted before its slot is removed, as the pointer can no longer be reached
        // through the queue afterwards.
        delete m_PendingOffers[0];
        m_PendingOffers.RemoveAt(0);
    }
    UpdateButtonCount();

    XGameRoot* window = Window();
    if (m_PendingOffers.GetCount() == 0)
    {
        if (window)
            window->DoBackAction();
        return;
    }
    // Offers of one kind, or naming a kind now at its top, are drawn anew
    // at the end of the queue.
    for (int i = m_PendingOffers.GetCount() - 1; i >= 0; i--)
    {
        // Going backwards keeps the indices still to visit valid. With A B C, replacing B gives A
        // C new, and the loop goes on to A; redrawn offers land behind the index and are not
        // looked at again.
        const TOffer offer = *m_PendingOffers[i];
        if (offer.second != -1 && GetRemainingLevels(offer.first) >= 1 &&
            GetRemainingLevels(offer.second) >= 1)
            continue;
        delete m_PendingOffers[i];
        m_PendingOffers.RemoveAt(i);
        int first = -1;
        int second = -1;
        GetRandomUpgradeButtonTypes(first, second);
        // When no kind has a level left nothing is drawn, and the stale offer simply disappears.
        if (first != -1 || second != -1)
            AppendOffer(first, second);
    }
    UpdateButtonCount();
    if (m_PendingOffers.GetCount() == 0)
    {
        // Nothing left to show: close as after the last choice.
        if (window)
            window->DoBackAction();
        return;
    }
    // Copied from the queue after the redraw, so the dialog shows an offer whose kinds can still
    // be raised.
    const TOffer next = *m_PendingOffers[0];
    ShowUpgradeChoise(next.first, next.second);
    if (dialog)
    {
        // The level texts are refreshed too, as the choice just made may have changed a level.
        dialog->FormatUpgradeLevelTexts();
        dialog->FormatUpgradeExplanations(next.first, next.second);
    }
}

void CUpgradeManager::OnUpgradeDialogCancelled()
{
    // The offer stays at the head of the queue, so the next press of the button shows the same
    // one.
    CloseChoice();
}

// ---------------------------------------------------------------------------
// Texts and the record piece

CommonString CUpgradeManager::GetUprgradeExplanation(int kind, int level) const
{
    if (kind < 0 || kind >= NUM_UPGRADE_KINDS)
        return CommonString();
    const CUpgradeInfo* info = GetUpgradeInfo(kind);
    // Level 0 is the base and has no step to describe; from level 1 on, level - 1 is a valid
    // index.
    if (!info || level < 1 || level >= info->GetNumLevels())
        return CommonString();
    const int64_t now = info->m_Values[level].Raw();
    const int64_t before = info->m_Values[level - 1].Raw();
    switch (kind)
    {
    case UPGRADE_SIZE:
        // The gain is rounded to tenths and shown as a multiple of ten percent: from 1.0 to 1.2
        // gives 2, shown as 20%.
        return FormatText("(Grow by %d%%)", 10 * NearestTimes(now - before, 10));
    case UPGRADE_SPEED:
        return FormatText("(Move %d%% faster)", 10 * NearestTimes(now - before, 10));
    case UPGRADE_SKIN:
        // Subtracted the other way round, because a falling value means less damage: from 1.0 to
        // 0.8 shows -20%.
        return FormatText("(Get -%d%% damage)", 10 * NearestTimes(before - now, 10));
    case UPGRADE_NITRO:
        // One whole unit of the value stands for 15 seconds here, so a gain of 0.2 shows +3 sec.
        return FormatText("(Powerup duration +%d sec)", NearestTimes(now - before, 15));
    default:
        // The fireball texts depend on the level alone; the table values only decide how many
        // levels there are.
        if (level == 1)
            return CommonString("(Maximum Damage!)");
        if (level == 2)
            return CommonString("(Burn Through!)");
        return CommonString("(Get +1 shot per powerup)");
    }
}

// The record is the number of offers followed by the two kinds of each, in queue order. Reading
// checks the count against the levels left, so the table and the profile's levels must be in place
// first.
bool CUpgradeManager::Serialize(IFile* file, bool write)
{
    SerializeHelper2 helper(file, write);
    int count = m_PendingOffers.GetCount();
    helper.Serialize(count);
    if (write)
    {
        for (int i = 0; i < count; i++)
        {
            helper.Serialize(m_PendingOffers[i]->first);
            helper.Serialize(m_PendingOffers[i]->second);
        }
        return helper.IsComplete();
    }
    // Emptied before the checks, so a refused record leaves no old offers behind.
    m_PendingOffers.RemoveAll();
    // Every queued offer is backed by a level still to be had.
    if (!helper.IsComplete() || count < 0 || count > GetNumUnfinishedUpgrades() ||
        count > MAX_PENDING_UPGRADES)
        return false;
    for (int i = 0; i < count; i++)
    {
        int first = -1;
        int second = -1;
        helper.Serialize(first);
        helper.Serialize(second);
        // The first kind must exist; the second may be -1 for a single offer but must not repeat
        // the first.
        const bool kinds = first >= 0 && first < NUM_UPGRADE_KINDS && second >= -1 &&
                           second < NUM_UPGRADE_KINDS && second != first;
        if (!helper.IsComplete() || !kinds || !AppendOffer(first, second))
        {
            // Offers already read are dropped as well: a record is taken whole or not at all.
            m_PendingOffers.RemoveAll();
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------

CommonString FormatCaptionWithInt(const char* caption, int value)
{
    if (!caption)
        return CommonString();
    // Exactly one integer conversion, with no flags or width: anything
    // else is shown as written.
    int conversions = 0;
    // Holds the verdict on the last conversion seen, which is the only one whenever the count is
    // 1.
    bool integer = false;
    for (const char* p = caption; *p; p++)
    {
        if (*p != '%')
            continue;
        if (p[1] == '%')
        {
            // Steps over the second percent sign, which would otherwise be counted as the start of
            // a conversion.
            p++;
            continue;
        }
        conversions++;
        // Only the character right after the percent sign counts, so "%5d" is not accepted. In
        // "50%" it is the terminator, so that caption is also returned as written.
        integer = p[1] == 'd' || p[1] == 'i' || p[1] == 'u';
    }
    if (conversions != 1 || !integer)
        return CommonString(caption);
    std::string out;
    // Large enough for the longest 32-bit result, "-2147483648", with its terminator.
    char number[16];
    for (const char* p = caption; *p; p++)
    {
        // Second pass, building the text by hand: "Level %d of 100%%" with 3 becomes "Level 3 of
        // 100%".
        if (*p == '%' && p[1] == '%')
        {
            out += '%';
            p++;
        }
        else if (*p == '%')
        {
            // Only these two fixed formats reach snprintf, never the caption itself. The first
            // pass has made sure that this percent sign starts the single integer conversion.
            std::snprintf(number, sizeof number, p[1] == 'u' ? "%u" : "%d", value);
            out += number;
            p++;
        }
        else
            out += *p;
    }
    return CommonString(out.c_str());
}
