/*
 * Fills a result dialog from the current profile as the dialog initialises. OnInitWidget goes on
 * to FillResultTexts only when the base step succeeds, so a failed base step or a missing text
 * makes it return 0. RegisterResultDialogs ties each layout id to the class created for it.
 */
#include "ResultDialogs.h"

#include "ApplicationData.h"
#include "CaptionFormat.h"
#include "DrawHelpers.h"
#include "EngineLog.h"
#include "FrontEndScreens.h"
#include "Game.h"
#include "XMoreWidgets.h"

#include <new>

namespace
{

XText* NeedText(XDialog* dialog, const char* id)
{
    // A missing widget and one that is not an XText both give null here, so both are logged and
    // stop the fill.
    XText* text = dynamic_cast<XText*>(dialog->FindChildWithWidgetId(id));
    if (!text)
        EngineLog(LOG_ERROR, "Results", "%s: a result dialog needs this text", id);
    return text;
}
} // namespace

int FillResultTexts(XDialog* dialog, CGame* game)
{
    TUserProfile* profile = game ? game->CurrentProfile() : nullptr;
    CApplicationData* data = game ? game->AppData() : nullptr;
    XText* yourScore = NeedText(dialog, "txt_failed_your_score_val");
    if (!yourScore)
        return 0;
    yourScore->caption = FormatWithCommas(profile ? profile->m_SessionParams.m_nParams[0] : 0);
    XText* holder = NeedText(dialog, "txt_failed_high_score_name");
    if (!holder)
        return 0;
    // Without application data or a profile these defaults are shown, and the dialog still opens.
    CommonString name;
    int best = 0;
    if (data && profile)
        data->GetLevelHighScoreInfo(profile->m_SessionParams.m_strLevelId, name, best);
    // The caption already in the widget is the format and the result overwrites it, so a second
    // fill would start from finished text.
    holder->caption = FormatCaptionText(holder->caption, name);
    XText* bestScore = NeedText(dialog, "txt_failed_high_score_val");
    if (!bestScore)
        return 0;
    bestScore->caption = FormatWithCommas(best);
    return 1;
}

CXLevelFailedDialog::~CXLevelFailedDialog() {}

int CXLevelFailedDialog::OnInitWidget()
{
    return XGameDialog::OnInitWidget() ? FillResultTexts(this, dynamic_cast<CGame*>(m_pGame)) : 0;
}

CXStageCompleteDialog::~CXStageCompleteDialog() {}

int CXStageCompleteDialog::OnInitWidget()
{
    return XGameDialog::OnInitWidget() ? FillResultTexts(this, dynamic_cast<CGame*>(m_pGame)) : 0;
}

void RegisterResultDialogs()
{
    for (const char* id : {"dlg_failed", "dlg_failed_cp"})
        RegisterGameWidgetClass(GAME_WIDGET_IN_ROOT, WIDGET_TYPE_DIALOG, id,
                                MakeFrontEndWidget<CXLevelFailedDialog>);
    for (const char* id : {"dlg_complete", "dlg_game_complete"})
        RegisterGameWidgetClass(GAME_WIDGET_IN_ROOT, WIDGET_TYPE_DIALOG, id,
                                MakeFrontEndWidget<CXStageCompleteDialog>);
}
