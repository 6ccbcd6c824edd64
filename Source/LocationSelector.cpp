/*
 * Lays level cards out on a strip that scrolls sideways by pages, and turns the card picked into a
 * message that starts a level or a deferred load that resumes one. The screen makes the cards from
 * its mode's catalogue, then has the strip place them. Drags and page turns change currentPage,
 * scroll and scrollSpeed; RunProcess eases scroll back to zero on each tick and moves the strip to
 * match. A card's command reaches the screen's OnMessage, which turns the strip toward that card
 * or acts on it. chosenLevelId keeps the choice while the player answers the resume question.
 */
#include "LocationSelector.h"

#include "ApplicationData.h"
#include "BasicApplicationData.h"
#include "BitmapFont.h"
#include "DibBitmap.h"
#include "DrawHelpers.h"
#include "EngineLog.h"
#include "FrontEndScreens.h"
#include "Game.h"
#include "GameDataStorage.h"
#include "QuandelImageRotatorScaler.h"
#include "SoundManager.h"
#include "SpriteSet.h"

#include <cstring>
#include <new>

namespace
{
const FIXED_FLOAT kPage = FIXED_FLOAT::FromInt(CXScrollableDialog::kPageWidth);
const FIXED_FLOAT kHalfPage = FIXED_FLOAT::FromInt(CXScrollableDialog::kPageWidth / 2);
// Pixels the strip may be pulled past its first or last page, so an end gives a little under the
// finger without showing much empty space.
const FIXED_FLOAT kEndPull = FIXED_FLOAT::FromInt(20);
// A drag let go more than this many pixels from rest turns the page; a shorter one springs back.
const FIXED_FLOAT kFlipDistance = FIXED_FLOAT::FromInt(40);
const FIXED_FLOAT kFlipSpeed = FIXED_FLOAT::FromInt(20);
// Largest change of speed in one tick while the spring speeds up, in pixels per tick.
const FIXED_FLOAT kSpringStep = FIXED_FLOAT::FromInt(1);
// Widest a name or score line may be on a card; longer text is squeezed sideways to exactly this
// width.
const int kCardTextWidth = 160;

// The game's checkpoint store answers unless a test puts its own in.
bool StoreHasResume(CGame* game, const CommonString& id, int kind)
{
    // A negative kind asks whether there is a resume of whatever kind; 0 or more asks about that
    // kind alone.
    return kind < 0 ? game->SR_IsResumeAvailable(id) : game->SR_IsResumeAvailable(id, kind);
}
int StoreLoadResume(CGame* game, const CommonString& id, int kind)
{
    return game->SR_LoadResume(id, kind);
}

TResumeAvailable g_ResumeAvailable = StoreHasResume;
TResumeLoader g_ResumeLoader = StoreLoadResume;

bool IsResumeAvailable(CGame* game, const CommonString& id, int kind)
{
    return g_ResumeAvailable && g_ResumeAvailable(game, id, kind);
}

// The command's wparam is a pointer to the widget's id text, so the characters are compared and
// not the addresses. A null pointer matches no id.
bool CommandIs(intptr_t wparam, const char* id)
{
    const char* text = reinterpret_cast<const char*>(wparam);
    return text && std::strcmp(text, id) == 0;
}

bool IsFadingWidget(CXElement* element)
{
    XWidget* widget = element && element->IsWidget() ? static_cast<XWidget*>(element) : nullptr;
    return widget && widget->IsFadingThisOrParentNow();
}

// The right and bottom edges count as inside: a rectangle at x 0 with width 100 takes x from 0 to
// 100.
bool RectContains(const TCoordRect2D& r, int x, int y)
{
    return x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height;
}

const char* const kRoots[3] = {"root_location_sel", "root_minigame_sel", "root_survival_sel"};

CommonString CampaignIdAt(CGame* game, int i)
{
    return game->levelData->GetLevelIdAt(i);
}
CommonString MiniGameIdAt(CGame* game, int i)
{
    return game->levelData->GetMiniGameLevelIdAt(i);
}
CommonString SurvivalIdAt(CGame* game, int i)
{
    return game->levelData->GetSurvivalLevelIdAt(i);
}
} // namespace

// Each hook is replaced separately, and passing null puts the game's own function back, so a test
// can undo its change with two nulls.
void SetSelectorResumeHooks(TResumeAvailable available, TResumeLoader load)
{
    g_ResumeAvailable = available ? available : StoreHasResume;
    g_ResumeLoader = load ? load : StoreLoadResume;
}

// ---------------------------------------------------------------------------
// The paged strip

CXScrollableDialog::CXScrollableDialog(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                                       WidgetContext* context)
    : XGameDialog(parent, widgetTemplate, descriptor, context), columns(3), rows(2), touchRect{0, 0, 0, 0},
      pageCount(0), itemsPerPage(0), dragging(false), dragThreshold(100), currentPage(0), pressX(-1),
      pressY(-1), lastX(-1), lastY(-1), dragVelocity(0)
{
}

CXScrollableDialog::~CXScrollableDialog() {}

int CXScrollableDialog::OnInitWidget()
{
    if (!XGameDialog::OnInitWidget())
        return 0;
    hitMode = 2;
    m_bModal = false;
    return 1;
}

