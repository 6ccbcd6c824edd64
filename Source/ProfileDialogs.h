// The player profile widgets of the start menu: the on-screen keyboard for
// a name and the text that greets the current player.
#pragma once
#include "GameWidgets.h"

#include <vector>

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

class CXPlayersButtonText : public XText
{
public:
    CXPlayersButtonText(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                        WidgetContext* context);
    ~CXPlayersButtonText() override;

    int OnInitWidget() override;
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
