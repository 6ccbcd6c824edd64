/*
 * Implements the slider, progress bar, tiled background and text widgets. Each OnInitWidget runs
 * its base class's version first, then reads the layout descriptor, loads what the widget shows
 * and works out derived sizes; a result of 0 means the widget could not be set up. Draw works from
 * those stored results and does nothing without a screen. For sizes taken from m_rcPosition, a
 * width or height of 1 or less counts as not given and is replaced by the bitmap's or font's. The
 * slider also reports its value to its parent by message.
 */
#include "XMoreWidgets.h"

#include "BitmapFont.h"
#include "DibBitmap.h"
#include "GameBase.h"
#include "QuandelTextFormat.h"
#include "SpriteSet.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// XTuner

XTuner::XTuner(CXElement* parent, TTemplate* t, TWidget* d, WidgetContext* c)
    : XWidget(parent, t, d, c), dragging(false), step(4), value(50), max(100), vertical(false), offsetLeft(0),
      offsetRight(0), length(0), thickness(0), handleOffset(0)
{
}

XTuner::~XTuner() {}

int XTuner::LoadTunerBg(ContainedSpriteSet* holder, const CommonString& setName, int frame)
{
    return LoadNamedSpriteSet(m_pGame, holder, setName, frame);
}

int XTuner::OnInitWidget()
{
    if (!XWidget::OnInitWidget())
        return 0;
    TTuner* desc = dynamic_cast<TTuner*>(descriptor);
    // A slider needs at least a track or a fill image, since its size comes from one of them. The
    // handle is optional.
    if (!desc || (desc->tunerId.Length() == 0 && desc->fullId.Length() == 0))
        return 0;
    if (desc->tunerId.Length() > 0 && !LoadTunerBg(&track, desc->tunerId, desc->tunerFrame))
        return 0;
    if (desc->fullId.Length() > 0 && !LoadTunerBg(&fill, desc->fullId, desc->fullFrame))
        return 0;
    if (desc->handleId.Length() > 0 && !LoadTunerBg(&handle, desc->handleId, 0))
        return 0;
    // The layout's numbers divide the travel: 0 or a negative value would
    // divide by zero or run the snapping backwards.
    step = std::max<int>(1, desc->step);
    max = std::max<int>(1, desc->max);
    offsetLeft = desc->offsetLeft;
    offsetRight = desc->offsetRight;
    vertical = desc->vertical != 0;
    // The constructor's value of 50 may exceed the layout's maximum: with max 10 it becomes 10.
    value = std::min(value, max);
    // Must come after max, value, the offsets and vertical are set, because the sizes and the
    // handle offset depend on them.
    InitTunerSize();
    return 1;
}

void XTuner::InitTunerSize()
{
    IDibBitmap* trackBitmap = track.CurrentOrFirstBitmap();
    IDibBitmap* fillBitmap = fill.CurrentOrFirstBitmap();
    int w = BitmapWidth(trackBitmap) > 0 ? BitmapWidth(trackBitmap) : BitmapWidth(fillBitmap);
    int h = BitmapHeight(trackBitmap) > 0 ? BitmapHeight(trackBitmap) : BitmapHeight(fillBitmap);
    if (m_rcPosition.width <= 1)
        m_rcPosition.width = w;
    if (m_rcPosition.height <= 1)
        m_rcPosition.height = h;
    // length runs along the sliding direction and thickness across it. Both come from the bitmap,
    // even when the layout gave the widget another size.
    length = vertical ? h : w;
    thickness = vertical ? w : h;
    UpdateHandleOffset();
}

void XTuner::UpdateHandleOffset()
{
    // The product is formed in 64 bits so that a large maximum cannot overflow, and the division
    // rounds down: travel 150, value 50 and max 100 give 75. It relies on max being at least 1.
    handleOffset = static_cast<int>(static_cast<int64_t>(Travel()) * value / max);
}

void XTuner::GetSize(int& width, int& height)
{
    width = vertical ? thickness : length;
    height = vertical ? length : thickness;
}

// Clamps to 0..max but does not snap to step, and sends no message to the parent.
void XTuner::SetCurrent(int v)
{
    value = std::max(0, std::min(v, max));
    UpdateHandleOffset();
}

