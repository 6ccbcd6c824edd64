/*
 * Rolls a block of text up through a column at one pixel a tick, then hands it to the finger.
 * OnInitElement wraps the text and works out the scroll limits, RunProcess moves the scroll value
 * each tick, and Draw turns it into rows that fade near the column's edges. Pointer events only
 * set speed and flags, so the movement itself happens in RunProcess. The line spacing of the
 * game's shared default font is changed while the screen lives and put back by the destructor.
 */
#include "AboutScreen.h"

#include "BitmapFont.h"
#include "Game.h"
#include "QuandelTextFormat.h"

#include <cstring>
#include <new>

// Each newline ends a paragraph, which FormatText wraps again at wrapWidth, so one long line here
// can fill several rows. The scroll limits come from the measured height and follow any change of
// text.
const char* const g_CreditsText =
    "TUNNEL REX\n"
    "\n"
    "A giant worm, a small town and a great deal of earth.\n"
    "\n"
    "GAME DESIGN AND CODE\n"
    "The Tunnel Rex team\n"
    "\n"
    "ART\n"
    "Drawn line by line by the project's own art generator\n"
    "\n"
    "SOUND AND MUSIC\n"
    "Tones and tunes made by the project's sound maker\n"
    "\n"
    "BUILT WITH\n"
    "SDL2, OpenGL ES, EGL, zlib, libpng, libjpeg-turbo, Tremor, libcurl and GoogleTest\n"
    "\n"
    "TESTED BY\n"
    "Every worm that ever burst out of the ground too early\n"
    "\n"
    "No townsfolk were harmed in the making of this game.\n"
    "\n"
    "Thank you for playing!";

namespace
{
const int kColumnX = 40;
const int kColumnY = 32;
const int kColumnWidth = 400;
const int kColumnBottomMargin = 48;
} // namespace

// The column height stays 0 unless the parent is a CGame. The margin is taken from the full screen
// height, not from below kColumnY: a 320-pixel screen gives 272, so the column ends at 32 + 272 =
// 304.
CXAboutScreen::CXAboutScreen(CXElement* parent)
    : XGameRoot(parent), textFormat(nullptr), column{kColumnX, kColumnY, kColumnWidth, 0},
      wrapWidth(kColumnWidth), textHeight(0), savedLineSpacing(0), lastY(0), lastDelta(0), rolling(false),
      touching(false)
{
    if (CGame* game = dynamic_cast<CGame*>(parent))
        column.height = game->m_nScreenHeight - kColumnBottomMargin;
}

CXAboutScreen::~CXAboutScreen()
{
    delete textFormat;
    CGame* game = Game();
    if (game && game->defaultFont && textFormat != nullptr)
        game->defaultFont->lineSpacing = savedLineSpacing;
}

// Matches the spacing of 1 that OnInitElement sets on the font. Without a font it returns 1, which
// keeps the divisions in Draw valid.
int CXAboutScreen::LineHeight() const
{
    CGame* game = Game();
    return game && game->defaultFont ? game->defaultFont->GetCharHeight() + 1 : 1;
}

bool CXAboutScreen::OnInitElement()
{
    if (!XGameRoot::OnInitElement() || InitRoot(CommonString("ui_screens.txt"), "root_about") != 1)
        return false;
    CGame* game = Game();
    CBitmapFontText* font = game->defaultFont;
    textFormat = new (std::nothrow) CQuandelTextFormat();
    if (!textFormat || !font)
        return false;
    // Saved before the change, because the font is shared and the destructor needs the old value.
    // The spacing must be set before the text is formatted and measured.
    savedLineSpacing = font->lineSpacing;
    font->lineSpacing = 1;
    if (!textFormat->FormatText(wrapWidth, font, g_CreditsText))
        return false;
    textFormat->width = wrapWidth;
    textHeight = textFormat->CalcFormatHeight(font, 1);
    const int h = LineHeight();
    // Leaves two empty rows at either end. With rows of 20, a text of 600 and a column of 272, the
    // limits are -40 and 600 + 40 - 272 = 368. A short text could put the upper limit below the
    // lower one, so they are then made equal.
    minScroll = FIXED_FLOAT::FromInt(-2 * h);
    maxScroll = FIXED_FLOAT::FromInt(textHeight + 2 * h - column.height);
    if (maxScroll < minScroll)
        maxScroll = minScroll;
    // One column height before the text, so the first row starts just under the bottom edge.
    scroll = FIXED_FLOAT::FromInt(-column.height);
    rolling = true;
    return true;
}

