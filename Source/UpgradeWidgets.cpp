/*
 * Shows the player's upgrade offers and passes the answer to the upgrade manager. The makers
 * registered here build each widget and run its OnInitWidget, which loads sprites, finds the
 * manager through the gameplay window and fills in captions. After that the widgets only read
 * levels from the manager while drawing, and the dialog's OnMessage turns button commands into a
 * choice or a cancel. Levels count from 0 in the manager and from 1 in the captions, which
 * explains the different +1 and +2 offsets.
 */
#include "UpgradeWidgets.h"

#include "ApplicationData.h"
#include "BitmapFont.h"
#include "DibBitmap.h"
#include "Game.h"
#include "ParseUtils.h"
#include "QuandelImageRotatorScaler.h"
#include "SpriteSet.h"
#include "UpgradeManager.h"

#include <cstring>
#include <new>
#include <string>

namespace
{
// Alpha per tick: a full fade takes 16 ticks, 15 steps to 240 and a last one cut at 255.
const int kAlphaStep = 16;
// 255 * 256, so pulse / 256 gives a strength from 0 to 255 while the steps stay whole numbers.
const int kPulseTop = 65280;
const int kPulseStep = 4096;
// 45875 / 65536, about 0.7 of the dialog font's size.
const FIXED_FLOAT_16 kCaptionScale = FIXED_FLOAT_16::FromRaw(45875);

const char* const kKeyHints[] = {"txt_key1",          "txt_key2",    "img_xperia_square",
                                 "img_xperia_circle", "txt_button1", "txt_button2"};

CGame* GameOf(const CXElement* element)
{
    return dynamic_cast<CGame*>(element->GetGame());
}

// Null when there is no game, no gameplay window, or the window does not offer the upgrade
// interface. Callers have to test the result.
CUpgradeManager* ManagerOf(CGame* game)
{
    IUpgradeWindow* window = game ? dynamic_cast<IUpgradeWindow*>(game->gameplayWindow) : nullptr;
    return window ? window->GetUpgradeManager() : nullptr;
}

FIXED_FLOAT Pixels(int value)
{
    return FIXED_FLOAT::FromInt(value);
}

// The drawing surfaces' alpha argument for a strength 0 to 255.
int DrawAlphaOf(int strength)
{
    // The surfaces take 0 for full strength and negative values for fainter drawing: 255 gives 0,
    // 128 gives -127, 0 gives -255.
    return strength - 255;
}

// The factory's makers run the second construction step themselves: a
// widget that fails it leaves its parent and is deleted.
template <class T>
XWidget* Make(XDialog* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context)
{
    XWidget* widget = new (std::nothrow) T(parent, widgetTemplate, descriptor, context);
    // OnInitWidget is virtual and needs the finished object, so it runs here and not in a
    // constructor. A failed allocation skips it and returns null.
    if (widget && !widget->OnInitWidget())
    {
        // Unlink before deleting, or the parent would keep a pointer to freed memory.
        parent->RemoveChild(widget);
        delete widget;
        return nullptr;
    }
    return widget;
}
} // namespace

void RegisterUpgradeWidgets()
{
    RegisterGameWidgetClass(GAME_WIDGET_IN_ROOT, WIDGET_TYPE_BUTTON, "btn_upgrade_avail",
                            Make<CXUpgradeAvailableButton>);
    RegisterGameWidgetClass(GAME_WIDGET_IN_ROOT, WIDGET_TYPE_DIALOG, "dlg_upgrades", Make<CXUpgradeDialog>);
    // Five kinds: an id past them would name a run-state slot that does not
    // exist.
    for (int kind = 0; kind < NUM_UPGRADE_KINDS; kind++)
    {
        // The digit at the end of the id is the kind itself; CXUpgradeButton::OnInitWidget reads
        // it back from there.
        const std::string id = "btn_upgrade_" + std::to_string(kind);
        RegisterGameWidgetClass(GAME_WIDGET_IN_DIALOG, WIDGET_TYPE_BUTTON, id.c_str(), Make<CXUpgradeButton>);
    }
}

// ---------------------------------------------------------------------------
// The upgrade-available button

CXUpgradeAvailableButton::CXUpgradeAvailableButton(CXElement* parent, TTemplate* widgetTemplate,
                                                   TWidget* descriptor, WidgetContext* context)
    : XRectButton(parent, widgetTemplate, descriptor, context), alpha(0), targetAlpha(0), pulse(0),
      pulseStep(kPulseStep)
{
}

