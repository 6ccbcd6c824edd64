/*
 * Turns layout descriptors into the game's own widgets and draws the effects those widgets add to
 * the toolkit. Roots and dialogs ask a shared class table first, keyed by scope, descriptor type
 * and id, then try the built-in news widgets and the generic game classes, and leave other types
 * to XDialog. A generic widget is constructed, then initialised, and dropped if the second step
 * fails. Roots also keep a fade state that RunEffectProgress advances and DrawEffectProgress
 * paints. Dialog backgrounds split their work the same way: RunProcess derives a zoom from the
 * opacity and Draw applies it.
 */
#include "GameWidgets.h"

#include "DibBitmap.h"
#include "DrawHelpers.h"
#include "Game.h"
#include "OGLES_globals.h"
#include "SoundManager.h"
#include "SpriteSet.h"
#include "XNewsWidgets.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// One row of the class table. Scope, type and id together form the key, and registration keeps
// that key unique. The id is a copy, so the caller's string need not outlive the call.
struct TGameWidgetClass
{
    int scope;
    int type;
    std::string id;
    TGameWidgetMaker make;
};

// The table is built on the first call, so code that registers during static initialisation in
// another source file finds it ready whatever the initialisation order.
std::vector<TGameWidgetClass>& GameWidgetClasses()
{
    static std::vector<TGameWidgetClass> classes;
    return classes;
}

// Exact, case-sensitive match. An id without character data matches nothing, which also keeps a
// null pointer out of strcmp.
bool IdIs(const TWidget* descriptor, const char* id)
{
    const char* own = descriptor->id.GetDataConst();
    return own && std::strcmp(own, id) == 0;
}

// The count comes from the caller because an array passed as a pointer no longer carries its
// length.
bool IdIsOneOf(const TWidget* descriptor, const char* const* ids, int count)
{
    for (int i = 0; i < count; i++)
        if (IdIs(descriptor, ids[i]))
            return true;
    return false;
}

// The second construction step of a widget a game factory made: a widget
// that fails it leaves its parent and is deleted.
XWidget* KeepIfInitialised(XDialog* parent, XWidget* widget)
{
    if (!widget)
        return nullptr;
    if (!widget->OnInitWidget())
    {
        // Unlinked before it is freed, so the parent is not left holding a pointer to a deleted
        // child.
        parent->RemoveChild(widget);
        delete widget;
        return nullptr;
    }
    return widget;
}

const FIXED_FLOAT_16 kOne = FIXED_FLOAT_16::FromInt(1);
// Opacity carries 8 fraction bits, so raw 32768 is 128, about half of the full 255. The dialog
// zoom changes only below this point.
const FIXED_FLOAT kHalfOpacity = FIXED_FLOAT::FromRaw(128 << 8);

// The buttons hit on their rectangle, whichever factory makes them, until
// their own classes register. The start menu's hidden worm is silent and
// skipped by the focus walk wherever it sits.
const char* const kRootRectButtons[] = {"btn_GameplayMenu", "btn_upgrade_avail", "btn_hide_worm"};
const char* const kDialogRectButtons[] = {"btn_change_player", "btn_player_1",  "btn_player_2",
                                          "btn_player_3",      "btn_player_4",  "btn_player_5",
                                          "btn_player_6",      "btn_hide_worm", "btn_sm_options",
                                          "btn_sm_minis",      "btn_sm_gmg",    "btn_GameplayMenu"};

// The news widgets, given the game's news manager (and the button its
// rotator) once made.
XWidget* MakeNewsButton(XDialog* parent, TTemplate* t, TWidget* d, WidgetContext* c)
{
    CXNewsButton* button = new CXNewsButton(parent, t, d, c);
    if (!KeepIfInitialised(parent, button))
        return nullptr;
    // The pointers are set after OnInitWidget has run, so that step cannot use them. Under a game
    // object that is not a CGame they stay as the constructor left them.
    if (CGame* game = dynamic_cast<CGame*>(parent->GetGame()))
    {
        button->m_pNewsManager = game->newsManager;
        button->m_pRotator = game->imageRotator;
    }
    return button;
}