// Places the children page by page, centring each in its cell, and accepts grids from 1 by 1 to 3
// columns by 2 rows. Returns 0 for another grid or when there are no children. It works from
// m_rcPosition, so the final RecalcCurrentOffsetX moves strip and cards together to the current
// page.
int CXScrollableDialog::ArrangeChildren(int cols, int rowCount)
{
    if (rowCount > 2 || cols > 3 || cols < 1 || rowCount < 1)
        return 0;
    // Done on the first layout only. Later m_rcPosition slides with the scroll and is widened to
    // hold the pages, so the area that takes touches has to be recorded while it is still the
    // dialog's place on screen.
    if (touchRect.width == 0 && touchRect.height == 0)
    {
        const int screenHeight = m_pGame->m_nScreenHeight;
        if (m_rcPosition.y + m_rcPosition.height > screenHeight)
            m_rcPosition.height = screenHeight - m_rcPosition.y;
        touchRect = m_rcPosition;
    }
    columns = cols;
    rows = rowCount;
    const int count = GetChildrenCount();
    if (count == 0)
        return 0;
    itemsPerPage = columns * rows;
    // Rounds up so that a part-filled page counts: 7 cards at 6 a page give (7 + 5) / 6 = 2 pages.
    pageCount = (count + itemsPerPage - 1) / itemsPerPage;
    for (int page = 0; page < pageCount; page++)
    {
        const int first = page * itemsPerPage;
        const int m = count - first < itemsPerPage ? count - first : itemsPerPage;
        const int pageStart = m_rcPosition.x + kPageWidth * page;
        int rowCounts[2] = {m, 0};
        // More cards than columns means a second row. With three columns, 4 cards split 2 and 2, 5
        // split 3 and 2, and 6 split 3 and 3.
        if (m > columns)
        {
            rowCounts[0] = m == 4 ? 2 : 3;
            rowCounts[1] = m == 6 ? 3 : 2;
        }
        const int rowsOnPage = rowCounts[1] ? 2 : 1;
        // A single row keeps the full grid's spacing, so 2 cards in three columns fill the first
        // two cells. With two rows the first row's count sets the spacing, so 2 and 2 cards stand
        // half a page apart.
        const int step = kPageWidth / (rowCounts[1] ? rowCounts[0] : columns);
        const int rowHeight = m_rcPosition.height / rowsOnPage;
        int index = first;
        for (int row = 0; row < rowsOnPage; row++)
        {
            // Centres a shorter second row under the first: with 3 cards above 2, the shift is one
            // step halved.
            const int shift =
                row == 1 && rowCounts[1] < rowCounts[0] ? (rowCounts[0] - rowCounts[1]) * step / 2 : 0;
            for (int k = 0; k < rowCounts[row]; k++, index++)
            {
                CXElement* child = GetChildPtrAt(index);
                const TCoordRect2D r = child->GetPosition();
                const int cx = pageStart + shift + step / 2 + k * step;
                const int cy = m_rcPosition.y + row * rowHeight + rowHeight / 2;
                const int dx = cx - r.width / 2 - r.x, dy = cy - r.height / 2 - r.y;
                if (child->IsWidget())
                    static_cast<XWidget*>(child)->OffsetWidgetPosition(dx, dy);
                else
                    child->SetPosition(r.x + dx, r.y + dy, r.width, r.height);
            }
        }
    }
    m_rcPosition.width = pageCount * m_pGame->m_nScreenWidth;
    RecalcCurrentOffsetX();
    return 1;
}

// Sets the page number only, with no animation. The strip moves at the next RecalcCurrentOffsetX,
// which RunProcess makes on each tick. A page outside the strip is refused with 0 and the current
// one stays.
int CXScrollableDialog::SwitchToPage(int page)
{
    if (page < 0 || page >= pageCount)
        return 0;
    currentPage = page;
    return 1;
}

// Adding a whole page to scroll cancels the page change in RecalcCurrentOffsetX, so the strip
// stays put at first and RunProcess then slides it as scroll falls to zero. On the last page
// nothing moves, yet the result is still 1.
int CXScrollableDialog::ScrollToNextPage()
{
    if (currentPage + 1 < pageCount)
    {
        currentPage++;
        scroll += kPage;
        scrollSpeed = -kFlipSpeed;
    }
    return 1;
}

int CXScrollableDialog::ScrollToPrevPage()
{
    if (currentPage > 0)
    {
        currentPage--;
        scroll -= kPage;
        scrollSpeed = kFlipSpeed;
    }
    return 1;
}

// Puts the strip's left edge at half a page, plus scroll, minus currentPage whole pages. The shift
// is taken from the present m_rcPosition.x, so repeated calls with the same page and scroll do not
// add up. With one card a page, the current card's centre lands at kPageWidth + scroll.
void CXScrollableDialog::RecalcCurrentOffsetX()
{
    currentOffset = kPage * currentPage - kHalfPage - scroll;
    // Rounded down to whole pixels.
    const int offset = currentOffset.Raw() >> 8;
    OffsetWidgetPosition(-(m_rcPosition.x + offset), 0);
}

bool CXScrollableDialog::Contains(int x, int y)
{
    return RectContains(touchRect, x, y);
}

// Searches from the last child to the first, so the later of two overlapping children wins. A
// visible modal child is taken wherever the point lies, and a fading one is passed over.
CXElement* CXScrollableDialog::ChildUnder(int x, int y)
{
    for (int i = GetChildrenCount() - 1; i >= 0; i--)
    {
        CXElement* child = GetChildPtrAt(i);
        if (child && child->IsVisible() && (child->Contains(x, y) || child->IsModal()) &&
            !IsFadingWidget(child))
            return child;
    }
    return nullptr;
}

