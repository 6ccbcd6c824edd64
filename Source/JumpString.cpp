/*
 * Shows short texts that pop up during play, such as scores and tasks, and animates them until
 * they are gone. The manager picks size, colour, timing and font by style name, nudges certain
 * texts away from those already there and keeps the list; each text then passes through appearing,
 * settling or holding, and leaving. A tick advances the phase first and the position after it, and
 * the manager deletes a text once it is inactive. A task text may end by flying to its line in the
 * task list, which it points to without owning, so that pointer must be dropped before the line
 * goes away.
 */
#include "JumpString.h"

#include "BitmapFont.h"
#include "DibBitmap.h"
#include "DrawHelpers.h"
#include "GameBase.h"
#include "GameplayTaskStrings.h"
#include "IFile.h"
#include "ScenarioServices.h"
#include "WorldServices.h"
#include "serializer.h"

#include <algorithm>
#include <new>

namespace
{

FIXED_FLOAT_16 Raw(int32_t raw)
{
    return FIXED_FLOAT_16::FromRaw(raw);
}

// The zoom runs from 16 down to the text's own scale in steps of 1.4. For a scale of 1.2 it needs
// 11 ticks, since ten steps only get down to about 2.
const FIXED_FLOAT_16 kZoomStartScale = FIXED_FLOAT_16::FromInt(16);
const FIXED_FLOAT_16 kZoomStep = Raw(91750);       // 1.4 a tick
const FIXED_FLOAT_16 kSettleFactor = Raw(58982);   // the settle narrows by a tenth
const FIXED_FLOAT_16 kLeaveGrowth = Raw(9830);     // 0.15
const FIXED_FLOAT_16 kFlightScaleStep = Raw(2621); // 0.04
const FIXED_FLOAT_16 kFlightStep = FIXED_FLOAT_16::FromInt(10);
const FIXED_FLOAT_16 kTaskScaleMax = Raw(98304); // 1.5
// Not yet computed: far outside any screen.
const TVector2D_16 kNoFlightTarget(FIXED_FLOAT_16::FromInt(-1100), FIXED_FLOAT_16::FromInt(-1100));
// A saved text: two empty strings and every fixed-size field.
const int kMinSavedTextBytes = 8 + 16 + 4 + 32 + 2 + 1 + 4 + 16 + 8 + 12 + 36 + 4 + 8;

CBitmapFontText* GameplayFont(CGameBase* game)
{
    IScenarioGameServices* services = GetScenarioGameServices(game);
    return services ? services->GetGameplayFont() : nullptr;
}

CBitmapFontText* DialogFont(CGameBase* game)
{
    IScenarioGameServices* services = GetScenarioGameServices(game);
    return services ? services->GetDialogFont() : nullptr;
}

const CQuandelImageRotatorScaler* Rotator(CGameBase* game)
{
    IGameServices* services = GetGameServices(game);
    return services ? services->GetRotator() : nullptr;
}

int TextWidth(const CBitmapFontText* font, const CommonString& text)
{
    return font ? font->Length2(text.GetDataConst()) : 0;
}

// Never steps past the target. The flag is only ever set here, not cleared, so one flag can gather
// several calls; the step that reaches the target still reports a move.
FIXED_FLOAT_16 MoveToward(FIXED_FLOAT_16 value, FIXED_FLOAT_16 target, FIXED_FLOAT_16 step, bool& moved)
{
    if (value == target)
        return value;
    moved = true;
    if (value < target)
        return value + step < target ? value + step : target;
    return value - step > target ? value - step : target;
}

bool UsesGameplayFont(const CommonString& style)
{
    // These are the styles SetStyle knows apart from the task style, which uses the dialog font.
    for (const char* name : {"cp", "stage", "level", "chain", "score", "combo", "upgability", "health"})
        if (style.IsEqual(name))
            return true;
    return false;
}

// 0.9 of the screen width over the text's width, rounded to the nearest
// 16.16 value and at most 1.5; a text of no width takes the largest size.
FIXED_FLOAT_16 TaskScale(int screenWidth, int textWidth)
{
    if (textWidth <= 0)
        return kTaskScaleMax;
    // A screen of 480 and a text of 400 give 1.08, raw 70779. Adding half the divisor, with both
    // sides doubled to stay in whole numbers, does the rounding. The doubled numerator no longer
    // fits 32 bits from a screen width of 1821, hence the 64-bit sums.
    const int64_t numerator = int64_t(9) * 65536 * screenWidth;
    const int64_t denominator = int64_t(10) * textWidth;
    const int64_t raw = (2 * numerator + denominator) / (2 * denominator);
    return raw >= kTaskScaleMax.Raw() ? kTaskScaleMax : Raw(int32_t(raw));
}

} // namespace

