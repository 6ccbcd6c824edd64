/*
 * Provides a news button that shows a blinking count of fresh items beside its caption, and a
 * dialog that shows the current news picture and opens its address when tapped. The news manager
 * holds the records, loading state and picture layers; the dialog ticks its animation, passes on
 * next and previous commands and draws one of its states. Draw stores the rectangle the picture
 * covered, and NotifyPointerEvent tests touches against it, so taps follow what was last drawn.
 * The press flags set there in turn decide whether Draw adds a highlight.
 */
#include "XNewsWidgets.h"

#include "BWidget.h"
#include "BitmapFont.h"
#include "DibBitmap.h"
#include "GameBase.h"
#include "NewsEngine.h"
#include "OGLES_globals.h"
#include "QuandelImageRotatorScaler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

const char* const kBadgeSpriteSet = "news_alert";
const char* const kPictureAreaId = "img_news_dummy";
const char* const kNextButtonId = "btn_news_next";
const char* const kPrevButtonId = "btn_news_prev";
// 0.9 in 16.16.
const int kBadgeScale = 58982;
// The dot counter's period: 2400 ticks of 64, a whole number of dot cycles
// (1024 a cycle), so the dots never jump when it wraps.
const int kDotCounterEnd = 153600;
// The loading text changes every 256 counts, so each of its four forms lasts 4 ticks and a cycle
// takes 16.
const int kDotCounterStep = 64;

// Reads wparam as a pointer to the sender's id text, so it may be called only for messages that
// carry one. A null sender matches nothing.
bool CommandFrom(intptr_t wparam, const char* id)
{
    const char* sender = reinterpret_cast<const char*>(wparam);
    return sender != nullptr && std::strcmp(sender, id) == 0;
}

} // namespace

CXNewsButton::CXNewsButton(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                           WidgetContext* context)
    : XButton(parent, widgetTemplate, descriptor, context), m_nFreshCount(0), m_nBlinkCounter(0),
      m_pBadge(nullptr)
{
}

CXNewsButton::~CXNewsButton()
{
    // Only the pointer is dropped, as the bitmap comes from m_BadgeSet.
    m_pBadge = nullptr;
}

int CXNewsButton::OnInitWidget()
{
    if (!XButton::OnInitWidget())
        return 0;
    m_pBadge = nullptr;
    // A missing badge does not fail the button: m_pBadge stays null and Draw shows the caption
    // alone.
    if (LoadNamedSpriteSet(m_pGame, &m_BadgeSet, CommonString(kBadgeSpriteSet), 0) &&
        m_BadgeSet.FrameCount() > 0)
        m_pBadge = m_BadgeSet.BitmapAt(0);
    // Starts at zero again, so a count set before initialisation is lost.
    m_nFreshCount = 0;
    return 1;
}

void CXNewsButton::SetNumFreshNews(int count)
{
    m_nFreshCount = count;
}

void CXNewsButton::RunProcess()
{
    XWidget::RunProcess();
    m_nBlinkCounter++;
}

bool CXNewsButton::Contains(int x, int y)
{
    return PtInRect(x, y, &m_rcPosition) != 0;
}

// The badge is placed from the caption's left edge, so a button without text or font draws
// neither.
void CXNewsButton::Draw()
{
    IDibBitmap* screen = Screen();
    if (effectiveOpacity.Raw() <= 0 || caption.Length() == 0 || look.font == nullptr || screen == nullptr)
        return;
    int cx = 0, cy = 0;
    CalcCenter(cx, cy);
    // Kept apart from x, which moves when pressed, so the badge stays still while the text shifts.
    const int left = cx - (look.font->Length2(caption.GetDataConst()) >> 1);
    int x = left;
    int y = cy - (look.font->GetCharHeight() >> 1);
    const bool shifted = pressed && !noTextShift && !IsFadingThisOrParentNow();
    if (shifted)
    {
        x++;
        y++;
    }
    // Shifting the colours by one halves them, which darkens the caption while pressed.
    const int shade = pressed ? 1 : 0;
    look.font->TextOut(screen, x, y, caption.GetDataConst(), look.textR >> shade, look.textG >> shade,
                       look.textB >> shade, look.textEffect, TextAlpha(), nullptr);
    if (m_nFreshCount < 1 || m_pBadge == nullptr)
        return;
    // The number below is centred on this same point. A caption starting at 100 with a badge 40
    // wide gives 100 - 20 - 2, or 78.
    const int badgeX = left - (BitmapWidth(m_pBadge) >> 1) - 2;
    if (m_pRotator != nullptr)
        m_pRotator->DrawRotatedBitmapTransparent(m_pBadge, screen, FIXED_FLOAT::FromInt(badgeX),
                                                 FIXED_FLOAT::FromInt(cy), FIXED_FLOAT::FromRaw(0),
                                                 FIXED_FLOAT_16::FromRaw(kBadgeScale), 0, 0);
    // RunProcess advances the counter as well, so with one draw per tick it moves by 2 and the
    // number is hidden for 16 ticks, then shown for 16. The badge picture itself does not blink.
    const int before = m_nBlinkCounter++;
    CBitmapFontText* font = m_pGame ? m_pGame->GetDebugFont() : nullptr;
    if ((before & 32) == 0 || font == nullptr)
        return;
    // Enough for a 32-bit count with sign and terminator, which takes 12 characters.
    char number[16];
    std::snprintf(number, sizeof number, "%d", m_nFreshCount);
    font->TextOut(screen, badgeX - (font->Length2(number) >> 1), cy - (font->GetCharHeight() >> 1), number,
                  255, 255, 224, 0, TextAlpha(), nullptr);
}

