/*
 * Shows the achievements as a scrolling list whose rows depend on the current player's progress.
 * Pointer events drag the list directly or leave a fling speed behind, and RunProcess applies that
 * speed, slows it and pulls the list back inside its limits. RunProcess also fetches the icons, at
 * most one a tick, and Draw uses the locked icon until a row's own is there. OnInitWidget must
 * have succeeded first, as it sets the clip rectangle and the lower scroll limit.
 */
#include "AchievementsDialog.h"

#include "AchievementsManager.h"
#include "ApplicationData.h"
#include "BitmapFont.h"
#include "DrawHelpers.h"
#include "Game.h"
#include "SpriteSet.h"
#include "iPhone_iPodTouch/GameCenterSupport.h"

#include <cstring>

namespace
{
const FIXED_FLOAT kZero = FIXED_FLOAT::FromInt(0);
const FIXED_FLOAT kMaxFling = FIXED_FLOAT::FromInt(30);
const FIXED_FLOAT kMinSpeed = FIXED_FLOAT::FromInt(2);
const FIXED_FLOAT kMinPull = FIXED_FLOAT::FromInt(4);
const FIXED_FLOAT kKeySpeed = FIXED_FLOAT::FromInt(5);

// Multiplies by numerator / 256 in 64 bits: 10 pixels are 2560 raw, and with 243 they become 2430,
// about 9.5 pixels.
FIXED_FLOAT Scaled(FIXED_FLOAT value, int numerator)
{
    return FIXED_FLOAT::FromRaw(int(int64_t(value.Raw()) * numerator / 256));
}

IDibBitmap* FirstFrame(CGame* game, const char* setName)
{
    CSpriteSet* set = setName ? game->spriteSetManager->GetSpriteSetNamed(setName) : nullptr;
    if (!set || set->frameCount < 1)
        return nullptr;
    // A reference is taken only when the frame is absent and is given back at once. The frame is
    // read again afterwards, so the result may still be null and callers must try again.
    if (!set->frames[0] && set->AddReference())
        set->ReleaseReference();
    return set->frames[0];
}
} // namespace

CXAchievementsDlg::CXAchievementsDlg(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                                     WidgetContext* context)
    : XGameDialog(parent, widgetTemplate, descriptor, context), clip{0, 0, 0, 0},
      overscroll(FIXED_FLOAT::FromInt(100)), touching(false), scrollAtPress(0), ticksHeld(0),
      lockedIcon(nullptr), icons(), nextIcon(0)
{
}

CXAchievementsDlg::~CXAchievementsDlg() {}

int CXAchievementsDlg::OnInitWidget()
{
    CGame* game = dynamic_cast<CGame*>(m_pGame);
    if (!XGameDialog::OnInitWidget() || !game || !game->achievements)
        return 0;
    const int w = game->m_nScreenWidth, h = game->m_nScreenHeight;
    clip = TCoordRect2D{46, 46, w - 92, h - 96};
    // The height of all rows less the visible height: 12 rows of 52 are 624, and a 320-pixel
    // screen shows 224, so the list scrolls 400 pixels.
    maxScroll = FIXED_FLOAT::FromInt(game->achievements->GetNumAchievements() * kRowHeight - (h - 96));
    if (!GC_isGameCenterAvailable())
        if (XWidget* button = FindChildWithWidgetId("btn_GC_Achievements"))
            button->Hide();
    speed = kZero;
    return 1;
}

bool CXAchievementsDlg::IsReached(int index) const
{
    CGame* game = dynamic_cast<CGame*>(m_pGame);
    TUserProfile* profile = game ? game->CurrentProfile() : nullptr;
    // The range test comes first because it guards the array access. The goal must be above 0,
    // since GetGoal returns 0 for an unknown index and a progress of 0 would otherwise count as
    // reached.
    return profile && index >= 0 && index < kIconCount &&
           profile->m_nAchievementProgress[index] >= CAchievementsManager::GetGoal(index) &&
           CAchievementsManager::GetGoal(index) > 0;
}