CJumpString::CJumpString(CGameBase* game)
    : m_pGame(game), m_pParams(nullptr), m_bActive(false), m_nPhase(JUMP_STRING_APPEAR), m_nAlpha(0),
      m_nLifeLeft(0), m_nStartDelay(0), m_pTaskString(nullptr), m_nTaskStringId(0),
      m_vFlightTarget(kNoFlightTarget)
{
}

CJumpString::~CJumpString()
{
    // The text owns its params, but neither the font they point to nor the task line.
    delete m_pParams;
}

void CJumpString::ForgetTaskString()
{
    m_pTaskString = nullptr;
    m_nTaskStringId = 0;
    // Without a line there is nowhere to fly to, so the text stretches and fades out instead.
    if (m_pParams && m_pParams->leaveKind == 3)
        m_pParams->leaveKind = 1;
}

void CJumpString::RunProcess()
{
    if (!m_bActive || !m_pParams)
        return;
    // Nothing moves or shows during the delay: a zooming text still has alpha 0 and a growing one
    // a scale of 0.
    if (m_nStartDelay > 0)
    {
        m_nStartDelay--;
        return;
    }
    switch (m_nPhase)
    {
    case JUMP_STRING_APPEAR:
        RunAppear();
        break;
    // Settling uses up the same life as holding, so a text that zoomed in goes from here straight
    // to leaving and skips the hold phase.
    case JUMP_STRING_SETTLE:
        RunSettle();
        RunHold();
        break;
    case JUMP_STRING_HOLD:
        RunHold();
        break;
    case JUMP_STRING_LEAVE:
        // A flight that cannot go on has already switched the text off, so its position is left
        // alone.
        if (!RunLeave())
            return;
        break;
    default:
        break;
    }
    m_vPosition += m_vVelocity;
}

// The counter m_nAppearCurrent moves in even steps, while the drawn scale follows it along an
// S-curve. For appear kind 1 the range is negative, because the zoom starts at 16 and ends lower;
// counter and range then share their sign and the fraction still runs from 0 towards 1.
void CJumpString::RunAppear()
{
    const FIXED_FLOAT_16 scale = m_pParams->scale;
    const CQuandelImageRotatorScaler* rotator = Rotator(m_pGame);
    switch (m_pParams->appearKind)
    {
    case 0:
        m_nPhase = JUMP_STRING_HOLD;
        m_nScaleX = m_nScaleY = scale;
        m_nAlpha = 255;
        break;
    case 1:
        // Full after eight ticks, while the zoom needs at least 11 for the scales that SetStyle
        // hands out.
        m_nAlpha = std::min(m_nAlpha + 32, 255);
        m_nAppearCurrent -= m_nAppearStep;
        if (m_nAppearCurrent <= scale)
        {
            m_nScaleX = m_nScaleY = scale;
            m_nAlpha = 255;
            m_nPhase = JUMP_STRING_SETTLE;
            m_nSettleBase = scale * kSettleFactor;
            m_nSettleRange = scale - m_nSettleBase;
            // The life is the divisor of the settle step below, so it must be at least 1.
            m_nLifeLeft = std::max(m_nLifeLeft, 1);
            m_nSettleStep = Raw(m_nSettleRange.Raw() / m_nLifeLeft);
            m_nSettleCurrent = scale;
        }
        else
            m_nScaleX = m_nScaleY =
                m_nAppearStart +
                SCurve16((m_nAppearCurrent - m_nAppearStart) / m_nAppearRange, rotator) * m_nAppearRange;
        break;
    case 2:
        m_nAppearCurrent += m_nAppearStep;
        if (m_nAppearCurrent >= scale)
        {
            // The last step may overshoot, so the exact scale is put in place of the curve's
            // value.
            m_nScaleX = m_nScaleY = scale;
            m_nPhase = JUMP_STRING_HOLD;
            m_nAlpha = 255;
        }
        else
            m_nScaleX = m_nScaleY =
                m_nAppearStart +
                SCurve16((m_nAppearCurrent - m_nAppearStart) / m_nAppearRange, rotator) * m_nAppearRange;
        break;
    default:
        break;
    }
}

