// Live widgets: the element-tree nodes made from layout descriptors. The
// base places, aligns, fades and destroys; images, buttons and check boxes
// show pictures and take presses; dialogs and roots own children made from
// their descriptors and route input to them.
#pragma once
#include "BWidget.h"
#include "CommonString.h"
#include "FixedPoint.h"
#include "QuandelArray.h"
#include "XElement.h"

#include <cstdint>
#include <memory>

class CBitmapFontText;
class CSpriteSet;
class IDibBitmap;

// What widgets tell their parents; wparam is always the sender's layout id
// (or an action's name), which lives as long as the widget or action.
enum WidgetMessageCode
{
    XMSG_PRESSED = 601,
    XMSG_TUNER_SET = 602,
    XMSG_TUNER_DRAG = 603,
    XMSG_CHECK_TOGGLED = 604,
    XMSG_ACTION_DONE = 605,
    XMSG_CHILD_FADED_OUT = 606,
    XMSG_DIALOG_INITIALIZED = 607
};

// Key codes of the widget tree; left and up move the focus backwards.
enum WidgetKeyCode
{
    WKEY_LEFT = 1,
    WKEY_RIGHT = 2,
    WKEY_UP = 3,
    WKEY_DOWN = 4,
    WKEY_SELECT = 5
};

enum PointerEventCode
{
    POINTER_PRESSED = 1,
    POINTER_RELEASED = 2,
    POINTER_MOVED = 3
};

// Full opacity, 255.0 in 24.8.
constexpr int32_t OPACITY_FULL_RAW = 0xff00;

// Ticks (33 a second, rounded down) of a delay in seconds, and the per-tick
// opacity step of a fade lasting `duration` seconds (a full step when the
// duration is too short or too long to give a usable one).
int FadeSecondsToTicks(FIXED_FLOAT seconds);
FIXED_FLOAT FadeStepForDuration(FIXED_FLOAT duration);

class XWidget : public CXElement
{
public:
    XWidget(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context);
    ~XWidget() override;

    void RunProcess() override;
    void Hide() override;
    bool SetNextActiveObject(int key) override;
    bool SetPrevActiveObject(int key) override;
    bool IsWidget() override;

    virtual int OnInitWidget();
    virtual bool IsInteractive();
    virtual bool IsButtonWidget();
    virtual bool IsGroupWidget();
    virtual bool IsRoot();
    virtual void InitWidgetPosition();
    virtual void OffsetWidgetPosition(int dx, int dy);
    virtual void GetOrigin(int& x, int& y);
    virtual void GetSize(int& width, int& height);
    virtual TCoordRect2D GetDrawingRect();
    virtual bool IsFadingIn();
    virtual bool IsFadingOut();
    virtual void ProcessFadeInOutEffect();
    virtual void ApplyOpacity(FIXED_FLOAT value);
    virtual FIXED_FLOAT GetOpacity();
    virtual void ApplySimilarOpacityToAllChildren(FIXED_FLOAT value);
    virtual void ReInitWidgetPosition();
    virtual void DeleteAllChildWidgets();

    XWidget* FindChildWithWidgetId(const char* id);
    void SheduleDestroyWithEffect(FIXED_FLOAT delay, FIXED_FLOAT duration);
    bool IsFadingThisOrParentNow();
    bool IsFadingOutThisOrParentNow();
    bool IsFadingInThisOrParentNow();
    // Still invisible, counting down to its fade-in.
    bool IsWaitingForFadeIn() const { return fadingIn && ticks < fadeInDelayTicks; }
    const char* Id2WParam() const;
    void GetLocalizedCaption(CommonString& caption);
    void ApplyAlignType();
    // effectiveOpacity from the own opacity and the parent's.
    void UpdateEffectiveOpacity();
    // The focus chain from the game object reaches this widget.
    bool IsFocused();
    // The alpha argument of the drawing surfaces: 0 opaque, -255 invisible.
    int DrawAlpha() const { return (effectiveOpacity.Raw() >> 8) - 255; }
    // The alpha byte of the fonts: 255 opaque.
    unsigned char TextAlpha() const;

    // A handle that expires when the widget is deleted: code that sends a
    // message whose receiver may delete this widget checks it afterwards.
    std::weak_ptr<int> LifeToken() const { return m_Life; }