CXUpgradeAvailableButton::~CXUpgradeAvailableButton() {}

int CXUpgradeAvailableButton::OnInitWidget()
{
    if (!XRectButton::OnInitWidget())
        return 0;
    // The first picture of the set must exist too, as Draw has nothing else to place beside the
    // caption. Returning 0 makes the maker delete the button.
    if (!LoadNamedSpriteSet(m_pGame, &icon, CommonString("upgrades_alert"), 0) || !icon.BitmapAt(0))
        return 0;
    pulse = 0;
    pulseStep = kPulseStep;
    return 1;
}

// A count of zero or less empties the caption, and Draw shows nothing for an empty caption, so the
// button disappears without Hide being called.
void CXUpgradeAvailableButton::SetNumUpgrades(int count)
{
    if (count <= 0)
        upgradeCaption = "";
    else if (count == 1)
        upgradeCaption = "UPGRADE";
    else
        upgradeCaption.Format("UPGRADES: %d", count);
    UpdateButtonPosition();
}

void CXUpgradeAvailableButton::UpdateButtonPosition()
{
    // Only handsets with a slide-out game pad move the button; none here.
    CGame* game = GameOf(this);
    if (!game || !game->IsXperiaPlayWithExpandedControls())
        return;
}

// Sets only where alpha is heading; RunProcess does the fading. IsShown reads the target, so it
// turns true at once, before anything can be seen.
void CXUpgradeAvailableButton::Show()
{
    targetAlpha = 255;
}

void CXUpgradeAvailableButton::Hide()
{
    targetAlpha = 0;
}

void CXUpgradeAvailableButton::RunProcess()
{
    XRectButton::RunProcess();
    // Alpha moves towards the target and is cut there, so it cannot overshoot and swing around it.
    // Show or Hide in mid-fade simply turns it back from its present value.
    if (alpha < targetAlpha)
        alpha = alpha + kAlphaStep > targetAlpha ? targetAlpha : alpha + kAlphaStep;
    else if (alpha > targetAlpha)
        alpha = alpha - kAlphaStep < targetAlpha ? targetAlpha : alpha - kAlphaStep;
    // A triangle wave: 16 ticks up and 16 down. The sixteenth step up reaches 65536, is cut to
    // 65280 and turns the sign.
    pulse += pulseStep;
    if (pulse >= kPulseTop || pulse <= 0)
    {
        // Putting the pulse exactly on the limit makes the next step lead away from it. Left
        // beyond the limit, it could meet the test again and flip direction twice.
        pulse = pulse >= kPulseTop ? kPulseTop : 0;
        pulseStep = -pulseStep;
    }
}

// The flash scaled by the fade. With pulse 32768 and alpha 128 this is 128 * 128 / 255 = 64. The
// product is formed before the division, which would otherwise round to zero.
int CXUpgradeAvailableButton::Strength() const
{
    return (pulse / 256) * alpha / 255;
}

void CXUpgradeAvailableButton::Draw()
{
    CGame* game = GameOf(this);
    IDibBitmap* screen = Screen();
    // The opacity only decides whether to draw at all; the strength comes from alpha and pulse.
    if (!game || !screen || alpha == 0 || pulse == 0 || effectiveOpacity.Raw() <= 0 ||
        upgradeCaption.Length() == 0)
        return;
    const int strength = Strength();
    CBitmapFontText* font = game->GetDialogFont();
    const TCoordRect2D& rect = m_rcPosition;
    const int shift = pressed ? 1 : 0;
    // Without a font the text has no width and the icon sits at the right edge of the rectangle.
    int textLeft = rect.x + rect.width;
    if (font)
    {
        // The caption is right-aligned, so its scaled width is needed first. 64-bit products keep
        // the 16.16 multiplication from overflowing: 100 pixels become (100 * 45875) >> 16 = 69.
        const int64_t width =
            (int64_t(font->Length2(upgradeCaption.GetDataConst())) * kCaptionScale.Raw()) >> 16;
        const int64_t height = (int64_t(font->GetCharHeight()) * kCaptionScale.Raw()) >> 16;
        textLeft = rect.x + rect.width - int(width);
        const int top = rect.y + (rect.height - int(height)) / 2;
        font->TextOutF(screen, upgradeCaption.GetDataConst(), FIXED_FLOAT_16::FromInt(textLeft + shift),
                       FIXED_FLOAT_16::FromInt(top + shift), kCaptionScale, kCaptionScale, FIXED_FLOAT_16(),
                       255, 255, 255, 0, static_cast<unsigned char>(strength), nullptr);
    }
    IDibBitmap* picture = icon.BitmapAt(0);
    if (!picture || !game->imageRotator)
        return;
    // The rotator takes the picture's centre, hence half its width to the left of the text plus a
    // gap of 2 pixels.
    const int x = textLeft - 2 - BitmapWidth(picture) / 2;
    const int y = rect.y + rect.height / 2;
    game->imageRotator->DrawRotatedBitmapTransparent(picture, screen, Pixels(x), Pixels(y), FIXED_FLOAT(),
                                                     FIXED_FLOAT_16::FromInt(1), DrawAlphaOf(strength), 0);
    // The glow is multiplied by the pulse a second time, so it fades faster than the picture below
    // it: at full alpha and pulse 32768 the picture has strength 128 and the glow 64.
    game->imageRotator->DrawRotatedBitmapAdditive(picture, screen, Pixels(x), Pixels(y), FIXED_FLOAT(),
                                                  FIXED_FLOAT_16::FromInt(1), 255, 255, 224,
                                                  DrawAlphaOf((pulse / 256) * strength / 255), 0);
}