// Sets value and handleOffset from a pointer position. The distance p runs along the slider from
// offsetLeft; points outside the travel give 0 or max, and points inside snap to the nearer step.
void XTuner::UpdateFromPoint(int x, int y)
{
    int p = (vertical ? y - m_rcPosition.y : x - m_rcPosition.x) - offsetLeft;
    int travel = Travel();
    if (p <= 0)
    {
        value = 0;
        handleOffset = 0;
        return;
    }
    // Together with the test above this also covers a travel of 0 or less, so the divisions by
    // travel below cannot divide by zero.
    if (p >= travel)
    {
        value = max;
        handleOffset = travel;
        return;
    }
    // With max 100, step 4, travel 200 and p 55, raw is 27, lower 24 and upper 28. Their positions
    // are 48 and 56; 55 is nearer to 56, so value becomes 28. A tie goes to the upper step.
    int raw = static_cast<int>(static_cast<int64_t>(max) * p / travel);
    int lower = raw - raw % step;
    // The last step may be shorter, which keeps the maximum reachable: with max 10 and step 4, the
    // step after 8 is 10.
    int upper = std::min(lower + step, max);
    int lowerPos = static_cast<int>(static_cast<int64_t>(lower) * travel / max);
    int upperPos = static_cast<int>(static_cast<int64_t>(upper) * travel / max);
    if (p - lowerPos < upperPos - p)
    {
        value = lower;
        handleOffset = lowerPos;
    }
    else
    {
        value = upper;
        handleOffset = upperPos;
    }
}

void XTuner::SendValue(int code)
{
    SendMessage(m_pParent, code, reinterpret_cast<intptr_t>(Id2WParam()), value, false);
}

// A press captures the pointer, so the drag goes on when the pointer leaves the slider. The parent
// gets XMSG_TUNER_DRAG on the press and each captured move, and XMSG_TUNER_SET once on release.
// Moves and releases without the capture change nothing.
bool XTuner::NotifyPointerEvent(int x, int y, int type)
{
    bool captured = m_pGame && m_pGame->XGetCapture() == this;
    if (type == POINTER_PRESSED)
    {
        if (m_pGame)
            m_pGame->XSetCapture(this);
        dragging = true;
        UpdateFromPoint(x, y);
        SendValue(XMSG_TUNER_DRAG);
    }
    else if (type == POINTER_MOVED && captured)
    {
        UpdateFromPoint(x, y);
        SendValue(XMSG_TUNER_DRAG);
    }
    else if (type == POINTER_RELEASED && captured)
    {
        // captured can only be true when m_pGame is set, so no further null test is needed.
        m_pGame->XReleaseCapture();
        dragging = false;
        UpdateFromPoint(x, y);
        SendValue(XMSG_TUNER_SET);
    }
    return true;
}

// Moves by delta from the current value without snapping to multiples of step: 50 with step 4
// becomes 54. The message goes out even when the value is already at its limit.
bool XTuner::StepValue(int delta)
{
    value = std::max(0, std::min(value + delta, max));
    UpdateHandleOffset();
    SendValue(XMSG_TUNER_SET);
    return true;
}

bool XTuner::SetNextActiveObject(int key)
{
    // Reacts only to the key along the slider's direction; for other keys the answer is false.
    if (key == (vertical ? WKEY_DOWN : WKEY_RIGHT))
        return StepValue(step);
    return false;
}

bool XTuner::SetPrevActiveObject(int key)
{
    if (key == (vertical ? WKEY_UP : WKEY_LEFT))
        return StepValue(-step);
    return false;
}

void XTuner::CancelActiveState()
{
    dragging = false;
}

bool XTuner::IsInteractive()
{
    return true;
}