XWidget* MakeNewsDialog(XDialog* parent, TTemplate* t, TWidget* d, WidgetContext* c)
{
    CXNewsDialog* dialog = new CXNewsDialog(parent, t, d, c);
    if (!KeepIfInitialised(parent, dialog))
        return nullptr;
    if (CGame* game = dynamic_cast<CGame*>(parent->GetGame()))
        dialog->m_pNewsManager = game->newsManager;
    return dialog;
}
} // namespace

// Replacing the maker in place keeps one row per key, which lets the lookup and the removal stop
// at their first match. Widgets already built are unaffected, so a class has to be registered
// before the layout that names it is built.
void RegisterGameWidgetClass(int scope, int type, const char* id, TGameWidgetMaker make)
{
    if (!id || !make)
        return;
    for (TGameWidgetClass& entry : GameWidgetClasses())
        if (entry.scope == scope && entry.type == type && entry.id == id)
        {
            entry.make = make;
            return;
        }
    GameWidgetClasses().push_back(TGameWidgetClass{scope, type, id, make});
}

void UnregisterGameWidgetClass(int scope, int type, const char* id)
{
    std::vector<TGameWidgetClass>& classes = GameWidgetClasses();
    // A null id fails the loop condition and removes nothing. The return straight after the erase
    // matters too: the later rows move down by one, and a continued loop would skip a row.
    for (size_t i = 0; id && i < classes.size(); i++)
        if (classes[i].scope == scope && classes[i].type == type && classes[i].id == id)
        {
            classes.erase(classes.begin() + long(i));
            return;
        }
}