// A positive scroll moves the strip right, toward the previous page. The first and last pages
// allow only the short end pull on their outer side; elsewhere one drag reaches no further than
// the neighbouring page.
void CXScrollableDialog::ClampDraggedScroll()
{
    if (currentPage == 0 && scroll > kEndPull)
        scroll = kEndPull;
    else if (currentPage == pageCount - 1 && scroll < -kEndPull)
        scroll = -kEndPull;
    else if (scroll > kPage)
        scroll = kPage;
    else if (scroll < -kPage)
        scroll = -kPage;
}

bool CXScrollableDialog::NotifyPointerEvent(int x, int y, int type)
{
    if (!IsVisible())
        return false;
    // While a modal child is open it gets each event first and alone, so the strip underneath
    // cannot be dragged or tapped.
    if (CXElement* modal = FindModalChild())
    {
        m_pActiveObject = modal;
        modal->NotifyPointerEvent(x, y, type);
        return true;
    }
    if (type == POINTER_PRESSED)
    {
        dragging = false;
        // A press stops the strip where it is. pressX then differs from -1, which also keeps the
        // spring in RunProcess from pulling against the finger.
        scrollSpeed = FIXED_FLOAT::FromRaw(0);
        pressX = lastX = x;
        pressY = lastY = y;
        dragVelocity = 0;
        if (CXElement* child = ChildUnder(x, y))
        {
            m_pActiveObject = child;
            child->NotifyPointerEvent(x, y, type);
            OnScrollableDialogButtonActivated();
        }
        return true;
    }
    if (type == POINTER_MOVED)
    {
        if (pressX == -1)
            return true;
        if (!dragging)
        {
            const int dx = x - pressX, dy = y - pressY;
            // The threshold is a squared distance: 100 stands for 10 pixels, so a move of 6 across
            // and 8 down (36 + 64) just starts a drag. Smaller moves still count as a tap.
            if (dx * dx + dy * dy >= dragThreshold)
            {
                dragging = true;
                if (m_pActiveObject)
                {
                    XButton* button = dynamic_cast<XButton*>(m_pActiveObject);
                    // Once a drag starts, the card under the finger must look released and stop
                    // being the active object, since the gesture no longer picks it.
                    if (button && button->descriptor && button->descriptor->type == WIDGET_TYPE_BUTTON)
                        button->pressed = false;
                    m_pActiveObject = nullptr;
                    OnScrollableDialogButtonActiveCancelled();
                }
                // Moves and the release must keep coming here even when the pointer leaves the
                // strip; the capture is given back on release.
                m_pGame->XSetCapture(this);
            }
            scrollSpeed = FIXED_FLOAT::FromRaw(0);
            lastX = x;
            lastY = y;
            return true;
        }
        // The strip follows at half the finger's speed. The shift rounds down, so a move of 3
        // pixels gives 1 and a move of -3 gives -2.
        const int half = (x - lastX) >> 1;
        scroll += FIXED_FLOAT::FromInt(half);
        ClampDraggedScroll();
        // Averages the latest move with the earlier ones, so one jerky event does not decide the
        // speed at release. At zero there is no earlier speed to blend, and the new move is taken
        // whole.
        dragVelocity = dragVelocity == 0 ? half : (dragVelocity + half) / 2;
        lastX = x;
        lastY = y;
        scrollSpeed = FIXED_FLOAT::FromRaw(0);
        return true;
    }
    if (type == POINTER_RELEASED)
    {
        m_pGame->XReleaseCapture();
        if (dragging)
        {
            dragging = false;
            // As in ScrollToPrevPage, page and scroll change together so that the picture does not
            // jump: 50 pixels of scroll on page 2 become page 1 with 50 pixels minus a page.
            // RunProcess then brings the rest to zero.
            if (scroll > kFlipDistance && currentPage > 0)
            {
                currentPage--;
                scroll -= kPage;
            }
            else if (scroll < -kFlipDistance && currentPage < pageCount - 1)
            {
                currentPage++;
                scroll += kPage;
            }
            // The drag's speed carries over to the spring, which drops it if it points away from
            // rest and limits it if it is too fast.
            scrollSpeed = FIXED_FLOAT::FromInt(dragVelocity);
            pressX = pressY = lastX = lastY = -1;
            dragVelocity = 0;
            return true;
        }
        pressX = pressY = lastX = lastY = -1;
        dragVelocity = 0;
        // Only a tap gets here, because a drag has returned above. The card under the release
        // point gets the event, and that is what makes it send its command.
        if (CXElement* child = ChildUnder(x, y))
        {
            m_pActiveObject = child;
            child->NotifyPointerEvent(x, y, type);
        }
        return true;
    }
    return true;
}

