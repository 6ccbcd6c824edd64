/*
 * Drives the profile screens through child widgets that each class finds by layout id in
 * OnInitWidget; a missing required one makes that return 0. The classes share one piece of state,
 * the current profile index in the application data. The profile list sets that index and then
 * starts a start-menu action, while the name keyboard, the deletion prompt and the greeting read
 * the profile's name from it once, when they initialise. The index must therefore be right before
 * such a widget is built. Commands arrive in OnMessage as id strings, and what a class does not
 * consume goes on to its base class.
 */
#include "ProfileDialogs.h"

#include "ApplicationData.h"
#include "BitmapFont.h"
#include "CaptionFormat.h"
#include "EngineLog.h"
#include "FrontEndScreens.h"
#include "Game.h"
#include "GameDataStorage.h"
#include "OGLES_globals.h"
#include "QuandelImageRotatorScaler.h"
#include "SpriteSet.h"
#include "StartMenu.h"
#include "XMoreWidgets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
// For a command message wparam carries a pointer to the sender's id text. A null pointer matches
// nothing, so callers can compare without a check of their own.
bool CommandIs(intptr_t wparam, const char* id)
{
    const char* text = reinterpret_cast<const char*>(wparam);
    return text && std::strcmp(text, id) == 0;
}

// Gives an empty string without a game, application data or current profile. CurrentProfile is
// tested first so that the index is used only when a profile stands behind it.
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

// The position in keys follows the order of the calls: OnInitWidget adds A to Z as 0 to 25 and the
// space key as 26, and Shift relies on that. An id that is absent or is not a button adds nothing
// and gives 0.
int CXEditName::AddButtonToArray(CommonString id)
{
    XButton* key = dynamic_cast<XButton*>(FindChildWithWidgetId(id.GetDataConst()));
    if (!key)
        return 0;
    keys.push_back(key);
    return 1;
}

// The letters must be added before the space key, so that keys[i] is the key of 'A' + i.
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
    // The caption is filled only after the lookups, because TextChanged needs both the text and
    // the OK key to show the right state for the starting name.
    nameText->caption = CurrentUserName(dynamic_cast<CGame*>(m_pGame));
    TextChanged();
    Shift(false);
    return 1;
}

CommonString CXEditName::GetText()
{
    return nameText ? nameText->caption : CommonString("");
}

// Has to follow each change of the caption. It lays the text out again, which also moves the
// cursor that Draw places at the text's right edge, and it hides the OK key while the name is
// empty.
void CXEditName::TextChanged()
{
    if (!nameText)
        return;
    nameText->ReInitWidgetPosition();
    SetShown(okKey, nameText->caption.Length() > 0);
}

// The argument is not read. The first call switches the keyboard to capitals and labels the keys;
// later calls return at once because shifted stays set.
void CXEditName::Shift(bool)
{
    if (shifted)
        return;
    shifted = true;
    // The limit of 26 keeps the space key, at index 26, from getting a letter as its caption.
    for (int i = 0; i < 26 && i < int(keys.size()); i++)
        keys[i]->caption.Format("%c", 'A' + i);
}

// nameText must be set, which OnMessage checks before it calls this. A name that already has
// kMaxNameLength characters drops the new one without a message.
void CXEditName::TypeLetter(char letter)
{
    CommonString text = GetText();
    if (text.Length() >= kMaxNameLength)
        return;
    CommonString typed;
    // The new text is built in a string of its own, so the old one is not overwritten while it is
    // being read. The null test matters because %s must not be given a null pointer.
    typed.Format("%s%c", text.GetDataConst() ? text.GetDataConst() : "", letter);
    nameText->caption = typed;
    TextChanged();
    Shift(false);
}

// Returns 1 for the shift, letter, space and backspace keys. Other commands, the OK key's among
// them, are left to XGameDialog.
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
        // Builds the same ids that OnInitWidget looked up. "btn_A" takes six bytes with its
        // terminator, so it fits into the eight.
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
            // The precision cuts off the last character: "ANNA" has length 4, so 3 characters are
            // copied and "ANN" remains. A single letter gives precision 0 and an empty name, after
            // which TextChanged hides the OK key.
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
    // Bit 16 of the counter makes the cursor blink: it is absent for counts 0 to 15, drawn for 16
    // to 31, and so on. It also waits for full opacity, since its rectangles are drawn with fixed
    // values and would not follow a fade of the dialog.
    if (!(frameCounter & 16) || !nameText || effectiveOpacity < FIXED_FLOAT::FromInt(255))
        return;
    const TCoordRect2D r = nameText->GetPosition();
    // The black rectangle is a 2-pixel border around the coloured bar. With the text's right edge
    // at 160, the border covers x 162 to 167 and the bar 164 to 165; vertically 22 against 18
    // pixels leaves 2 above and 2 below.
    FillRectangle_Transparent(m_pGame, Screen(), r.x + r.width + 2, r.y + r.height / 2 - 11, 6, 22, 0, 0, 0,
                              255);
    FillRectangle_Transparent(m_pGame, Screen(), r.x + r.width + 4, r.y + r.height / 2 - 9, 2, 18, 255, 96, 0,
                              255);
}