TGameWidgetMaker FindGameWidgetClass(int scope, int type, const char* id)
{
    // Comparing a std::string with a null pointer is undefined, so a null id is answered before
    // the search.
    if (!id)
        return nullptr;
    for (const TGameWidgetClass& entry : GameWidgetClasses())
        if (entry.scope == scope && entry.type == type && entry.id == id)
            return entry.make;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Screen roots

XGameRoot::XGameRoot(CXElement* parent)
    : XCachedTemplateRoot(parent), fadingIn(false), fadingOut(false), effectAlpha(0)
{
}

XGameRoot::~XGameRoot() {}

bool XGameRoot::OnInitElement()
{
    return true;
}

int XGameRoot::InitRoot(CommonString file, const char* rootId)
{
    return XCachedTemplateRoot::InitRoot(file, rootId);
}

// The fade-in is armed only once the base initialisation has succeeded, so a new screen starts out
// black and clears as RunEffectProgress is called.
int XGameRoot::OnInitWidget()
{
    if (!XRoot::OnInitWidget())
        return 0;
    StartEffectIn();
    return 1;
}

bool XGameRoot::IsTooltipBottomAligned()
{
    return false;
}

// Only one fade runs at a time: each start clears the other's flag and counts again from 0. The
// counter rises in both directions, and DrawEffectProgress inverts it for the fade-in.
void XGameRoot::StartEffectIn()
{
    fadingIn = true;
    effectAlpha = 0;
    fadingOut = false;
}

void XGameRoot::StartEffectOut()
{
    fadingOut = true;
    effectAlpha = 0;
    fadingIn = false;
}

int XGameRoot::RunEffectProgress()
{
    if (fadingOut)
    {
        if (effectAlpha < 255)
        {
            // Seven steps reach 224 and the clamp makes the eighth 255, since 256 would become 0
            // in the unsigned char cast when drawn. The held message waits for the ninth call, so
            // the fully black frame can be shown first.
            effectAlpha = effectAlpha + 32 > 255 ? 255 : effectAlpha + 32;
            return 1;
        }
        // The flag is cleared before sending because the root may be gone when the call returns;
        // the return after it touches no member.
        fadingOut = false;
        SendSavedMessage();
        return 1;
    }
    if (fadingIn)
    {
        // The eighth step gives 256 but clears the flag at once, so DrawEffectProgress paints no
        // veil then and never works out 255 - 256.
        effectAlpha += 32;
        if (effectAlpha >= 255)
            fadingIn = false;
        return 1;
    }
    return 0;
}

void XGameRoot::DrawEffectProgress()
{
    Draw();
    if (!IsEffectRunning() || !m_pGame)
        return;
    IDibBitmap* screen = m_pGame->m_pScreenBitmap;
    // With effectAlpha at 64, a fade-out lays black over the screen at alpha 64 and a fade-in at
    // 191.
    const int alpha = static_cast<unsigned char>(fadingOut ? effectAlpha : 255 - effectAlpha);
    FillRectangle_Transparent(m_pGame, screen, 0, 0, BitmapWidth(screen), BitmapHeight(screen), 0, 0, 0,
                              alpha);
}

CGame* XGameRoot::Game() const
{
    return dynamic_cast<CGame*>(m_pGame);
}

// The first match wins: registered maker, news widgets, rectangle buttons by id, then the plain
// game button or dialog. A maker's answer is final, so a null from it does not fall through to a
// generic class. Its widget does not pass through KeepIfInitialised here either: a maker does its
// own initialising, as MakeNewsButton does.
XWidget* XGameRoot::CreateAndInitChild(TWidget* descriptor, WidgetContext* context)
{
    if (!descriptor)
        return nullptr;
    if (TGameWidgetMaker make =
            FindGameWidgetClass(GAME_WIDGET_IN_ROOT, descriptor->type, descriptor->id.GetDataConst()))
        return make(this, widgetTemplate, descriptor, context);
    if (descriptor->type == WIDGET_TYPE_BUTTON && IdIs(descriptor, "btn_startmenu_news"))
        return MakeNewsButton(this, widgetTemplate, descriptor, context);
    if (descriptor->type == WIDGET_TYPE_DIALOG && IdIs(descriptor, "dlg_news"))
        return MakeNewsDialog(this, widgetTemplate, descriptor, context);
    XWidget* widget = nullptr;
    if (descriptor->type == WIDGET_TYPE_BUTTON)
    {
        if (IdIsOneOf(descriptor, kRootRectButtons,
                      int(sizeof(kRootRectButtons) / sizeof(kRootRectButtons[0]))))
            widget = new XRectButton(this, widgetTemplate, descriptor, context);
        else
            widget = new XGameButton(this, widgetTemplate, descriptor, context);
    }
    else if (descriptor->type == WIDGET_TYPE_DIALOG)
        widget = new XGameDialog(this, widgetTemplate, descriptor, context);
    else
        return XDialog::CreateAndInitChild(descriptor, context);
    return KeepIfInitialised(this, widget);
}

// ---------------------------------------------------------------------------
// Game dialogs

XGameDialog::XGameDialog(CXElement* parent, TTemplate* t, TWidget* d, WidgetContext* c)
    : XDialog(parent, t, d, c)
{
}

XGameDialog::~XGameDialog() {}

bool XGameDialog::NotifyKeyEvent(int key, int event)
{
    return NotifyKeyEventWidgetHelper(key, event);
}

// Same order as in a root, but looked up in the dialog scope, so a class registered for roots
// alone is not found here. Nested dialogs without a registered maker go to XDialog's factory.
// Tiled backgrounds, tuners and check boxes get their game classes only here; in a root they take
// the XDialog path unless registered.
XWidget* XGameDialog::CreateAndInitChild(TWidget* descriptor, WidgetContext* context)
{
    if (!descriptor)
        return nullptr;
    if (TGameWidgetMaker make =
            FindGameWidgetClass(GAME_WIDGET_IN_DIALOG, descriptor->type, descriptor->id.GetDataConst()))
        return make(this, widgetTemplate, descriptor, context);
    if (descriptor->type == WIDGET_TYPE_BUTTON && IdIs(descriptor, "btn_startmenu_news"))
        return MakeNewsButton(this, widgetTemplate, descriptor, context);
    XWidget* widget = nullptr;
    switch (descriptor->type)
    {
    case WIDGET_TYPE_BUTTON:
        if (IdIsOneOf(descriptor, kDialogRectButtons,
                      int(sizeof(kDialogRectButtons) / sizeof(kDialogRectButtons[0]))))
            widget = new XRectButton(this, widgetTemplate, descriptor, context);
        else
            widget = new XGameButton(this, widgetTemplate, descriptor, context);
        break;
    case WIDGET_TYPE_TILEDBG:
        // The repeat counts of the middle tiles come from this dialog, not from the background's
        // descriptor.
        widget = new XGameTiledBG(this, widgetTemplate, descriptor, context, centerTilesX, centerTilesY);
        break;
    case WIDGET_TYPE_TUNER:
        widget = new XGameTuner(this, widgetTemplate, descriptor, context);
        break;
    case WIDGET_TYPE_CHECKBOX:
        widget = new XGameCheckBox(this, widgetTemplate, descriptor, context);
        break;
    default:
        return XDialog::CreateAndInitChild(descriptor, context);
    }
    return KeepIfInitialised(this, widget);
}

// ---------------------------------------------------------------------------
// Buttons

XGameButton::XGameButton(CXElement* parent, TTemplate* t, TWidget* d, WidgetContext* c)
    : XButton(parent, t, d, c), clickSound(true), interactive(true)
{
}

XGameButton::~XGameButton() {}

bool XGameButton::IsInteractive()
{
    return interactive;
}

// The click starts before the message is passed on. A missing CGame or sound manager only mutes
// it; the message is forwarded in every case.
int XGameButton::SendMessage(CXElement* target, int code, intptr_t wparam, intptr_t lparam, bool post)
{
    if (code == XMSG_PRESSED && clickSound)
        if (CGame* game = dynamic_cast<CGame*>(m_pGame))
            if (game->soundManager)
                game->soundManager->PlaySoundFX(SFX_BUTTON);
    return CXElement::SendMessage(target, code, wparam, lparam, post);
}

void XGameButton::Draw()
{
    if (effectiveOpacity.Raw() <= 0)
        return;
    DrawButtonBackground2States();
    DrawButtonText();
}

// The final test covers short sets: with a single frame the pressed state asks for frame 1, which
// does not exist, and gets frame 0.
int XGameButton::TwoStateFrame() const
{
    const int count = image.FrameCount();
    int frame = pressed ? (count < 3 ? 1 : 2) : 0;
    return frame >= count ? 0 : frame;
}

void XGameButton::DrawButtonBackground2States()
{
    IDibBitmap* screen = Screen();
    if (!image.spriteSet || !screen)
        return;
    // The frame is stored first because the bitmap fetched next, and the size used to centre it,
    // depend on it.
    image.frame = static_cast<int16_t>(TwoStateFrame());
    IDibBitmap* bitmap = image.CurrentBitmap();
    if (!bitmap)
        return;
    int cx = 0;
    int cy = 0;
    CalcCenter(cx, cy);
    // Each frame is centred by its own size, so frames of different sizes share a midpoint. A
    // bitmap 33 pixels wide starts 16 pixels left of the centre.
    int x = cx - (BitmapWidth(bitmap) >> 1);
    int y = cy - (BitmapHeight(bitmap) >> 1);
    if (pressed && shiftImage)
    {
        x++;
        y++;
    }
    bitmap->Draw(screen, x, y, 0, 0, 0, DrawAlpha());
}

XRectButton::XRectButton(CXElement* parent, TTemplate* t, TWidget* d, WidgetContext* c)
    : XGameButton(parent, t, d, c)
{
}

XRectButton::~XRectButton() {}

bool XRectButton::Contains(int x, int y)
{
    // A layout that names no size means the picture's: without it the
    // rectangle is empty and the button could never be touched.
    TCoordRect2D rect = m_rcPosition;
    // The rectangle is a copy, so the size filled in here serves only the hit test and
    // m_rcPosition stays as it was.
    GetSize(rect.width, rect.height);
    return PtInRect(x, y, &rect) != 0;
}

int XRectButton::OnInitWidget()
{
    if (!XButton::OnInitWidget())
        return 0;
    // The hidden worm of the start menu is a silent hot spot, never a
    // stop of the focus walk.
    if (descriptor && IdIs(descriptor, "btn_hide_worm"))
    {
        // These override the constructor's defaults; SendMessage and IsInteractive read them
        // later.
        clickSound = false;
        interactive = false;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Dialog background

XGameTiledBG::XGameTiledBG(CXElement* parent, TTemplate* t, TWidget* d, WidgetContext* c, int repeatX_,
                           int repeatY_)
    : XTiledBG(parent, t, d, c, repeatX_, repeatY_), zoomIn(kOne), zoomOut(kOne), zoomInStart(kOne),
      zoomOutEnd(kOne)
{
}

XGameTiledBG::~XGameTiledBG() {}

// Until the first RunProcess zoomIn holds the starting 1.2, so a draw before then already shows
// the enlarged panel.
int XGameTiledBG::OnInitWidget()
{
    if (!XTiledBG::OnInitWidget())
        return 0;
    zoomIn = FIXED_FLOAT_16::FromRaw(78643 /* 1.2 */);
    zoomOut = kOne;
    zoomInStart = FIXED_FLOAT_16::FromRaw(78643 /* 1.2 */);
    zoomOutEnd = FIXED_FLOAT_16::FromRaw(52429 /* 0.8 */);
    return 1;
}

// The zoom is worked out afresh from the opacity on each tick, not accumulated. Both factors go
// back to 1 first, so the panel has its natural size when no fade runs and at most one factor
// differs from 1.
void XGameTiledBG::RunProcess()
{
    XTiledBG::RunProcess();
    zoomIn = kOne;
    zoomOut = kOne;
    const FIXED_FLOAT o = effectiveOpacity;
    if (IsFadingInThisOrParentNow())
    {
        // Fading in, the size falls from 1.2 to 1 over the lower half of the opacity range: at 64
        // it is 1.2 - 0.2 * 64 / 128 = 1.1. From 128 up it stays 1.
        if (o.Raw() <= 0)
            zoomIn = zoomInStart;
        else if (o < kHalfOpacity)
            zoomIn = zoomInStart - ((zoomInStart - kOne) * o.To16()) / 128;
    }
    else if (IsFadingOutThisOrParentNow())
    {
        // Fading out, both differences are negative and their product positive: at opacity 64,
        // (-0.2 * -64) / 128 = 0.1, which gives 0.9. Zero opacity ends at 0.8.
        if (o.Raw() <= 0)
            zoomOut = zoomOutEnd;
        else if (o < kHalfOpacity)
            zoomOut = kOne - ((zoomOutEnd - kOne) * (o - kHalfOpacity).To16()) / 128;
    }
}

bool XGameTiledBG::IsDialogBackground()
{
    XWidget* parent = dynamic_cast<XWidget*>(m_pParent);
    TDialog* dialog = parent ? dynamic_cast<TDialog*>(parent->descriptor) : nullptr;
    // An empty background name is rejected here, or a tile with an empty id would match it below.
    if (!dialog || !descriptor || dialog->background.Length() == 0)
        return false;
    return dialog->background == descriptor->id;
}

// Proportional to the opacity and capped at 128, so the screen behind is dimmed by about half at
// most. Opacity 200 gives 200 * 128 / 255 = 100.
int XGameTiledBG::VeilAlpha() const
{
    const int o = effectiveOpacity.Raw() >> 8;
    return o >= 255 ? 128 : o * 128 / 255;
}

void XGameTiledBG::Draw()
{
    if (effectiveOpacity.Raw() < 1)
        return;
    if (!IsDialogBackground())
    {
        XTiledBG::Draw();
        return;
    }
    IDibBitmap* screen = Screen();
    // The veil keeps a translucent panel legible over a busy screen.
    FillRectangle_Transparent(m_pGame, screen, 0, 0, BitmapWidth(screen), BitmapHeight(screen), 0, 0, 0,
                              VeilAlpha());
    const FIXED_FLOAT_16 scale = zoomIn != kOne ? zoomIn : zoomOut;
    if (scale != kOne)
        DrawScaled(scale);
    else
        XTiledBG::Draw();
}

void XGameTiledBG::DrawScaled(FIXED_FLOAT_16 scale)
{
    IDibBitmap* screen = Screen();
    if (!screen || firstColumn > lastColumn || firstRow > lastRow)
        return;
    const int alpha = effectiveOpacity.Raw() >> 8;
    const FIXED_FLOAT_16 halfW = FIXED_FLOAT_16::FromInt(fullWidth) / 2;
    const FIXED_FLOAT_16 halfH = FIXED_FLOAT_16::FromInt(fullHeight) / 2;
    // Scales about the panel's centre: with x 100, fullWidth 200 and scale 0.8 the left edge moves
    // to 100 + 100 - 80 = 120, leaving equal margins on both sides.
    const FIXED_FLOAT_16 x0 = FIXED_FLOAT_16::FromInt(m_rcPosition.x) + halfW - halfW * scale;
    FIXED_FLOAT_16 y = FIXED_FLOAT_16::FromInt(m_rcPosition.y) + halfH - halfH * scale;
    for (int r = firstRow; r <= lastRow; r++)
    {
        const FIXED_FLOAT_16 cellH = FIXED_FLOAT_16::FromInt(rowHeight[r]) * scale;
        // Only the middle row and column, index 1, repeat; the outer ones are drawn once.
        const int rowTimes = r == 1 ? repeatY : 1;
        for (int ry = 0; ry < rowTimes; ry++)
        {
            FIXED_FLOAT_16 x = x0;
            for (int c = firstColumn; c <= lastColumn; c++)
            {
                const FIXED_FLOAT_16 cellW = FIXED_FLOAT_16::FromInt(columnWidth[c]) * scale;
                const int columnTimes = c == 1 ? repeatX : 1;
                for (int cx = 0; cx < columnTimes; cx++)
                {
                    if (grid[r][c])
                        StretchBlt(m_pGame, screen, grid[r][c], x, y, x + cellW, y + cellH, FIXED_FLOAT_16(),
                                   FIXED_FLOAT_16(), FIXED_FLOAT_16::FromInt(columnWidth[c]),
                                   FIXED_FLOAT_16::FromInt(rowHeight[r]), alpha);
                    // Advances past an empty cell too, so the tiles after it keep their places.
                    // Each tile starts on the exact 16.16 value where the last one ended.
                    x += cellW;
                }
            }
            y += cellH;
        }
    }
}

// ---------------------------------------------------------------------------
// Check box and slider: their handset focus highlight is never drawn here.

XGameCheckBox::XGameCheckBox(CXElement* parent, TTemplate* t, TWidget* d, WidgetContext* c)
    : XCheckBox(parent, t, d, c)
{
}

XGameCheckBox::~XGameCheckBox() {}

void XGameCheckBox::Draw()
{
    XCheckBox::Draw();
}

XGameTuner::XGameTuner(CXElement* parent, TTemplate* t, TWidget* d, WidgetContext* c)
    : XTuner(parent, t, d, c)
{
}

XGameTuner::~XGameTuner() {}

void XGameTuner::Draw()
{
    XTuner::Draw();
}