void CJumpString::RunSettle()
{
    const FIXED_FLOAT_16 scale = m_pParams->scale;
    m_nSettleCurrent += m_nSettleStep;
    const FIXED_FLOAT_16 t = (scale - m_nSettleCurrent) / m_nSettleRange;
    m_nScaleX = scale - SCurve16(t, Rotator(m_pGame)) * m_nSettleRange;
    // Height makes up for width: the two add up to twice the scale, so at a scale of 1.2 a width
    // of 1.08 goes with a height of 1.32.
    m_nScaleY = scale * 2 - m_nScaleX;
}

// A life of 6 gives six ticks, counting the one that switches to leaving. The growth is set up
// here because RunLeave adds it before raising it.
void CJumpString::RunHold()
{
    m_nLifeLeft--;
    if (m_nLifeLeft <= 0)
    {
        m_nPhase = JUMP_STRING_LEAVE;
        m_nLeaveGrowth = kLeaveGrowth;
    }
}

bool CJumpString::RunLeave()
{
    switch (m_pParams->leaveKind)
    {
    case 0:
        m_bActive = false;
        break;
    case 1:
        // The growth itself rises by 0.15 a tick, so the width gains 0.15, then 0.3, then 0.45.
        // The height shrinks to keep width times height equal to the scale: at 1.2, a width of 1.5
        // gives a height of 0.8.
        m_nScaleX += m_nLeaveGrowth;
        m_nScaleY = m_pParams->scale / m_nScaleX;
        m_nLeaveGrowth += kLeaveGrowth;
        // It fades as it stretches.
        [[fallthrough]];
    case 2:
        // A fully opaque text is gone on the eighth tick, at 255 - 8 * 32 = -1.
        m_nAlpha -= 32;
        if (m_nAlpha <= 0)
            m_bActive = false;
        break;
    case 3:
        return RunFlight();
    default:
        break;
    }
    return true;
}

