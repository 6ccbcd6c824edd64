#include "ProfileDialogs.h"

#include "ApplicationData.h"
#include "CaptionFormat.h"
#include "EngineLog.h"
#include "FrontEndScreens.h"
#include "Game.h"
#include "GameDataStorage.h"
#include "OGLES_globals.h"
#include "XMoreWidgets.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{
bool CommandIs(intptr_t wparam, const char* id)
{
    const char* text = reinterpret_cast<const char*>(wparam);
    return text && std::strcmp(text, id) == 0;
}

CommonString CurrentUserName(CGame* game)
{
    CApplicationData* data = game ? game->AppData() : nullptr;
    if (!data || !game->CurrentProfile())
        return CommonString("");
    return data->GetUserName(data->m_nCurrentUserProfile);
}

void SetShown(XWidget* widget, bool shown)
{
    if (!widget)
        return;
    if (shown)
        widget->Show();
    else
        widget->Hide();
}
} // namespace

CXEditName::CXEditName(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                       WidgetContext* context)
    : XGameDialog(parent, widgetTemplate, descriptor, context), nameText(nullptr), okKey(nullptr),
      backspaceKey(nullptr), shifted(false), frameCounter(0)
{
}

CXEditName::~CXEditName() {}

int CXEditName::AddButtonToArray(CommonString id)
{
    XButton* key = dynamic_cast<XButton*>(FindChildWithWidgetId(id.GetDataConst()));
    if (!key)
        return 0;
    keys.push_back(key);
    return 1;
}

int CXEditName::OnInitWidget()
{
    if (!XGameDialog::OnInitWidget())
        return 0;
    for (char letter = 'A'; letter <= 'Z'; letter++)
    {
        CommonString id;
        id.Format("btn_%c", letter);
        if (!AddButtonToArray(id))
        {
            EngineLog(LOG_ERROR, "Profiles", "%s: the name keyboard lacks a letter key", id.GetDataConst());
            return 0;
        }
    }
    if (!AddButtonToArray(CommonString("btn_Space")))
        return 0;
    nameText = dynamic_cast<XText*>(FindChildWithWidgetId("txt_Name"));
    backspaceKey = FindChildWithWidgetId("btn_BkSpace");
    okKey = FindChildWithWidgetId("btn_NameOk");
    if (!nameText || !backspaceKey || !okKey)
    {
        EngineLog(LOG_ERROR, "Profiles", "%s: the name keyboard needs txt_Name, btn_BkSpace and btn_NameOk",
                  "dlg_EnterName");
        return 0;
    }
    nameText->caption = CurrentUserName(dynamic_cast<CGame*>(m_pGame));
    TextChanged();
    Shift(false);
    return 1;
}

CommonString CXEditName::GetText()
{
    return nameText ? nameText->caption : CommonString("");
}

void CXEditName::TextChanged()
{
    if (!nameText)
        return;
    nameText->ReInitWidgetPosition();
    SetShown(okKey, nameText->caption.Length() > 0);
}

void CXEditName::Shift(bool)
{
    if (shifted)
        return;
    shifted = true;
    for (int i = 0; i < 26 && i < int(keys.size()); i++)
        keys[i]->caption.Format("%c", 'A' + i);
}

void CXEditName::TypeLetter(char letter)
{
    CommonString text = GetText();
    if (text.Length() >= kMaxNameLength)
        return;
    CommonString typed;
    typed.Format("%s%c", text.GetDataConst() ? text.GetDataConst() : "", letter);
    nameText->caption = typed;
    TextChanged();
    Shift(false);
}

int CXEditName::OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam)
{
    if (code != XMSG_COMMAND || !nameText)
        return XGameDialog::OnMessage(sender, code, wparam, lparam);
    if (CommandIs(wparam, "btnShift"))
    {
        Shift(false);
        return 1;
    }
    for (int i = 0; i < 26; i++)
    {
        char id[8];
        std::snprintf(id, sizeof(id), "btn_%c", 'A' + i);
        if (CommandIs(wparam, id))
        {
            TypeLetter(char((shifted ? 'A' : 'a') + i));
            return 1;
        }
    }
    if (CommandIs(wparam, "btn_Space"))
    {
        TypeLetter(' ');
        return 1;
    }
    if (CommandIs(wparam, "btn_BkSpace"))
    {
        const CommonString text = GetText();
        if (text.Length() > 0)
        {
            CommonString shorter;
            shorter.Format("%.*s", text.Length() - 1, text.GetDataConst());
            nameText->caption = shorter;
        }
        TextChanged();
        Shift(false);
        return 1;
    }
    return XGameDialog::OnMessage(sender, code, wparam, lparam);
}