void CXAchievementsDlg::ProcessLoadingIcons()
{
    CGame* game = dynamic_cast<CGame*>(m_pGame);
    // The locked icon comes first, as every row can fall back on it. Until it loads, each tick
    // tries again and no other icon is fetched.
    if (!lockedIcon)
    {
        lockedIcon = FirstFrame(game, "AchIcon_Locked");
        return;
    }
    if (nextIcon > kIconCount - 1)
        return;
    // An unreached row is passed over for good: nextIcon never goes back, so it keeps the locked
    // icon for as long as this dialog lives.
    if (!IsReached(nextIcon))
    {
        nextIcon++;
        return;
    }
    const TAchievementInfo* info = game->achievements->GetAchievementInfo(nextIcon);
    IDibBitmap* icon = info ? FirstFrame(game, info->iconSet.GetDataConst()) : nullptr;
    // nextIcon stays put, so the next tick tries the same icon again.
    if (!icon)
        return;
    icons[nextIcon++] = icon;
}

bool CXAchievementsDlg::NotifyPointerEvent(int x, int y, int type)
{
    // Buttons are offered an event only when no drag is under way, so a finger that slides over a
    // button keeps scrolling.
    if (!touching)
    {
        const uint8_t savedHitMode = hitMode;
        const bool savedModal = m_bModal;
        hitMode = 2;
        m_bModal = false;
        const std::weak_ptr<int> life = LifeToken();
        // Cleared so that, after the call, it can only name an object that this event made active.
        m_pActiveObject = nullptr;
        const bool answered = XDialog::NotifyPointerEvent(x, y, type);
        if (life.expired())
            return true;
        hitMode = savedHitMode;
        m_bModal = savedModal;
        // Only one of the buttons takes a touch; the rest of the panel
        // scrolls the list.
        XWidget* child = dynamic_cast<XWidget*>(m_pActiveObject);
        if (answered && child && child->IsInteractive())
            return true;
    }
    if (type == POINTER_PRESSED)
    {
        touching = true;
        pressX = FIXED_FLOAT::FromInt(x);
        pressY = FIXED_FLOAT::FromInt(y);
        scrollAtPress = scroll.Raw() >> 8;
        ticksHeld = 0;
        speed = kZero;
    }
    else if (type == POINTER_MOVED && touching)
    {
        // Measured from the press position, not from the last event, so rounding does not add up.
        // The list may be dragged up to 100 pixels past either end.
        scroll = FIXED_FLOAT::FromInt(scrollAtPress - (y - pressY.ToInt()));
        if (scroll < -overscroll)
            scroll = -overscroll;
        if (scroll > maxScroll + overscroll)
            scroll = maxScroll + overscroll;
    }
    else if (type == POINTER_RELEASED && touching)
    {
        touching = false;
        const int d = y - pressY.ToInt();
        // A touch held for 31 ticks or more leaves no fling. Otherwise the speed is the average
        // over the whole touch: 60 pixels in 4 ticks give 15 a tick, limited to 30 either way. A
        // release before the first tick uses the distance itself, which avoids dividing by zero.
        if (ticksHeld >= 31)
            speed = kZero;
        else
        {
            speed = FIXED_FLOAT::FromInt(ticksHeld == 0 ? d : d / ticksHeld);
            speed = speed > kMaxFling ? kMaxFling : (speed < -kMaxFling ? -kMaxFling : speed);
        }
    }
    return true;
}

void CXAchievementsDlg::RunProcess()
{
    const std::weak_ptr<int> life = LifeToken();
    XGameDialog::RunProcess();
    if (life.expired())
        return;
    if (touching)
        ticksHeld++;
    else
    {
        // The speed has the finger's sign, so a downward fling lowers scroll and brings earlier
        // rows back.
        scroll -= speed;
        if (scroll < -overscroll)
        {
            scroll = -overscroll;
            speed = kZero;
        }
        else if (scroll > maxScroll + overscroll)
        {
            scroll = maxScroll + overscroll;
            speed = kZero;
        }
        // Keeps about 95% of the speed inside the limits and 65% outside them. Below 2 pixels a
        // tick the list stops instead of creeping.
        speed = Scaled(speed, scroll >= kZero && scroll <= maxScroll ? 243 : 166);
        if (speed < kMinSpeed && speed > -kMinSpeed)
            speed = kZero;
        if (scroll < kZero)
        {
            // Goes back a third of the overshoot, but at least 4 pixels, so it does arrive: -30
            // moves to -20, while -3 would pass the end and is set to 0.
            FIXED_FLOAT pull = -scroll / 3;
            pull = pull < kMinPull ? kMinPull : pull;
            scroll = scroll + pull > kZero ? kZero : scroll + pull;
        }
        else if (scroll > maxScroll)
        {
            FIXED_FLOAT pull = (scroll - maxScroll) / 3;
            pull = pull < kMinPull ? kMinPull : pull;
            scroll = scroll - pull < maxScroll ? maxScroll : scroll - pull;
        }
    }
    ProcessLoadingIcons();
}

