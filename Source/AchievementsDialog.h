// The start menu's list of achievements: icon, title and goal or award,
// scrolled by finger with inertia and spring-back.
#pragma once
#include "FixedPoint.h"
#include "GameWidgets.h"

class CXAchievementsDlg : public XGameDialog
{
public:
    CXAchievementsDlg(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                      WidgetContext* context);
    ~CXAchievementsDlg() override;

    void RunProcess() override;
    void Draw() override;
    bool NotifyPointerEvent(int x, int y, int type) override;
    bool SetNextActiveObject(int key) override;
    bool SetPrevActiveObject(int key) override;
    int OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam) override;
    int OnInitWidget() override;

    void ProcessLoadingIcons();

    static const int kRowHeight = 52;
    // Sizes the icon array and also bounds the indexes that IsReached looks up in the profile.
    static const int kIconCount = 12;

    TCoordRect2D clip;
    FIXED_FLOAT scroll;
    FIXED_FLOAT maxScroll;
    FIXED_FLOAT overscroll;
    // Pixels a tick, subtracted from scroll: a negative speed moves on down the list.
    FIXED_FLOAT speed;
    FIXED_FLOAT pressX;
    FIXED_FLOAT pressY;
    bool touching;
    int scrollAtPress;
    // Counts RunProcess calls since the press; the fling speed is the finger's travel divided by
    // it.
    int ticksHeld;
    IDibBitmap* lockedIcon;
    // Borrowed from the sprite sets, null until loaded and not freed by the destructor.
    IDibBitmap* icons[kIconCount];
    int nextIcon;

private:
    bool IsReached(int index) const;
};