    TTemplate* widgetTemplate;
    TWidget* descriptor;
    WidgetContext context;
    bool ownsDescriptor;
    bool destroyPending;
    int ticks;
    FIXED_FLOAT opacity;
    FIXED_FLOAT effectiveOpacity;
    bool fadingIn;
    int fadeInDelayTicks;
    FIXED_FLOAT fadeInStep;
    bool fadingOut;
    int fadeOutDelayTicks;
    FIXED_FLOAT fadeOutStep;
    uint8_t alignX;
    uint8_t alignY;
    uint8_t alignXInParent;
    uint8_t alignYInParent;

protected:
    IDibBitmap* Screen() const;

private:
    std::shared_ptr<int> m_Life;
};

// A sprite set a widget holds: borrowed from the game's manager (one
// reference) or made from image files for this widget alone.
struct ContainedSpriteSet
{
    ContainedSpriteSet();
    ~ContainedSpriteSet();
    ContainedSpriteSet(const ContainedSpriteSet&) = delete;
    ContainedSpriteSet& operator=(const ContainedSpriteSet&) = delete;

    void Release();
    IDibBitmap* CurrentBitmap() const;
    // The frame's bitmap, or null when the set lacks it.
    IDibBitmap* BitmapAt(int index) const;
    // The current frame's bitmap, or frame 0's when the current one has none.
    IDibBitmap* CurrentOrFirstBitmap() const;
    int FrameCount() const;

    bool ownsSet;
    bool referenced;
    CSpriteSet* spriteSet;
    int16_t frame;
};

int PrepareFileAFilePaths(CommonString& file, CommonString& afile);
int LoadSpriteSetFromImageData(CGameBase* game, ContainedSpriteSet* holder, ImageDesc* image);
// A named set of the game's manager into the holder, showing `frame`.
int LoadNamedSpriteSet(CGameBase* game, ContainedSpriteSet* holder, const CommonString& setName, int frame);

// The caption part shared by buttons and texts: style, font and colour.
struct TextLook
{
    TextLook();
    // Style (or the default style) of the game's layout, then the
    // descriptor's colour and effect overrides.
    void SetUp(CGameBase* game, const TextDesc& text);

    CommonString styleId;
    CommonString fontId;
    uint8_t textR;
    uint8_t textG;
    uint8_t textB;
    uint8_t textEffect;
    CBitmapFontText* font;
};

class XImage : public XWidget
{
public:
    XImage(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context);
    ~XImage() override;

    void Draw() override;
    int OnInitWidget() override;
    void GetSize(int& width, int& height) override;

    ContainedSpriteSet image;
};

class XButton : public XImage
{
public:
    XButton(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context);
    ~XButton() override;

    void Draw() override;
    bool NotifyKeyEvent(int key, int event) override;
    bool NotifyPointerEvent(int x, int y, int type) override;
    bool Contains(int x, int y) override;
    bool IsEnabled() override;
    bool IsButton() override;
    int GetSoftKeyId() override;
    void CancelActiveState() override;
    int OnInitWidget() override;
    bool IsInteractive() override;
    bool IsButtonWidget() override;
    void GetSize(int& width, int& height) override;

    void CalcCenter(int& x, int& y);
    void DrawButtonBackground();
    void DrawButtonText();
    // The frame that sizes and hit-tests the button in its present state.
    int StateFrame();

    CommonString caption;
    TextLook look;
    int8_t softKeySide;
    int8_t stateFrames;
    bool noTextShift;
    bool shiftImage;
    bool pressed;
    bool enabled;

protected:
    // Input is ignored while disabled, hidden or fading.
    bool IgnoresInput();
    // Pointer handling shared with the check box; `released` runs for a
    // release inside.
    bool TrackPointer(int x, int y, int type, void (*released)(XButton*));
};

class XCheckBox : public XButton
{
public:
    XCheckBox(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context);
    ~XCheckBox() override;

    void Draw() override;
    bool NotifyKeyEvent(int key, int event) override;
    bool NotifyPointerEvent(int x, int y, int type) override;
    bool Contains(int x, int y) override;
    int OnInitWidget() override;
    void GetSize(int& width, int& height) override;

    virtual void Check(bool value);