bool CXAchievementsDlg::SetNextActiveObject(int key)
{
    if (key == 4)
    {
        // Starts a glide instead of changing the active object; the friction in RunProcess ends
        // it.
        speed = -kKeySpeed;
        return true;
    }
    return XGameDialog::SetNextActiveObject(key);
}

bool CXAchievementsDlg::SetPrevActiveObject(int key)
{
    if (key == 3)
    {
        speed = kKeySpeed;
        return true;
    }
    return XGameDialog::SetPrevActiveObject(key);
}

void CXAchievementsDlg::Draw()
{
    XGameDialog::Draw();
    CGame* game = dynamic_cast<CGame*>(m_pGame);
    IDibBitmap* screen = Screen();
    const unsigned char alpha = TextAlpha();
    if (!game || !game->achievements || !screen || alpha < 1)
        return;
    CBitmapFontText* titleFont = game->GetDialogFont();
    CBitmapFontText* lineFont = game->defaultFont;
    const int top = 48 - (scroll.Raw() >> 8);
    // Rows outside the panel are not skipped, so the clip rectangle has to keep them off the rest
    // of the screen. Row 2 at a scroll of 60 lies at 48 - 60 + 104 = 92.
    for (int i = 0; i < game->achievements->GetNumAchievements(); i++)
    {
        const TAchievementInfo* info = game->achievements->GetAchievementInfo(i);
        if (!info)
            continue;
        const int y = top + kRowHeight * i;
        IDibBitmap* icon = i < kIconCount && icons[i] ? icons[i] : lockedIcon;
        // The blit takes opacity as an offset from full: an alpha of 255 gives 0, and 155 gives
        // -100.
        if (icon)
            BitBlt_Clipped(screen, icon, 90, y, int(alpha) - 255, clip);
        if (titleFont && info->title.GetDataConst())
            titleFont->TextOut(screen, 150, y + 4, info->title.GetDataConst(), 255, 255, 255, 0, alpha,
                               &clip);
        const bool reached = IsReached(i);
        const CommonString& second = reached ? info->awardedText : info->goalText;
        if (lineFont && second.GetDataConst())
            lineFont->TextOut(screen, 170, y + 29, second.GetDataConst(), reached ? 150 : 255,
                              reached ? 255 : 150, 150, 0, alpha, &clip);
    }
}

int CXAchievementsDlg::OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam)
{
    const char* id = code == XMSG_COMMAND ? reinterpret_cast<const char*>(wparam) : nullptr;
    if (!id || std::strcmp(id, "btn_GC_Achievements") != 0)
        return XGameDialog::OnMessage(sender, code, wparam, lparam);
    if (!GC_isGameCenterAvailable())
        return 1;
    // The first press only starts signing in; the list is shown by a later press, once the player
    // is authenticated.
    if (!GC_IsLocalPlayerAuthenticated())
    {
        GC_authenticateLocalPlayer();
        return 1;
    }
    CGame* game = dynamic_cast<CGame*>(m_pGame);
    TUserProfile* profile = game ? game->CurrentProfile() : nullptr;
    if (profile && profile->m_bAchievementReportPending)
    {
        // One flag covers the whole profile and does not say which achievement is waiting, so all
        // the reached ones are posted.
        profile->m_bAchievementReportPending = false;
        for (int i = 0; i < kIconCount; i++)
            if (IsReached(i))
                game->achievements->PostGC_Achievement(i);
    }
    GC_showAchievements();
    return 1;
}
