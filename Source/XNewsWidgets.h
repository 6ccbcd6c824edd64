// The start menu's news button with its blinking badge of fresh items, and
// the news dialog that plays the current item's pictures, pages through the
// items and opens an item's page when its picture is tapped.
//
// Both reach the news manager (and the button the rotator that draws its
// badge) through the pointers their host sets after making them; without a
// manager they behave as their base widgets.
#pragma once

#include "FixedPoint.h"
#include "XWidget.h"

class CQuandelImageRotatorScaler;
class CStonefellNewsManager;

class CXNewsButton : public XButton
{
public:
    CXNewsButton(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context);
    ~CXNewsButton() override;

    void RunProcess() override;
    void Draw() override;
    bool Contains(int x, int y) override;
    int OnInitWidget() override;

    void SetNumFreshNews(int count);

    int m_nFreshCount;
    int m_nBlinkCounter;
    IDibBitmap* m_pBadge; // frame 0 of "news_alert", held by m_BadgeSet

    CStonefellNewsManager* m_pNewsManager = nullptr;
    CQuandelImageRotatorScaler* m_pRotator = nullptr;

private:
    ContainedSpriteSet m_BadgeSet;
};

class CXNewsDialog : public XDialog
{
public:
    CXNewsDialog(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context);
    ~CXNewsDialog() override;

    void RunProcess() override;
    void Draw() override;
    bool NotifyPointerEvent(int x, int y, int type) override;
    int OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam) override;
    int OnInitWidget() override;

    int m_nDotCounter;
    bool m_bPressedInside;
    bool m_bTracking;
    TRect2D m_rcPicture;
    XWidget* m_pPictureArea;

    CStonefellNewsManager* m_pNewsManager = nullptr;

private:
    // Taps are taken while there is an item, no error and nothing loading.
    bool IsOpenForTaps();
    void DrawMessage(int cy, const char* first, const char* second, const char* third);
};
