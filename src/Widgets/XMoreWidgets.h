// Widgets of several frames (sliders, progress bars, tiled backgrounds)
// and the text widgets.
#pragma once
#include "XWidget.h"

// A forward declaration is enough while this header holds only a pointer to the formatter; code
// that calls or deletes it needs the full type.
class CQuandelTextFormat;

class XTuner : public XWidget
{
public:
    XTuner(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context);
    ~XTuner() override;

    void Draw() override;
    bool NotifyPointerEvent(int x, int y, int type) override;
    bool SetNextActiveObject(int key) override;
    bool SetPrevActiveObject(int key) override;
    void CancelActiveState() override;
    int OnInitWidget() override;
    bool IsInteractive() override;
    void GetSize(int& width, int& height) override;

    void SetCurrent(int v);
    void InitTunerSize();
    int LoadTunerBg(ContainedSpriteSet* holder, const CommonString& setName, int frame);

    // The three holders let go of their sets in their own destructors, whether a set is owned or
    // only referenced.
    ContainedSpriteSet track;
    ContainedSpriteSet fill;
    ContainedSpriteSet handle;
    bool dragging;
    int step;
    int value;
    int max;
    bool vertical;
    int offsetLeft;
    int offsetRight;
    int length;
    int thickness;
    int handleOffset;

private:
    // What is left of length once both offsets are taken off: 200 with offsets 10 and 15 leaves
    // 175. It is worked out on each call, so a change to length or an offset shows at once;
    // offsets larger than length make it negative.
    int Travel() const { return length - offsetLeft - offsetRight; }
    void UpdateHandleOffset();
    void UpdateFromPoint(int x, int y);
    bool StepValue(int delta);
    void SendValue(int code);
};

class XProgress : public XWidget
{
public:
    XProgress(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context);
    ~XProgress() override;

    void Draw() override;
    int OnInitWidget() override;
    void GetSize(int& width, int& height) override;

    void SetPercent(int percent);

    ContainedSpriteSet empty;
    ContainedSpriteSet full;
    int fraction;
    int filledWidth;
};

class XTiledBG : public XWidget
{
public:
    // XDialog passes its own centerTilesX and centerTilesY as the two repeats, so they come from
    // the descriptor of the surrounding dialog and not from that of the tiles.
    XTiledBG(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context,
             int repeatX, int repeatY);
    ~XTiledBG() override;

    void Draw() override;
    int OnInitWidget() override;
    void GetSize(int& width, int& height) override;

    int LoadTile(ContainedSpriteSet* slot, const CommonString& setName);
    void CalcFullSize();

    int repeatX;
    int repeatY;
    // Indexed like the descriptor's tiles: row by row, left to right.
    ContainedSpriteSet tiles[TILE_COUNT];
    bool hasSides;
    bool singleSet;
    int fullWidth;
    int fullHeight;
    // Plain pointers, so the grid itself keeps no bitmap alive.
    IDibBitmap* grid[3][3];
    int firstColumn;
    int lastColumn;
    int firstRow;
    int lastRow;
    int columnWidth[3];
    int rowHeight[3];

private:
    void BuildGrid();
};

class XText : public XWidget
{
public:
    XText(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context);
    ~XText() override;

    void Draw() override;
    int OnInitWidget() override;
    void GetSize(int& width, int& height) override;

    CommonString caption;
    TextLook look;
};

class XTextMulti : public XText
{
public:
    XTextMulti(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context);
    ~XTextMulti() override;

    void Draw() override;
    int OnInitWidget() override;
    void GetSize(int& width, int& height) override;
    void ReInitWidgetPosition() override;

    // A derived class can replace the formatting. A call made while XTextMulti itself is being
    // constructed still reaches this version, as C++ dispatches on the class under construction.
    virtual int FormatText();

    CQuandelTextFormat* formatter;
    int wrapWidth;
    int lineAlign;
    int rowAddDy;
};

// Drawing and measuring are inherited from XText unchanged; only the initialisation differs.
class XTextInfo : public XText
{
public:
    XTextInfo(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor, WidgetContext* context);
    ~XTextInfo() override;

    int OnInitWidget() override;

    uint8_t infoType;
};