void XTuner::Draw()
{
    IDibBitmap* screen = Screen();
    if (!screen)
        return;
    int alpha = DrawAlpha();
    int x = m_rcPosition.x;
    int y = m_rcPosition.y;
    int hp = offsetLeft + handleOffset;

    int frames = handle.FrameCount();
    int frame = 0;
    // With three or more handle frames, 2 is the dragged look and 1 the focused one. With two
    // frames, dragging shares frame 1.
    if (dragging)
        frame = frames > 2 ? 2 : (frames == 2 ? 1 : 0);
    else if (frames >= 2 && IsFocused())
        frame = 1;
    // While the widget is not fully opaque, the handle keeps its plain frame.
    if ((effectiveOpacity.Raw() >> 8) < 255 && frame > 0)
        frame = 0;
    handle.frame = static_cast<int16_t>(frame);

    IDibBitmap* trackBitmap = track.CurrentBitmap();
    IDibBitmap* fillBitmap = fill.CurrentBitmap();
    if (trackBitmap)
    {
        int tw = BitmapWidth(trackBitmap);
        int th = BitmapHeight(trackBitmap);
        if (!fillBitmap)
            trackBitmap->Draw(screen, x, y, 0, 0, 0, alpha);
        else if (!vertical && tw - hp > 0)
            trackBitmap->BitBlt(screen, x + hp, y, tw - hp, th, hp, 0, alpha);
        else if (vertical && th - hp > 0)
            trackBitmap->BitBlt(screen, x, y + hp, tw, th - hp, 0, hp, alpha);
    }
    if (fillBitmap && hp >= 1)
    {
        // Across the sliding direction the fill is cut to the track's size, or to its own when
        // there is no track.
        IDibBitmap* across = trackBitmap ? trackBitmap : fillBitmap;
        if (vertical)
            fillBitmap->BitBlt(screen, x, y, BitmapWidth(across), hp, 0, 0, alpha);
        else
            fillBitmap->BitBlt(screen, x, y, hp, BitmapHeight(across), 0, 0, alpha);
    }
    if (IDibBitmap* handleBitmap = handle.CurrentBitmap())
    {
        int cx = vertical ? x + thickness / 2 : x + hp;
        int cy = vertical ? y + hp : y + thickness / 2;
        // Centres the handle on the current position and shifts it one pixel right and down while
        // dragged.
        int hx = cx - (BitmapWidth(handleBitmap) >> 1) + (dragging ? 1 : 0);
        int hy = cy - (BitmapHeight(handleBitmap) >> 1) + (dragging ? 1 : 0);
        handleBitmap->Draw(screen, hx, hy, 0, 0, 0, alpha);
    }
}

// ---------------------------------------------------------------------------
// XProgress

XProgress::XProgress(CXElement* parent, TTemplate* t, TWidget* d, WidgetContext* c)
    : XWidget(parent, t, d, c), fraction(0), filledWidth(0)
{
}

XProgress::~XProgress() {}

int XProgress::OnInitWidget()
{
    if (!XWidget::OnInitWidget())
        return 0;
    // Without a TProgress descriptor the widget still counts as set up, but it has no images and
    // draws nothing.
    TProgress* desc = dynamic_cast<TProgress*>(descriptor);
    if (!desc)
        return 1;
    if (!LoadSpriteSetFromImageData(m_pGame, &empty, &desc->emptyImage))
        return 0;
    return LoadSpriteSetFromImageData(m_pGame, &full, &desc->fullImage);
}

void XProgress::SetPercent(int percent)
{
    // Scales to 0..256, so that 256 is the full width after the shift by 8: 50 percent gives 128,
    // and a 200 pixel image shows 100 pixels. Values outside 0..100 are clamped.
    int f = static_cast<int>(static_cast<int64_t>(percent) * 256 / 100);
    f = std::max(0, std::min(256, f));
    if (f == fraction)
        return;
    // Returns before fraction is stored, so the same percentage is not skipped as unchanged once
    // an image is there.
    IDibBitmap* fullBitmap = full.CurrentBitmap();
    if (!fullBitmap)
        return;
    fraction = f;
    filledWidth = (f * BitmapWidth(fullBitmap)) >> 8;
}

