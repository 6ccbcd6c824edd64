/*
 * Shows the local high scores of one level a page and passes the user's best scores to Game
 * Center. The page index picks an id from a fixed list, and that id finds the score table, the
 * title and the Game Center board. The button commands change the index and refresh the arrow
 * buttons, and Draw reads it again each time. OnInitWidget picks the row font and spacing, and
 * without a row font no rows are drawn.
 */
#include "LeaderBoardsDialog.h"

#include "ApplicationData.h"
#include "BitmapFont.h"
#include "DrawHelpers.h"
#include "GameDataStorage.h"
#include "iPhone_iPodTouch/GameCenterSupport.h"

#include <cstring>
#include <vector>

const char* const CXLeaderBoardsDlg::kPageLevelIds[kPageCount] = {
    "level1", "level2", "level3", "level4", "survival1", "dash_game", "crates_game", "countdown_game"};

namespace
{
bool CommandIs(intptr_t wparam, const char* id)
{
    // The command's parameter carries a pointer to the id text of the widget; a null pointer
    // matches no id.
    const char* text = reinterpret_cast<const char*>(wparam);
    return text && std::strcmp(text, id) == 0;
}

void ShowIf(XWidget* widget, bool shown)
{
    if (!widget)
        return;
    if (shown)
        widget->Show();
    else
        widget->Hide();
}

void ReportBest(CApplicationData* data, const CommonString& levelId)
{
    const int best = data->GetCurrentUserHighScoreOnLevel(levelId);
    CommonString board = LevelNameToGC_LevelID(levelId);
    // A level without a positive score or without a board name is skipped.
    if (best > 0 && board.Length() > 0)
    {
        // The copy takes one character beyond the length to include the closing zero, and gives
        // the call a writable buffer.
        std::vector<char> name(board.GetDataConst(), board.GetDataConst() + board.Length() + 1);
        GC_reportScore(name.data(), best);
    }
}
} // namespace

CXLeaderBoardsDlg::CXLeaderBoardsDlg(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                                     WidgetContext* context)
    : XGameDialog(parent, widgetTemplate, descriptor, context), currentPage(0), firstRowY(65), rowSpacing(25),
      rowFont(nullptr)
{
}

CXLeaderBoardsDlg::~CXLeaderBoardsDlg() {}

int CXLeaderBoardsDlg::OnInitWidget()
{
    if (!XGameDialog::OnInitWidget())
        return 0;
    CGame* game = dynamic_cast<CGame*>(m_pGame);
    rowFont = game ? game->GetDialogFont() : nullptr;
    currentPage = 0;
    UpdateSwitchButtons();
    if (!GC_isGameCenterAvailable())
        ShowIf(FindChildWithWidgetId("btn_GC_Leader"), false);
    CApplicationData* data = game ? game->AppData() : nullptr;
    TLevelHighScoreInfo* first = data ? data->GetHighScoreTable(kPageLevelIds[0]) : nullptr;
    const int rows = first ? first->GetCount() : 0;
    // The bottom 50 pixels stay free. At a height of 320, 205 pixels remain: 8 rows of 25 fit,
    // while 9 need 225 and switch to the tighter layout. The first page's row count decides for
    // every page.
    if (m_pGame->m_nScreenHeight - 50 - firstRowY < rowSpacing * rows)
    {
        firstRowY = 75;
        rowSpacing = 18;
        rowFont = game->defaultFont;
    }
    return 1;
}

void CXLeaderBoardsDlg::UpdateSwitchButtons()
{
    ShowIf(FindChildWithWidgetId("btn_LeaderPrev"), currentPage > 0);
    ShowIf(FindChildWithWidgetId("btn_LeaderNext"), currentPage < kPageCount - 1);
}

void CXLeaderBoardsDlg::JumpToScoresForLevel(const CommonString& levelId)
{
    // An id that is not in the list leaves the current page as it is.
    for (int i = kPageCount - 1; i >= 0; i--)
        if (levelId.GetDataConst() && std::strcmp(levelId.GetDataConst(), kPageLevelIds[i]) == 0)
        {
            currentPage = i;
            UpdateSwitchButtons();
            return;
        }
}

void CXLeaderBoardsDlg::SyncHighscores()
{
    CGame* game = dynamic_cast<CGame*>(m_pGame);
    TUserProfile* profile = game ? game->CurrentProfile() : nullptr;
    // The pending flag stays set while Game Center is unavailable or the player is not signed in,
    // so a later call can still send the scores.
    if (!profile || !profile->m_bScoreReportPending || !GC_isGameCenterAvailable() ||
        !GC_IsLocalPlayerAuthenticated())
        return;
    // Cleared before sending, so the next call sends nothing until the flag is set again.
    profile->m_bScoreReportPending = false;
    CApplicationData* data = game->AppData();
    CGameDataStorage* levels = game->levelData;
    if (!levels)
        return;
    for (int i = 0; i < levels->GetNumLevelsTotal(); i++)
        ReportBest(data, levels->GetLevelIdAt(i));
    for (int i = 0; i < levels->GetNumMiniGameLevelsTotal(); i++)
        ReportBest(data, levels->GetMiniGameLevelIdAt(i));
}

