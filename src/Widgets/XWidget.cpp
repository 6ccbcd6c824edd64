/*
 * Builds a tree of widgets from template descriptors, then places, fades, draws and sends input
 * through it. A dialog creates each child and initialises it at once, and the root aligns the
 * whole tree when the sizes are known. On each tick a dialog runs its children and deletes those
 * with destroyPending set, so a fade only has to set that flag. Keys and touches go down to a
 * modal, focused or topmost child, while messages climb through OnMessage until a dialog has an
 * action bound to the command. Handlers may delete the sender, so life tokens tell whether a
 * dialog still exists.
 */
#include "XWidget.h"

#include "BitmapFont.h"
#include "DibBitmap.h"
#include "EngineLog.h"
#include "GameBase.h"
#include "LocManager2.h"
#include "MathHelpers.h"
#include "SpriteSet.h"
#include "UILayout.h"
#include "XMoreWidgets.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Seconds are multiplied by this to give ticks. The raw form has 8 fraction bits, so it is 33 *
// 256 = 8448.
constexpr int32_t TICKS_PER_SECOND_RAW = 8448; // 33.0 in 24.8
// For a duration d with 8 fraction bits, the opacity change per tick is 65280 * 256 / d.
// FadeStepForDuration takes 4 bits off d, which leaves a factor of 16 here.
constexpr int32_t FULL_OPACITY_X16 = 1044480;  // 255.0 * 16

// The duration in ticks with 8 fraction bits.
int64_t SecondsToTicks24_8(FIXED_FLOAT seconds)
{
    // The product is taken in 64 bits because a raw value above 254200, about 993 seconds, would
    // overflow 32. One second is raw 256: 256 * 8448 >> 8 = 8448, or 33.0 ticks.
    return (static_cast<int64_t>(seconds.Raw()) * TICKS_PER_SECOND_RAW) >> 8;
}

// Gives null both for null and for an element that is not a widget, so callers test one result.
// The cast rests on what IsWidget answers.
XWidget* AsWidget(CXElement* element)
{
    return element && element->IsWidget() ? static_cast<XWidget*>(element) : nullptr;
}

// The dialogs whose children are being made, outermost first. A layout may
// name a dialog inside itself (as a child, a grandchild or its background);
// building that again would never end.
std::vector<const TWidget*> g_DialogsUnderConstruction;

// Compares descriptor pointers and not ids, so the same description is found at whatever depth it
// is being built.
bool IsUnderConstruction(const TWidget* descriptor)
{
    return std::find(g_DialogsUnderConstruction.begin(), g_DialogsUnderConstruction.end(), descriptor) !=
           g_DialogsUnderConstruction.end();
}

// Keeps the stack in step with the nesting of calls: the entry is removed on every way out of the
// scope, early returns included.
class ScopedConstruction
{
public:
    explicit ScopedConstruction(const TWidget* descriptor)
    {
        g_DialogsUnderConstruction.push_back(descriptor);
    }
    ~ScopedConstruction() { g_DialogsUnderConstruction.pop_back(); }
    // A copy would pop the stack a second time and remove the entry of an outer dialog.
    ScopedConstruction(const ScopedConstruction&) = delete;
    ScopedConstruction& operator=(const ScopedConstruction&) = delete;
};

} // namespace

// Drops the fraction by rounding down, so 0.5 s, which is 16.5 ticks, gives 16. Negative seconds
// stay negative (-1 s gives -33), and IsFadingOut relies on that for a fade-out that is never due.
int FadeSecondsToTicks(FIXED_FLOAT seconds)
{
    return static_cast<int>(SecondsToTicks24_8(seconds) >> 8);
}

// The raw opacity change per tick. One second gives d = 8448 and d >> 4 = 528, so the step is
// 1044480 / 528 = 1978. 33 such steps add 65274 of 65280, and a 34th, clamped by the caller, ends
// the fade.
FIXED_FLOAT FadeStepForDuration(FIXED_FLOAT duration)
{
    int64_t d = SecondsToTicks24_8(duration);
    // Below one sixteenth of a tick the divisor would be 0: a one-tick fade.
    if ((d >> 4) <= 0)
        return FIXED_FLOAT::FromRaw(OPACITY_FULL_RAW);
    int64_t step = FULL_OPACITY_X16 / (d >> 4);
    // A duration above about 65280 ticks divides to 0, and a step of 0 would never change the
    // opacity. The fade then takes a single tick.
    if (step <= 0)
        return FIXED_FLOAT::FromRaw(OPACITY_FULL_RAW);
    return FIXED_FLOAT::FromRaw(static_cast<int32_t>(step));
}

// ---------------------------------------------------------------------------
// XWidget

XWidget::XWidget(CXElement* parent, TTemplate* widgetTemplate_, TWidget* descriptor_, WidgetContext* context_)
    : CXElement(parent, nullptr), widgetTemplate(widgetTemplate_), descriptor(descriptor_),
      ownsDescriptor(false), destroyPending(false), ticks(0), opacity(FIXED_FLOAT::FromRaw(OPACITY_FULL_RAW)),
      effectiveOpacity(FIXED_FLOAT::FromRaw(OPACITY_FULL_RAW)), fadingIn(false), fadeInDelayTicks(0),
      fadeInStep(), fadingOut(false), fadeOutDelayTicks(0), fadeOutStep(), alignX(0), alignY(0),
      alignXInParent(0), alignYInParent(0), m_Life(std::make_shared<int>(0))
{
    // The context is copied, so the caller may pass a local one, as DoActionStepCreate does.
    if (context_)
        context = *context_;
    // Without a name in the context the id of the descriptor stands in. StoreBackAction matches
    // saved contexts by this name, so an empty one would leave the widget out of the back action.
    if ((!context_ || context.name.Length() == 0) && descriptor)
        context.name = descriptor->id;
}

XWidget::~XWidget()
{
    // The flag is set by DisplayWidget for a descriptor that was read for this widget alone; the
    // others are left to their template.
    if (ownsDescriptor)
        SafeDelete(descriptor);
}

void XWidget::RunProcess()
{
    // The widget's own clock, which the fade delays are compared with. It advances before the fade
    // is processed, so the first call already works with tick 1.
    ticks++;
    ProcessFadeInOutEffect();
}

void XWidget::Hide()
{
    // Cleared before the focus moves, since the parent's walk accepts visible widgets only and has
    // to pass this one by.
    m_bVisible = false;
    if (m_pParent && m_pParent->GetActiveObjectPtr() == this)
        m_pParent->SetNextActiveObject(WKEY_DOWN);
}

bool XWidget::SetNextActiveObject(int)
{
    return false;
}

bool XWidget::SetPrevActiveObject(int)
{
    return false;
}

bool XWidget::IsWidget()
{
    return true;
}

int XWidget::OnInitWidget()
{
    InitWidgetPosition();
    // A root does not fade and keeps the full opacity given by the constructor.
    if (IsRoot())
        return 1;
    if (context.fadeIn >= 1)
    {
        fadingIn = true;
        // The delays are compared with ticks, which is 0 for a new widget, so the plain delay is
        // also the tick at which the fade starts.
        fadeInDelayTicks = FadeSecondsToTicks(context.fadeInDelay);
        fadeInStep = FadeStepForDuration(context.fadeInDuration);
    }
    if (context.fadeOut >= 1)
    {
        fadingOut = true;
        // A delay of 0 or below is left alone by the adjustment that follows: 0 starts leaving at
        // once, a negative one never does.
        fadeOutDelayTicks = FadeSecondsToTicks(context.fadeOutDelay);
        // A notice never starts leaving before it has started to appear.
        if (fadeOutDelayTicks >= 1 && fadeOutDelayTicks < fadeInDelayTicks)
            fadeOutDelayTicks = fadeInDelayTicks;
        fadeOutStep = FadeStepForDuration(context.fadeOutDuration);
    }
    // A widget that is to fade in starts at 0, so it stays unseen during its delay.
    opacity = fadingIn ? FIXED_FLOAT() : FIXED_FLOAT::FromRaw(OPACITY_FULL_RAW);
    UpdateEffectiveOpacity();
    return 1;
}

bool XWidget::IsInteractive()
{
    return false;
}

bool XWidget::IsButtonWidget()
{
    return false;
}

bool XWidget::IsGroupWidget()
{
    return false;
}

bool XWidget::IsRoot()
{
    return false;
}

// Sets the position afresh from the context, in screen coordinates: a parent at (100, 50) and a
// context of (8, -4) give (108, 46). Alignment is not applied yet, because it needs sizes that a
// dialog learns only from its children; ApplyAlignType does it later.
void XWidget::InitWidgetPosition()
{
    alignX = context.alignX;
    alignY = context.alignY;
    alignXInParent = context.alignXInParent;
    alignYInParent = context.alignYInParent;
    int x = 0;
    int y = 0;
    if (!IsRoot() && m_pParent)
    {
        XWidget* parent = AsWidget(m_pParent);
        if (parent)
            parent->GetOrigin(x, y);
        else
        {
            TCoordRect2D rect = m_pParent->GetPosition();
            x = rect.x;
            y = rect.y;
        }
        x += context.x;
        y += context.y;
    }
    int width = descriptor ? descriptor->width : 1;
    int height = descriptor ? descriptor->height : 1;
    // The stored size is at least 1. The GetSize overrides below take 1 or less as not given and
    // measure the picture, text or screen instead.
    m_rcPosition = TCoordRect2D{x, y, std::max(1, width), std::max(1, height)};
}

// Moves this widget alone; the override in XDialog carries the children along.
void XWidget::OffsetWidgetPosition(int dx, int dy)
{
    m_rcPosition.x += dx;
    m_rcPosition.y += dy;
}

void XWidget::GetOrigin(int& x, int& y)
{
    x = m_rcPosition.x;
    y = m_rcPosition.y;
}

void XWidget::GetSize(int& width, int& height)
{
    width = m_rcPosition.width;
    height = m_rcPosition.height;
}