void XProgress::GetSize(int& width, int& height)
{
    width = m_rcPosition.width;
    height = m_rcPosition.height;
    if (width > 1 && height > 1)
        return;
    IDibBitmap* e = empty.CurrentOrFirstBitmap();
    IDibBitmap* f = full.CurrentOrFirstBitmap();
    if (width <= 1)
    {
        // The empty image decides, and the full one stands in when the empty one is missing or
        // under 2 pixels.
        width = BitmapWidth(e);
        if (width < 2)
            width = BitmapWidth(f);
    }
    if (height <= 1)
    {
        height = BitmapHeight(e);
        if (height < 2)
            height = BitmapHeight(f);
    }
}

void XProgress::Draw()
{
    IDibBitmap* screen = Screen();
    if (effectiveOpacity.Raw() <= 0 || !screen)
        return;
    int alpha = DrawAlpha();
    if (IDibBitmap* e = empty.CurrentBitmap())
        e->BitBlt(screen, m_rcPosition.x, m_rcPosition.y, BitmapWidth(e), BitmapHeight(e), 0, 0, alpha);
    // The filled part is laid over the whole empty image, cut to filledWidth from the left.
    IDibBitmap* f = full.CurrentBitmap();
    if (f && filledWidth > 0)
        f->BitBlt(screen, m_rcPosition.x, m_rcPosition.y, filledWidth, BitmapHeight(f), 0, 0, alpha);
}

// ---------------------------------------------------------------------------
// XTiledBG

XTiledBG::XTiledBG(CXElement* parent, TTemplate* t, TWidget* d, WidgetContext* c, int repeatX_, int repeatY_)
    : XWidget(parent, t, d, c), repeatX(repeatX_), repeatY(repeatY_), hasSides(false), singleSet(false),
      fullWidth(0), fullHeight(0), grid{}, firstColumn(0), lastColumn(-1), firstRow(0),
      lastRow(-1), columnWidth{0, 0, 0}, rowHeight{0, 0, 0}
{
}

XTiledBG::~XTiledBG() {}

int XTiledBG::LoadTile(ContainedSpriteSet* slot, const CommonString& setName)
{
    return LoadNamedSpriteSet(m_pGame, slot, setName, 0);
}

int XTiledBG::OnInitWidget()
{
    if (!XWidget::OnInitWidget())
        return 0;
    TTiledBG* desc = dynamic_cast<TTiledBG*>(descriptor);
    if (!desc)
        return 0;
    hasSides = desc->sides != 0;
    singleSet = desc->single_set != 0;
    for (int i = 0; i < TILE_COUNT; i++)
    {
        // Without sides only the middle column is loaded; the left and right tiles and the corners
        // stay empty.
        bool side = i != TILE_CENTER && i != TILE_TOP && i != TILE_BOTTOM;
        if (side && !hasSides)
            continue;
        // With a single set, every loaded slot uses the centre tile's name and differs only in its
        // frame.
        const CommonString& name = singleSet ? desc->tiles[TILE_CENTER] : desc->tiles[i];
        if (name.Length() == 0)
            continue;
        if (!LoadTile(&tiles[i], name))
            return 0;
        // One set holds the nine tiles as frames in grid order.
        if (singleSet)
            tiles[i].frame = static_cast<int16_t>(i);
    }
    // The layout's own repeat counts replace those given to the constructor, and must do so before
    // CalcFullSize uses them.
    if (desc->own_tiles)
    {
        repeatX = desc->ownTilesX;
        repeatY = desc->ownTilesY;
    }
    CalcFullSize();
    BuildGrid();
    return 1;
}

void XTiledBG::CalcFullSize()
{
    auto w = [this](int i) { return BitmapWidth(tiles[i].CurrentOrFirstBitmap()); };
    auto h = [this](int i) { return BitmapHeight(tiles[i].CurrentOrFirstBitmap()); };
    // Only the centre is repeated: repeatX 3, a centre 32 wide and sides of 8 give 3 * 32 + 8 + 8
    // = 112.
    fullWidth = repeatX * w(TILE_CENTER) + w(TILE_LEFT) + w(TILE_RIGHT);
    fullHeight = repeatY * h(TILE_CENTER) + h(TILE_TOP) + h(TILE_BOTTOM);
}

