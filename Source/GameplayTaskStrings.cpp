/*
 * Keeps a column of text lines on screen and moves their fades, slides and blinks on by one step
 * per tick. The manager creates a line, places it below the ones already there, ticks and draws
 * the column, and deletes a line only after its fade-out has set m_bGone. Removal is therefore a
 * request first and a deletion later, and ForgetString clears the pointers others hold in between.
 * Init has to run before the first AddString, since the origin, scale and spacing come from it.
 * Serialize numbers the lines as it writes them, so pointers to them can be saved as ids and found
 * again after loading.
 */
#include "GameplayTaskStrings.h"

#include "BitmapFont.h"
#include "GameBase.h"
#include "IFile.h"
#include "JumpString.h"
#include "Scenario.h"
#include "ScenarioServices.h"
#include "serializer.h"

#include <new>

namespace
{

// 255 is not a multiple of 16, so both ends of a fade are clamped: fading in passes 240 and then
// 256, fading out passes 15 and then stops at zero.
const FIXED_FLOAT kFadeStep = FIXED_FLOAT::FromInt(16); // a full fade takes 16 ticks
const FIXED_FLOAT kOpaque = FIXED_FLOAT::FromInt(255);
const int kBlinkTicks = 40;
// A saved line holds at least its id, an empty text, six values, three
// flags, the blink count and the colour.
const int kMinSavedLineBytes = 4 + 4 + 6 * 4 + 3 + 4 + 3;

// Never oversteps: when less than one step is left the target itself is returned, so 9.6 moving to
// 10 gives exactly 10. IsFullyShown compares position and target for equality and depends on this.
FIXED_FLOAT_16 MoveToward(FIXED_FLOAT_16 value, FIXED_FLOAT_16 target, FIXED_FLOAT_16 step)
{
    if (value < target)
        return value + step < target ? value + step : target;
    if (value > target)
        return value - step > target ? value - step : target;
    return value;
}

CBitmapFontText* DialogFont(CGameBase* game)
{
    IScenarioGameServices* services = GetScenarioGameServices(game);
    return services ? services->GetDialogFont() : nullptr;
}

} // namespace

CScenarioTaskString::CScenarioTaskString(CGameBase* game)
    : m_pGame(game), m_nRed(255), m_nGreen(255), m_nBlue(255), m_bFadingIn(false), m_bFadingOut(false),
      m_bGone(false), m_nBlink(0), m_nSavedId(0)
{
}

CScenarioTaskString::~CScenarioTaskString() {}

void CScenarioTaskString::Show()
{
    // A fade-in that is still running needs no reset here: its next step goes above 255, is cut
    // back and clears m_bFadingIn.
    m_nAlpha = kOpaque;
}

void CScenarioTaskString::Remove()
{
    // Only starts the fade. The line keeps its place in the column until the manager's RunProcess
    // finds it gone.
    m_bFadingOut = true;
}

void CScenarioTaskString::Blink()
{
    m_nBlink = kBlinkTicks;
}

void CScenarioTaskString::SetColor(unsigned char r, unsigned char g, unsigned char b)
{
    m_nRed = r;
    m_nGreen = g;
    m_nBlue = b;
}

void CScenarioTaskString::RunProcess()
{
    if (m_bGone)
        return;
    if (m_bFadingOut)
    {
        // The last step may be smaller than the others. From 255, fifteen steps leave 15, and the
        // sixteenth lands here and marks the line for deletion.
        if (m_nAlpha <= kFadeStep)
        {
            m_nAlpha = FIXED_FLOAT();
            m_bFadingOut = false;
            m_bGone = true;
        }
        else
            m_nAlpha -= kFadeStep;
    }
    else if (m_bFadingIn)
    {
        m_nAlpha += kFadeStep;
        if (m_nAlpha > kOpaque)
        {
            m_nAlpha = kOpaque;
            m_bFadingIn = false;
        }
    }
    // The slide is independent of the fades, so a line that is fading out still closes up with the
    // column, one pixel per tick on each axis.
    m_nX = MoveToward(m_nX, m_nTargetX, FIXED_FLOAT_16::FromInt(1));
    m_nY = MoveToward(m_nY, m_nTargetY, FIXED_FLOAT_16::FromInt(1));
    if (m_nBlink > 0)
        m_nBlink--;
}