TCoordRect2D XWidget::GetDrawingRect()
{
    TCoordRect2D rect{0, 0, 0, 0};
    GetOrigin(rect.x, rect.y);
    GetSize(rect.width, rect.height);
    return rect;
}

// The delay is an absolute tick of this widget's clock. A negative one never comes due, which
// keeps a fade-out armed but idle.
bool XWidget::IsFadingOut()
{
    return fadingOut && fadeOutDelayTicks >= 0 && ticks >= fadeOutDelayTicks;
}

// A fade-out wins over a fade-in. The fade-in ends by reaching full opacity, as fadingIn itself
// stays set.
bool XWidget::IsFadingIn()
{
    return !IsFadingOut() && fadingIn && ticks >= fadeInDelayTicks && opacity.Raw() < OPACITY_FULL_RAW;
}

// Only marks the widget. The parent's RunProcessChildren looks at destroyPending right after this
// tick and does the delete, so a widget is not destroyed in the middle of its own tick.
void XWidget::ProcessFadeInOutEffect()
{
    if (IsFadingOut())
    {
        // One tick at opacity 0 is drawn before the destroy is due.
        if (opacity.Raw() <= 0)
        {
            destroyPending = true;
            return;
        }
        // Clamped at 0: from raw 1000 with a step of 1978 the result is 0, and the next tick marks
        // the widget.
        ApplyOpacity(FIXED_FLOAT::FromRaw(std::max(0, opacity.Raw() - fadeOutStep.Raw())));
    }
    else if (IsFadingIn())
    {
        int64_t raised = static_cast<int64_t>(opacity.Raw()) + fadeInStep.Raw();
        ApplyOpacity(FIXED_FLOAT::FromRaw(static_cast<int32_t>(std::min<int64_t>(OPACITY_FULL_RAW, raised))));
    }
}

void XWidget::UpdateEffectiveOpacity()
{
    XWidget* parent = AsWidget(m_pParent);
    // Dialogs use their own opacity and not a product with that of the parent. A parent at full
    // opacity is passed over as well, because the product below would dim the child: 65280 * 65280
    // >> 16 is 65025, one level short.
    if (IsRoot() || IsGroupWidget() || !parent || parent->effectiveOpacity.Raw() == OPACITY_FULL_RAW)
    {
        effectiveOpacity = opacity;
        return;
    }
    // 64 bits are needed, as two full values multiply to more than a signed 32-bit number holds.
    // 128.0 under 128.0 is 32768 * 32768 >> 16 = 16384, which is 64.0.
    int64_t product = static_cast<int64_t>(opacity.Raw()) * parent->effectiveOpacity.Raw();
    effectiveOpacity = FIXED_FLOAT::FromRaw(static_cast<int32_t>(product >> 16));
}

void XWidget::ApplyOpacity(FIXED_FLOAT value)
{
    opacity = value;
    UpdateEffectiveOpacity();
    // Each child works out its effective value again, since it multiplies by the one just changed.
    // A child dialog comes out as before, because it keeps to its own opacity.
    for (int i = 0; i < m_Children.GetCount(); i++)
        if (XWidget* child = AsWidget(m_Children[i]))
            child->UpdateEffectiveOpacity();
    if (descriptor && descriptor->type == WIDGET_TYPE_DIALOG)
    {
        XDialog* dialog = dynamic_cast<XDialog*>(this);
        if (dialog && dialog->background)
            dialog->background->ApplyOpacity(value);
    }
}

FIXED_FLOAT XWidget::GetOpacity()
{
    return effectiveOpacity;
}

void XWidget::ApplySimilarOpacityToAllChildren(FIXED_FLOAT value)
{
    // Set before the descent, since the children multiply by the effective value of their parent.
    opacity = value;
    UpdateEffectiveOpacity();
    for (int i = 0; i < m_Children.GetCount(); i++)
        if (XWidget* child = AsWidget(m_Children[i]))
        {
            child->ApplySimilarOpacityToAllChildren(value);
            child->UpdateEffectiveOpacity();
        }
    XDialog* dialog = dynamic_cast<XDialog*>(this);
    // The background is also a child, so it has its value already unless
    // it was taken out of the children.
    if (dialog && dialog->background && m_Children.IndexOf(dialog->background) < 0)
        dialog->background->ApplySimilarOpacityToAllChildren(value);
}

// InitWidgetPosition discards the earlier alignment shift of this widget, so the one applied now
// is not added to it.
void XWidget::ReInitWidgetPosition()
{
    InitWidgetPosition();
    ApplyAlignType();
}

void XWidget::DeleteAllChildWidgets()
{
    // Goes from the end and checks the index again, since deleting one child may take others out
    // of the list. A child leaves the list before its delete, so the list holds no dead pointer
    // while destructors run.
    for (int i = m_Children.GetCount() - 1; i >= 0; i--)
    {
        if (i >= m_Children.GetCount())
            continue;
        CXElement* child = m_Children[i];
        RemoveChild(child);
        delete child;
    }
}

// Depth first and starting with this widget itself, so a dialog also finds itself by its own id.
// The first match wins when ids repeat, and a null id finds nothing.
XWidget* XWidget::FindChildWithWidgetId(const char* id)
{
    if (!id)
        return nullptr;
    if (descriptor && descriptor->id.GetDataConst() && std::strcmp(descriptor->id.GetDataConst(), id) == 0)
        return this;
    for (int i = 0; i < m_Children.GetCount(); i++)
        if (XWidget* child = AsWidget(m_Children[i]))
            if (XWidget* found = child->FindChildWithWidgetId(id))
                return found;
    return nullptr;
}

void XWidget::SheduleDestroyWithEffect(FIXED_FLOAT delay, FIXED_FLOAT duration)
{
    // No delay and no fade: the widget goes when the parent next runs it, without a tick at
    // opacity 0.
    if (delay.Raw() == 0 && duration.Raw() == 0)
    {
        destroyPending = true;
        return;
    }
    // Turned into an absolute tick: a delay of 1 s asked for at tick 100 falls due at 133. The
    // fade then starts from the opacity reached by that moment, even if a fade-in was unfinished.
    fadeOutDelayTicks = ticks + FadeSecondsToTicks(delay);
    fadeOutStep = FadeStepForDuration(duration);
    fadingOut = true;
}

// Waiting for a fade-in counts as fading, so a control that has not appeared yet takes no input
// either.
bool XWidget::IsFadingThisOrParentNow()
{
    for (XWidget* w = this; w; w = AsWidget(w->m_pParent))
        if (w->IsFadingOut() || w->IsFadingIn() || w->IsWaitingForFadeIn())
            return true;
    return false;
}

// The nearest widget with a fade decides. A button that is fading in inside a dialog that is
// fading out answers false here and true in IsFadingInThisOrParentNow.
bool XWidget::IsFadingOutThisOrParentNow()
{
    for (XWidget* w = this; w; w = AsWidget(w->m_pParent))
    {
        if (w->IsFadingOut())
            return true;
        if (w->IsFadingIn() || w->IsWaitingForFadeIn())
            return false;
    }
    return false;
}

bool XWidget::IsFadingInThisOrParentNow()
{
    for (XWidget* w = this; w; w = AsWidget(w->m_pParent))
    {
        if (w->IsFadingOut())
            return false;
        if (w->IsFadingIn() || w->IsWaitingForFadeIn())
            return true;
    }
    return false;
}

// A borrowed pointer into the descriptor, sent as wparam. A receiver that keeps the id has to copy
// it, as the descriptor can go away with the widget.
const char* XWidget::Id2WParam() const
{
    return descriptor ? descriptor->id.GetDataConst() : nullptr;
}

// Leaves the caption as it was when there is no text id or no localisation manager, so callers put
// the fallback text in first.
void XWidget::GetLocalizedCaption(CommonString& caption)
{
    if (m_pGame && m_pGame->m_pLocManager && descriptor && descriptor->txtid.Length() > 0)
        caption = m_pGame->m_pLocManager->LoadString(descriptor->txtid.GetData());
}

// Shifts from the present position, so a second call without InitWidgetPosition would shift twice.
// The own size pulls back and the parent's size pushes forward: a width of 100 with alignX 1 in a
// parent of 320 with alignXInParent 1 gives dx = 50 - 160 = -110, so x moves from 0 to 110.
void XWidget::ApplyAlignType()
{
    if (!IsRoot())
    {
        int w = 0;
        int h = 0;
        GetSize(w, h);
        int dx = alignX == 0 ? 0 : (alignX == 1 ? (w >> 1) : w);
        int dy = alignY == 0 ? 0 : (alignY == 1 ? (h >> 1) : h);
        if (m_pParent)
        {
            int pw = 0;
            int ph = 0;
            if (XWidget* parent = AsWidget(m_pParent))
                parent->GetSize(pw, ph);
            else
            {
                TCoordRect2D rect = m_pParent->GetPosition();
                pw = rect.width;
                ph = rect.height;
            }
            if (alignXInParent == 1)
                dx -= pw / 2;
            else if (alignXInParent == 2)
                dx -= pw;
            if (alignYInParent == 1)
                dy -= ph / 2;
            else if (alignYInParent == 2)
                dy -= ph;
        }
        OffsetWidgetPosition(-dx, -dy);
    }
    // A root is not moved itself, but the walk through its children still takes place.
    for (int i = 0; i < m_Children.GetCount(); i++)
        if (XWidget* child = AsWidget(m_Children[i]))
            child->ApplyAlignType();
}

// Focus is a chain: each ancestor up to the game must have the next one down as its active object.
// The active button of a dialog that is not itself active answers false.
bool XWidget::IsFocused()
{
    CXElement* p = this;
    CXElement* e = m_pParent;
    while (e && e != static_cast<CXElement*>(m_pGame))
    {
        if (e->GetActiveObjectPtr() != p)
            return false;
        p = e;
        e = e->GetParent();
    }
    return true;
}

// Takes the whole part of the effective opacity, so text dims together with the dialog around it.
unsigned char XWidget::TextAlpha() const
{
    return ClampByte(effectiveOpacity.ToInt());
}