bool CJumpString::RunFlight()
{
    // The flight sets the position itself; a velocity left over would be added on top by
    // RunProcess.
    m_vVelocity = TVector2D_16();
    CScenarioTaskString* line = m_pTaskString;
    if (!line)
    {
        m_bActive = false;
        return false;
    }
    // The target is worked out once and then kept, through a save as well. The line is placed by
    // its corner but a jump string by its centre, hence the half sizes: a line at x 20 that is 100
    // wide at scale 1 gives a target x of 70.
    if (m_vFlightTarget == kNoFlightTarget)
    {
        const CBitmapFontText* font = DialogFont(m_pGame);
        if (!font)
        {
            m_bActive = false;
            return false;
        }
        const FIXED_FLOAT_16 halfWidth = FIXED_FLOAT_16::FromInt(TextWidth(font, line->m_strText)) / 2;
        const FIXED_FLOAT_16 halfHeight = FIXED_FLOAT_16::FromInt(font->GetCharHeight()) / 2;
        m_vFlightTarget =
            TVector2D_16(line->m_nX + line->m_nScale * halfWidth, line->m_nY + line->m_nScale * halfHeight);
    }
    bool scaled = false;
    m_nScaleX = MoveToward(m_nScaleX, line->m_nScale, kFlightScaleStep, scaled);
    m_nScaleY = MoveToward(m_nScaleY, line->m_nScale, kFlightScaleStep, scaled);
    TVector2D_16 toTarget = m_vFlightTarget - m_vPosition;
    // A distance of 10 or less is closed in one go, so the position ends up exactly equal to the
    // target as the test below requires. A flight of 95 units takes nine full steps and this last
    // one.
    if (toTarget.Length() <= kFlightStep)
        m_vPosition = m_vFlightTarget;
    else
    {
        toTarget.Normalize();
        m_vPosition += toTarget * kFlightStep;
    }
    // The line appears only when position and both scales have arrived. Going from scale 1.5 to 1
    // takes 13 ticks of 0.04, and as the last of them still counts as a change, the flight ends on
    // the 14th tick at the earliest.
    if (m_vPosition == m_vFlightTarget && !scaled)
    {
        line->Show();
        m_bActive = false;
    }
    return true;
}

void CJumpString::Draw(IDibBitmap* target)
{
    if (!m_bActive || !m_pParams || !m_pParams->font || m_strText.Length() == 0)
        return;
    if (m_nScaleX.Raw() < 1 || m_nScaleY.Raw() < 1 || m_nAlpha < 1)
        return;
    FIXED_FLOAT_16 x = m_vPosition.x, y = m_vPosition.y;
    if (m_pParams->worldAttached)
    {
        // Only the position goes through the camera; the letters keep their size in pixels at any
        // zoom.
        const TPlayCamera& camera = GetPlayCamera(m_pGame);
        x = CameraScreenX(camera, x);
        y = CameraScreenY(camera, y);
    }
    CBitmapFontText* font = m_pParams->font;
    const FIXED_FLOAT_16 width = FIXED_FLOAT_16::FromInt(TextWidth(font, m_strText));
    const FIXED_FLOAT_16 height = FIXED_FLOAT_16::FromInt(font->GetCharHeight());
    // The position is the centre of the text, so half of the drawn size is taken off. Because of
    // this a changing scale grows or shrinks the text evenly around its place.
    GetPlayTextDrawer(m_pGame)->TextOutF(
        font, target, m_strText.GetDataConst(), x - m_nScaleX * width / 2, y - m_nScaleY * height / 2,
        m_nScaleX, m_nScaleY, static_cast<unsigned char>(m_pParams->red),
        static_cast<unsigned char>(m_pParams->green), static_cast<unsigned char>(m_pParams->blue),
        m_pParams->effect, static_cast<unsigned char>(std::min(m_nAlpha, 255)));
}

CJumpStringManager::CJumpStringManager(CGameBase* game) : m_pGame(game), m_Strings(1) {}

CJumpStringManager::~CJumpStringManager()
{
    m_Strings.RemoveAll();
}

int CJumpStringManager::PostConstruct()
{
    return 1;
}