// ---------------------------------------------------------------------------
// The choice dialog

CXUpgradeDialog::CXUpgradeDialog(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                                 WidgetContext* context)
    : XGameDialog(parent, widgetTemplate, descriptor, context), manager(nullptr), chartX(0), chartY(0),
      chartRowStep(0)
{
}

CXUpgradeDialog::~CXUpgradeDialog() {}

int CXUpgradeDialog::OnInitWidget()
{
    if (!XGameDialog::OnInitWidget())
        return 0;
    CGame* game = GameOf(this);
    if (!game || !game->gameplayWindow)
        return 0;
    // A null manager does not fail the dialog. The methods that use it test it and then leave
    // texts, charts and commands alone.
    manager = ManagerOf(game);
    // Frame 0 is the empty pip and frame 1 the full one; the charts need both.
    if (!LoadNamedSpriteSet(m_pGame, &chart, CommonString("upgrades_chart"), 0) || chart.FrameCount() < 2 ||
        !chart.BitmapAt(0) || !chart.BitmapAt(1))
        return 0;
    FormatUpgradeLevelTexts();
    if (XWidget* origin = FindChildWithWidgetId("img_upgrade_dummy2"))
    {
        const TCoordRect2D at = origin->GetPosition();
        // Kept relative to the dialog, because Draw adds the dialog's current position and the
        // charts thus follow it when it moves. The placeholder's height becomes the distance
        // between rows.
        chartX = at.x - m_rcPosition.x;
        chartY = at.y - m_rcPosition.y;
        chartRowStep = at.height;
    }
    // These hints are hidden right after loading; an id that the layout lacks is skipped.
    for (const char* id : kKeyHints)
        if (XWidget* hint = FindChildWithWidgetId(id))
            hint->Hide();
    return 1;
}

void CXUpgradeDialog::FormatUpgradeLevelTexts()
{
    if (!manager)
        return;
    for (int kind = 0; kind < NUM_UPGRADE_KINDS; kind++)
    {
        const std::string id = "txt_curr_upgrade_" + std::to_string(kind);
        XText* text = dynamic_cast<XText*>(FindChildWithWidgetId(id.c_str()));
        // The texts are expected to be numbered without gaps, so the first missing one ends the
        // loop.
        if (!text)
            break;
        // The pattern comes from the descriptor and not from the current caption, whose number has
        // already been filled in. That lets this be called again after a level changes.
        const TWText* desc = dynamic_cast<const TWText*>(text->descriptor);
        text->caption = FormatCaptionWithInt(desc ? desc->text.caption.GetDataConst() : nullptr,
                                             manager->GetLevel(kind) + 1);
        text->ReInitWidgetPosition();
    }
}