CXPlayers::CXPlayers(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                     WidgetContext* context)
    : XGameDialog(parent, widgetTemplate, descriptor, context), playerButtons(), editButtons(),
      deleteButtons(), emptyTexts(), listBackground(nullptr), selection(nullptr)
{
}

CXPlayers::~CXPlayers() {}

// All four widgets of all six slots are required, because UpdatePlayersNamesAndVisibility uses
// them without null checks.
int CXPlayers::OnInitWidget()
{
    if (!XGameDialog::OnInitWidget())
        return 0;
    CGame* game = dynamic_cast<CGame*>(m_pGame);
    // The title is optional. Screens with a width to height ratio below 1.61 give it the big font:
    // 1280x800 is 1.6 and gets it, 1280x720 is about 1.78 and keeps the layout's font. Testing the
    // height first avoids a division by zero.
    if (XText* title = dynamic_cast<XText*>(FindChildWithWidgetId("txt_choose_player")))
        if (game && game->m_nScreenHeight > 0 && double(game->m_nScreenWidth) / game->m_nScreenHeight < 1.61)
            title->look.font = game->GetBigFont();
    for (int i = 0; i < kSlots; i++)
    {
        char id[32];
        // Layout ids count from 1 and slots from 0, so slot 0 is btn_player_1. OnMessage builds
        // its ids in the same way.
        std::snprintf(id, sizeof(id), "btn_player_%d", i + 1);
        playerButtons[i] = dynamic_cast<XButton*>(FindChildWithWidgetId(id));
        std::snprintf(id, sizeof(id), "btn_player_edit_%d", i + 1);
        editButtons[i] = dynamic_cast<XButton*>(FindChildWithWidgetId(id));
        std::snprintf(id, sizeof(id), "btn_player_delete_%d", i + 1);
        deleteButtons[i] = dynamic_cast<XButton*>(FindChildWithWidgetId(id));
        std::snprintf(id, sizeof(id), "txt_player_empty_%d", i + 1);
        emptyTexts[i] = dynamic_cast<XText*>(FindChildWithWidgetId(id));
        if (!playerButtons[i] || !editButtons[i] || !deleteButtons[i] || !emptyTexts[i])
        {
            EngineLog(LOG_ERROR, "Profiles", "%s: the profile list lacks a slot's buttons or its empty text",
                      "dlg_Players");
            return 0;
        }
    }
    listBackground = dynamic_cast<XImage*>(FindChildWithWidgetId("img_list_bg"));
    CSpriteSetManager* sets = game ? game->spriteSetManager : nullptr;
    selection = sets ? sets->GetSpriteSetNamed("list_sel") : nullptr;
    if (!listBackground || !selection)
    {
        EngineLog(LOG_ERROR, "Profiles", "%s: the profile list needs img_list_bg and the list_sel sprites",
                  "dlg_Players");
        return 0;
    }
    UpdatePlayersNamesAndVisibility();
    return 1;
}

// Works on widgets as the layout made them, since it hides but never shows. With two profiles,
// slots 0 and 1 get names, slot 2 offers a new player and slots 3 to 5 keep only their empty text.
void CXPlayers::UpdatePlayersNamesAndVisibility()
{
    CGame* game = dynamic_cast<CGame*>(m_pGame);
    CApplicationData* data = game ? game->AppData() : nullptr;
    // Clamped to 0 to 6, because the count indexes the slot arrays.
    const int count = data ? std::max(0, std::min(data->m_nNumUserProfiles, kSlots)) : 0;
    for (int i = 0; i < count; i++)
    {
        const CommonString name = data->GetUserName(i);
        playerButtons[i]->caption = name.Length() > 0 ? name : CommonString(" ");
        emptyTexts[i]->Hide();
    }
    // The slots past the new-player slot show only their empty text.
    for (int i = count + 1; i < kSlots; i++)
    {
        playerButtons[i]->Hide();
        editButtons[i]->Hide();
        deleteButtons[i]->Hide();
    }
    // With six profiles there is no free slot, and count would point past the end of the arrays.
    if (count < kSlots)
    {
        playerButtons[count]->caption = CommonString("New Player..");
        editButtons[count]->Hide();
        deleteButtons[count]->Hide();
        emptyTexts[count]->Hide();
    }
    // Slot 0 always has a visible role here: it is either the first profile or, with no profiles,
    // the new-player button.
    SetFocus(playerButtons[0]);
}