// Reads the style from the params, so the caller fills that in first. The text itself matters only
// for the task style, whose scale depends on its width. The raw scales are 16.16 values: 32768 is
// 0.5, 39322 is 0.6, 45875 is 0.7, 52429 is 0.8 and 78643 is 1.2.
void CJumpStringManager::SetStyle(TJumpStringParams* p, const CommonString& text, int variant) const
{
    const CommonString& style = p->style;
    const TVector2D_16 rising(FIXED_FLOAT_16(), FIXED_FLOAT_16::FromInt(1));
    auto set = [p](FIXED_FLOAT_16 scale, int life, int appear, int leave, bool world)
    {
        p->scale = scale;
        p->life = life;
        p->appearKind = appear;
        p->leaveKind = leave;
        p->worldAttached = world;
    };
    auto colour = [p](int r, int g, int b)
    {
        p->red = r;
        p->green = g;
        p->blue = b;
    };
    // After its delay such a text lives 28 ticks: 14 to grow, 6 to hold and 8 to fade, moving one
    // unit in y on each.
    if (style.IsEqual("score") || style.IsEqual("combo"))
    {
        set(Raw(45875), 6, 2, 2, true);
        p->velocity = rising;
        if (variant == 1)
            colour(255, 160, 96);
        else if (variant == 2)
            colour(255, 112, 64);
        else if (variant == 3)
            colour(255, 64, 0);
        else
            colour(255, 224, 128);
    }
    else if (style.IsEqual("cp"))
    {
        set(Raw(78643), 33, 1, 1, false);
        if (variant == 0)
            colour(255, 128, 0);
        else
            colour(64, 0, 255);
    }
    else if (style.IsEqual("stage"))
    {
        set(Raw(78643), 33, 1, 1, false);
        if (variant == 0)
            colour(0, 96, 255);
        else
            colour(96, 96, 255);
    }
    else if (style.IsEqual("level"))
    {
        set(FIXED_FLOAT_16::FromInt(2), 49, 1, 1, false);
        colour(255, 128, 0);
    }
    else if (style.IsEqual("task"))
    {
        const IDibBitmap* screen = m_pGame ? m_pGame->m_pScreenBitmap : nullptr;
        const int screenWidth = screen ? BitmapWidth(screen) : 0;
        set(TaskScale(screenWidth, TextWidth(DialogFont(m_pGame), text)), 66, 1, 1, false);
        colour(255, 255, 255);
    }
    else if (style.IsEqual("chain"))
    {
        if (variant == 0)
            set(Raw(39322), 22, 2, 2, true);
        else
            set(Raw(52429), 33, 1, 2, true);
        colour(192, 64, 0);
    }
    else if (style.IsEqual("upgability"))
    {
        set(Raw(32768), 39, 2, 2, true);
        p->velocity = rising;
        if (variant == 0)
            colour(255, 192, 128);
        else if (variant == 1)
            colour(128, 192, 255);
        else
            colour(255, 255, 0);
    }
    else if (style.IsEqual("health"))
    {
        set(Raw(52429), 39, 2, 2, true);
        p->velocity = rising;
        colour(255, 64, 64);
    }
    else
    {
        // An unknown style returns before the font is resolved and gets no scale, life or kinds
        // from here.
        p->opacity = 0;
        return;
    }
    ResolveFontForStyle(p);
}