IDibBitmap* XWidget::Screen() const
{
    return m_pGame ? m_pGame->m_pScreenBitmap : nullptr;
}

// ---------------------------------------------------------------------------
// Pictures

ContainedSpriteSet::ContainedSpriteSet() : ownsSet(false), referenced(false), spriteSet(nullptr), frame(0) {}

ContainedSpriteSet::~ContainedSpriteSet()
{
    Release();
}

void ContainedSpriteSet::Release()
{
    // An owned set is deleted, a shared one gets its reference back; the loader never sets both
    // flags. The fields are cleared so that a second call, such as the one from the destructor,
    // does nothing.
    if (ownsSet)
        delete spriteSet;
    else if (referenced && spriteSet)
        spriteSet->ReleaseReference();
    spriteSet = nullptr;
    ownsSet = false;
    referenced = false;
}

// Null for a frame outside the set, so callers test the bitmap and need no range check of their
// own.
IDibBitmap* ContainedSpriteSet::BitmapAt(int index) const
{
    if (!spriteSet || !spriteSet->frames || index < 0 || index >= spriteSet->frameCount)
        return nullptr;
    return spriteSet->frames[index];
}

IDibBitmap* ContainedSpriteSet::CurrentBitmap() const
{
    return BitmapAt(frame);
}

// Lets XImage be measured even when its frame number is out of range; its drawing uses
// CurrentBitmap and shows nothing then.
IDibBitmap* ContainedSpriteSet::CurrentOrFirstBitmap() const
{
    IDibBitmap* bitmap = CurrentBitmap();
    return bitmap ? bitmap : BitmapAt(0);
}

int ContainedSpriteSet::FrameCount() const
{
    return spriteSet && spriteSet->frames ? spriteSet->frameCount : 0;
}

namespace
{

void CutImageExtension(CommonString& name)
{
    int length = name.Length();
    // A shorter name would put tail before the start of the text.
    if (length <= 3)
        return;
    const char* tail = name.GetDataConst() + length - 4;
    // The match is case-sensitive and covers these two endings: menu.png becomes menu, while
    // menu.PNG stays as it is.
    if (std::strcmp(tail, ".jpg") != 0 && std::strcmp(tail, ".png") != 0)
        return;
    // Copied out first, because the source characters belong to the string that is about to be
    // assigned.
    std::string cut(name.GetDataConst(), static_cast<size_t>(length - 4));
    name = cut.c_str();
}

} // namespace

// Either name can stand for both: bg.jpg with an empty second name gives bg and bg. With both
// empty the result is 0, and the caller has no picture to load.
int PrepareFileAFilePaths(CommonString& file, CommonString& afile)
{
    CommonString colour = file;
    CommonString alpha = afile;
    file = "";
    afile = "";
    if (colour.Length() == 0 && alpha.Length() == 0)
        return 0;
    if (colour.Length() == 0)
        colour = alpha;
    if (alpha.Length() == 0)
        alpha = colour;
    CutImageExtension(colour);
    CutImageExtension(alpha);
    file = colour;
    afile = alpha;
    return 1;
}

// Returns 0 for a failure, which makes the initialisation of the widget fail. A set name that is
// not found, or an image without files, returns 1 and leaves the widget without a picture. The
// fields of the holder are overwritten without a Release, so an empty holder is expected.
int LoadSpriteSetFromImageData(CGameBase* game, ContainedSpriteSet* holder, ImageDesc* image)
{
    if (!holder || !image)
        return 0;
    if (image->source == 1)
    {
        CSpriteSetManager* manager = game ? game->GetSpriteSetManager() : nullptr;
        if (!manager)
            return 0;
        CSpriteSet* set = manager->GetSpriteSetNamed(image->set.GetDataConst());
        if (set && set->AddReference() != 1)
            return 0;
        holder->spriteSet = set;
        holder->referenced = set != nullptr;
        holder->ownsSet = false;
        holder->frame = image->frame;
        return 1;
    }
    CommonString file = image->file;
    CommonString afile = image->afile;
    if (!PrepareFileAFilePaths(file, afile))
        return 1;
    // Held by a unique_ptr, so the early return below frees it again.
    std::unique_ptr<CSpriteSet> set(new CSpriteSet());
    // A count below 1 in the descriptor is taken as one frame in that direction.
    int n = std::max<int>(1, image->framesX);
    int m = std::max<int>(1, image->framesY);
    if (n == 1)
        set->DefineSpriteSetMulti(game, file.GetDataConst(), afile.GetDataConst(), 1, m);
    else
        set->DefineSpriteSetSingle(game, file.GetDataConst(), afile.GetDataConst(), n, m);
    if (image->textureFormat == 1)
        set->force8888Texture = true;
    if (set->AddReference() == 0)
        return 0;
    holder->spriteSet = set.release();
    holder->ownsSet = true;
    holder->referenced = false;
    holder->frame = image->frame;
    return 1;
}

// Wraps the name in a temporary descriptor so that the shared-set path above does the work. The
// frame is set afterwards even when the name was not found; BitmapAt then answers null.
int LoadNamedSpriteSet(CGameBase* game, ContainedSpriteSet* holder, const CommonString& setName, int frame)
{
    ImageDesc named;
    named.source = 1;
    named.set = setName;
    named.frame = 0;
    if (!LoadSpriteSetFromImageData(game, holder, &named))
        return 0;
    holder->frame = static_cast<int16_t>(frame);
    return 1;
}

TextLook::TextLook() : textR(0), textG(0), textB(0), textEffect(0), font(nullptr) {}

// Three layers, each over the last: the style named by the text or else the default of the layout,
// and then the overrides of the text itself. The font comes from the style alone, and without one
// buttons and check boxes draw no caption.
void TextLook::SetUp(CGameBase* game, const TextDesc& text)
{
    CUILayout* layout = game ? game->UILayout() : nullptr;
    UILayout_StyleData* style = nullptr;
    if (layout)
    {
        style = layout->GetStyleById(text.style);
        if (!style)
            style = layout->GetDefaultStyle();
    }
    if (style)
    {
        styleId = style->id;
        fontId = style->fontId;
        textR = style->r;
        textG = style->g;
        textB = style->b;
        textEffect = style->effect;
        font = style->font;
    }
    if (text.overrides & TEXT_OVERRIDE_COLOR)
    {
        textR = text.color[0];
        textG = text.color[1];
        textB = text.color[2];
    }
    if (text.overrides & TEXT_OVERRIDE_EFFECT)
        textEffect = text.effect;
    // The fonts know seven effects; anything else would index past them.
    if (textEffect >= EFFECT_COUNT)
        textEffect = 0;
}

// ---------------------------------------------------------------------------
// XImage

XImage::XImage(CXElement* parent, TTemplate* t, TWidget* d, WidgetContext* c) : XWidget(parent, t, d, c) {}

XImage::~XImage() {}

void XImage::Draw()
{
    IDibBitmap* bitmap = image.CurrentBitmap();
    IDibBitmap* screen = Screen();
    if (effectiveOpacity.Raw() <= 0 || !bitmap || !screen)
        return;
    bitmap->Draw(screen, m_rcPosition.x, m_rcPosition.y, 0, 0, 0, DrawAlpha());
}

int XImage::OnInitWidget()
{
    if (!XWidget::OnInitWidget())
        return 0;
    TImage* desc = dynamic_cast<TImage*>(descriptor);
    if (!desc)
        return 1;
    return LoadSpriteSetFromImageData(m_pGame, &image, &desc->image);
}

// Each side is decided on its own: a descriptor of 50 by 0 with a picture of 32 by 24 gives 50 by
// 24. Without a picture a missing side is 0.
void XImage::GetSize(int& width, int& height)
{
    width = m_rcPosition.width;
    height = m_rcPosition.height;
    if (width > 1 && height > 1)
        return;
    IDibBitmap* bitmap = image.CurrentOrFirstBitmap();
    if (width <= 1)
        width = bitmap ? BitmapWidth(bitmap) : 0;
    if (height <= 1)
        height = bitmap ? BitmapHeight(bitmap) : 0;
}

// ---------------------------------------------------------------------------
// XButton

XButton::XButton(CXElement* parent, TTemplate* t, TWidget* d, WidgetContext* c)
    : XImage(parent, t, d, c), softKeySide(0), stateFrames(3), noTextShift(false), shiftImage(false),
      pressed(false), enabled(true)
{
}

XButton::~XButton() {}

int XButton::OnInitWidget()
{
    // Goes straight to XWidget and passes XImage by, as the picture is loaded below from the
    // button's own descriptor.
    if (!XWidget::OnInitWidget())
        return 0;
    TButton* desc = dynamic_cast<TButton*>(descriptor);
    if (!desc)
        return 1;
    if (!LoadSpriteSetFromImageData(m_pGame, &image, &desc->image))
        return 0;
    softKeySide = static_cast<int8_t>(desc->shoulder);
    // The real frame count of a loaded set wins over the number in the descriptor.
    stateFrames = image.spriteSet ? static_cast<int8_t>(image.spriteSet->frameCount)
                                  : static_cast<int8_t>(desc->image.framesX & 0xff);
    caption = desc->text.caption;
    GetLocalizedCaption(caption);
    look.SetUp(m_pGame, desc->text);
    return 1;
}

// Fits the state to the frames there are. Pressed gives 2 with three or more frames, 1 with two,
// else 0. Disabled needs a fourth frame and then overrides the other states.
int XButton::StateFrame()
{
    int frame = 0;
    if (pressed)
        frame = stateFrames > 2 ? 2 : (stateFrames == 2 ? 1 : 0);
    else if (stateFrames >= 2 && IsFocused())
        frame = 1;
    if (!enabled && stateFrames >= 4)
        frame = 3;
    return frame;
}

