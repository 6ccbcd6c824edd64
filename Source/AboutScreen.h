// The credits: the game's own text rolls up once through a column, then
// follows the finger with inertia and a spring at both ends.
#pragma once
#include "FixedPoint.h"
#include "GameWidgets.h"

class CQuandelTextFormat;

class CXAboutScreen : public XGameRoot
{
public:
    explicit CXAboutScreen(CXElement* parent);
    ~CXAboutScreen() override;

    bool OnInitElement() override;
    void RunProcess() override;
    void Draw() override;
    bool NotifyPointerEvent(int x, int y, int type) override;
    int OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam) override;

    // The line step of the column.
    int LineHeight() const;

    CQuandelTextFormat* textFormat;
    TCoordRect2D column;
    int wrapWidth;
    int textHeight;
    int savedLineSpacing;
    int lastY;
    int lastDelta;
    bool rolling;
    bool touching;
    FIXED_FLOAT scroll;
    FIXED_FLOAT minScroll;
    FIXED_FLOAT maxScroll;
    FIXED_FLOAT speed;
    FIXED_FLOAT spring;
};

// The credits, one line a paragraph.
extern const char* const g_CreditsText;