int CJumpStringManager::ShowJumpString(CommonString text, CommonString style, int variant, FIXED_FLOAT_16 x,
                                       FIXED_FLOAT_16 y, int startDelay, CScenarioTaskString* taskString)
{
    if (text.Length() == 0)
        return 0;
    TJumpStringParams* params = new (std::nothrow) TJumpStringParams();
    CJumpString* jump = params ? new (std::nothrow) CJumpString(m_pGame) : nullptr;
    if (!jump)
    {
        // The params have no owner until m_pParams is set, so they are deleted by hand here.
        // Further down, deleting the text frees them as well.
        delete params;
        return 0;
    }
    params->style = style;
    params->anchor = TVector2D_16(x, y);
    SetStyle(params, text, variant);
    // Has to follow SetStyle, which gives a task text leave kind 1 and would overwrite the flight.
    if (style.IsEqual("task") && taskString)
        params->leaveKind = 3;
    // Runs after SetStyle, because measuring needs the scale and the font, and before the text
    // joins the list, where it would otherwise collide with itself.
    if (style.IsEqual("score") || style.IsEqual("combo") || style.IsEqual("upgability") ||
        style.IsEqual("health"))
        AdjustJumpStringPosition(text, params);

    const FIXED_FLOAT_16 scale = params->scale;
    jump->m_strText = text;
    jump->m_pParams = params;
    jump->m_nStartDelay = startDelay;
    jump->m_pTaskString = taskString;
    jump->m_bActive = true;
    jump->m_nLifeLeft = params->life;
    jump->m_vPosition = params->anchor;
    jump->m_vVelocity = params->velocity;
    switch (params->appearKind)
    {
    case 0:
        jump->m_nScaleX = jump->m_nScaleY = scale;
        break;
    case 1:
        jump->m_nAppearStart = jump->m_nAppearCurrent = kZoomStartScale;
        jump->m_nAppearRange = scale - kZoomStartScale;
        jump->m_nScaleX = jump->m_nScaleY = kZoomStartScale;
        jump->m_nAppearStep = kZoomStep;
        break;
    case 2:
        // Start and counter stay at 0. A scale of 0.7, raw 45875, gives a step of raw 3472 and is
        // reached on the 14th tick; the lower limit of 1 keeps a tiny scale from never getting
        // there.
        jump->m_nAppearRange = scale;
        // scale / 13.2: the grow takes 0.4 s.
        jump->m_nAppearStep = Raw(std::max(1, ((scale.Raw() << 4) / 3379) << 4));
        jump->m_nAlpha = 255;
        break;
    default:
        break;
    }
    if (!m_Strings.Add(jump))
    {
        delete jump;
        return 0;
    }
    return 1;
}

void CJumpStringManager::RunProcess()
{
    // Goes backwards so that removing an entry does not shift those still to be visited.
    for (int i = m_Strings.GetCount() - 1; i >= 0; i--)
    {
        CJumpString* jump = m_Strings[i];
        jump->RunProcess();
        if (!jump->m_bActive)
        {
            m_Strings.RemoveAt(i);
            delete jump;
        }
    }
}

void CJumpStringManager::Draw(IDibBitmap* target, FIXED_FLOAT_16, FIXED_FLOAT_16)
{
    // The text added first is drawn last and so lies on top where texts overlap.
    for (int i = m_Strings.GetCount() - 1; i >= 0; i--)
        m_Strings[i]->Draw(target);
}

void CJumpStringManager::HideJumpStringsOfStyle(CommonString style)
{
    for (int i = 0; i < m_Strings.GetCount(); i++)
    {
        CJumpString* jump = m_Strings[i];
        if (jump->m_pParams && jump->m_pParams->style == style)
        {
            // Cuts short whichever phase is running, but a start delay is still counted down
            // first. A zooming text hidden during its delay has alpha 0, so if it leaves by
            // fading, its first leaving tick ends it unseen.
            jump->m_nPhase = JUMP_STRING_LEAVE;
            jump->m_nLeaveGrowth = kLeaveGrowth;
        }
    }
}

int CJumpStringManager::HaveAbsAlignedJumpStrings() const
{
    // Texts still waiting for their start delay count too.
    for (int i = 0; i < m_Strings.GetCount(); i++)
        if (m_Strings[i]->m_pParams && !m_Strings[i]->m_pParams->worldAttached)
            return 1;
    return 0;
}

void CJumpStringManager::OffsetPosition(TVector2D_16 offset)
{
    IScenarioWindow* window = GetScenarioWindow(m_pGame);
    if (!window || !window->GetTaskStringManager())
        return;
    // Moves the current position only. The anchor stays, and that is what the overlap test for new
    // texts measures from.
    for (int i = 0; i < m_Strings.GetCount(); i++)
        if (m_Strings[i]->m_pParams && m_Strings[i]->m_pParams->worldAttached)
            m_Strings[i]->m_vPosition += offset;
}