// Unlike in XImage, one missing side replaces both with the size of the picture. With no picture
// the stored values stay, and they are at least 1.
void XButton::GetSize(int& width, int& height)
{
    width = m_rcPosition.width;
    height = m_rcPosition.height;
    if (width >= 2 && height > 1)
        return;
    if (IDibBitmap* bitmap = image.BitmapAt(StateFrame()))
    {
        width = BitmapWidth(bitmap);
        height = BitmapHeight(bitmap);
    }
}

// The hit box is that of the picture, or of the caption when there is no set, centred in the
// widget. At x = 100, a width of 40 and a picture of 30 give cx = 120 and accept 105 to 134. An
// odd width loses a pixel, as both halves are rounded down.
bool XButton::Contains(int x, int y)
{
    int w = 0;
    int h = 0;
    GetSize(w, h);
    int cx = m_rcPosition.x + (w >> 1);
    int cy = m_rcPosition.y + (h >> 1);
    int boxW = 0;
    int boxH = 0;
    if (image.spriteSet)
    {
        IDibBitmap* bitmap = image.BitmapAt(StateFrame());
        if (!bitmap)
            return false;
        boxW = BitmapWidth(bitmap);
        boxH = BitmapHeight(bitmap);
    }
    else if (caption.Length() > 0 && look.font)
    {
        boxW = look.font->Length2(caption.GetDataConst());
        boxH = look.font->GetCharHeight();
    }
    else
        return false;
    return cx - (boxW >> 1) <= x && x < cx + (boxW >> 1) && cy - (boxH >> 1) <= y && y < cy + (boxH >> 1);
}

void XButton::CalcCenter(int& x, int& y)
{
    int w = 0;
    int h = 0;
    GetSize(w, h);
    x = m_rcPosition.x + (w >> 1);
    y = m_rcPosition.y + (h >> 1);
}

void XButton::Draw()
{
    if (effectiveOpacity.Raw() <= 0)
        return;
    DrawButtonBackground();
    DrawButtonText();
}

void XButton::DrawButtonBackground()
{
    IDibBitmap* screen = Screen();
    if (!image.spriteSet || !screen)
        return;
    int frame = pressed ? 2 : (IsFocused() ? 1 : 0);
    // A set without the wanted frame falls back to the first one.
    if (frame >= image.spriteSet->frameCount)
        frame = 0;
    // During a fade the button is drawn as at rest, in line with IgnoresInput, which turns input
    // away for the same time.
    bool fading = IsFadingThisOrParentNow();
    if (fading)
        frame = 0;
    image.frame = static_cast<int16_t>(frame);
    IDibBitmap* bitmap = image.CurrentBitmap();
    if (!bitmap)
        return;
    int w = 0;
    int h = 0;
    GetSize(w, h);
    int x = m_rcPosition.x + (w >> 1) - (BitmapWidth(bitmap) >> 1);
    int y = m_rcPosition.y + (h >> 1) - (BitmapHeight(bitmap) >> 1);
    if (pressed && shiftImage && !fading)
    {
        x++;
        y++;
    }
    bitmap->Draw(screen, x, y, 0, 0, 0, DrawAlpha());
}

void XButton::DrawButtonText()
{
    IDibBitmap* screen = Screen();
    if (caption.Length() == 0 || !look.font || !screen)
        return;
    int w = 0;
    int h = 0;
    GetSize(w, h);
    int x = m_rcPosition.x + (w >> 1) - (look.font->Length2(caption.GetDataConst()) >> 1);
    int y = m_rcPosition.y + (h >> 1) - (look.font->GetCharHeight() >> 1);
    if (pressed && !noTextShift && !IsFadingThisOrParentNow())
    {
        x++;
        y++;
    }
    look.font->TextOut(screen, x, y, caption.GetDataConst(), look.textR, look.textG, look.textB,
                       look.textEffect, TextAlpha(), nullptr);
}

bool XButton::IgnoresInput()
{
    return !enabled || !m_bVisible || IsFadingThisOrParentNow();
}

// The press only marks the button. The command goes out on the release, and only if the press was
// not cancelled in between. Keys other than select are reported as handled too.
bool XButton::NotifyKeyEvent(int key, int event)
{
    if (IgnoresInput())
        return false;
    if (key == WKEY_SELECT && event == 1)
    {
        pressed = true;
        SendMessage(m_pParent, XMSG_PRESSED, reinterpret_cast<intptr_t>(Id2WParam()), 0, false);
    }
    else if (key == WKEY_SELECT && event == 0 && pressed)
    {
        pressed = false;
        // The receiver may delete this button: nothing below touches it.
        SendMessage(m_pParent, XMSG_COMMAND, reinterpret_cast<intptr_t>(Id2WParam()), 0, false);
    }
    return true;
}

// The touch path shared by buttons and check boxes; released is what a completed touch does. The
// capture brings later moves and the release here even outside the button, so dragging off clears
// pressed and dragging back sets it again. A release outside makes no call.
bool XButton::TrackPointer(int x, int y, int type, void (*released)(XButton*))
{
    bool captured = m_pGame && m_pGame->XGetCapture() == this;
    if (IgnoresInput())
    {
        // A press held while the dialog began to fade ends without a
        // command, but the capture must not outlive the touch: every later
        // touch of the screen would come here and be ignored.
        if (type == POINTER_RELEASED && captured)
        {
            m_pGame->XReleaseCapture();
            pressed = false;
        }
        return false;
    }
    if (type == POINTER_PRESSED)
    {
        pressed = true;
        if (m_pGame)
            m_pGame->XSetCapture(this);
        SendMessage(m_pParent, XMSG_PRESSED, reinterpret_cast<intptr_t>(Id2WParam()), 0, false);
    }
    else if (type == POINTER_MOVED && captured)
        pressed = Contains(x, y);
    else if (type == POINTER_RELEASED && captured)
    {
        // Let go before the callback, which may delete this button and would leave the game with a
        // dead pointer as its capture.
        m_pGame->XReleaseCapture();
        pressed = Contains(x, y);
        if (pressed)
        {
            // Cleared before the callback as well, since no member may be touched after it.
            pressed = false;
            released(this);
        }
    }
    return true;
}

bool XButton::NotifyPointerEvent(int x, int y, int type)
{
    return TrackPointer(x, y, type,
                        [](XButton* button)
                        {
                            // The receiver may delete this button: the send is the last step.
                            button->SendMessage(button->GetParent(), XMSG_COMMAND,
                                                reinterpret_cast<intptr_t>(button->Id2WParam()), 0, false);
                        });
}

bool XButton::IsEnabled()
{
    return enabled;
}

bool XButton::IsButton()
{
    return true;
}

int XButton::GetSoftKeyId()
{
    return softKeySide;
}

// A dialog calls this before it moves the focus, so a select key held on this button sends no
// command when it is let go.
void XButton::CancelActiveState()
{
    pressed = false;
}

bool XButton::IsInteractive()
{
    return true;
}

bool XButton::IsButtonWidget()
{
    return true;
}

// ---------------------------------------------------------------------------
// XCheckBox

XCheckBox::XCheckBox(CXElement* parent, TTemplate* t, TWidget* d, WidgetContext* c)
    : XButton(parent, t, d, c), checked(false), textAlign(1), textOffset(TCheckBox::DEFAULT_TEXT_OFFSET)
{
}

XCheckBox::~XCheckBox() {}

int XCheckBox::OnInitWidget()
{
    if (!XButton::OnInitWidget())
        return 0;
    TCheckBox* desc = dynamic_cast<TCheckBox*>(descriptor);
    if (desc)
    {
        // XButton has loaded the unchecked picture by now. This is the second set, and a failure
        // of either one fails the widget.
        if (!LoadSpriteSetFromImageData(m_pGame, &checkedImage, &desc->checkedImage))
            return 0;
        textAlign = desc->textAlign;
        textOffset = desc->textOffset;
    }
    shiftImage = true;
    return 1;
}

// An explicit offset wins. Otherwise the width of a space parts the caption from a picture that
// stands beside it, and a centred caption gets no gap.
int XCheckBox::CaptionGap() const
{
    if (textOffset != TCheckBox::DEFAULT_TEXT_OFFSET)
        return textOffset;
    return textAlign == 1 && look.font ? look.font->Length2(" ") : 0;
}

void XCheckBox::GetSize(int& width, int& height)
{
    width = m_rcPosition.width;
    height = m_rcPosition.height;
    if (width >= 2 && height > 1)
        return;
    IDibBitmap* a = image.BitmapAt(0);
    IDibBitmap* b = checkedImage.BitmapAt(0);
    // The larger of the two pictures counts, so toggling does not change the size. Pictures of 20
    // and 24, a text of 60 and a gap of 5 give 24 + 65 = 89 side by side, or max(24, 65) = 65 when
    // centred.
    int boxW = std::max(a ? BitmapWidth(a) : 0, b ? BitmapWidth(b) : 0);
    int boxH = std::max(a ? BitmapHeight(a) : 0, b ? BitmapHeight(b) : 0);
    int textW = 1;
    int textH = 1;
    if (look.font)
    {
        textW = look.font->Length2(caption.GetDataConst()) + CaptionGap();
        textH = look.font->GetCharHeight();
    }
    if (height <= 1)
        height = std::max(boxH, textH);
    if (width <= 1)
        width = textAlign == 1 ? boxW + textW : std::max(boxW, textW);
}

// The whole rectangle reacts, caption included, where a button with a picture takes only the
// picture.
bool XCheckBox::Contains(int x, int y)
{
    TCoordRect2D rect{m_rcPosition.x, m_rcPosition.y, 0, 0};
    GetSize(rect.width, rect.height);
    return PtInRect(x, y, &rect) != 0;
}

