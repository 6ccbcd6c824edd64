// The player profile widgets of the start menu: the on-screen keyboard for
// a name, the list of profiles, the deletion prompt and the text that greets
// the current player.
#pragma once
#include "GameWidgets.h"

#include <vector>

class CSpriteSet;
class XImage;
class XText;

class CXEditName : public XGameDialog
{
public:
    CXEditName(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context);
    ~CXEditName() override;

    void RunProcess() override;
    void Draw() override;
    int OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam) override;
    int OnInitWidget() override;

    CommonString GetText();
    void TextChanged();
    void Shift(bool on);
    int AddButtonToArray(CommonString id);

    // A name holds up to this many capitals and blanks.
    static const int kMaxNameLength = 10;

    std::vector<XButton*> keys;
    XText* nameText;
    XWidget* okKey;
    XWidget* backspaceKey;
    bool shifted;
    int frameCounter;

private:
    void TypeLetter(char letter);
};

// The six profile slots: choose, rename, delete, or create in the first
// free slot.
class CXPlayers : public XGameDialog
{
public:
    CXPlayers(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context);
    ~CXPlayers() override;

    void Draw() override;
    int OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam) override;
    int OnInitWidget() override;

    void UpdatePlayersNamesAndVisibility();
    void HighlightCurrentUser();

    static constexpr int kSlots = 6;

    XButton* playerButtons[kSlots];
    XButton* editButtons[kSlots];
    XButton* deleteButtons[kSlots];
    XText* emptyTexts[kSlots];
    XImage* listBackground;
    CSpriteSet* selection;

private:
    // The start menu's layout action, when the start menu is the screen.
    void RunStartMenuAction(const char* action);
};

// The greeting, or the caption riding on the change-player button, which
// sinks with the button while it is held.
class CXPlayersButtonText : public XText
{
public:
    CXPlayersButtonText(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                        WidgetContext* context);
    ~CXPlayersButtonText() override;

    void RunProcess() override;
    void Draw() override;
    int OnInitWidget() override;

    XButton* linkedButton;
};

// The confirmation of a profile's deletion.
class CXRemovePlayer : public XGameDialog
{
public:
    using XGameDialog::XGameDialog;
    ~CXRemovePlayer() override;

    int OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam) override;
    int OnInitWidget() override;
};

// Deletes every checkpoint of the profile slot: both kinds of every
// campaign and every survival level. The next new profile may get the same
// id, and must not find the deleted player's runs.
void DeleteProfileCheckpoints(CGame* game, int profileSlot);

// Registers the profile widgets by their layout ids.
void RegisterProfileWidgets();