void CScenarioTaskString::Draw()
{
    if (m_bGone || m_strText.Length() == 0 || m_nAlpha <= FIXED_FLOAT())
        return;
    unsigned char r = m_nRed, g = m_nGreen, b = m_nBlue;
    // The blink replaces the line's own colour just for this drawing; m_nRed, m_nGreen and m_nBlue
    // stay as they were. Counts 39 to 32 are lit, 31 to 24 hidden, 23 to 16 lit again, and so on
    // to 1.
    if (m_nBlink > 0)
    {
        // 8-tick phases: lit while bit 3 is clear.
        if (m_nBlink & 8)
            return;
        r = 255;
        g = 80;
        b = 0;
    }
    CBitmapFontText* font = DialogFont(m_pGame);
    if (!font)
        return;
    const unsigned char alpha = static_cast<unsigned char>(m_nAlpha.ToInt());
    IPlayTextDrawer* drawer = GetPlayTextDrawer(m_pGame);
    // An unscaled line is drawn at whole pixels; a scaled one passes its fractional position on.
    if (m_nScale == FIXED_FLOAT_16::FromInt(1))
        drawer->TextOut(font, m_pGame->m_pScreenBitmap, m_nX.ToInt(), m_nY.ToInt(), m_strText.GetDataConst(),
                        r, g, b, TEXT_EFFECT_NONE, alpha);
    else
        drawer->TextOutF(font, m_pGame->m_pScreenBitmap, m_strText.GetDataConst(), m_nX, m_nY, m_nScale,
                         m_nScale, r, g, b, TEXT_EFFECT_NONE, alpha);
}

bool CScenarioTaskString::IsFullyShown() const
{
    return m_nAlpha == kOpaque && !m_bFadingIn && !m_bFadingOut && !m_bGone && m_nX == m_nTargetX &&
           m_nY == m_nTargetY;
}

CScenarioTaskStringManager::CScenarioTaskStringManager(CGameBase* game, IScenarioWindow* window)
    : m_pGame(game), m_pWindow(window), m_Strings(1)
{
}

CScenarioTaskStringManager::~CScenarioTaskStringManager()
{
    m_Strings.RemoveAll();
}

int CScenarioTaskStringManager::Init()
{
    m_nOriginX = FIXED_FLOAT_16::FromInt(7);
    m_nOriginY = FIXED_FLOAT_16::FromInt(24);
    m_nTextScale = FIXED_FLOAT_16::FromRaw(55706); // 0.85
    CBitmapFontText* font = DialogFont(m_pGame);
    const int charHeight = font ? font->GetCharHeight() : 0;
    // With a 20-pixel font this gives 0.95 * 0.85 * 20, about 16.1 pixels. Without a font the
    // spacing is zero and the lines share one position.
    m_nSpacing = FIXED_FLOAT_16::FromRaw(62259) * m_nTextScale * charHeight; // 0.95 of a scaled line
    return 1;
}

CScenarioTaskString* CScenarioTaskStringManager::AddString(CommonString text, bool fadeIn)
{
    CScenarioTaskString* line = new (std::nothrow) CScenarioTaskString(m_pGame);
    if (!line)
        return nullptr;
    line->m_strText = text;
    line->m_nScale = m_nTextScale;
    line->m_bFadingIn = fadeIn;
    line->m_nX = line->m_nTargetX = m_nOriginX;
    // The count is taken before the line is added, so the third line stands two spacings below the
    // origin. Position and target start equal, so a new line does not slide in.
    line->m_nY = line->m_nTargetY = m_nOriginY + m_nSpacing * m_Strings.GetCount();
    // A line the array did not take has no owner, so it is deleted here.
    if (!m_Strings.Add(line))
    {
        delete line;
        return nullptr;
    }
    return line;
}

void CScenarioTaskStringManager::RunProcess()
{
    // Runs from the bottom up, so that RemoveAt moves only lines that were already ticked and none
    // is skipped.
    for (int i = m_Strings.GetCount() - 1; i >= 0; i--)
    {
        CScenarioTaskString* line = m_Strings[i];
        line->RunProcess();
        if (!line->m_bGone)
            continue;
        ForgetString(line);
        delete line;
        m_Strings.RemoveAt(i);
        // Only the targets move up; MoveToward then slides the lines there over the next ticks.
        for (int below = i; below < m_Strings.GetCount(); below++)
            m_Strings[below]->m_nTargetY -= m_nSpacing;
    }
}