void XCheckBox::Draw()
{
    IDibBitmap* screen = Screen();
    if (!screen)
        return;
    int frame = StateFrame();
    ContainedSpriteSet& set = checked ? checkedImage : image;
    int count = set.FrameCount();
    // An empty set makes this -1, which is raised to 0 below. CurrentBitmap is then null, and only
    // the caption is drawn.
    if (frame >= count)
        frame = count - 1;
    bool fading = IsFadingThisOrParentNow();
    if (fading && frame > 0)
        frame = 0;
    set.frame = static_cast<int16_t>(std::max(0, frame));
    int w = 0;
    int h = 0;
    GetSize(w, h);
    int cx = m_rcPosition.x + (w >> 1);
    int cy = m_rcPosition.y + (h >> 1);
    bool shift = pressed && shiftImage && !fading;
    IDibBitmap* bitmap = set.CurrentBitmap();
    if (bitmap)
    {
        int x = textAlign == 1 ? m_rcPosition.x : cx - (BitmapWidth(bitmap) >> 1);
        int y = textAlign == 1 ? m_rcPosition.y : cy - (BitmapHeight(bitmap) >> 1);
        if (shift)
        {
            x++;
            y++;
        }
        bitmap->Draw(screen, x, y, 0, 0, 0, DrawAlpha());
    }
    if (caption.Length() == 0 || !look.font)
        return;
    int y = cy - (look.font->GetCharHeight() >> 1);
    int x = textAlign == 1 ? m_rcPosition.x + (bitmap ? BitmapWidth(bitmap) : 0)
                           : cx - (look.font->Length2(caption.GetDataConst()) >> 1);
    // The gap is added in both layouts, so an explicit offset also moves a centred caption off the
    // middle.
    x += CaptionGap();
    if (pressed && !noTextShift && !fading)
    {
        x++;
        y++;
    }
    look.font->TextOut(screen, x, y, caption.GetDataConst(), look.textR, look.textG, look.textB,
                       look.textEffect, TextAlpha(), nullptr);
}

void XCheckBox::Toggle()
{
    // Flipped before the message, so that lparam and a receiver asking the check box both show the
    // new state.
    checked = !checked;
    // The receiver may delete this check box: the send is the last step.
    SendMessage(m_pParent, XMSG_CHECK_TOGGLED, reinterpret_cast<intptr_t>(Id2WParam()), checked ? 1 : 0,
                false);
}

bool XCheckBox::NotifyKeyEvent(int key, int event)
{
    if (IgnoresInput())
        return false;
    if (key == WKEY_SELECT && event == 1)
    {
        pressed = true;
        SendMessage(m_pParent, XMSG_PRESSED, reinterpret_cast<intptr_t>(Id2WParam()), 0, false);
    }
    else if (key == WKEY_SELECT && event == 0)
    {
        pressed = false;
        Toggle();
    }
    return true;
}

bool XCheckBox::NotifyPointerEvent(int x, int y, int type)
{
    // The cast holds because TrackPointer passes on its own this, which is an XCheckBox here.
    return TrackPointer(x, y, type, [](XButton* button) { static_cast<XCheckBox*>(button)->Toggle(); });
}

// Sends no message, so a caller can set the state without running the handler of a toggle.
void XCheckBox::Check(bool value)
{
    checked = value;
}

// ---------------------------------------------------------------------------
// XDialog

XDialog::XDialog(CXElement* parent, TTemplate* t, TWidget* d, WidgetContext* c)
    : XWidget(parent, t, d, c), hitMode(0), centerTilesX(1), centerTilesY(1), sizeMethod(0),
      background(nullptr), hasFillColor(false), fillR(0), fillG(0), fillB(0)
{
}

XDialog::~XDialog()
{
    // Done here because the destructor of XWidget does not delete children. For an XRoot the list
    // is already empty at this point.
    DeleteAllChildWidgets();
}

// The type is checked before the cast. A dialog without a fitting descriptor gets null and cannot
// build children.
TDialog* XDialog::DialogDescriptor() const
{
    if (!descriptor || (descriptor->type != WIDGET_TYPE_DIALOG && descriptor->type != WIDGET_TYPE_ROOT))
        return nullptr;
    return static_cast<TDialog*>(descriptor);
}

// The order matters. The tile repeats are read before the children are made, as a tiled background
// takes them over. The children come before GetSize, which may measure the background, and before
// the focus, which needs someone to go to.
int XDialog::OnInitWidget()
{
    if (!XWidget::OnInitWidget())
        return 0;
    TDialog* desc = DialogDescriptor();
    if (desc)
    {
        centerTilesX = desc->bgCenterTilesX;
        centerTilesY = desc->bgCenterTilesY;
        sizeMethod = desc->size_method;
    }
    if (!CreateAndInitChildren())
        return 0;
    // The arguments are the fields themselves: a missing size is worked out now and stored, so
    // that later calls find it given.
    GetSize(m_rcPosition.width, m_rcPosition.height);
    if (desc && desc->fillColor.flag > 0)
    {
        hasFillColor = true;
        fillR = desc->fillColor.r;
        fillG = desc->fillColor.g;
        fillB = desc->fillColor.b;
    }
    m_pActiveObject = nullptr;
    hitMode = IsRoot() || !desc ? 0 : desc->hitMode;
    if (hitMode == DIALOG_HIT_SCREEN)
        SetModal(true);
    // A modal child takes the focus at once. Otherwise the focus starts out empty and MoveFocus
    // picks a child.
    if (CXElement* modal = FindModalChild())
        m_pActiveObject = modal;
    else
        SetNextActiveObject(WKEY_DOWN);
    SendMessage(m_pParent, XMSG_DIALOG_INITIALIZED, reinterpret_cast<intptr_t>(Id2WParam()), 0, false);
    return 1;
}

int XDialog::CreateAndInitChildren()
{
    TDialog* desc = DialogDescriptor();
    if (!desc)
        return 0;
    // Covers the background and all children, so a dialog further down that names this one again
    // is refused.
    ScopedConstruction building(desc);
    // A name with no widget behind it is passed over, but a background that exists and cannot be
    // made fails the whole dialog.
    if (desc->background.Length() > 0)
        if (TWidget* bg = GetTWidgetPtr(desc->background))
        {
            background = CreateAndInitChild(bg, nullptr);
            if (!background)
                return 0;
        }
    for (int i = 0; i < desc->group.children.GetCount(); i++)
    {
        WidgetContext* entry = desc->group.children[i];
        TWidget* child =
            entry && widgetTemplate ? widgetTemplate->GetWidget(entry->name.GetDataConst()) : nullptr;
        // An entry whose widget is not in the template is skipped; one that is found but cannot be
        // made ends the build.
        if (!child)
            continue;
        if (!CreateAndInitChild(child, entry))
            return 0;
    }
    // Only the root aligns, once and over the finished tree; a nested dialog doing it too would
    // shift its children twice. A nested dialog passes on its opacity instead, which is 0 when it
    // is to fade in.
    if (!IsRoot())
        ApplyOpacity(opacity);
    else
        ApplyAlignType();
    return 1;
}

// Null stands for an unknown type, a dialog inside itself, a failed initialisation and a deletion
// by a handler alike. The descriptor is not freed here, so DisplayWidget can delete the one it
// read after a null.
XWidget* XDialog::CreateAndInitChild(TWidget* desc, WidgetContext* context_)
{
    if (!desc)
        return nullptr;
    if (IsUnderConstruction(desc))
    {
        EngineLog(LOG_ERROR, "Widgets", "%s: a dialog that holds itself", desc->id.GetDataConst());
        return nullptr;
    }
    XWidget* widget = nullptr;
    switch (desc->type)
    {
    case WIDGET_TYPE_IMAGE:
        widget = new XImage(this, widgetTemplate, desc, context_);
        break;
    case WIDGET_TYPE_TEXT:
        widget = new XText(this, widgetTemplate, desc, context_);
        break;
    case WIDGET_TYPE_BUTTON:
        widget = new XButton(this, widgetTemplate, desc, context_);
        break;
    case WIDGET_TYPE_DIALOG:
        widget = new XDialog(this, widgetTemplate, desc, context_);
        break;
    case WIDGET_TYPE_PROGRESS:
        widget = new XProgress(this, widgetTemplate, desc, context_);
        break;
    case WIDGET_TYPE_TILEDBG:
        widget = new XTiledBG(this, widgetTemplate, desc, context_, centerTilesX, centerTilesY);
        break;
    case WIDGET_TYPE_TUNER:
        widget = new XTuner(this, widgetTemplate, desc, context_);
        break;
    case WIDGET_TYPE_TEXT_MULTI:
        widget = new XTextMulti(this, widgetTemplate, desc, context_);
        break;
    case WIDGET_TYPE_CHECKBOX:
        widget = new XCheckBox(this, widgetTemplate, desc, context_);
        break;
    case WIDGET_TYPE_TEXT_INFO:
        widget = new XTextInfo(this, widgetTemplate, desc, context_);
        break;
    default:
        return nullptr;
    }
    // Initialising sends messages (607 climbs to the screens), whose
    // handlers may delete this dialog or the new child.
    std::weak_ptr<int> alive = LifeToken();
    // Both tokens are needed: a handler may delete the child alone, and the removal below touches
    // this dialog as well as the child.
    std::weak_ptr<int> childAlive = widget->LifeToken();
    const int initialised = widget->OnInitWidget();
    if (alive.expired() || childAlive.expired())
        return nullptr;
    if (!initialised)
    {
        RemoveChild(widget);
        delete widget;
        return nullptr;
    }
    return widget;
}

TWidget* XDialog::GetTWidgetPtr(const CommonString& id)
{
    return widgetTemplate ? widgetTemplate->GetWidget(id.GetDataConst()) : nullptr;
}

void XDialog::GetSize(int& width, int& height)
{
    width = m_rcPosition.width;
    height = m_rcPosition.height;
    if (width >= 2 && height >= 2)
        return;
    int w = 0;
    int h = 0;
    // With sizeMethod 1 the background supplies a missing side, otherwise the screen does. A
    // descriptor of 200 by 0 over a background of 320 by 48 gives 200 by 48.
    if (background && sizeMethod == 1)
        background->GetSize(w, h);
    else if (m_pGame)
    {
        w = m_pGame->m_nScreenWidth;
        h = m_pGame->m_nScreenHeight;
        // The size of the bitmap itself is preferred to the numbers held by the game, as long as
        // it is positive.
        if (IDibBitmap* screen = Screen())
        {
            w = BitmapWidth(screen) > 0 ? BitmapWidth(screen) : w;
            h = BitmapHeight(screen) > 0 ? BitmapHeight(screen) : h;
        }
    }
    if (width <= 1)
        width = w;
    if (height <= 1)
        height = h;
}