int CXLeaderBoardsDlg::OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam)
{
    if (code == XMSG_COMMAND && CommandIs(wparam, "btn_LeaderPrev"))
    {
        if (currentPage > 0)
            currentPage--;
        UpdateSwitchButtons();
        return 1;
    }
    if (code == XMSG_COMMAND && CommandIs(wparam, "btn_LeaderNext"))
    {
        if (currentPage < kPageCount - 1)
            currentPage++;
        UpdateSwitchButtons();
        return 1;
    }
    if (code == XMSG_COMMAND && CommandIs(wparam, "btn_GC_Leader"))
    {
        CGame* game = dynamic_cast<CGame*>(m_pGame);
        CApplicationData* data = game ? game->AppData() : nullptr;
        // The press counts as handled even when there is nothing to show, so it does not reach the
        // base dialog.
        if (!GC_isGameCenterAvailable() || !data || !data->GetHighScoreTable(kPageLevelIds[currentPage]))
            return 1;
        CommonString board = LevelNameToGC_LevelID(CommonString(kPageLevelIds[currentPage]));
        // Pending scores go out before the board is shown. Without a signed-in player the press
        // only starts the sign-in, and the scores stay pending.
        if (GC_IsLocalPlayerAuthenticated())
        {
            SyncHighscores();
            std::vector<char> name(board.GetDataConst() ? board.GetDataConst() : "",
                                   (board.GetDataConst() ? board.GetDataConst() : "") + board.Length() + 1);
            GC_showLeaderboard(name.data());
        }
        else
            GC_authenticateLocalPlayer();
        return 1;
    }
    return XGameDialog::OnMessage(sender, code, wparam, lparam);
}

void CXLeaderBoardsDlg::Draw()
{
    XGameDialog::Draw();
    CGame* game = dynamic_cast<CGame*>(m_pGame);
    CApplicationData* data = game ? game->AppData() : nullptr;
    TLevelHighScoreInfo* table = data ? data->GetHighScoreTable(kPageLevelIds[currentPage]) : nullptr;
    IDibBitmap* screen = Screen();
    const unsigned char alpha = TextAlpha();
    // A table can only come from a valid game and data, so both are used below without another
    // test.
    if (!table || !screen || alpha < 1)
        return;
    CBitmapFontText* titleFont = game->GetDialogFont();
    CGameDataStorage::TLevelData* record =
        game->levelData ? game->levelData->GetLevelInfo(CommonString(kPageLevelIds[currentPage])) : nullptr;
    // The page's level id stands in when the level has no record or no display name.
    const char* title = record && record->display_name.Length() > 0 ? record->display_name.GetDataConst()
                                                                    : kPageLevelIds[currentPage];
    if (titleFont)
        titleFont->TextOut(screen, (m_pGame->m_nScreenWidth - titleFont->Length2(title)) / 2, 36, title, 255,
                           200, 0, 0, alpha, nullptr);
    if (!rowFont)
        return;
    TUserProfile* profile = game->CurrentProfile();
    const CommonString own = profile ? data->GetUserName(data->m_nCurrentUserProfile) : CommonString("");
    for (int i = 0; i < table->GetCount(); i++)
    {
        const int y = firstRowY + rowSpacing * i;
        // The name and flag lists may be shorter than the row count, so each is checked by index.
        const bool hasName = i < table->m_Names.GetCount() && table->m_Names[i]->GetDataConst();
        const char* name = hasName ? table->m_Names[i]->GetDataConst() : "-empty-";
        // A default entry is not marked as the player's, even when its name is the same.
        const bool isDefault = i < table->m_DefaultFlags.GetCount() && table->m_DefaultFlags[i];
        const bool mine =
            hasName && !isDefault && own.Length() > 0 && std::strcmp(name, own.GetDataConst()) == 0;
        // The player's own rows in green, the rest in white.
        const unsigned char r = mine ? 100 : 255, g = 255, b = mine ? 0 : 255;
        CommonString rank;
        rank.Format("%d.", i + 1);
        rowFont->TextOut(screen, 70, y, rank.GetDataConst(), r, g, b, 0, alpha, nullptr);
        rowFont->TextOut(screen, 100, y, name, r, g, b, 0, alpha, nullptr);
        const CommonString score = FormatWithCommas(table->m_Scores[i]);
        // Scores are right-aligned at x = 410: a text 60 wide starts at 350.
        rowFont->TextOut(screen, 410 - rowFont->Length2(score.GetDataConst()), y, score.GetDataConst(), r, g,
                         b, 0, alpha, nullptr);
    }
}
