// Word wrap: breaks a text into lines that fit a pixel width in a bitmap
// font and draws them aligned left, centred or right.
#pragma once
#include "CommonString.h"
#include "QuandelArray.h"

class CBitmapFontText;
class IDibBitmap;
struct TCoordRect2D;

class CQuandelTextFormat
{
public:
    CQuandelTextFormat();
    virtual ~CQuandelTextFormat();

    // Appends the wrapped lines of text; 1 when done, 0 for a null or empty
    // text or when a line cannot be stored.
    int FormatText(int wrapWidth, CBitmapFontText* font, const char* text);
    int AddString(const char* line);
    int GetNumStrings() const { return lines.GetCount(); }
    CommonString* GetString(int index) const { return lines[index]; }
    int CalcFormatHeight(CBitmapFontText* font, int lineGap) const;
    // Answers the line step, 0 without lines.
    int TextOut(IDibBitmap* target, int x, int y, CBitmapFontText* font, int r, int g, int b, int effect,
                unsigned char alpha, int lineGap, TCoordRect2D* clip);

    CQuandelObjPtrArray<CommonString*> lines;
    int alignment; // 0 left, 1 centred, 2 right
    int width;
};
