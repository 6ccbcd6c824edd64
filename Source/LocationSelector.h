// The level selector: one card per level of a catalogue on a strip of
// 240-pixel pages that the finger drags and a spring settles, the middle
// card starting its level or offering to resume it.
#pragma once
#include "FixedPoint.h"
#include "GameWidgets.h"
#include "QuandelArray.h"

class CBitmapFontText;
class CSpriteSet;

class CXScrollableDialog : public XGameDialog
{
public:
    CXScrollableDialog(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                       WidgetContext* context);
    ~CXScrollableDialog() override;

    void RunProcess() override;
    bool NotifyPointerEvent(int x, int y, int type) override;
    bool Contains(int x, int y) override;
    int OnInitWidget() override;
    virtual void OnScrollableDialogButtonActivated() {}
    virtual void OnScrollableDialogButtonActiveCancelled() {}

    int ArrangeChildren(int columns, int rows);
    int SwitchToPage(int page);
    int ScrollToNextPage();
    int ScrollToPrevPage();
    void RecalcCurrentOffsetX();

    static const int kPageWidth = 240;

    int columns;
    int rows;
    TCoordRect2D touchRect;
    FIXED_FLOAT currentOffset;
    int pageCount;
    int itemsPerPage;
    bool dragging;
    int dragThreshold;
    int currentPage;
    int pressX;
    int pressY;
    int lastX;
    int lastY;
    int dragVelocity;
    FIXED_FLOAT scroll;
    FIXED_FLOAT scrollSpeed;

private:
    CXElement* ChildUnder(int x, int y);
    void ClampDraggedScroll();
};

class CXScrollableDialogButton : public XGameButton
{
public:
    using XGameButton::XGameButton;
    ~CXScrollableDialogButton() override;

    bool NotifyPointerEvent(int x, int y, int type) override;
    bool Contains(int x, int y) override;
};

struct TUnlockLocationInfo
{
    CommonString levelId;
    int stage;
    int level;
};

class CXLocationSelectorDialog : public CXScrollableDialog
{
public:
    using CXScrollableDialog::CXScrollableDialog;
    ~CXLocationSelectorDialog() override;

    bool SetNextActiveObject(int key) override;
    bool SetPrevActiveObject(int key) override;

    int AddSelectorButton(CommonString widgetId, CommonString levelId, int mode);
};

class CXLocationSelectorButton : public CXScrollableDialogButton
{
public:
    CXLocationSelectorButton(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                             WidgetContext* context, const CommonString& levelId, int mode);
    ~CXLocationSelectorButton() override;

    void Draw() override;
    int OnInitWidget() override;
    void FormatHighScore();

    int mode;
    CommonString levelId;
    CommonString displayName;
    bool locked;
    IDibBitmap* iconFrames[2];
    CommonString highScoreLine;
    CBitmapFontText* nameFont;
    FIXED_FLOAT nameX;
    FIXED_FLOAT nameY;
    FIXED_FLOAT_16 nameScaleX;
    CBitmapFontText* infoFont;
    FIXED_FLOAT_16 labelX;
    FIXED_FLOAT_16 labelY;
    FIXED_FLOAT_16 lineX;
    FIXED_FLOAT_16 lineY;
    FIXED_FLOAT_16 lineScaleX;
    CSpriteSet* backgroundSet;
    CSpriteSet* iconSet;
    int unlockStage;
    int unlockLevel;

private:
    void DrawText(CBitmapFontText* font, const char* text, FIXED_FLOAT_16 x, FIXED_FLOAT_16 y,
                  FIXED_FLOAT_16 scaleX, int shift);
};

class CXLocationSelector : public XGameRoot
{
public:
    CXLocationSelector(CXElement* parent, int mode);
    ~CXLocationSelector() override;

    bool OnInitElement() override;
    bool NotifyKeyEvent(int key, int event) override;
    int OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam) override;
    XWidget* CreateAndInitChild(TWidget* descriptor, WidgetContext* context) override;

    void InitUnlockLocationInfoArray();
    int CreateSelectorButtons();
    int CreateMiniGameSelectorButtons();
    int CreateSurvivalSelectorButtons();
    // The unlock row of the level id, searched from the last row; null when
    // none names it.
    const TUnlockLocationInfo* FindUnlockInfo(const CommonString& id) const;

    int mode;
    CXLocationSelectorDialog* selectorDialog;
    int levelCount;
    CommonString chosenLevelId;
    CQuandelObjPtrArray<TUnlockLocationInfo*> unlockTable;

private:
    int CreateCards(int count, CommonString (*idAt)(CGame*, int));
    void StoreCampaignPage();
    void OnCardChosen(int index);
    void ContinueSavedRun();
};

// Checkpoints, offered and loaded by the selector through these seams,
// which the game's checkpoint store answers unless a test sets its own
// (null puts the store back): whether a record of the kind (-1: either)
// exists for the current profile, and the load that replaces the selector
// with the resumed run.
typedef bool (*TResumeAvailable)(CGame* game, const CommonString& levelId, int kind);
typedef int (*TResumeLoader)(CGame* game, const CommonString& levelId, int kind);
void SetSelectorResumeHooks(TResumeAvailable available, TResumeLoader load);