// Reading and writing share one sequence of fields, so changing their order or number changes the
// save format and calls for a new kMinSavedTextBytes. Loading adds to the texts already in the
// list; a failure part way returns 0 and leaves those added so far in place.
int CJumpStringManager::Serialize(IFile* file, bool writing)
{
    SerializeHelper2 helper(file, writing);
    int count = m_Strings.GetCount();
    helper.Serialize(count);
    if (!writing)
    {
        // A saved text takes at least 151 bytes, so 1000 bytes left allow a count of 6 at most. A
        // larger count is refused before anything is allocated for it, and without a file only a
        // count of 0 passes.
        const int bytesLeft = file ? file->GetSize() - file->GetCurPos() : 0;
        if (!helper.IsComplete() || count < 0 || count > bytesLeft / kMinSavedTextBytes)
            return 0;
    }
    const int first = m_Strings.GetCount();
    for (int i = 0; i < count; i++)
    {
        CJumpString* jump;
        if (writing)
        {
            jump = m_Strings[i];
            // A pointer means nothing in a save, so the line's id stands for it, with 0 for no
            // line. The lines need their m_nSavedId before this runs.
            jump->m_nTaskStringId = jump->m_pTaskString ? jump->m_pTaskString->m_nSavedId : 0;
        }
        else
        {
            TJumpStringParams* params = new (std::nothrow) TJumpStringParams();
            jump = params ? new (std::nothrow) CJumpString(m_pGame) : nullptr;
            if (!jump || !m_Strings.Add(jump))
            {
                // The text has not taken over the params yet, so both are deleted separately.
                delete params;
                delete jump;
                return 0;
            }
            jump->m_pParams = params;
        }
        TJumpStringParams* p = jump->m_pParams;
        helper.Serialize(jump->m_strText);
        helper.Serialize(p->style);
        helper.Serialize(p->anchor);
        helper.Serialize(p->velocity);
        helper.Serialize(p->scale);
        for (int* field :
             {&p->opacity, &p->life, &p->appearKind, &p->leaveKind, &p->red, &p->green, &p->blue, &p->effect})
            helper.Serialize(*field);
        helper.Serialize(p->worldAttached);
        helper.Serialize(p->reserved);
        helper.Serialize(jump->m_bActive);
        helper.Serialize(jump->m_nPhase);
        helper.Serialize(jump->m_vPosition);
        helper.Serialize(jump->m_vVelocity);
        helper.Serialize(jump->m_nScaleX);
        helper.Serialize(jump->m_nScaleY);
        helper.Serialize(jump->m_nAlpha);
        helper.Serialize(jump->m_nLifeLeft);
        helper.Serialize(jump->m_nStartDelay);
        for (FIXED_FLOAT_16* field : {&jump->m_nAppearStart, &jump->m_nAppearRange, &jump->m_nAppearCurrent,
                                      &jump->m_nAppearStep, &jump->m_nLeaveGrowth, &jump->m_nSettleBase,
                                      &jump->m_nSettleStep, &jump->m_nSettleCurrent, &jump->m_nSettleRange})
            helper.Serialize(*field);
        helper.Serialize(jump->m_nTaskStringId);
        helper.Serialize(jump->m_vFlightTarget);
        if (!helper.IsComplete())
            return 0;
    }
    if (!writing)
    {
        IScenarioWindow* window = GetScenarioWindow(m_pGame);
        CScenarioTaskStringManager* lines = window ? window->GetTaskStringManager() : nullptr;
        // Only the texts just read are linked up. Their lines are found by the saved id, so the
        // task lines have to be loaded before the jump strings; the font is not saved and follows
        // from the style again.
        for (int i = first; i < m_Strings.GetCount(); i++)
        {
            CJumpString* jump = m_Strings[i];
            if (lines)
            {
                jump->m_pTaskString = lines->FindStringWithPointerId(jump->m_nTaskStringId);
                ResolveFontForStyle(jump->m_pParams);
            }
        }
    }
    return helper.IsComplete() ? 1 : 0;
}