CXNewsDialog::CXNewsDialog(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                           WidgetContext* context)
    : XDialog(parent, widgetTemplate, descriptor, context), m_nDotCounter(0), m_bPressedInside(false),
      m_bTracking(false), m_rcPicture{FIXED_FLOAT::FromRaw(0), FIXED_FLOAT::FromRaw(0),
                                      FIXED_FLOAT::FromRaw(0), FIXED_FLOAT::FromRaw(0)},
      m_pPictureArea(nullptr)
{
}

CXNewsDialog::~CXNewsDialog()
{
    m_pPictureArea = nullptr;
}

int CXNewsDialog::OnInitWidget()
{
    if (!XDialog::OnInitWidget())
        return 0;
    m_bPressedInside = false;
    m_bTracking = false;
    // May be null; Draw then centres the picture on the screen.
    m_pPictureArea = FindChildWithWidgetId(kPictureAreaId);
    return 1;
}

void CXNewsDialog::RunProcess()
{
    XDialog::RunProcess();
    // Picture animation and loading dots stand still until the dialog has fully faded in, and
    // again once it starts to fade out.
    if (m_pNewsManager == nullptr || opacity.Raw() < FIXED_FLOAT::FromInt(255).Raw())
        return;
    m_pNewsManager->RunAnimationTick();
    m_nDotCounter += kDotCounterStep;
    if (m_nDotCounter >= kDotCounterEnd)
        m_nDotCounter = 0;
}

int CXNewsDialog::OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam)
{
    // The code is tested first because wparam is read as text only for commands. Both buttons'
    // commands end here even without a manager, so the base dialog never sees them.
    if (code == XMSG_COMMAND && (CommandFrom(wparam, kNextButtonId) || CommandFrom(wparam, kPrevButtonId)))
    {
        if (m_pNewsManager != nullptr)
        {
            if (CommandFrom(wparam, kNextButtonId))
                m_pNewsManager->GoToNextNewsRecord();
            else
                m_pNewsManager->GoToPrevNewsRecord();
        }
        return 1;
    }
    return XDialog::OnMessage(sender, code, wparam, lparam);
}

// True in the states where Draw gets past its messages to the picture. It uses m_pNewsManager
// unchecked, so the caller must have tested it.
bool CXNewsDialog::IsOpenForTaps()
{
    return m_pNewsManager->GetNumNews() > 0 && !m_pNewsManager->IsConnectionError() &&
           !m_pNewsManager->IsLoadingCurrentItem();
}

// Stacks three lines around cy: with a height of 20 their tops are at cy - 30, cy - 10 and cy +
// 10. Font and screen must exist; Draw checks both before calling.
void CXNewsDialog::DrawMessage(int cy, const char* first, const char* second, const char* third)
{
    CBitmapFontText* font = m_pGame->GetDebugFont();
    IDibBitmap* screen = Screen();
    const int h = font->GetCharHeight();
    const unsigned char a = static_cast<unsigned char>(opacity.Raw() >> 8);
    const int width = BitmapWidth(screen);
    font->TextOut(screen, (width - font->Length2(first)) / 2, cy - 3 * h / 2, first, 255, 128, 128, 0, a,
                  nullptr);
    font->TextOut(screen, (width - font->Length2(second)) / 2, cy - h / 2, second, 255, 255, 255, 0, a,
                  nullptr);
    font->TextOut(screen, (width - font->Length2(third)) / 2, cy + h / 2, third, 255, 255, 255, 0, a,
                  nullptr);
}