void CXPlayers::HighlightCurrentUser()
{
    CGame* game = dynamic_cast<CGame*>(m_pGame);
    CApplicationData* data = game ? game->AppData() : nullptr;
    const int current = data ? data->m_nCurrentUserProfile : -1;
    if (current < 0 || current >= kSlots || !playerButtons[current] || !listBackground || !selection)
        return;
    if (effectiveOpacity.Raw() < 1 || selection->frameCount < 1)
        return;
    // If the first frame is absent, a reference is taken and given back at once, which leaves the
    // number of references as it was. The frame is read again afterwards and may still be null,
    // hence the next test.
    if (!selection->frames[0] && selection->AddReference())
        selection->ReleaseReference();
    IDibBitmap* frame = selection->frames[0];
    IDibBitmap* screen = Screen();
    if (!frame || !screen || !game->imageRotator)
        return;
    const TCoordRect2D list = listBackground->GetDrawingRect();
    // The highlight is centred in its row. A list 300 high gives rows of 50, so profile 2 lies at
    // list.y + 100 + 25. The halves are added as fixed-point values, 128 raw units per pixel, so
    // an odd size keeps its half pixel.
    const int rowHeight = list.height / kSlots;
    const FIXED_FLOAT x = FIXED_FLOAT::FromInt(list.x) + FIXED_FLOAT::FromRaw(list.width * 128);
    const FIXED_FLOAT y =
        FIXED_FLOAT::FromInt(list.y + rowHeight * current) + FIXED_FLOAT::FromRaw(rowHeight * 128);
    game->imageRotator->DrawRotatedBitmapTransparent(frame, screen, x, y, FIXED_FLOAT::FromInt(0),
                                                     FIXED_FLOAT_16::FromInt(1), DrawAlpha(), 0);
}

// Splits the children after the background widget and draws the highlight between the two groups.
// A background at index 0 gives a split of 1. Without a background widget all children come first
// and the highlight lies on top; if it is not among the children, the highlight comes before them
// all.
void CXPlayers::Draw()
{
    if (!m_bVisible)
        return;
    // The highlight lies over the dialog's background and under the
    // buttons.
    const int split = background ? m_Children.IndexOf(background) + 1 : m_Children.GetCount();
    DrawBackground();
    for (int i = 0; i < split; i++)
        DrawChild(m_Children[i]);
    HighlightCurrentUser();
    for (int i = std::max(split, 0); i < m_Children.GetCount(); i++)
        DrawChild(m_Children[i]);
}

// Does nothing when the game has no start menu. Only an action that an existing menu refuses is
// logged.
void CXPlayers::RunStartMenuAction(const char* action)
{
    CGame* game = dynamic_cast<CGame*>(m_pGame);
    CXStartMenu* menu = game ? dynamic_cast<CXStartMenu*>(game->startMenu) : nullptr;
    if (menu && !menu->DoAction(CommonString("ui_main.txt"), CommonString(action)))
        EngineLog(LOG_ERROR, "Profiles", "%s: the start menu's layout lacks this action", action);
}

int CXPlayers::OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam)
{
    CGame* game = dynamic_cast<CGame*>(m_pGame);
    CApplicationData* data = game ? game->AppData() : nullptr;
    if (code != XMSG_COMMAND || !data)
        return XGameDialog::OnMessage(sender, code, wparam, lparam);
    // The count is read anew for each message, so that the ids are matched against the profiles
    // that exist now.
    const int count = std::max(0, std::min(data->m_nNumUserProfiles, kSlots));
    for (int i = 0; i < count; i++)
    {
        char player[32], edit[32], remove[32];
        std::snprintf(player, sizeof(player), "btn_player_%d", i + 1);
        std::snprintf(edit, sizeof(edit), "btn_player_edit_%d", i + 1);
        std::snprintf(remove, sizeof(remove), "btn_player_delete_%d", i + 1);
        if (CommandIs(wparam, player))
        {
            // Choosing a player only moves the index. Edit and delete also set it first and run
            // their action second, because the keyboard and the deletion prompt take the name of
            // the current profile when they initialise.
            data->m_nCurrentUserProfile = i;
            return 1;
        }
        if (CommandIs(wparam, edit))
        {
            data->m_nCurrentUserProfile = i;
            RunStartMenuAction("acn_players_2_edit");
            return 1;
        }
        if (CommandIs(wparam, remove))
        {
            data->m_nCurrentUserProfile = i;
            RunStartMenuAction("acn_players_2_delete");
            return 1;
        }
    }
    char newPlayer[32];
    // The button after the last profile creates one: with two profiles it is btn_player_3. With
    // six it would be btn_player_7, which the slot test rules out.
    std::snprintf(newPlayer, sizeof(newPlayer), "btn_player_%d", count + 1);
    if (count < kSlots && CommandIs(wparam, newPlayer))
    {
        // The returned slot is used rather than count. A negative result means that no profile was
        // made; the current index then stays and the message goes on to the base class.
        const int slot = game->CreateNewUserProfile();
        if (slot >= 0)
        {
            data->m_nCurrentUserProfile = slot;
            RunStartMenuAction("acn_players_2_edit");
            return 1;
        }
    }
    return XGameDialog::OnMessage(sender, code, wparam, lparam);
}