// There are three reaches: the whole screen, the rectangle together with the visible children, or
// the visible children alone, so that touches between them fall through.
bool XDialog::Contains(int x, int y)
{
    if (hitMode == DIALOG_HIT_SCREEN)
        return true;
    if (hitMode == DIALOG_HIT_POSITION)
    {
        const TCoordRect2D& r = m_rcPosition;
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
            return true;
    }
    for (int i = 0; i < m_Children.GetCount(); i++)
        if (m_Children[i] && m_Children[i]->IsVisible() && m_Children[i]->Contains(x, y))
            return true;
    return false;
}

// Positions are stored in screen coordinates and not relative to the dialog, so its child widgets
// have to move by the same amount.
void XDialog::OffsetWidgetPosition(int dx, int dy)
{
    XWidget::OffsetWidgetPosition(dx, dy);
    for (int i = 0; i < m_Children.GetCount(); i++)
        if (m_Children[i] && m_Children[i]->IsWidget())
            static_cast<XWidget*>(m_Children[i])->OffsetWidgetPosition(dx, dy);
}

void XDialog::RunProcess()
{
    ticks++;
    // The dialog's own fade goes first, so that the children's ticks work with its new opacity.
    ProcessFadeInOutEffect();
    RunProcessChildren();
}

void XDialog::RunProcessChildren()
{
    // A child's tick or a 606 handler may remove or delete any child, or
    // this dialog: the walk goes over a copy, skips children that are gone
    // and stops when this dialog is.
    std::vector<CXElement*> children(m_Children.GetData(), m_Children.GetData() + m_Children.GetCount());
    std::weak_ptr<int> alive = LifeToken();
    for (size_t n = children.size(); n-- > 0;)
    {
        CXElement* child = children[n];
        // Only the pointer is compared, so a child that was deleted by an earlier one is not
        // touched.
        if (!child || m_Children.IndexOf(child) < 0)
            continue;
        child->RunProcess();
        if (alive.expired())
            return;
        // The list is searched again before child is read, as its own tick may have led to its
        // deletion.
        if (m_Children.IndexOf(child) < 0 || !child->IsWidget() ||
            !static_cast<XWidget*>(child)->destroyPending)
            continue;
        XWidget* gone = static_cast<XWidget*>(child);
        // Copied before the delete, which may free the descriptor; the message below still needs
        // the characters.
        CommonString id = gone->descriptor ? gone->descriptor->id : CommonString();
        if (background == gone)
            background = nullptr;
        RemoveChild(gone);
        delete gone;
        // Sent to this dialog itself, whose OnMessage hands on anything but a command to the
        // parent.
        SendMessage(this, XMSG_CHILD_FADED_OUT, reinterpret_cast<intptr_t>(id.GetDataConst()), 0, false);
        if (alive.expired())
            return;
    }
}

void XDialog::DrawChild(CXElement* child)
{
    if (!child)
        return;
    bool wasTransparent = child->IsTransparent();
    // A transparent or modal dialog has its children draw as transparent for this one call; their
    // own setting is put back afterwards.
    bool lend = IsTransparent() || m_bModal;
    if (lend)
        child->SetTransparent(true);
    if (child->IsVisible())
        child->Draw();
    if (lend)
        child->SetTransparent(wasTransparent);
}

void XDialog::DrawBackground()
{
    IDibBitmap* screen = Screen();
    if (!hasFillColor || !screen)
        return;
    int sw = BitmapWidth(screen);
    int sh = BitmapHeight(screen);
    // A side that was not given runs to the edge of the screen: x = 20 on a screen 320 wide fills
    // 300.
    int w = m_rcPosition.width > 1 ? m_rcPosition.width : sw - m_rcPosition.x;
    int h = m_rcPosition.height > 1 ? m_rcPosition.height : sh - m_rcPosition.y;
    if (m_rcPosition.x == 0 && m_rcPosition.y == 0 && w == sw && h == sh)
        screen->ClearBitmap(fillR, fillG, fillB);
    else
        screen->FillRectangle(m_rcPosition.x, m_rcPosition.y, w, h, fillR, fillG, fillB);
}

void XDialog::Draw()
{
    if (!m_bVisible)
        return;
    DrawBackground();
    // First to last, so later children cover earlier ones. The pointer walk goes the other way to
    // reach the topmost child first.
    for (int i = 0; i < m_Children.GetCount(); i++)
        DrawChild(m_Children[i]);
}

void XDialog::DrawExcept(CXElement* except)
{
    if (!m_bVisible)
        return;
    DrawBackground();
    for (int i = 0; i < m_Children.GetCount(); i++)
        if (m_Children[i] != except)
            DrawChild(m_Children[i]);
}

// Draws from first up to but not including last: with A, B, C and D, first B and last D draw B and
// C. A null first starts at the bottom and a null or unknown last goes on to the top, while an
// unknown first draws nothing. The fill colour is left to Draw and DrawExcept.
void XDialog::DrawZOrder(CXElement* first, CXElement* last)
{
    if (!m_bVisible)
        return;
    int from = first ? m_Children.IndexOf(first) : 0;
    if (from < 0)
        return;
    int to = last ? m_Children.IndexOf(last) : -1;
    if (to < 0)
        to = m_Children.GetCount();
    for (int i = from; i < to; i++)
        DrawChild(m_Children[i]);
}

// Starting with null and passing back each result goes through the children in order. The last
// child and one that is not in the list both give null.
CXElement* XDialog::GetNextChildWidgetAfter(CXElement* child)
{
    int count = m_Children.GetCount();
    if (count == 0)
        return nullptr;
    if (!child)
        return m_Children[0];
    int index = m_Children.IndexOf(child);
    return index >= 0 && index + 1 < count ? m_Children[index + 1] : nullptr;
}

// Goes by the type in the descriptor and does not ask about visibility, so a hidden dialog is
// found too.
XWidget* XDialog::ChildDialogShown()
{
    for (int i = 0; i < m_Children.GetCount(); i++)
    {
        XWidget* w = AsWidget(m_Children[i]);
        if (w && w->descriptor && w->descriptor->type == WIDGET_TYPE_DIALOG)
            return w;
    }
    return nullptr;
}

// Goes round the ring once, leaving out the start. Adding count keeps the remainder from going
// negative: backwards from 0 among 4 children, (0 - 1 + 4) % 4 = 3. An empty list leaves at the
// first test, before any division.
bool XDialog::WalkFocus(int direction)
{
    int count = m_Children.GetCount();
    int start = m_Children.IndexOf(m_pActiveObject);
    if (start < 0)
        return false;
    for (int index = (start + direction + count) % count; index != start;
         index = (index + direction + count) % count)
    {
        CXElement* candidate = m_Children[index];
        m_pActiveObject = candidate;
        if (!candidate)
            continue;
        // A candidate is made active and told so before it is tested, even if it is then passed
        // over.
        candidate->OnSetFocus();
        XWidget* w = AsWidget(candidate);
        if (w && w->IsInteractive() && w->IsVisible())
            return true;
    }
    // No other child can take the focus, so it returns to where it was, and the false lets an
    // outer dialog move its own focus instead.
    m_pActiveObject = m_Children[start];
    return false;
}

bool XDialog::MoveFocus(int key, int direction)
{
    int count = m_Children.GetCount();
    if (!m_pActiveObject)
    {
        if (count == 0)
            return true;
        // One step before the wanted child: going forwards, a start at the last makes the walk
        // begin with the first.
        m_pActiveObject = direction > 0 ? m_Children[count - 1] : m_Children[0];
    }
    // The active child is asked first. A nested dialog that moves its own focus, or keeps it on
    // its only control, ends the matter here.
    bool delegated =
        direction > 0 ? m_pActiveObject->SetNextActiveObject(key) : m_pActiveObject->SetPrevActiveObject(key);
    if (delegated)
        return true;
    int interactive = 0;
    for (int i = 0; i < count; i++)
    {
        XWidget* w = AsWidget(m_Children[i]);
        if (w && w->IsInteractive() && w->IsVisible())
            interactive++;
    }
    XWidget* focused = AsWidget(m_pActiveObject);
    // The only control there is already has the focus, so the key counts as handled and OnSetFocus
    // is not called again.
    if (interactive == 1 && focused && focused->IsInteractive() && focused->IsVisible())
        return true;
    return WalkFocus(direction);
}

bool XDialog::SetNextActiveObject(int key)
{
    return MoveFocus(key, +1);
}

bool XDialog::SetPrevActiveObject(int key)
{
    return MoveFocus(key, -1);
}

void XDialog::RemoveChildAt(int index)
{
    // Tested before the base call, while the index still names this child.
    if (index >= 0 && index < m_Children.GetCount() && m_Children[index] == background)
        background = nullptr;
    XWidget::RemoveChildAt(index);
    // If the removal left no focus, the walk starts at the last child and so begins with the
    // first. When no other child is fit, the focus stays on the last.
    if (!m_pActiveObject && m_Children.GetCount() > 0)
    {
        m_pActiveObject = m_Children[m_Children.GetCount() - 1];
        WalkFocus(+1);
    }
}

bool XDialog::NotifyKeyEvent(int key, int event)
{
    return NotifyKeyEventWidgetHelper(key, event);
}