void XTiledBG::BuildGrid()
{
    bool column[3] = {false, false, false};
    bool row[3] = {false, false, false};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
        {
            // Slots run row by row, so slot 5 is row 1, column 2. A column or row counts as
            // present when at least one of its tiles has a bitmap.
            grid[r][c] = tiles[r * 3 + c].CurrentBitmap();
            if (grid[r][c])
            {
                column[c] = true;
                row[r] = true;
            }
        }
    column[0] = column[0] && hasSides;
    column[2] = column[2] && hasSides;
    // Trims the range to the outermost columns and rows present: with only the middle column,
    // first and last are both 1. An empty middle between two sides stays in the range with width
    // 0.
    firstColumn = column[0] ? 0 : (column[1] ? 1 : 2);
    lastColumn = column[2] ? 2 : (column[1] ? 1 : 0);
    firstRow = row[0] ? 0 : (row[1] ? 1 : 2);
    lastRow = row[2] ? 2 : (row[1] ? 1 : 0);
    // Nothing at all: an empty range, so nothing is drawn.
    if (!column[0] && !column[1] && !column[2])
        lastColumn = -1;
    if (!row[0] && !row[1] && !row[2])
        lastRow = -1;
    for (int c = 0; c < 3; c++)
    {
        columnWidth[c] = 0;
        for (int r = 0; r < 3; r++)
            if (grid[r][c])
            {
                // The topmost tile present sets the width for its whole column, so tiles in one
                // column need equal widths to join without gaps or overlaps. Row heights work the
                // same way from the leftmost tile.
                columnWidth[c] = BitmapWidth(grid[r][c]);
                break;
            }
    }
    for (int r = 0; r < 3; r++)
    {
        rowHeight[r] = 0;
        for (int c = 0; c < 3; c++)
            if (grid[r][c])
            {
                rowHeight[r] = BitmapHeight(grid[r][c]);
                break;
            }
    }
}

void XTiledBG::GetSize(int& width, int& height)
{
    width = fullWidth > 0 ? fullWidth : m_rcPosition.width;
    height = fullHeight > 0 ? fullHeight : m_rcPosition.height;
}

void XTiledBG::Draw()
{
    IDibBitmap* screen = Screen();
    // The constructor's values also form an empty range, so a background whose grid was not built
    // draws nothing.
    if (!screen || firstColumn > lastColumn || firstRow > lastRow)
        return;
    int alpha = DrawAlpha();
    int y = m_rcPosition.y;
    for (int r = firstRow; r <= lastRow; r++)
    {
        int rowTimes = r == 1 ? repeatY : 1;
        for (int ry = 0; ry < rowTimes; ry++)
        {
            int x = m_rcPosition.x;
            for (int c = firstColumn; c <= lastColumn; c++)
            {
                int columnTimes = c == 1 ? repeatX : 1;
                for (int cx = 0; cx < columnTimes; cx++)
                {
                    // A missing tile leaves a hole: x still advances by the column's width, so the
                    // tiles after it keep their places.
                    if (grid[r][c])
                        grid[r][c]->Draw(screen, x, y, 0, 0, 0, alpha);
                    x += columnWidth[c];
                }
            }
            y += rowHeight[r];
        }
    }
}

// ---------------------------------------------------------------------------
// Texts

XText::XText(CXElement* parent, TTemplate* t, TWidget* d, WidgetContext* c) : XWidget(parent, t, d, c)
{
    look.textR = look.textG = look.textB = 255;
}

XText::~XText() {}

int XText::OnInitWidget()
{
    if (!XWidget::OnInitWidget())
        return 0;
    TWText* desc = dynamic_cast<TWText*>(descriptor);
    // A missing descriptor is accepted here, leaving the caption empty and nothing to draw.
    // XTextMulti makes its own check and refuses.
    if (!desc)
        return 1;
    caption = desc->text.caption;
    GetLocalizedCaption(caption);
    look.SetUp(m_pGame, desc->text);
    return 1;
}

void XText::GetSize(int& width, int& height)
{
    width = m_rcPosition.width;
    height = m_rcPosition.height;
    if (width <= 1 && look.font && caption.Length() > 0)
        width = look.font->Length2(caption.GetDataConst());
    if (height <= 1 && look.font)
        height = look.font->GetCharHeight();
}