void CXAboutScreen::RunProcess()
{
    // The base class call may destroy this screen, so no member may be touched until the token has
    // been checked.
    const std::weak_ptr<int> life = LifeToken();
    XGameRoot::RunProcess();
    if (life.expired())
        return;
    const FIXED_FLOAT one = FIXED_FLOAT::FromInt(1);
    if (rolling)
    {
        scroll += one;
        if (scroll >= maxScroll)
        {
            scroll = maxScroll;
            rolling = false;
        }
        return;
    }
    // Friction takes one pixel a tick off the speed and stops exactly at zero rather than changing
    // its sign.
    if (!touching)
    {
        if (speed > FIXED_FLOAT::FromInt(0))
            speed = speed > one ? speed - one : FIXED_FLOAT::FromInt(0);
        else if (speed < FIXED_FLOAT::FromInt(0))
            speed = speed < -one ? speed + one : FIXED_FLOAT::FromInt(0);
    }
    spring = FIXED_FLOAT::FromInt(0);
    if (scroll < minScroll)
    {
        // Pulls back about 0.4 of the overshoot each tick: 10 pixels are 2560 raw, and 2560 * 102
        // / 256 = 1020, nearly 4 pixels. Speed that still leads outwards is cut to about 0.7. The
        // 64-bit product keeps the multiplication from overflowing.
        spring = FIXED_FLOAT::FromRaw(int(int64_t((minScroll - scroll).Raw()) * 102 / 256));
        if (speed < FIXED_FLOAT::FromInt(0))
            speed = FIXED_FLOAT::FromRaw(int(int64_t(speed.Raw()) * 179 / 256));
    }
    else if (scroll > maxScroll)
    {
        spring = -FIXED_FLOAT::FromRaw(int(int64_t((scroll - maxScroll).Raw()) * 102 / 256));
        if (speed > FIXED_FLOAT::FromInt(0))
            speed = FIXED_FLOAT::FromRaw(int(int64_t(speed.Raw()) * 179 / 256));
    }
    scroll += speed + spring;
}

void CXAboutScreen::Draw()
{
    if (background)
        background->Draw();
    CGame* game = Game();
    CBitmapFontText* font = game->defaultFont;
    IDibBitmap* screen = game->m_pScreenBitmap;
    const int h = LineHeight();
    if (font && textFormat && screen && h > 0)
    {
        const int scrollPx = scroll.Raw() >> 8;
        // While the text is still rolling in, scrollPx is negative and only the part of the column
        // already reached counts: -200 in a column of 272 leaves 72 pixels.
        int visible = column.height + scrollPx;
        visible = visible < 0 ? 0 : (visible > column.height ? column.height : visible);
        const int count = visible / h + 1;
        const int first = scrollPx / h > 0 ? scrollPx / h : 0;
        const int zone = column.height * 51 / 256;
        const int opacity = TextAlpha();
        TCoordRect2D clip = column;
        for (int i = first; i < first + count && i < textFormat->GetNumStrings(); i++)
        {
            const char* line = textFormat->GetString(i)->GetDataConst();
            if (!line)
                continue;
            const int top = column.y + h * i - scrollPx;
            const int bottom = top + h;
            const int columnBottom = column.y + column.height;
            int alpha = opacity;
            // A row that is not wholly inside the column is skipped, so no row appears cut.
            // Inside, opacity grows with the distance from the edge: with a zone of 51, a row 17
            // pixels from the top gets a third.
            if (top < column.y || bottom > columnBottom)
                alpha = 0;
            else if (zone > 0 && top - column.y < zone)
                alpha = opacity * (top - column.y) / zone;
            else if (zone > 0 && columnBottom - bottom < zone)
                alpha = opacity * (columnBottom - bottom) / zone;
            if (alpha <= 0)
                continue;
            const int x = column.x + (column.width - font->Length2(line)) / 2;
            font->TextOut(screen, x, top, line, 255, 255, 255, 0, static_cast<unsigned char>(alpha), &clip);
        }
    }
    DrawExcept(background);
}

bool CXAboutScreen::NotifyPointerEvent(int x, int y, int type)
{
    const uint8_t savedHitMode = hitMode;
    const bool savedModal = m_bModal;
    // Changed only for the base class call, which offers the event to the child elements first.
    // Both values go back afterwards, unless the call destroyed the screen.
    hitMode = 2;
    m_bModal = false;
    const std::weak_ptr<int> life = LifeToken();
    const bool taken = XDialog::NotifyPointerEvent(x, y, type);
    if (life.expired())
        return true;
    hitMode = savedHitMode;
    m_bModal = savedModal;
    if (taken)
        return true;
    if (type == POINTER_PRESSED)
    {
        lastY = y;
        lastDelta = 0;
        touching = true;
        // A touch ends the opening roll for good, since nothing sets rolling again after
        // OnInitElement.
        rolling = false;
        speed = FIXED_FLOAT::FromInt(0);
    }
    else if (type == POINTER_MOVED)
    {
        lastDelta = y - lastY;
        lastY = y;
        speed = FIXED_FLOAT::FromInt(-lastDelta);
    }
    else if (type == POINTER_RELEASED)
    {
        lastY = y;
        touching = false;
        speed = FIXED_FLOAT::FromInt(-lastDelta);
        lastDelta = 0;
    }
    return true;
}

int CXAboutScreen::OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam)
{
    // wparam is read as a string only for a command.
    const char* id = code == XMSG_COMMAND ? reinterpret_cast<const char*>(wparam) : nullptr;
    if (id && std::strcmp(id, "btn_CreditsClose") == 0)
    {
        SendMessage(this, GMSG_SHOW_START_MENU, 0, 0, true);
        return 1;
    }
    return XDialog::OnMessage(sender, code, wparam, lparam);
}