bool XDialog::NotifyKeyEventWidgetHelper(int key, int event)
{
    // A modal child gets every key, and nothing after this runs while there is one.
    if (CXElement* modal = FindModalChild())
        return modal->NotifyKeyEvent(key, event);
    // The range test needs the four arrow codes to lie together from WKEY_LEFT to WKEY_DOWN. It
    // acts on the press only, and when the focus cannot move, the key goes on to the code below.
    if (event == 1 && key >= WKEY_LEFT && key <= WKEY_DOWN)
    {
        // Arrows are swallowed while this dialog fades, so the focus stays put.
        if (IsFadingIn() || IsFadingOut())
            return true;
        if (m_pActiveObject)
            m_pActiveObject->CancelActiveState();
        bool moved =
            (key == WKEY_RIGHT || key == WKEY_DOWN) ? SetNextActiveObject(key) : SetPrevActiveObject(key);
        if (moved)
            return true;
    }
    if (m_pGame && (m_pGame->LastKeyCodeIsSmartphoneYes() || m_pGame->LastKeyCodeIsSmartphoneNo()))
    {
        // The yes key looks for a button of side 1 and the no key for side 2. The button found is
        // then worked as if select had been used on it.
        int side = m_pGame->LastKeyCodeIsSmartphoneYes() ? 1 : 2;
        for (int i = 0; i < m_Children.GetCount(); i++)
        {
            XWidget* w = AsWidget(m_Children[i]);
            if (!w || !w->IsVisible() || !w->IsButtonWidget() || w->GetSoftKeyId() != side)
                continue;
            // While select is locked the soft key is swallowed, and letting it go lifts the lock.
            if (m_pGame->IsKeyLocked(WKEY_SELECT))
            {
                if (event == 0)
                    m_pGame->UnLockKeys();
                return true;
            }
            if (w->IsFadingThisOrParentNow())
                break;
            m_pActiveObject = w;
            // On true the method leaves at once, because the command may have deleted this dialog.
            if (w->NotifyKeyEvent(WKEY_SELECT, event))
                return true;
            break;
        }
    }
    return CXElement::NotifyKeyEvent(key, event);
}

bool XDialog::NotifyPointerEvent(int x, int y, int type)
{
    return NotifyPointerEventWidgetHelper(x, y, type);
}

bool XDialog::NotifyPointerEventWidgetHelper(int x, int y, int type)
{
    if (!m_bVisible)
        return false;
    if (CXElement* modal = FindModalChild())
    {
        // The modal child gets the touch wherever it falls, and it counts as handled whatever the
        // child answers, so nothing behind it reacts.
        m_pActiveObject = modal;
        modal->NotifyPointerEvent(x, y, type);
        return true;
    }
    for (int i = m_Children.GetCount() - 1; i >= 0; i--)
    {
        CXElement* child = m_Children[i];
        if (!child || !child->IsVisible() || !(child->Contains(x, y) || child->IsModal()))
            continue;
        XWidget* w = AsWidget(child);
        // The check climbs to the ancestors, so while this dialog itself fades none of its widgets
        // takes the touch.
        if (w && w->IsFadingThisOrParentNow())
            continue;
        m_pActiveObject = child;
        return child->NotifyPointerEvent(x, y, type);
    }
    // A touch on the dialog's own area is kept even with no child under it, so that what lies
    // behind is not hit.
    return Contains(x, y) || m_bModal;
}

int XDialog::OnMessage(CXElement*, int code, intptr_t wparam, intptr_t lparam)
{
    // Presses, toggles and faded-out children are not handled here but go up level by level, so an
    // outer element can react to what happens in a nested dialog.
    if (code != XMSG_COMMAND)
        return m_pParent ? SendMessage(m_pParent, code, wparam, lparam, false) : 0;
    const char* command = reinterpret_cast<const char*>(wparam);
    TDialog* desc = DialogDescriptor();
    if (desc && command)
        for (int i = 0; i < desc->group.commands.GetCount(); i++)
        {
            ChildAction* binding = desc->group.commands[i];
            // The command is the id of the control that sent it. The first binding that matches
            // decides, and the command ends here even when its action is missing.
            if (!binding || binding->code != XMSG_COMMAND || !binding->command.IsEqual(command))
                continue;
            // Taken before the action, which may delete this dialog; the done message is sent only
            // if the dialog still exists.
            std::weak_ptr<int> alive = LifeToken();
            if (binding->action.IsEqual(gc_strBackActionId))
            {
                DoBackAction();
                if (!alive.expired())
                    SendMessage(this, XMSG_ACTION_DONE, reinterpret_cast<intptr_t>(gc_strBackActionId), 0,
                                false);
                return 1;
            }
            TAction* action = widgetTemplate ? widgetTemplate->GetAction(binding->action) : nullptr;
            if (action)
            {
                DoAction(action);
                if (!alive.expired())
                    SendMessage(this, XMSG_ACTION_DONE,
                                reinterpret_cast<intptr_t>(action->name.GetDataConst()), 0, false);
            }
            return 1;
        }
    // No binding matched here, but an outer dialog or the root may have one.
    if (m_pParent)
        SendMessage(m_pParent, XMSG_COMMAND, wparam, lparam, false);
    return 1;
}

void XDialog::ApplyContextFadeIn(XWidget* widget, const WidgetContext& c)
{
    if (!c.fadeIn || (c.fadeInDelay.Raw() == 0 && c.fadeInDuration.Raw() == 0))
        return;
    widget->fadingIn = true;
    // Counted from the present tick of the widget, as ticks need not be 0 any more.
    widget->fadeInDelayTicks = widget->ticks + FadeSecondsToTicks(c.fadeInDelay);
    if (c.fadeInDuration.Raw() > 0)
    {
        widget->fadeInStep = FadeStepForDuration(c.fadeInDuration);
        widget->ApplyOpacity(FIXED_FLOAT());
    }
    else
        widget->ApplyOpacity(FIXED_FLOAT::FromRaw(OPACITY_FULL_RAW));
}

void XDialog::DoActionStepDestroy(const ActionStep& step)
{
    XWidget* widget = FindChildWithWidgetId(step.name.GetDataConst());
    if (!widget)
        return;
    // The fade starts now; the delay in the step is not used. In both cases the delete waits for
    // RunProcessChildren, so later steps of the same action still find the widget.
    if (step.context.fadeOut && step.context.fadeOutDuration.Raw() != 0)
    {
        widget->fadeOutDelayTicks = widget->ticks;
        widget->fadeOutStep = FadeStepForDuration(step.context.fadeOutDuration);
        widget->fadingOut = true;
    }
    else
        widget->destroyPending = true;
}

void XDialog::DoActionStepCreate(const ActionStep& step)
{
    TWidget* desc = GetTWidgetPtr(step.name);
    if (!desc)
        return;
    // The fade-out stays armed for the back action without ever being due.
    WidgetContext c = step.context;
    // -1 s becomes -33 ticks, and IsFadingOut asks for 0 or more. The change is made to the copy,
    // so the step keeps its own delay for the next time.
    c.fadeOutDelay = FIXED_FLOAT::FromInt(-1);
    // Null also when a handler deleted this dialog or the child meanwhile.
    XWidget* widget = CreateAndInitChild(desc, &c);
    if (!widget)
        return;
    // The new widget knows its size by now. Only this widget and its children are aligned, as the
    // rest of the tree has had its shift already.
    widget->ApplyAlignType();
    ApplyContextFadeIn(widget, c);
}

int XDialog::DoAction(TAction* action)
{
    if (!action)
        return 0;
    // The back action is not recorded in its turn, or going back twice would only undo the first
    // time.
    bool isBack = action->name.IsEqual(gc_strBackActionId);
    CQuandelObjPtrArray<WidgetContext*> saved(10);
    // A created step's messages may delete this dialog, and the action with
    // its template: the action ends there.
    std::weak_ptr<int> alive = LifeToken();
    // The token is tested before the steps are read, as the action may be gone together with the
    // dialog.
    for (int i = 0; !alive.expired() && i < action->steps.GetCount(); i++)
    {
        const ActionStep* step = action->steps[i];
        if (!step)
            continue;
        if (step->kind == ACTION_STEP_DESTROY)
        {
            if (!isBack)
                if (XWidget* widget = FindChildWithWidgetId(step->name.GetDataConst()))
                {
                    // Copied while the widget still exists; StoreBackAction uses it to create the
                    // widget again with the same place and fades.
                    WidgetContext* copy = new WidgetContext(widget->context);
                    // A copy that the array did not take has no other holder, so it is deleted
                    // here.
                    if (!saved.Add(copy))
                        delete copy;
                }
            DoActionStepDestroy(*step);
        }
        else
            DoActionStepCreate(*step);
    }
    if (alive.expired())
        return 1;
    // Called after all steps, because StoreBackAction looks for the widgets they created.
    if (!isBack)
        StoreBackAction(action, saved);
    return 1;
}

int XDialog::DoAction(CommonString file, CommonString name)
{
    if (file.Length() == 0 || !m_pGame)
        return 0;
    CommonString quoted = CommonString("\"") + name + CommonString("\"");
    CTemplateReader reader;
    std::unique_ptr<TAction> action(reader.ReadAction(m_pGame, file, quoted.GetDataConst()));
    if (!action)
        return 0;
    std::weak_ptr<int> alive = LifeToken();
    // Both the action and the name belong to this call, so they last even if the dialog is deleted
    // on the way.
    int result = DoAction(action.get());
    if (!alive.expired())
        SendMessage(this, XMSG_ACTION_DONE, reinterpret_cast<intptr_t>(name.GetDataConst()), 0, false);
    return result;
}

// A plain dialog records nothing and so has nothing to go back to; XRoot overrides this and
// DoBackAction with a stack.
void XDialog::StoreBackAction(TAction*, CQuandelObjPtrArray<WidgetContext*>&) {}

void XDialog::DoBackAction() {}

XWidget* XDialog::DisplayWidgetWithParams(TWidget* desc, WidgetContext* c)
{
    // Null also when a handler deleted this dialog or the child meanwhile.
    XWidget* widget = CreateAndInitChild(desc, c);
    if (!widget)
        return nullptr;
    widget->ApplyAlignType();
    ApplyContextFadeIn(widget, widget->context);
    const WidgetContext& own = widget->context;
    if (own.fadeOut)
    {
        // A fade-out with neither delay nor duration removes the widget when this dialog next runs
        // it.
        if (own.fadeOutDelay.Raw() == 0 && own.fadeOutDuration.Raw() == 0)
            widget->destroyPending = true;
        else
        {
            // Counted from the present tick, like the fade-in, in place of what OnInitWidget set.
            widget->fadeOutDelayTicks = widget->ticks + FadeSecondsToTicks(own.fadeOutDelay);
            widget->fadeOutStep = FadeStepForDuration(own.fadeOutDuration);
            widget->fadingOut = true;
        }
    }
    return widget;
}