void CScenarioTaskStringManager::Draw()
{
    for (int i = 0; i < m_Strings.GetCount(); i++)
        m_Strings[i]->Draw();
}

int CScenarioTaskStringManager::Serialize(IFile* file, bool writing)
{
    SerializeHelper2 helper(file, writing);
    int count = m_Strings.GetCount();
    helper.Serialize(count);
    if (!writing)
    {
        // Limits the count by what the file can still hold before anything is allocated. A record
        // takes at least 42 bytes, so with 420 bytes left a count of 11 is refused.
        const int bytesLeft = file ? file->GetSize() - file->GetCurPos() : 0;
        if (!helper.IsComplete() || count < 0 || count > bytesLeft / kMinSavedLineBytes)
            return 0;
    }
    for (int i = 0; i < count; i++)
    {
        CScenarioTaskString* line;
        if (writing)
        {
            line = m_Strings[i];
            // Ids are handed out at save time; the floating texts and the
            // checkpoints saved after the lines write the same ones.
            line->m_nSavedId = static_cast<unsigned int>(i + 1);
        }
        else
        {
            // AddString puts the line into the array, and the reads below replace the position,
            // scale and fade it was given.
            line = AddString(CommonString(), false);
            if (!line)
                return 0;
            line->m_nScale = FIXED_FLOAT_16::FromInt(1);
        }
        helper.Serialize(line->m_nSavedId);
        helper.Serialize(line->m_strText);
        helper.Serialize(line->m_nX);
        helper.Serialize(line->m_nY);
        helper.Serialize(line->m_nTargetX);
        helper.Serialize(line->m_nTargetY);
        helper.Serialize(line->m_nScale);
        helper.Serialize(line->m_nAlpha);
        helper.Serialize(line->m_bFadingIn);
        helper.Serialize(line->m_bFadingOut);
        helper.Serialize(line->m_bGone);
        helper.Serialize(line->m_nBlink);
        helper.Serialize(line->m_nRed);
        helper.Serialize(line->m_nGreen);
        helper.Serialize(line->m_nBlue);
        if (!helper.IsComplete())
            return 0;
    }
    helper.Serialize(m_nOriginX);
    helper.Serialize(m_nOriginY);
    helper.Serialize(m_nSpacing);
    helper.Serialize(m_nTextScale);
    return helper.IsComplete() ? 1 : 0;
}

CScenarioTaskString* CScenarioTaskStringManager::FindStringWithPointerId(unsigned int id) const
{
    // A line that was never saved carries id 0, so without this test a search for "no line" could
    // return it.
    if (id == 0)
        return nullptr;
    for (int i = 0; i < m_Strings.GetCount(); i++)
        if (m_Strings[i]->m_nSavedId == id)
            return m_Strings[i];
    return nullptr;
}

void CScenarioTaskStringManager::RemoveAllStrings()
{
    for (int i = m_Strings.GetCount() - 1; i >= 0; i--)
    {
        CScenarioTaskString* line = m_Strings[i];
        ForgetString(line);
        delete line;
        m_Strings.RemoveAt(i);
    }
}

bool CScenarioTaskStringManager::AreAllStringsFullyShown() const
{
    // An empty column counts as fully shown.
    for (int i = 0; i < m_Strings.GetCount(); i++)
        if (!m_Strings[i]->IsFullyShown())
            return false;
    return true;
}

CScenarioTaskString* CScenarioTaskStringManager::GetStringAt(int index) const
{
    return index >= 0 && index < m_Strings.GetCount() ? m_Strings[index] : nullptr;
}

void CScenarioTaskStringManager::ForgetString(const CScenarioTaskString* line)
{
    // Has to run while the line still exists. Each holder is optional, and the window's own
    // tooltip slots come last.
    if (!m_pWindow)
        return;
    if (CJumpStringManager* texts = m_pWindow->GetJumpStringManager())
        texts->ForgetTaskString(line);
    if (CScenario* scenario = m_pWindow->GetScenario())
        scenario->ForgetTaskString(line);
    m_pWindow->ForgetTaskString(line);
}