void CXScrollableDialog::RunProcess()
{
    XGameDialog::RunProcess();
    // The spring works only while no press is held; the strip's position is refreshed either way,
    // so a drag's new scroll shows at the next tick.
    if (pressX == -1)
    {
        if (currentPage == 0 && scroll > kEndPull)
        {
            scroll = kEndPull;
            scrollSpeed = FIXED_FLOAT::FromRaw(0);
        }
        else if (currentPage == pageCount - 1 && scroll < -kEndPull)
        {
            scroll = -kEndPull;
            scrollSpeed = FIXED_FLOAT::FromRaw(0);
        }
        const int raw = scroll.Raw();
        // Raw values are 1/256 of a pixel, so this snaps to rest within about a quarter pixel.
        // Without it the strip would stall just short: at raw 3 the quarter used as speed below
        // rounds to 0.
        if ((raw > 0 && raw <= 63) || (raw < 0 && raw >= -62))
        {
            scroll = FIXED_FLOAT::FromRaw(0);
            scrollSpeed = FIXED_FLOAT::FromRaw(0);
        }
        else if (raw > 0)
        {
            if (scrollSpeed.Raw() > 0)
                scrollSpeed = FIXED_FLOAT::FromRaw(0);
            // The speed aims at a quarter of the distance left, so it cannot overshoot zero. At
            // scroll 40 (raw 10240) the target is -10 pixels a tick; from rest the speed goes -1,
            // -2, -3 and scroll goes 39, 37, 34. Near the end the shrinking target takes over and
            // slows the strip.
            const FIXED_FLOAT target = FIXED_FLOAT::FromRaw(-(raw / 4));
            if (scrollSpeed < target)
                scrollSpeed = target;
            else if (scrollSpeed > target)
                scrollSpeed = scrollSpeed - kSpringStep < target ? target : scrollSpeed - kSpringStep;
            scroll += scrollSpeed;
        }
        else if (raw < 0)
        {
            // The same spring mirrored for a strip lying left of rest: the speed must be positive
            // and rises toward a quarter of the distance.
            if (scrollSpeed.Raw() < 0)
                scrollSpeed = FIXED_FLOAT::FromRaw(0);
            const FIXED_FLOAT target = FIXED_FLOAT::FromRaw(-raw / 4);
            if (scrollSpeed > target)
                scrollSpeed = target;
            else if (scrollSpeed < target)
                scrollSpeed = scrollSpeed + kSpringStep > target ? target : scrollSpeed + kSpringStep;
            scroll += scrollSpeed;
        }
    }
    RecalcCurrentOffsetX();
}

CXScrollableDialogButton::~CXScrollableDialogButton() {}

bool CXScrollableDialogButton::Contains(int x, int y)
{
    return RectContains(m_rcPosition, x, y);
}