WidgetContext XDialog::MakeDisplayContext(const char* id, int x, int y, int alignX, int alignY,
                                          int alignXInParent, int alignYInParent, bool fadeIn,
                                          FIXED_FLOAT fadeInDelay, FIXED_FLOAT fadeInDuration, bool fadeOut,
                                          FIXED_FLOAT fadeOutDelay, FIXED_FLOAT fadeOutDuration)
{
    WidgetContext c;
    c.name = id;
    // Narrowed to 16 bits, so the coordinates have to lie from -32768 to 32767; the alignments
    // below have to fit 8 bits.
    c.x = static_cast<int16_t>(x);
    c.y = static_cast<int16_t>(y);
    c.alignX = static_cast<uint8_t>(alignX);
    c.alignY = static_cast<uint8_t>(alignY);
    c.alignXInParent = static_cast<uint8_t>(alignXInParent);
    c.alignYInParent = static_cast<uint8_t>(alignYInParent);
    c.fadeIn = fadeIn ? 1 : 0;
    c.fadeInDelay = fadeInDelay;
    c.fadeInDuration = fadeInDuration;
    c.fadeOut = fadeOut ? 1 : 0;
    c.fadeOutDelay = fadeOutDelay;
    c.fadeOutDuration = fadeOutDuration;
    return c;
}

XWidget* XDialog::DisplayWidget(const char* file, const char* id, int x, int y, int alignX_, int alignY_,
                                int alignXInParent_, int alignYInParent_, bool fadeIn,
                                FIXED_FLOAT fadeInDelay, FIXED_FLOAT fadeInDuration, bool fadeOut,
                                FIXED_FLOAT fadeOutDelay, FIXED_FLOAT fadeOutDuration)
{
    if (!file || !id || !m_pGame)
        return nullptr;
    CommonString quoted = CommonString("\"") + CommonString(id) + CommonString("\"");
    CTemplateReader reader;
    TWidget* desc = reader.ReadWidget(m_pGame, file, quoted.GetDataConst());
    if (!desc)
        return nullptr;
    WidgetContext c = MakeDisplayContext(id, x, y, alignX_, alignY_, alignXInParent_, alignYInParent_, fadeIn,
                                         fadeInDelay, fadeInDuration, fadeOut, fadeOutDelay, fadeOutDuration);
    XWidget* widget = DisplayWidgetWithParams(desc, &c);
    // ownsDescriptor is still false at this point, even for a widget that was created and then
    // deleted again, so the descriptor is freed just once, here.
    if (!widget)
    {
        delete desc;
        return nullptr;
    }
    // From here on the destructor of the widget frees the descriptor.
    widget->ownsDescriptor = true;
    return widget;
}

bool XDialog::IsInteractive()
{
    return true;
}

// Makes UpdateEffectiveOpacity keep the opacity of a dialog apart from that of its parent.
bool XDialog::IsGroupWidget()
{
    return true;
}

void XDialog::DeleteAllChildWidgets()
{
    // The background is among the children deleted next, so the pointer would be left dangling.
    background = nullptr;
    XWidget::DeleteAllChildWidgets();
}

// ---------------------------------------------------------------------------
// XRoot

XRoot::XRoot(CXElement* parent) : XDialog(parent, nullptr, nullptr, nullptr), backStack(1), ownsTemplate(true)
{
}

XRoot::~XRoot()
{
    ClearRoot();
    // The children go before the template, since they point to descriptors inside it.
    DeleteAllChildWidgets();
    if (ownsTemplate)
        SafeDelete(widgetTemplate);
}

void XRoot::RunProcess()
{
    // The root counts no ticks and has no fade of its own; only the children run.
    RunProcessChildren();
}

int XRoot::OnInitWidget()
{
    if (!widgetTemplate || !descriptor)
        return 0;
    if (!XDialog::OnInitWidget())
        return 0;
    // Done last, as it needs the final sizes of both the root and its background.
    InitBackground();
    return 1;
}

bool XRoot::IsRoot()
{
    return true;
}

// The stored actions name widgets of the tree that is being left, so InitRoot empties the stack
// before it builds another.
void XRoot::ClearRoot()
{
    while (backStack.GetCount() > 0)
        delete backStack.Pop();
}

void XRoot::InitBackground()
{
    TRoot* desc =
        descriptor && descriptor->type == WIDGET_TYPE_ROOT ? static_cast<TRoot*>(descriptor) : nullptr;
    if (!background || !desc)
        return;
    int rw = 0, rh = 0, bw = 0, bh = 0;
    GetSize(rw, rh);
    background->GetSize(bw, bh);
    // 2 puts the background at the far edge and 1 in the middle; other values leave it where it
    // is. A larger background hangs over on both sides: (320 - 400) >> 1 = -40.
    int dx = desc->alignBg == 2 ? rw - bw : (desc->alignBg == 1 ? (rw - bw) >> 1 : 0);
    int dy = desc->alignBgV == 2 ? rh - bh : (desc->alignBgV == 1 ? (rh - bh) >> 1 : 0);
    background->OffsetWidgetPosition(dx, dy);
}

int XRoot::InitRoot(CommonString file, const char* rootId)
{
    ClearRoot();
    // The old tree goes first, while the descriptors it points to still exist.
    DeleteAllChildWidgets();
    // A null id takes the first root of the template. The type test is needed for the later casts
    // to dialog and root descriptors.
    auto findRoot = [rootId](TTemplate* t) -> TWidget*
    {
        TWidget* w = rootId ? t->GetWidget(rootId) : t->GetFirstRootWidget();
        return w && w->type == WIDGET_TYPE_ROOT ? w : nullptr;
    };
    // The same file keeps its template and only looks for a root in it, without reading again.
    if (file == fileName && file.Length() > 0)
    {
        if (!widgetTemplate)
            return 0;
        descriptor = findRoot(widgetTemplate);
        if (!descriptor)
            return 0;
    }
    else
    {
        if (ownsTemplate)
            SafeDelete(widgetTemplate);
        widgetTemplate = nullptr;
        descriptor = nullptr;
        CTemplateReader reader;
        TTemplate* read = reader.ReadTemplate(m_pGame, file);
        if (!read)
            return 0;
        TWidget* root = findRoot(read);
        if (!root)
        {
            // Not stored in a member yet, so it has to be freed here.
            delete read;
            return 0;
        }
        widgetTemplate = read;
        ownsTemplate = true;
        descriptor = root;
        fileName = file;
    }
    context.name = descriptor->id;
    // Runs the whole initialisation again. The position is rebuilt from the new descriptor, so no
    // size of the former root remains.
    return OnInitWidget();
}

bool XRoot::ActionCanBeRaisedByChlid(const CommonString& actionName, XWidget* widget)
{
    TDialog* desc = DialogDescriptor();
    if (!desc || !widget)
        return false;
    for (int i = 0; i < desc->group.commands.GetCount(); i++)
    {
        ChildAction* binding = desc->group.commands[i];
        // The command of a binding is the id of a control, so the question is whether that control
        // lies inside the widget.
        if (binding && binding->action == actionName &&
            widget->FindChildWithWidgetId(binding->command.GetDataConst()))
            return true;
    }
    return false;
}

// Builds the reverse of an action just carried out. Destroying A and creating B is stored as
// creating A from its saved context and then destroying B.
void XRoot::StoreBackAction(TAction* action, CQuandelObjPtrArray<WidgetContext*>& saved)
{
    if (!action || action->steps.GetCount() == 0 || action->name.IsEqual(gc_strBackActionId))
        return;
    bool raisable = false;
    // The action is recorded only if a widget it created holds a control that is bound to this
    // same action.
    for (int i = action->steps.GetCount() - 1; i >= 0 && !raisable; i--)
    {
        const ActionStep* step = action->steps[i];
        if (step && step->kind == ACTION_STEP_CREATE)
            raisable =
                ActionCanBeRaisedByChlid(action->name, FindChildWithWidgetId(step->name.GetDataConst()));
    }
    if (!raisable)
        return;
    std::unique_ptr<TAction> inverse(new TAction());
    inverse->name = gc_strBackActionId;
    for (int i = 0; i < action->steps.GetCount(); i++)
    {
        const ActionStep* step = action->steps[i];
        if (!step)
            continue;
        const WidgetContext* c = &step->context;
        int kind = ACTION_STEP_DESTROY;
        if (step->kind == ACTION_STEP_DESTROY)
        {
            c = nullptr;
            // Searched from the end, so the last context saved under a name is used.
            for (int j = saved.GetCount() - 1; j >= 0 && !c; j--)
                if (saved[j] && saved[j]->name == step->name)
                    c = saved[j];
            // Without a saved context the widget could not be put back as it was, so the step is
            // left out.
            if (!c)
                continue;
            kind = ACTION_STEP_CREATE;
        }
        if (!inverse->AddStep(kind))
            return;
        ActionStep* added = inverse->GetLastStep();
        added->name = step->name;
        // For a reversed create this is the context of the step itself, so its fade-out serves
        // when the widget is taken away again.
        added->context = *c;
    }
    // On success the stack holds the action; if the push fails, the unique_ptr deletes it.
    if (backStack.Push(inverse.get()))
        inverse.release();
}

void XRoot::DoBackAction()
{
    if (backStack.GetCount() == 0)
        return;
    // Taken off the stack before it runs and owned here, so it lasts through DoAction even if the
    // root does not. The next call then goes one step further back.
    std::unique_ptr<TAction> action(backStack.Pop());
    DoAction(action.get());
}
