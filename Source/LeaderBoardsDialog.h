// The local high-score tables of the start menu, one level a page, with
// the Game Center report and view.
#pragma once
#include "Game.h"
#include "GameWidgets.h"

class CBitmapFontText;

class CXLeaderBoardsDlg : public XGameDialog, public ILeaderBoardsDialog
{
public:
    CXLeaderBoardsDlg(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                      WidgetContext* context);
    ~CXLeaderBoardsDlg() override;

    void Draw() override;
    int OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam) override;
    int OnInitWidget() override;

    void JumpToScoresForLevel(const CommonString& levelId) override;
    void UpdateSwitchButtons();
    void SyncHighscores();

    static const int kPageCount = 8;
    static const char* const kPageLevelIds[kPageCount];

    int currentPage;
    int firstRowY;
    int rowSpacing;
    CBitmapFontText* rowFont;
};