void CXNewsDialog::Draw()
{
    XDialog::Draw();
    IDibBitmap* screen = Screen();
    CBitmapFontText* font = m_pGame ? m_pGame->GetDebugFont() : nullptr;
    if (m_pNewsManager == nullptr || screen == nullptr)
        return;
    // The screen's centre serves only when the layout has no picture area.
    int cx = BitmapWidth(screen) / 2, cy = BitmapHeight(screen) / 2;
    if (m_pPictureArea != nullptr)
    {
        const TCoordRect2D area = m_pPictureArea->GetPosition();
        cx = area.x + area.width / 2;
        cy = area.y + area.height / 2;
    }
    const int a = opacity.Raw() >> 8;
    // The order sets which message wins: an empty list is reported as such even when there is a
    // connection error too.
    if (m_pNewsManager->GetNumNews() == 0)
    {
        if (font)
            DrawMessage(cy, "No recent news.", "The game cannot open the news because",
                        "there is no recent news on server.");
        return;
    }
    if (m_pNewsManager->IsConnectionError())
    {
        if (font)
            DrawMessage(cy, "Connection Error.", "The game cannot open the news because",
                        "it is not connected to the Internet.");
        return;
    }
    if (m_pNewsManager->IsLoadingCurrentItem())
    {
        if (!font)
            return;
        static const char* const kLoading[4] = {"Loading", "Loading.", "Loading..", "Loading..."};
        const char* text = kLoading[(m_nDotCounter / 256) % 4];
        // Placed as the full text would be, so the word stays put.
        const int x = (BitmapWidth(screen) - font->Length2(kLoading[3])) / 2;
        font->TextOut(screen, x, cy - font->GetCharHeight() / 2, text, 255, 255, 255, 0,
                      static_cast<unsigned char>(a), nullptr);
        return;
    }
    IDibBitmap* layer1 = m_pNewsManager->GetLayer1();
    if (layer1 == nullptr)
        return;
    const int w = BitmapWidth(layer1), h = BitmapHeight(layer1);
    const int x = cx - w / 2, y = cy - h / 2;
    // Drawing alpha: 0 opaque down to -255 invisible.
    layer1->Draw(screen, x, y, w, h, 0, m_pNewsManager->GetLayer1Opacity() * a / 255 - 255);
    // Remembered for NotifyPointerEvent; it must match the rectangle just drawn.
    m_rcPicture.x = FIXED_FLOAT::FromInt(x);
    m_rcPicture.y = FIXED_FLOAT::FromInt(y);
    m_rcPicture.width = FIXED_FLOAT::FromInt(w);
    m_rcPicture.height = FIXED_FLOAT::FromInt(h);
    IDibBitmap* layer2 = m_pNewsManager->GetLayer2();
    if (layer2 != nullptr)
    {
        // A smaller second picture is drawn only as far as it reaches.
        const int w2 = std::min(w, BitmapWidth(layer2)), h2 = std::min(h, BitmapHeight(layer2));
        // Shares the first layer's top left corner and lies over it, with an opacity of its own,
        // so the two can blend.
        layer2->Draw(screen, x, y, w2, h2, 0, m_pNewsManager->GetLayer2Opacity() * a / 255 - 255);
    }
    if (m_bTracking && m_bPressedInside)
        FillRectangle_Transparent(m_pGame, screen, x, y, w, h, 0, 0, 128, 128);
}

// Type 1 starts a press on the picture, 3 keeps it going and 2 ends it. The address opens only
// when a press both begins and ends on the picture.
bool CXNewsDialog::NotifyPointerEvent(int x, int y, int type)
{
    if (m_pNewsManager == nullptr)
        return XDialog::NotifyPointerEvent(x, y, type);
    if (type == 1)
    {
        // A press on the picture is kept from the base dialog; presses elsewhere go to it as
        // usual.
        if (IsOpenForTaps() && PtInRect(x, y, &m_rcPicture))
        {
            m_bTracking = true;
            m_bPressedInside = true;
            return true;
        }
        return XDialog::NotifyPointerEvent(x, y, type);
    }
    if ((type == 2 || type == 3) && m_bTracking)
    {
        // The news can change state while the finger is down, for instance by starting to load.
        // The press is then dropped, so its release opens nothing.
        if (!IsOpenForTaps())
        {
            m_bTracking = false;
            m_bPressedInside = false;
            return true;
        }
        if (PtInRect(x, y, &m_rcPicture))
        {
            m_bPressedInside = true;
            if (type == 2)
            {
                // Both flags are cleared before the address is opened, so the highlight is gone
                // whatever follows.
                m_bTracking = false;
                m_bPressedInside = false;
                m_pNewsManager->GoToCurrentNewsURL();
                return true;
            }
            return XDialog::NotifyPointerEvent(x, y, type);
        }
        // Sliding off removes the highlight but keeps tracking, so sliding back brings it back; a
        // release out here cancels the press.
        m_bPressedInside = false;
        if (type == 2)
            m_bTracking = false;
        return XDialog::NotifyPointerEvent(x, y, type);
    }
    return XDialog::NotifyPointerEvent(x, y, type);
}