// Either argument may be -1 for no offer. A single offer always goes into the first text: (-1, 3)
// explains kind 3 there and hides the second text and the separator. With two -1 nothing changes.
void CXUpgradeDialog::FormatUpgradeExplanations(int first, int second)
{
    if (!manager || (first == -1 && second == -1))
        return;
    const int kind1 = first != -1 ? first : second;
    if (XText* text = dynamic_cast<XText*>(FindChildWithWidgetId("txt_upgrade_explain_1")))
    {
        // The explanation asked for is that of the next level, one above the current one.
        text->caption = manager->GetUprgradeExplanation(kind1, manager->GetLevel(kind1) + 1);
        text->ReInitWidgetPosition();
    }
    if (first == -1 || second == -1)
    {
        for (const char* id : {"txt_or", "img_upgrade_dummy1", "txt_upgrade_explain_2"})
            if (XWidget* widget = FindChildWithWidgetId(id))
                widget->Hide();
        return;
    }
    if (XText* text = dynamic_cast<XText*>(FindChildWithWidgetId("txt_upgrade_explain_2")))
    {
        text->caption = manager->GetUprgradeExplanation(second, manager->GetLevel(second) + 1);
        text->ReInitWidgetPosition();
    }
}

int CXUpgradeDialog::OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam)
{
    // The value is a string only for XMSG_COMMAND. Other codes may carry anything here, so it must
    // not be read before the code is checked.
    const char* id = reinterpret_cast<const char*>(wparam);
    if (code == XMSG_COMMAND && id && manager)
    {
        // Skipping cancels the offer and still goes on to the base class, while a choice ends here
        // with 1.
        if (std::strcmp(id, "btn_upgrades_skip") == 0)
            manager->OnUpgradeDialogCancelled();
        else if (std::strncmp(id, "btn_upgrade_", 12) == 0 && id[12] >= '0' && id[12] <= '5' && id[13] == 0)
        {
            manager->UpgradeChoiseButtonPressed(CommonString(id));
            return 1;
        }
    }
    return XGameDialog::OnMessage(sender, code, wparam, lparam);
}

void CXUpgradeDialog::Draw()
{
    // The base draws first so that the charts lie on top of the dialog.
    XGameDialog::Draw();
    DrawUpgradeCharts(Screen(), m_rcPosition.x + chartX, m_rcPosition.y + chartY, chartRowStep);
}

void CXUpgradeDialog::DrawUpgradeCharts(IDibBitmap* target, int x, int y, int rowStep)
{
    CGame* game = GameOf(this);
    IDibBitmap* empty = chart.BitmapAt(0);
    IDibBitmap* full = chart.BitmapAt(1);
    if (!target || !game || !game->imageRotator || !manager || !empty || !full || effectiveOpacity.Raw() <= 0)
        return;
    const int pipWidth = BitmapWidth(empty);
    const int alpha = DrawAlphaOf(effectiveOpacity.ToInt() > 255 ? 255 : effectiveOpacity.ToInt());
    // Bounded by the table as well, since m_Table is indexed directly.
    for (int kind = 0; kind < NUM_UPGRADE_KINDS && kind < manager->GetNumTableEntries(); kind++)
    {
        const int levels = manager->m_Table[kind]->GetNumLevels();
        const int level = manager->GetLevel(kind);
        // One row per kind. Half the pip's size is added here and below because the rotator draws
        // around a centre: pips 10 wide stand at x + 5, x + 15, x + 25.
        const int cy = y + kind * rowStep + BitmapHeight(empty) / 2;
        for (int pip = 0; pip < levels; pip++)
        {
            const int cx = x + pipWidth / 2 + pip * pipWidth;
            // The level counts from 0, so pip <= level fills one pip even at the lowest level;
            // level 2 of 5 gives three full and two empty pips.
            game->imageRotator->DrawRotatedBitmapTransparent(pip <= level ? full : empty, target, Pixels(cx),
                                                             Pixels(cy), FIXED_FLOAT(),
                                                             FIXED_FLOAT_16::FromInt(1), alpha, 0);
        }
    }
}

// ---------------------------------------------------------------------------
// One offered kind

CXUpgradeButton::CXUpgradeButton(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                                 WidgetContext* context)
    : XGameButton(parent, widgetTemplate, descriptor, context), manager(nullptr), kind(-1), chosen(false)
{
}

CXUpgradeButton::~CXUpgradeButton() {}

int CXUpgradeButton::OnInitWidget()
{
    if (!XGameButton::OnInitWidget())
        return 0;
    manager = ManagerOf(GameOf(this));
    const char* id = descriptor ? descriptor->id.GetDataConst() : nullptr;
    if (!manager || !id || !*id)
        return 0;
    // A string of its own for the last character, as the parser needs a terminator. An empty id
    // was refused above, so the index is never negative.
    const char last[2] = {id[std::strlen(id) - 1], 0};
    kind = Parser::AToI(last);
    // The digit test catches ids such as "btn_upgrade_x", whatever the parser made of them. Past
    // this point kind is a valid index for levels and pictures.
    if (last[0] < '0' || last[0] > '9' || kind >= NUM_UPGRADE_KINDS)
        return 0;
    const TButton* desc = dynamic_cast<const TButton*>(descriptor);
    // The offered level as the player counts: at internal level 0 the dialog shows 1 and this
    // button 2.
    caption =
        FormatCaptionWithInt(desc ? desc->text.caption.GetDataConst() : nullptr, manager->GetLevel(kind) + 2);
    return 1;
}

