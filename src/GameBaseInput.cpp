// Input of the game object: pointer events to the capture holder or down the
// element tree, key events to the focus with a held-key filter and repeat.
#include "DibBitmap.h"
#include "GameBase.h"

namespace
{
constexpr int kPointerPressed = 1;
constexpr int kPointerReleased = 2;
constexpr int kPointerIgnored = 4;
constexpr int kKeyCount = 32;

int Clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}
} // namespace

bool CGameBase::IsInQuitButtonZone(int x, int y) const
{
    // Row 0 is left out: on a screen 320 wide with a 40 by 30 button, the zone is x 280 to 319, y
    // 1 to 30.
    if (!m_pQuitButtonBitmap || !m_pQuitButtonPressedBitmap || y <= 0)
        return false;
    return x >= m_nScreenWidth - BitmapWidth(m_pQuitButtonBitmap) && x < m_nScreenWidth &&
           y <= BitmapHeight(m_pQuitButtonBitmap);
}

bool CGameBase::NotifyPointerEvent(int x, int y, int code)
{
    if (code == kPointerIgnored)
        return true;
    // Nothing to clamp against before a successful start-up.
    if (!m_bInitSucceeded || !m_pScreenBitmap)
        return false;

    // The zone is in whole-screen coordinates, so it has to be tested before the borders are
    // subtracted.
    if (IsInQuitButtonZone(x, y))
    {
        if (code == kPointerPressed)
        {
            m_bQuitButtonPressed = true;
            m_bBordersDirty = true;
            return true;
        }
        if (code == kPointerReleased && m_bQuitButtonPressed)
        {
            m_nExitCode = 2;
            m_bFinished = true;
            return true;
        }
    }
    // A press that began on the button owns the pointer: moves are swallowed, and a release
    // outside the zone cancels the quit.
    if (m_bQuitButtonPressed)
    {
        if (code == kPointerReleased)
        {
            m_bQuitButtonPressed = false;
            m_bBordersDirty = true;
        }
        return true;
    }

    if (m_nVerticalBorderWidth > 0 || m_nHorizontalBorderHeight > 0)
    {
        x -= m_nVerticalBorderWidth;
        y -= m_nHorizontalBorderHeight;
    }
    if (code == kPointerPressed)
        m_bPointerDown = true;
    else if (code == kPointerReleased)
        m_bPointerDown = false;

    // Points in the border or beyond become the nearest edge pixel: with a border 20 wide, x = 5
    // turns into -15 and then 0.
    x = Clamp(x, 0, BitmapWidth(m_pScreenBitmap) - 1);
    y = Clamp(y, 0, BitmapHeight(m_pScreenBitmap) - 1);

    if (m_pCapture)
        return m_pCapture->NotifyPointerEvent(x, y, code);
    return CXElement::NotifyPointerEvent(x, y, code);
}

bool CGameBase::NotifyKeyEvent(int code, int event)
{
    // The cast turns a negative code into a huge one, so one comparison rejects both ends; valid
    // codes are 0 to 31.
    if (static_cast<unsigned int>(code) >= static_cast<unsigned int>(kKeyCount))
        return false;
    // A second down without an up between is the platform's own repeat; ours
    // comes from ProcessPressedKeys.
    if (m_KeyDown[code] && event == 1)
        return true;
    m_KeyDown[code] = event;
    // Without this reset the next press would inherit the old count and repeat too early.
    if (event == 0)
        m_KeyRepeatCounter[code] = 0;
    return CXElement::NotifyKeyEvent(code, event);
}

void CGameBase::ProcessPressedKeys()
{
    const int last = m_bFourKeyRepeat ? 4 : kKeyCount - 1;
    for (int i = 1; i <= last; i++)
    {
        if (!m_KeyDown[i] || m_KeyLock[i] != 0)
            continue;
        m_KeyRepeatCounter[i]++;
        // The delay counts calls, not time: with a delay of 5 a held key repeats on the fifth
        // call, the tenth and so on.
        if (m_KeyRepeatCounter[i] >= m_nKeyRepeatDelay)
        {
            m_KeyRepeatCounter[i] = 0;
            // Straight to the element: the held-key filter would swallow it.
            CXElement::NotifyKeyEvent(i, 1);
        }
    }
}

// Elements are sent no key-up, and a key still held passes the filter in NotifyKeyEvent as new at
// its next down.
void CGameBase::ClearKeyPressedStates()
{
    for (int i = 0; i < kKeyCount; i++)
    {
        m_KeyDown[i] = 0;
        m_KeyRepeatCounter[i] = 0;
    }
}

// Lifts the locks only; held keys and their counters stay, so an unlocked key that is still down
// starts repeating again.
void CGameBase::ClearKeyStates()
{
    for (int i = 0; i < kKeyCount; i++)
        m_KeyLock[i] = 0;
}

void CGameBase::UnLockKeys()
{
    ClearKeyStates();
}

bool CGameBase::IsKeyLocked(int code) const
{
    if (static_cast<unsigned int>(code) >= static_cast<unsigned int>(kKeyCount))
        return false;
    return m_KeyLock[code] != 0;
}

bool CGameBase::LastKeyCodeIsSmartphoneYes() const
{
    return false;
}

bool CGameBase::LastKeyCodeIsSmartphoneNo() const
{
    return false;
}