// Disabled, hidden or fading cards refuse the event. A press and a release are reported to the
// parent with the widget's id as wparam, while a move only updates the pressed look.
bool CXScrollableDialogButton::NotifyPointerEvent(int x, int y, int type)
{
    if (!IsEnabled() || !IsVisible() || IsFadingThisOrParentNow())
        return false;
    const intptr_t id = reinterpret_cast<intptr_t>(Id2WParam());
    if (type == POINTER_PRESSED)
    {
        pressed = true;
        SendMessage(m_pParent, XMSG_PRESSED, id, 0, false);
    }
    else if (type == POINTER_MOVED)
    {
        pressed = Contains(x, y);
    }
    else if (type == POINTER_RELEASED)
    {
        // The command goes out without looking at pressed. The strip decides what counts as a tap,
        // by passing on a release only when no drag took place.
        pressed = false;
        SendMessage(m_pParent, XMSG_COMMAND, id, 0, false);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The level cards

CXLocationSelectorDialog::~CXLocationSelectorDialog() {}

// Only key code 2 turns the page forward. It counts as handled on the last page too, because
// ScrollToNextPage returns 1 even when it cannot move.
bool CXLocationSelectorDialog::SetNextActiveObject(int key)
{
    return key == 2 ? ScrollToNextPage() == 1 : false;
}

bool CXLocationSelectorDialog::SetPrevActiveObject(int key)
{
    return key == 1 ? ScrollToPrevPage() == 1 : false;
}

// Makes one card the size of the background set's first frame and initialises it. Returns 0 on
// failure with nothing left behind; the new card's place is set later by ArrangeChildren.
int CXLocationSelectorDialog::AddSelectorButton(CommonString widgetId, CommonString levelId, int mode)
{
    CSpriteSet* set = m_pGame->GetSpriteSetManager()->GetSpriteSetNamed("selector_btn_bg");
    if (!set || !set->AddReference())
    {
        EngineLog(LOG_ERROR, "Selector", "%s: the card background set is missing", "selector_btn_bg");
        return 0;
    }
    IDibBitmap* frame = set->frameCount > 0 ? set->frames[0] : nullptr;
    if (!frame)
    {
        set->ReleaseReference();
        return 0;
    }
    TButton* descriptor = new (std::nothrow) TButton();
    if (!descriptor)
    {
        set->ReleaseReference();
        return 0;
    }
    descriptor->id = widgetId;
    descriptor->type = WIDGET_TYPE_BUTTON;
    descriptor->width = int16_t(BitmapWidth(frame));
    descriptor->height = int16_t(BitmapHeight(frame));
    WidgetContext context;
    context.name = widgetId;
    context.alignX = 1;
    context.alignY = 1;
    CXLocationSelectorButton* card = new (std::nothrow)
        CXLocationSelectorButton(this, widgetTemplate, descriptor, &context, levelId, mode);
    // This reference was needed only to measure the frame. The card takes its own in OnInitWidget.
    set->ReleaseReference();
    if (!card)
    {
        delete descriptor;
        return 0;
    }
    // From here the descriptor belongs to the card. Before this point it has to be deleted by
    // hand, as in the branch above.
    card->ownsDescriptor = true;
    if (!card->OnInitWidget())
    {
        // The card goes out of the child list before it is deleted, so the strip keeps no pointer
        // to it.
        RemoveChild(card);
        delete card;
        return 0;
    }
    return 1;
}

CXLocationSelectorButton::CXLocationSelectorButton(CXElement* parent, TTemplate* widgetTemplate,
                                                   TWidget* descriptor, WidgetContext* context,
                                                   const CommonString& level, int selectorMode)
    : CXScrollableDialogButton(parent, widgetTemplate, descriptor, context), mode(selectorMode),
      levelId(level), locked(false), iconFrames{nullptr, nullptr}, nameFont(nullptr),
      nameScaleX(FIXED_FLOAT_16::FromInt(1)), infoFont(nullptr), lineScaleX(FIXED_FLOAT_16::FromInt(1)),
      backgroundSet(nullptr), iconSet(nullptr), unlockStage(0), unlockLevel(0)
{
}

// Both pointers are set only after AddReference has succeeded, so a card whose OnInitWidget
// stopped halfway releases exactly what it took.
CXLocationSelectorButton::~CXLocationSelectorButton()
{
    if (backgroundSet)
        backgroundSet->ReleaseReference();
    if (iconSet)
        iconSet->ReleaseReference();
}

// Loads the card's pictures and works out its text layout once, so Draw only has to add the card's
// position. A missing background, level record or icon set fails the card, and with it the whole
// screen through CreateCards.
int CXLocationSelectorButton::OnInitWidget()
{
    if (!CXScrollableDialogButton::OnInitWidget())
        return 0;
    CGame* game = dynamic_cast<CGame*>(m_pGame);
    CSpriteSet* set = game->spriteSetManager->GetSpriteSetNamed("selector_btn_bg");
    if (!set || !set->AddReference())
        return 0;
    backgroundSet = set;
    nameFont = infoFont = game->GetDialogFont();
    CGameDataStorage::TLevelData* record = game->levelData ? game->levelData->GetLevelInfo(levelId) : nullptr;
    if (!record)
    {
        EngineLog(LOG_ERROR, "Selector", "%s: no level record for the card", levelId.GetDataConst());
        return 0;
    }
    displayName = record->display_name;
    const int cardWidth = m_rcPosition.width;
    const int w =
        nameFont ? nameFont->Length2(displayName.GetDataConst() ? displayName.GetDataConst() : "") : 0;
    // A name that fits is centred at full size: 120 pixels on a 200-pixel card starts at 40. A
    // 200-pixel name is scaled by 160 / 200 = 0.8 and starts at 20.
    if (w <= kCardTextWidth)
        nameX = FIXED_FLOAT::FromInt(cardWidth - w) / 2;
    else
    {
        nameScaleX = FIXED_FLOAT_16::FromInt(kCardTextWidth) / FIXED_FLOAT_16::FromInt(w);
        nameX = FIXED_FLOAT::FromInt(cardWidth - kCardTextWidth) / 2;
    }
    nameY = FIXED_FLOAT::FromInt(16);
    CSpriteSet* icons = game->spriteSetManager->GetSpriteSetNamed(record->icon_sprite.GetDataConst());
    if (!icons || !icons->AddReference())
    {
        EngineLog(LOG_ERROR, "Selector", "%s: the level's icon set is missing", levelId.GetDataConst());
        return 0;
    }
    iconSet = icons;
    // The two frames are taken as a pair because Draw blends one into the other; a set with a
    // single frame leaves the card without an icon.
    if (icons->frameCount > 1)
    {
        iconFrames[0] = icons->frames[0];
        iconFrames[1] = icons->frames[1];
    }
    // Only campaign cards can be locked; mini-game and survival cards are open from the start.
    locked = mode == 0 && !game->IsLevelUnlocked(levelId);
    FormatHighScore();
    if (locked)
        if (CXLocationSelector* selector = dynamic_cast<CXLocationSelector*>(game->campaignSelector))
            if (const TUnlockLocationInfo* info = selector->FindUnlockInfo(levelId))
            {
                unlockStage = info->stage;
                unlockLevel = info->level;
            }
    return 1;
}

// Prepares the score lines. With no name on record or no font, highScoreLine stays empty, and Draw
// takes that as the sign to leave out the label as well.
void CXLocationSelectorButton::FormatHighScore()
{
    CGame* game = dynamic_cast<CGame*>(m_pGame);
    CApplicationData* data = game->AppData();
    CommonString name;
    int score = 0;
    if (data)
        data->GetLevelHighScoreInfo(levelId, name, score);
    if (name.Length() == 0 || !infoFont)
        return;
    const int cardWidth = m_rcPosition.width;
    const int labelWidth = infoFont->Length2("High Score");
    labelX = FIXED_FLOAT_16::FromInt(cardWidth - labelWidth) / FIXED_FLOAT_16::FromInt(2);
    labelY = FIXED_FLOAT_16::FromInt(136);
    const CommonString scoreText = FormatWithCommas(score);
    highScoreLine.Format("%s: %s", name.GetDataConst(), scoreText.GetDataConst());
    int width = infoFont->Length2(highScoreLine.GetDataConst());
    // Dropping the space after the colon is tried first, and the line is squeezed only if it is
    // still too wide: 200 pixels would give a scale of 0.8.
    if (width > kCardTextWidth)
    {
        highScoreLine.Format("%s:%s", name.GetDataConst(), scoreText.GetDataConst());
        width = infoFont->Length2(highScoreLine.GetDataConst());
    }
    if (width > kCardTextWidth)
    {
        lineScaleX = FIXED_FLOAT_16::FromInt(kCardTextWidth) / FIXED_FLOAT_16::FromInt(width);
        lineX = FIXED_FLOAT_16::FromInt(cardWidth - kCardTextWidth) / FIXED_FLOAT_16::FromInt(2);
    }
    else
    {
        lineScaleX = FIXED_FLOAT_16::FromInt(1);
        lineX = FIXED_FLOAT_16::FromInt(cardWidth - width) / FIXED_FLOAT_16::FromInt(2);
    }
    lineY = FIXED_FLOAT_16::FromInt(156);
}

// x and y are relative to the card, and shift nudges the text along with a pressed card. Text at
// scale 1 is drawn at whole pixels; only squeezed text needs the scaling call.
void CXLocationSelectorButton::DrawText(CBitmapFontText* font, const char* text, FIXED_FLOAT_16 x,
                                        FIXED_FLOAT_16 y, FIXED_FLOAT_16 scaleX, int shift)
{
    if (!font || !text)
        return;
    const int left = m_rcPosition.x + shift, top = m_rcPosition.y + shift;
    if (scaleX == FIXED_FLOAT_16::FromInt(1))
        font->TextOut(Screen(), left + x.ToInt(), top + y.ToInt(), text, 255, 255, 255, 0, TextAlpha(),
                      nullptr);
    else
        font->TextOutF(Screen(), text, FIXED_FLOAT_16::FromInt(left) + x, FIXED_FLOAT_16::FromInt(top) + y,
                       scaleX, FIXED_FLOAT_16::FromInt(1), FIXED_FLOAT_16::FromRaw(0), 255, 255, 255, 0,
                       TextAlpha(), nullptr);
}

void CXLocationSelectorButton::Draw()
{
    CGame* game = dynamic_cast<CGame*>(m_pGame);
    CQuandelImageRotatorScaler* rotator = game->imageRotator;
    // Frame 2 is the locked look, 1 pressed and 0 normal. If the set lacks the frame wanted, the
    // card is not drawn at all.
    const int frameIndex = locked ? 2 : (pressed ? 1 : 0);
    IDibBitmap* frame =
        backgroundSet && frameIndex < backgroundSet->frameCount ? backgroundSet->frames[frameIndex] : nullptr;
    if (!frame || !rotator || !Screen())
        return;
    const int shift = pressed ? 1 : 0;
    const FIXED_FLOAT cx =
        FIXED_FLOAT::FromInt(m_rcPosition.x) + FIXED_FLOAT::FromInt(m_rcPosition.width) / 2;
    const FIXED_FLOAT cy =
        FIXED_FLOAT::FromInt(m_rcPosition.y) + FIXED_FLOAT::FromInt(m_rcPosition.height) / 2;
    const FIXED_FLOAT_16 one = FIXED_FLOAT_16::FromInt(1);
    rotator->DrawRotatedBitmapTransparent(frame, Screen(), cx, cy, FIXED_FLOAT::FromInt(0), one, DrawAlpha(),
                                          0);
    if (locked)
    {
        CommonString lines[3];
        lines[0].Format("Beat Level %d", unlockLevel);
        lines[1].Format("on Stage %d", unlockStage);
        lines[2] = CommonString("to unlock");
        const int ys[3] = {116, 136, 156};
        for (int i = 0; i < 3 && infoFont; i++)
        {
            const int w = infoFont->Length2(lines[i].GetDataConst());
            DrawText(infoFont, lines[i].GetDataConst(), FIXED_FLOAT_16::FromInt((m_rcPosition.width - w) / 2),
                     FIXED_FLOAT_16::FromInt(ys[i]), one, 0);
        }
        return;
    }
    // Blends the icon from frame 0 to frame 1 as the card nears the middle of the screen. At one
    // icon width away or more only frame 0 shows; at the centre only frame 1 does.
    if (iconFrames[0] && iconFrames[1])
    {
        const FIXED_FLOAT sx = cx + FIXED_FLOAT::FromInt(shift), sy = cy + FIXED_FLOAT::FromInt(shift);
        const int w = BitmapWidth(iconFrames[0]);
        const int screenCentre = game->m_nScreenWidth / 2;
        int d = (cx.Raw() >> 8) - screenCentre;
        d = d < 0 ? -d : d;
        if (w < 1 || d >= w)
            rotator->DrawRotatedBitmapTransparent(iconFrames[0], Screen(), sx, sy, FIXED_FLOAT::FromInt(0),
                                                  one, DrawAlpha(), 0);
        else
        {
            // With an icon 100 wide and 25 pixels off centre, ratio is 25 * 256 / 100 = 64 and
            // opacity 255 * 192 / 256 = 191. Frame 0 is drawn first, and frame 1 goes over it with
            // 191 - 255 = -64, on a scale where 0 is full strength.
            const int ratio = d * 256 / w;
            const int opacity = 255 * (256 - ratio) / 256;
            if (opacity < 255)
            {
                rotator->DrawRotatedBitmapTransparent(iconFrames[0], Screen(), sx, sy,
                                                      FIXED_FLOAT::FromInt(0), one, DrawAlpha(), 0);
                if (opacity > 0)
                    rotator->DrawRotatedBitmapTransparent(iconFrames[1], Screen(), sx, sy,
                                                          FIXED_FLOAT::FromInt(0), one, opacity - 255, 0);
            }
            else
                rotator->DrawRotatedBitmapTransparent(iconFrames[1], Screen(), sx, sy,
                                                      FIXED_FLOAT::FromInt(0), one, DrawAlpha(), 0);
        }
    }
    DrawText(nameFont, displayName.GetDataConst(), FIXED_FLOAT_16::FromFixed(nameX),
             FIXED_FLOAT_16::FromFixed(nameY), nameScaleX, shift);
    if (highScoreLine.Length() > 0)
    {
        DrawText(infoFont, "High Score", labelX, labelY, one, shift);
        DrawText(infoFont, highScoreLine.GetDataConst(), lineX, lineY, lineScaleX, shift);
    }
}

// ---------------------------------------------------------------------------
// The screen

CXLocationSelector::CXLocationSelector(CXElement* parent, int selectorMode)
    : XGameRoot(parent), mode(selectorMode), selectorDialog(nullptr), levelCount(0), unlockTable(1)
{
}

CXLocationSelector::~CXLocationSelector() {}

// The card strip needs its own class, or the cast in OnInitElement would find none and the screen
// would fail. Other dialogs become plain XGameDialogs, and widgets that are not dialogs go to the
// base class.
XWidget* CXLocationSelector::CreateAndInitChild(TWidget* descriptor, WidgetContext* context)
{
    if (!descriptor || descriptor->type != WIDGET_TYPE_DIALOG)
        return XGameRoot::CreateAndInitChild(descriptor, context);
    const char* id = descriptor->id.GetDataConst();
    if (id && std::strcmp(id, "dlg_location_sel") == 0)
        return MakeFrontEndWidget<CXLocationSelectorDialog>(this, widgetTemplate, descriptor, context);
    return MakeFrontEndWidget<XGameDialog>(this, widgetTemplate, descriptor, context);
}

void CXLocationSelector::InitUnlockLocationInfoArray()
{
    const TUnlockLocationInfo rows[] = {{CommonString("level1"), 0, 0},
                                        {CommonString("level2"), 1, 5},
                                        {CommonString("level3"), 2, 7},
                                        {CommonString("level4"), 3, 10}};
    for (const TUnlockLocationInfo& row : rows)
        unlockTable.Add(new TUnlockLocationInfo(row));
}

// Searches from the end, so the last of two rows for one level wins. Returns null when the level
// has no row.
const TUnlockLocationInfo* CXLocationSelector::FindUnlockInfo(const CommonString& id) const
{
    for (int i = unlockTable.GetCount() - 1; i >= 0; i--)
        if (unlockTable[i]->levelId.IsEqual(id.GetDataConst()))
            return unlockTable[i];
    return nullptr;
}

// Makes the cards in catalogue order through idAt, skipping entries with an empty id. An empty
// catalogue or one failed card returns 0, and OnInitElement then fails too.
int CXLocationSelector::CreateCards(int count, CommonString (*idAt)(CGame*, int))
{
    if (!selectorDialog)
        return 0;
    levelCount = count;
    if (count < 1)
    {
        EngineLog(LOG_ERROR, "Selector", "%s: the catalogue has no level", kRoots[mode]);
        return 0;
    }
    for (int i = 0; i < count; i++)
    {
        const CommonString id = idAt(Game(), i);
        if (id.Length() == 0)
            continue;
        CommonString widgetId;
        widgetId.Format("btn_%d", i);
        if (!selectorDialog->AddSelectorButton(widgetId, id, mode))
            return 0;
    }
    // One card a page makes page number and child index the same. OnMessage and NotifyKeyEvent
    // compare or swap the two directly, so another grid here would break them.
    return selectorDialog->ArrangeChildren(1, 1);
}

int CXLocationSelector::CreateSelectorButtons()
{
    return CreateCards(Game()->levelData->GetNumLevelsTotal(), CampaignIdAt);
}

int CXLocationSelector::CreateMiniGameSelectorButtons()
{
    return CreateCards(Game()->levelData->GetNumMiniGameLevelsTotal(), MiniGameIdAt);
}

int CXLocationSelector::CreateSurvivalSelectorButtons()
{
    return CreateCards(Game()->levelData->GetNumSurvivalLevelsTotal(), SurvivalIdAt);
}

bool CXLocationSelector::OnInitElement()
{
    // Must come before kRoots is indexed below, since that table has just three entries.
    if (mode < 0 || mode > 2)
        mode = 0;
    if (!XGameRoot::OnInitElement() || InitRoot(CommonString("ui_screens.txt"), kRoots[mode]) != 1)
        return false;
    CGame* game = Game();
    selectorDialog = dynamic_cast<CXLocationSelectorDialog*>(FindChildWithWidgetId("dlg_location_sel"));
    if (!selectorDialog || !game->levelData)
        return false;
    const TCoordRect2D r = selectorDialog->GetPosition();
    // Stretches the strip to the screen's full width and down to its bottom edge. This has to
    // happen before the cards are made, because the first ArrangeChildren records the rectangle as
    // the touch area.
    selectorDialog->SetPosition(r.x, r.y, game->m_nScreenWidth, game->m_nScreenHeight - r.y);
    // The rows must be in place before the cards are made: a locked card looks its row up while it
    // initialises.
    InitUnlockLocationInfoArray();
    // A locked card reads its unlock row through the game's selector.
    if (mode == 0)
        game->campaignSelector = this;
    const int made = mode == 0
                         ? CreateSelectorButtons()
                         : (mode == 1 ? CreateMiniGameSelectorButtons() : CreateSurvivalSelectorButtons());
    if (!made)
        return false;
    m_pActiveObject = selectorDialog;
    TUserProfile* profile = game->CurrentProfile();
    if (profile && mode == 0 && profile->m_nCampaignPage >= 0 && profile->m_nCampaignPage < 4)
        selectorDialog->SwitchToPage(profile->m_nCampaignPage);
    else if (profile && mode == 1 && profile->m_nMiniGamePage >= 0 && profile->m_nMiniGamePage < 3)
        selectorDialog->SwitchToPage(profile->m_nMiniGamePage);
    // SwitchToPage has changed only the page number, so the strip is moved here; otherwise the
    // first picture could show the wrong page.
    selectorDialog->RecalcCurrentOffsetX();
    if (game->soundManager)
    {
        if (game->m_pAppData && game->m_pAppData->m_bMuteAll)
            game->soundManager->StopMusicTrackWithFadeOut(FIXED_FLOAT::FromInt(0));
        else
            game->soundManager->PlayMusicTrack(3, true, FIXED_FLOAT::FromInt(4), FIXED_FLOAT::FromInt(2));
    }
    return true;
}

bool CXLocationSelector::NotifyKeyEvent(int key, int event)
{
    // Key 5 goes to the card on the current page before the normal dialog handling, which still
    // gets the key afterwards.
    if (key == 5 && selectorDialog && m_pActiveObject == selectorDialog)
        if (CXElement* card = selectorDialog->GetChildPtrAt(selectorDialog->currentPage))
            card->NotifyKeyEvent(key, event);
    return XDialog::NotifyKeyEvent(key, event);
}

void CXLocationSelector::StoreCampaignPage()
{
    if (TUserProfile* profile = Game()->CurrentProfile())
        if (mode == 0 && selectorDialog)
            profile->m_nCampaignPage = selectorDialog->currentPage;
}

// Starts the level behind a card on the current page. Mini-games start at once, a locked campaign
// level is ignored, and a level with a saved run opens the resume question instead of starting.
void CXLocationSelector::OnCardChosen(int index)
{
    CGame* game = Game();
    const CommonString id = mode == 0 ? CampaignIdAt(game, index)
                                      : (mode == 1 ? MiniGameIdAt(game, index) : SurvivalIdAt(game, index));
    // The messages below carry only a pointer to the text, so it comes from this member, which
    // outlives the call, and not from the local id. The answers to the resume question read it as
    // well.
    chosenLevelId = id;
    const intptr_t text = reinterpret_cast<intptr_t>(chosenLevelId.GetDataConst());
    if (mode == 1)
    {
        static const int starts[3] = {GMSG_START_DASH, GMSG_START_CRATES, GMSG_START_COUNTDOWN};
        // The index is stored as it comes; OnInitElement checks its range before using it as a
        // page.
        if (TUserProfile* profile = game->CurrentProfile())
            profile->m_nMiniGamePage = index;
        if (index >= 0 && index < 3)
            game->SendMessage(game, starts[index], text, 0, true);
        return;
    }
    if (mode == 0 && !game->IsLevelUnlocked(id))
        return;
    // Nothing is sent yet. The answer returns to OnMessage as btn_Continue or
    // btn_ConfirmNewGameOk.
    if (IsResumeAvailable(game, id, -1))
    {
        if (!DoAction(CommonString("ui_screens.txt"), CommonString("acn_show_have_resume")))
            game->SetFinished(0);
        return;
    }
    StoreCampaignPage();
    game->SendMessage(game, mode == 0 ? GMSG_START_NEW_GAME : GMSG_START_SURVIVAL, text, 0, true);
}

void CXLocationSelector::ContinueSavedRun()
{
    CGame* game = Game();
    if (game->levelData->GetIndexOfLevel(chosenLevelId) < 0)
        return;
    // Kind 0 is preferred when both kinds of saved run exist. With neither, the command does
    // nothing.
    const int kind =
        IsResumeAvailable(game, chosenLevelId, 0) ? 0 : (IsResumeAvailable(game, chosenLevelId, 1) ? 1 : -1);
    if (kind < 0)
        return;
    StoreCampaignPage();
    // The load replaces this screen: it runs once the command that asked
    // for it has returned, never under the selector's own handler.
    const CommonString id = chosenLevelId;
    // The function holds its own copy of the id and no pointer to this screen, which may be gone
    // when it runs.
    game->DeferScreenSwitch([game, id, kind]()
                            { return g_ResumeLoader && g_ResumeLoader(game, id, kind) != 0; });
}

// Handles the menu button, the two answers to the resume question and the cards, matching each by
// its id text. Whatever it does not know goes on to XDialog.
int CXLocationSelector::OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam)
{
    if (code != XMSG_COMMAND)
        return XDialog::OnMessage(sender, code, wparam, lparam);
    CGame* game = Game();
    if (CommandIs(wparam, "btn_loc_menu"))
    {
        game->SendMessage(game, GMSG_SHOW_START_MENU, 0, 0, true);
        return 1;
    }
    if (CommandIs(wparam, "btn_ConfirmNewGameOk"))
    {
        const intptr_t text = reinterpret_cast<intptr_t>(chosenLevelId.GetDataConst());
        if (mode == 0)
        {
            StoreCampaignPage();
            game->SendMessage(game, GMSG_START_NEW_GAME, text, 0, true);
        }
        else if (mode == 2)
            game->SendMessage(game, GMSG_START_SURVIVAL, text, 0, true);
        else
            game->SendMessage(game, GMSG_SHOW_START_MENU, 0, 0, true);
        return 1;
    }
    if (CommandIs(wparam, "btn_Continue"))
    {
        ContinueSavedRun();
        return 1;
    }
    if (selectorDialog)
        for (int i = selectorDialog->GetChildrenCount() - 1; i >= 0; i--)
        {
            XWidget* card = dynamic_cast<XWidget*>(selectorDialog->GetChildPtrAt(i));
            if (!card || !card->descriptor || !CommandIs(wparam, card->descriptor->id.GetDataConst()))
                continue;
            const int page = selectorDialog->currentPage;
            // A card beside the current one is brought nearer, one page per tap, and not started.
            // Only a tap on the current page's card chooses it.
            if (i > page)
                selectorDialog->ScrollToNextPage();
            else if (i < page)
                selectorDialog->ScrollToPrevPage();
            else
                OnCardChosen(i);
            return 1;
        }
    return XDialog::OnMessage(sender, code, wparam, lparam);
}