CXPlayersButtonText::CXPlayersButtonText(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                                         WidgetContext* context)
    : XText(parent, widgetTemplate, descriptor, context), linkedButton(nullptr)
{
}

CXPlayersButtonText::~CXPlayersButtonText() {}

// The button is looked up among the parent's widgets on each run until it is found, then kept. A
// text without such a button simply never sinks.
void CXPlayersButtonText::RunProcess()
{
    XText::RunProcess();
    if (linkedButton)
        return;
    if (XWidget* parent = dynamic_cast<XWidget*>(m_pParent))
        linkedButton = dynamic_cast<XButton*>(parent->FindChildWithWidgetId("btn_change_player"));
}

// Draws the caption itself instead of calling XText::Draw. The one-pixel sink applies to this
// drawing only; m_rcPosition stays unchanged.
void CXPlayersButtonText::Draw()
{
    IDibBitmap* screen = Screen();
    if (effectiveOpacity.Raw() < 1 || caption.Length() == 0 || !look.font || !screen)
        return;
    const int sink = linkedButton && linkedButton->pressed ? 1 : 0;
    look.font->TextOut(screen, m_rcPosition.x + sink, m_rcPosition.y + sink, caption.GetDataConst(),
                       look.textR, look.textG, look.textB, look.textEffect, TextAlpha(), nullptr);
}

// Two layout ids share this class, but only txt_Welcome has the name put into its caption.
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
        // The layout's caption is the pattern and is overwritten by the result, so this can work
        // only once per widget. The position is computed again because the text has changed.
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
    // Deletion is requested for both kinds of each level without asking whether a checkpoint
    // exists, so SR_DeleteResume has to cope with a missing one. Without level data nothing is
    // deleted.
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
    // The name is read once, while OnMessage deletes whichever profile is current when OK is
    // pressed. The index must not change while the prompt is open.
    name->caption = CurrentUserName(dynamic_cast<CGame*>(m_pGame));
    return 1;
}

int CXRemovePlayer::OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam)
{
    CGame* game = dynamic_cast<CGame*>(m_pGame);
    CApplicationData* data = game ? game->AppData() : nullptr;
    if (code == XMSG_COMMAND && CommandIs(wparam, "btn_remove_user_ok") && data && game->CurrentProfile())
    {
        // The slot is copied and its checkpoints go first, while the number still belongs to this
        // profile. The message is then passed on in any case, so the dialog's ordinary button
        // handling still takes place.
        const int slot = data->m_nCurrentUserProfile;
        DeleteProfileCheckpoints(game, slot);
        data->RemoveUserProfile(slot);
    }
    return XGameDialog::OnMessage(sender, code, wparam, lparam);
}

// Each id is registered for both scopes, so a layout can use it in the root or inside a dialog.
// The two text ids share one class, which tells them apart by id.
void RegisterProfileWidgets()
{
    for (int scope : {GAME_WIDGET_IN_ROOT, GAME_WIDGET_IN_DIALOG})
        RegisterGameWidgetClass(scope, WIDGET_TYPE_DIALOG, "dlg_remove_user",
                                MakeFrontEndWidget<CXRemovePlayer>);
    for (int scope : {GAME_WIDGET_IN_ROOT, GAME_WIDGET_IN_DIALOG})
    {
        RegisterGameWidgetClass(scope, WIDGET_TYPE_DIALOG, "dlg_EnterName", MakeFrontEndWidget<CXEditName>);
        RegisterGameWidgetClass(scope, WIDGET_TYPE_DIALOG, "dlg_Players", MakeFrontEndWidget<CXPlayers>);
        RegisterGameWidgetClass(scope, WIDGET_TYPE_TEXT, "txt_Welcome",
                                MakeFrontEndWidget<CXPlayersButtonText>);
        RegisterGameWidgetClass(scope, WIDGET_TYPE_TEXT, "txt_sm_change_player",
                                MakeFrontEndWidget<CXPlayersButtonText>);
    }
}