// A style outside both groups keeps whatever font the params already hold.
void CJumpStringManager::ResolveFontForStyle(TJumpStringParams* params) const
{
    if (!params)
        return;
    if (UsesGameplayFont(params->style))
        params->font = GameplayFont(m_pGame);
    else if (params->style.IsEqual("task"))
        params->font = DialogFont(m_pGame);
}

// Pushes a new text away from those already listed, each time along the axis with the smaller
// overlap. If the new one spans y 0 to 20 and another 12 to 32, the overlap of 8 has its middle at
// 16, beyond the centre at 10, so y drops by 8. The others are measured at their anchors, not
// where they have moved to since.
void CJumpStringManager::AdjustJumpStringPosition(CommonString text, TJumpStringParams* params) const
{
    const TRect2D_16 r = GetBoundingRectAtNormalScale(text, params);
    const FIXED_FLOAT_16 centreX = r.x + r.width / 2, centreY = r.y + r.height / 2;
    FIXED_FLOAT_16 dx, dy;
    for (int i = m_Strings.GetCount() - 1; i >= 0; i--)
    {
        const CJumpString* other = m_Strings[i];
        const TRect2D_16 e = GetBoundingRectAtNormalScale(other->m_strText, other->m_pParams);
        const FIXED_FLOAT_16 x0 = std::max(r.x, e.x), x1 = std::min(r.x + r.width, e.x + e.width);
        const FIXED_FLOAT_16 y0 = std::max(r.y, e.y), y1 = std::min(r.y + r.height, e.y + e.height);
        if (x0 > x1 || y0 > y1)
            continue;
        const FIXED_FLOAT_16 ow = x1 - x0, oh = y1 - y0;
        if (ow > oh)
        {
            // With equal centres the new text goes towards negative y, or towards positive x in
            // the sideways case, so two texts with the same anchor still part.
            if (y0 + oh / 2 < centreY)
                dy += oh;
            else
                dy -= oh;
        }
        else if (x0 + ow / 2 <= centreX)
            dx += ow;
        else
            dx -= ow;
    }
    // The shifts add up and are applied once. The rectangle does not move in between, so the order
    // of the list makes no difference.
    params->anchor += TVector2D_16(dx, dy);
}

TRect2D_16 CJumpStringManager::GetBoundingRectAtNormalScale(CommonString text,
                                                            const TJumpStringParams* params) const
{
    // Letters are drawn in screen pixels, so dividing by the camera scale gives their size in the
    // world: a text 100 pixels wide at scale 0.7 covers 35 units under a camera scale of 2. A
    // camera scale of 0 or less gives an empty rectangle, which causes no shift.
    const FIXED_FLOAT_16 cameraScale = GetPlayCamera(m_pGame).m_nScale;
    if (!params || !params->font || cameraScale.Raw() <= 0)
        return TRect2D_16();
    const FIXED_FLOAT_16 s = params->scale / cameraScale;
    const FIXED_FLOAT_16 w = s * TextWidth(params->font, text);
    const FIXED_FLOAT_16 h = s * params->font->GetCharHeight();
    return TRect2D_16{params->anchor.x - w / 2, params->anchor.y - h / 2, w, h};
}

// To be called before the line is deleted, since RunFlight and Serialize follow the stored
// pointer. Here it is only compared; several texts may point to the same line, so the search does
// not stop at the first.
void CJumpStringManager::ForgetTaskString(const CScenarioTaskString* line)
{
    if (!line)
        return;
    for (int i = 0; i < m_Strings.GetCount(); i++)
        if (m_Strings[i]->m_pTaskString == line)
            m_Strings[i]->ForgetTaskString();
}

void CJumpStringManager::RemoveAllJumpStrings()
{
    m_Strings.RemoveAll();
}

// The list keeps the text, so the pointer must not be held past the next RunProcess, which may
// delete it. An index out of range gives null.
CJumpString* CJumpStringManager::GetJumpStringAt(int index) const
{
    return index >= 0 && index < m_Strings.GetCount() ? m_Strings[index] : nullptr;
}
