// The game's layer over the widget toolkit: screen roots that fade through
// black and make the game's classes from layout ids, game dialogs with the
// same kind of factory, buttons with the click sound, rectangle buttons,
// the dimming and zooming dialog background, and the game's check box and
// slider.
#pragma once
#include "XCachedTemplateRoot.h"
#include "XMoreWidgets.h"

class CGame;

// Makes one widget of a game class as a child of parent; the factory runs
// OnInitWidget and discards the widget when that fails.
typedef XWidget* (*TGameWidgetMaker)(XDialog* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                                     WidgetContext* context);

// Where a widget sits decides which table picks its class.
enum EGameWidgetScope
{
    GAME_WIDGET_IN_ROOT = 0,
    GAME_WIDGET_IN_DIALOG = 1
};

// Screens and dialogs of the game register their classes by descriptor type
// and exact widget id; a later registration of the same key replaces the
// earlier one. Ids nobody registered fall to the generic game classes.
void RegisterGameWidgetClass(int scope, int type, const char* id, TGameWidgetMaker make);
void UnregisterGameWidgetClass(int scope, int type, const char* id);
// The registered maker of (scope, type, id), or null.
TGameWidgetMaker FindGameWidgetClass(int scope, int type, const char* id);

class XGameRoot : public XCachedTemplateRoot
{
public:
    explicit XGameRoot(CXElement* parent);
    ~XGameRoot() override;

    bool OnInitElement() override;
    int OnInitWidget() override;
    XWidget* CreateAndInitChild(TWidget* descriptor, WidgetContext* context) override;
    int InitRoot(CommonString file, const char* rootId) override;
    virtual bool IsTooltipBottomAligned();

    void StartEffectIn();
    void StartEffectOut();
    // One step of the running fade: 1 while a fade ran this tick (the
    // screen's own step is skipped), 0 when none runs. The step that ends a
    // fade-out sends the held message: nothing of the root may be used
    // after it returns.
    int RunEffectProgress();
    void DrawEffectProgress();
    bool IsEffectRunning() const { return fadingIn || fadingOut; }

    CGame* Game() const;

    bool fadingIn;
    bool fadingOut;
    int effectAlpha;
};

class XGameDialog : public XDialog
{
public:
    XGameDialog(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context);
    ~XGameDialog() override;

    bool NotifyKeyEvent(int key, int event) override;
    XWidget* CreateAndInitChild(TWidget* descriptor, WidgetContext* context) override;
};

class XGameButton : public XButton
{
public:
    XGameButton(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context);
    ~XGameButton() override;

    void Draw() override;
    int SendMessage(CXElement* target, int code, intptr_t wparam, intptr_t lparam, bool post) override;
    bool IsInteractive() override;

    // Frame 0 at rest; pressed, frame 1 of a set of fewer than three
    // frames, else frame 2.
    void DrawButtonBackground2States();
    // The frame DrawButtonBackground2States shows now.
    int TwoStateFrame() const;

    bool clickSound;
    bool interactive;
};

class XRectButton : public XGameButton
{
public:
    XRectButton(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context);
    ~XRectButton() override;

    bool Contains(int x, int y) override;
    int OnInitWidget() override;
};

class XGameTiledBG : public XTiledBG
{
public:
    XGameTiledBG(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context,
                 int repeatX, int repeatY);
    ~XGameTiledBG() override;

    void RunProcess() override;
    void Draw() override;
    int OnInitWidget() override;

    // This background is the `background` of its dialog.
    bool IsDialogBackground();
    // The alpha of the veil over the screen behind the dialog.
    int VeilAlpha() const;

    FIXED_FLOAT_16 zoomIn;
    FIXED_FLOAT_16 zoomOut;
    FIXED_FLOAT_16 zoomInStart;
    FIXED_FLOAT_16 zoomOutEnd;

private:
    void DrawScaled(FIXED_FLOAT_16 scale);
};

class XGameCheckBox : public XCheckBox
{
public:
    XGameCheckBox(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context);
    ~XGameCheckBox() override;

    void Draw() override;
};

class XGameTuner : public XTuner
{
public:
    XGameTuner(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context);
    ~XGameTuner() override;

    void Draw() override;
};