    bool checked;
    ContainedSpriteSet checkedImage;
    int16_t textAlign;
    int16_t textOffset;

private:
    int CaptionGap() const;
    void Toggle();
};

class XDialog : public XWidget
{
public:
    XDialog(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context);
    ~XDialog() override;

    void RunProcess() override;
    void Draw() override;
    bool NotifyKeyEvent(int key, int event) override;
    bool NotifyPointerEvent(int x, int y, int type) override;
    void RemoveChildAt(int index) override;
    bool Contains(int x, int y) override;
    bool SetNextActiveObject(int key) override;
    bool SetPrevActiveObject(int key) override;
    int OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam) override;
    int OnInitWidget() override;
    bool IsInteractive() override;
    bool IsGroupWidget() override;
    void OffsetWidgetPosition(int dx, int dy) override;
    void GetSize(int& width, int& height) override;
    void DeleteAllChildWidgets() override;

    virtual XWidget* CreateAndInitChild(TWidget* descriptor, WidgetContext* context);
    virtual TWidget* GetTWidgetPtr(const CommonString& id);
    virtual XWidget* DisplayWidget(const char* file, const char* id, int x, int y, int alignX, int alignY,
                                   int alignXInParent, int alignYInParent, bool fadeIn,
                                   FIXED_FLOAT fadeInDelay, FIXED_FLOAT fadeInDuration, bool fadeOut,
                                   FIXED_FLOAT fadeOutDelay, FIXED_FLOAT fadeOutDuration);
    virtual int DoAction(CommonString file, CommonString name);
    virtual void StoreBackAction(TAction* action, CQuandelObjPtrArray<WidgetContext*>& savedContexts);
    virtual void DoBackAction();
    virtual int CreateAndInitChildren();

    int DoAction(TAction* action);
    XWidget* DisplayWidgetWithParams(TWidget* descriptor, WidgetContext* context);
    // The placement of a widget shown by DisplayWidget, from its arguments.
    static WidgetContext MakeDisplayContext(const char* id, int x, int y, int alignX, int alignY,
                                            int alignXInParent, int alignYInParent, bool fadeIn,
                                            FIXED_FLOAT fadeInDelay, FIXED_FLOAT fadeInDuration, bool fadeOut,
                                            FIXED_FLOAT fadeOutDelay, FIXED_FLOAT fadeOutDuration);
    bool NotifyKeyEventWidgetHelper(int key, int event);
    bool NotifyPointerEventWidgetHelper(int x, int y, int type);
    XWidget* ChildDialogShown();
    void DrawBackground();
    void DrawExcept(CXElement* child);
    void DrawZOrder(CXElement* first, CXElement* last);
    CXElement* GetNextChildWidgetAfter(CXElement* child);
    void RunProcessChildren();
    TDialog* DialogDescriptor() const;

    uint8_t hitMode;
    uint8_t centerTilesX;
    uint8_t centerTilesY;
    uint8_t sizeMethod;
    XWidget* background;
    bool hasFillColor;
    uint8_t fillR;
    uint8_t fillG;
    uint8_t fillB;

protected:
    // One child drawn by the element rule (see-through under a see-through
    // or modal dialog).
    void DrawChild(CXElement* child);
    // The forward (+1) or backward (-1) focus walk from the focused child.
    bool WalkFocus(int direction);
    bool MoveFocus(int key, int direction);
    void DoActionStepCreate(const ActionStep& step);
    void DoActionStepDestroy(const ActionStep& step);
    // A fade-in asked for by an action or a shown widget.
    static void ApplyContextFadeIn(XWidget* widget, const WidgetContext& context);
};

class XRoot : public XDialog
{
public:
    explicit XRoot(CXElement* parent);
    ~XRoot() override;

    void RunProcess() override;
    int OnInitWidget() override;
    bool IsRoot() override;
    void StoreBackAction(TAction* action, CQuandelObjPtrArray<WidgetContext*>& savedContexts) override;
    void DoBackAction() override;

    virtual int InitRoot(CommonString file, const char* rootId);

    void ClearRoot();
    void InitBackground();
    bool ActionCanBeRaisedByChlid(const CommonString& actionName, XWidget* widget);

    CQuandelStack<TAction*> backStack;
    CommonString fileName;

protected:
    // A plain root owns the template it read; the cached root borrows.
    bool ownsTemplate;
};