void XText::Draw()
{
    IDibBitmap* screen = Screen();
    if (effectiveOpacity.Raw() <= 0 || caption.Length() == 0 || !look.font || !screen)
        return;
    look.font->TextOut(screen, m_rcPosition.x, m_rcPosition.y, caption.GetDataConst(), look.textR, look.textG,
                       look.textB, look.textEffect, TextAlpha(), nullptr);
}

XTextMulti::XTextMulti(CXElement* parent, TTemplate* t, TWidget* d, WidgetContext* c)
    : XText(parent, t, d, c), formatter(nullptr), wrapWidth(100), lineAlign(1), rowAddDy(0)
{
}

XTextMulti::~XTextMulti()
{
    delete formatter;
}

int XTextMulti::OnInitWidget()
{
    if (!XText::OnInitWidget())
        return 0;
    TTextMulti* desc = dynamic_cast<TTextMulti*>(descriptor);
    if (!desc)
        return 0;
    lineAlign = desc->mt_align;
    rowAddDy = desc->row_add_dy;
    // A width of 0 in the layout means 100. The fields must be filled before FormatText, which
    // hands them to the formatter.
    wrapWidth = desc->width != 0 ? desc->width : 100;
    return FormatText();
}

// Rebuilds the line breaks from the current caption, font and wrapWidth. The old formatter is
// deleted each time, so no pointer to it may be kept across this call. A missing font fails; an
// empty caption succeeds with nothing formatted.
int XTextMulti::FormatText()
{
    delete formatter;
    formatter = new CQuandelTextFormat();
    formatter->alignment = lineAlign;
    formatter->width = wrapWidth;
    if (!look.font)
        return 0;
    if (caption.Length() == 0)
        return 1;
    return formatter->FormatText(wrapWidth, look.font, caption.GetDataConst()) == 1 ? 1 : 0;
}

void XTextMulti::GetSize(int& width, int& height)
{
    if (caption.Length() > 0 && look.font && formatter)
    {
        width = wrapWidth;
        // rowAddDy is counted for the last line too: three lines of height 16 with rowAddDy 2 give
        // 54.
        height = formatter->GetNumStrings() * (look.font->GetCharHeight() + rowAddDy);
        return;
    }
    width = 5;
    height = 5;
}

void XTextMulti::ReInitWidgetPosition()
{
    InitWidgetPosition();
    ApplyAlignType();
    // Breaks lines at wrapWidth, not at the width the new position gives.
    FormatText();
}

void XTextMulti::Draw()
{
    IDibBitmap* screen = Screen();
    if (effectiveOpacity.Raw() <= 0 || caption.Length() == 0 || !look.font || !formatter || !screen)
        return;
    formatter->TextOut(screen, m_rcPosition.x, m_rcPosition.y, look.font, look.textR, look.textG, look.textB,
                       look.textEffect, TextAlpha(), rowAddDy, nullptr);
}

XTextInfo::XTextInfo(CXElement* parent, TTemplate* t, TWidget* d, WidgetContext* c)
    : XText(parent, t, d, c), infoType(0)
{
}

XTextInfo::~XTextInfo() {}

// Runs the XText setup for font and colours, then replaces the layout's caption with one of the
// game object's strings, chosen by infoType. Without a TTextInfo descriptor infoType stays 0.
int XTextInfo::OnInitWidget()
{
    if (!XText::OnInitWidget())
        return 0;
    TTextInfo* desc = dynamic_cast<TTextInfo*>(descriptor);
    if (desc)
        infoType = desc->infoType;
    if (!m_pGame)
        return 0;
    switch (infoType)
    {
    case 0:
        caption = m_pGame->m_strInfoText;
        break;
    case 1:
        caption = m_pGame->m_strBuildDate;
        break;
    case 3:
        caption = m_pGame->m_strStoreLink;
        break;
    case 4:
        caption = m_pGame->m_strStoreLink2;
        break;
    // A number without a string, such as 2, makes the setup fail instead of showing the layout's
    // caption.
    default:
        return 0;
    }
    return 1;
}