// With a as the opacity from 0 to 1, a chosen button grows from 1 to 3 while fading out and the
// others shrink from 1 to 0. Fading in runs from 3 down to 1. At half opacity that is 2, 0.5 and
// 2.
FIXED_FLOAT_16 CXUpgradeButton::DrawScale() const
{
    const int64_t a = effectiveOpacity.Raw() >= OPACITY_FULL_RAW
                          ? 65536
                          : (int64_t(effectiveOpacity.Raw()) << 16) / OPACITY_FULL_RAW;
    // Leaving is tested first, so a button removed while still fading in uses the leaving scale.
    if (destroyPending || fadingOut)
        return FIXED_FLOAT_16::FromRaw(int32_t(chosen ? 65536 + 2 * (65536 - a) : a));
    if (fadingIn)
        return FIXED_FLOAT_16::FromRaw(int32_t(3 * 65536 - 2 * a));
    return FIXED_FLOAT_16::FromInt(1);
}

// Slides the button in from the nearer side of the screen as it fades in. On a 480 wide screen a
// 100 wide button placed at 160 starts at -100 and is at 30 at half opacity; one placed at 320
// starts at 580.
int CXUpgradeButton::DrawCenterX(int placeX) const
{
    if (!fadingIn || destroyPending || fadingOut)
        return placeX;
    const int64_t a = effectiveOpacity.Raw() >= OPACITY_FULL_RAW
                          ? 65536
                          : (int64_t(effectiveOpacity.Raw()) << 16) / OPACITY_FULL_RAW;
    const int screenWidth = m_pGame ? m_pGame->m_nScreenWidth : 480;
    const int from = placeX < screenWidth / 2 ? -m_rcPosition.width : screenWidth + m_rcPosition.width;
    return from + int(((int64_t(placeX) - from) * a) >> 16);
}

void CXUpgradeButton::Draw()
{
    CGame* game = GameOf(this);
    IDibBitmap* screen = Screen();
    if (!game || !screen || !game->imageRotator || effectiveOpacity.Raw() <= 0)
        return;
    IDibBitmap* picture = image.BitmapAt(kind);
    const FIXED_FLOAT_16 scale = DrawScale();
    // A shrinking button can reach scale 0 before it is removed; there is nothing to draw then.
    if (!picture || scale.Raw() <= 0)
        return;
    int cx = 0;
    int cy = 0;
    CalcCenter(cx, cy);
    cx = DrawCenterX(cx);
    if (pressed)
    {
        cx++;
        cy++;
    }
    const int strength = effectiveOpacity.ToInt() > 255 ? 255 : effectiveOpacity.ToInt();
    game->imageRotator->DrawRotatedBitmapTransparent(picture, screen, Pixels(cx), Pixels(cy), FIXED_FLOAT(),
                                                     scale, DrawAlphaOf(strength), 0);
    // The chosen button gets a second, additive pass at the same place and scale, which brightens
    // it.
    if (chosen)
        game->imageRotator->DrawRotatedBitmapAdditive(picture, screen, Pixels(cx), Pixels(cy), FIXED_FLOAT(),
                                                      scale, 255, 255, 224, DrawAlphaOf(strength), 0);
    if (caption.Length() == 0 || !look.font)
        return;
    const int64_t width = (int64_t(look.font->Length2(caption.GetDataConst())) * scale.Raw()) >> 16;
    // The caption begins 4 pixels above the picture's lower edge and follows its scale: a picture
    // 80 high at scale 2 puts it 76 below the centre.
    const int y = cy + int((int64_t(BitmapHeight(picture) / 2) * scale.Raw()) >> 16) - 4;
    look.font->TextOutF(screen, caption.GetDataConst(), FIXED_FLOAT_16::FromInt(cx - int(width / 2)),
                        FIXED_FLOAT_16::FromInt(y), scale, scale, FIXED_FLOAT_16(), 255, 255, 255,
                        look.textEffect, TextAlpha(), nullptr);
}