void CXEditName::RunProcess()
{
    XGameDialog::RunProcess();
    frameCounter++;
}

void CXEditName::Draw()
{
    XGameDialog::Draw();
    if (!(frameCounter & 16) || !nameText || effectiveOpacity < FIXED_FLOAT::FromInt(255))
        return;
    const TCoordRect2D r = nameText->GetPosition();
    FillRectangle_Transparent(m_pGame, Screen(), r.x + r.width + 2, r.y + r.height / 2 - 11, 6, 22, 0, 0, 0,
                              255);
    FillRectangle_Transparent(m_pGame, Screen(), r.x + r.width + 4, r.y + r.height / 2 - 9, 2, 18, 255, 96, 0,
                              255);
}

CXPlayersButtonText::CXPlayersButtonText(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                                         WidgetContext* context)
    : XText(parent, widgetTemplate, descriptor, context)
{
}

CXPlayersButtonText::~CXPlayersButtonText() {}

int CXPlayersButtonText::OnInitWidget()
{
    if (!XText::OnInitWidget())
        return 0;
    if (descriptor && descriptor->id.GetDataConst() &&
        std::strcmp(descriptor->id.GetDataConst(), "txt_Welcome") == 0)
    {
        CommonString name = CurrentUserName(dynamic_cast<CGame*>(m_pGame));
        if (name.Length() == 0)
            name = CommonString(" ");
        caption = FormatCaptionText(caption, name);
        ReInitWidgetPosition();
    }
    return 1;
}

void DeleteProfileCheckpoints(CGame* game, int profileSlot)
{
    CGameDataStorage* levels = game ? game->levelData : nullptr;
    if (!levels)
        return;
    for (int i = 0; i < levels->GetNumLevelsTotal(); i++)
        for (int kind = 0; kind < 2; kind++)
            game->SR_DeleteResume(profileSlot, levels->GetLevelIdAt(i), kind);
    for (int i = 0; i < levels->GetNumSurvivalLevelsTotal(); i++)
        for (int kind = 0; kind < 2; kind++)
            game->SR_DeleteResume(profileSlot, levels->GetSurvivalLevelIdAt(i), kind);
}

CXRemovePlayer::~CXRemovePlayer() {}

int CXRemovePlayer::OnInitWidget()
{
    if (!XGameDialog::OnInitWidget())
        return 0;
    XText* name = dynamic_cast<XText*>(FindChildWithWidgetId("txt_remove_user_name"));
    if (!name)
    {
        EngineLog(LOG_ERROR, "Profiles", "%s: the deletion prompt needs txt_remove_user_name",
                  "dlg_remove_user");
        return 0;
    }
    name->caption = CurrentUserName(dynamic_cast<CGame*>(m_pGame));
    return 1;
}

int CXRemovePlayer::OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam)
{
    CGame* game = dynamic_cast<CGame*>(m_pGame);
    CApplicationData* data = game ? game->AppData() : nullptr;
    if (code == XMSG_COMMAND && CommandIs(wparam, "btn_remove_user_ok") && data && game->CurrentProfile())
    {
        const int slot = data->m_nCurrentUserProfile;
        DeleteProfileCheckpoints(game, slot);
        data->RemoveUserProfile(slot);
    }
    return XGameDialog::OnMessage(sender, code, wparam, lparam);
}

void RegisterProfileWidgets()
{
    for (int scope : {GAME_WIDGET_IN_ROOT, GAME_WIDGET_IN_DIALOG})
        RegisterGameWidgetClass(scope, WIDGET_TYPE_DIALOG, "dlg_remove_user",
                                MakeFrontEndWidget<CXRemovePlayer>);
    for (int scope : {GAME_WIDGET_IN_ROOT, GAME_WIDGET_IN_DIALOG})
    {
        RegisterGameWidgetClass(scope, WIDGET_TYPE_DIALOG, "dlg_EnterName", MakeFrontEndWidget<CXEditName>);
        RegisterGameWidgetClass(scope, WIDGET_TYPE_TEXT, "txt_Welcome",
                                MakeFrontEndWidget<CXPlayersButtonText>);
        RegisterGameWidgetClass(scope, WIDGET_TYPE_TEXT, "txt_sm_change_player",
                                MakeFrontEndWidget<CXPlayersButtonText>);
    }
}
