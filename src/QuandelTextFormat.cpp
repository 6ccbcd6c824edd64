/*
 * Wraps a text greedily into separately allocated strings and draws them one below another.
 * FormatText gathers a word up to each break, tests it against the line so far and hands finished
 * lines to AddString, which appends, so repeated calls add up. CalcFormatHeight and TextOut then
 * read the stored lines; alignment and width matter to TextOut alone, while the wrap width is
 * passed in.
 */
#include "QuandelTextFormat.h"

#include "BitmapFont.h"

#include <string>

CQuandelTextFormat::CQuandelTextFormat() : lines(5), alignment(1), width(100) {}

CQuandelTextFormat::~CQuandelTextFormat()
{
    lines.RemoveAll();
}

int CQuandelTextFormat::AddString(const char* line)
{
    CommonString* copy = new CommonString(line);
    if (!lines.Add(copy))
    {
        delete copy;
        return 0;
    }
    return 1;
}

int CQuandelTextFormat::FormatText(int wrapWidth, CBitmapFontText* font, const char* text)
{
    if (!text || !*text || !font)
        return 0;
    std::string copy;
    for (const char* p = text; *p; ++p)
        if (*p != '\r')
            copy += *p;
    // Text made only of carriage returns succeeds without adding a line.
    if (copy.empty())
        return 1;
    int space = font->Length2(" ");
    space = space < 0 ? 0 : space > 10 ? 10 : space;

    std::string line, word;
    // The terminating zero is a break too.
    for (size_t i = 0; i <= copy.size(); ++i)
    {
        const char c = i < copy.size() ? copy[i] : 0;
        const bool escapedNewLine = c == '\\' && i + 1 < copy.size() && copy[i + 1] == 'n';
        if (c != 0 && c != '\n' && c != ' ' && !escapedNewLine)
        {
            word += c;
            continue;
        }
        const bool endsLine = c == 0 || c == '\n' || escapedNewLine;
        if (escapedNewLine)
            ++i;
        // The space is counted even for an empty line and the sum must stay below the width: 4 +
        // 60 + 36 against 100 does not fit, so the word moves to the next line.
        const bool fits = space + font->Length2(line.c_str()) + font->Length2(word.c_str()) < wrapWidth;
        if (fits)
        {
            line = line.empty() ? word : line + " " + word;
            word.clear();
            if (endsLine)
            {
                if (!AddString(line.c_str()))
                    return 0;
                line.clear();
            }
            continue;
        }
        // A word is moved whole and never split, so one wider than wrapWidth makes an overlong
        // line.
        if (!line.empty() && !AddString(line.c_str()))
            return 0;
        if (c == '\n' || escapedNewLine)
        {
            if (!AddString(word.c_str()))
                return 0;
            line.clear();
        }
        else
        {
            line = word;
        }
        if (c == 0 && !AddString(line.c_str()))
            return 0;
        word.clear();
    }
    return 1;
}

int CQuandelTextFormat::CalcFormatHeight(CBitmapFontText* font, int lineGap) const
{
    if (lines.GetCount() == 0 || !font)
        return 0;
    return lines.GetCount() * (font->GetCharHeight() + lineGap);
}

int CQuandelTextFormat::TextOut(IDibBitmap* target, int x, int y, CBitmapFontText* font, int r, int g, int b,
                                int effect, unsigned char alpha, int lineGap, TCoordRect2D* clip)
{
    if (lines.GetCount() == 0 || !font)
        return 0;
    const int step = font->GetCharHeight() + lineGap;
    // An unknown alignment draws nothing and answers the bare character height, without the gap.
    if (alignment < 0 || alignment > 2)
        return font->GetCharHeight();
    for (int i = 0; i < lines.GetCount(); ++i, y += step)
    {
        const char* text = lines[i]->GetDataConst();
        if (!text)
            text = "";
        // Halves are truncated separately: when centred, width 101 and text 41 shift the line by
        // 50 - 20 = 30.
        int lx = x;
        if (alignment == 1)
            lx = x + (width >> 1) - (font->Length2(text) >> 1);
        else if (alignment == 2)
            lx = x + width - font->Length2(text);
        font->TextOut(target, lx, y, text, (unsigned char)r, (unsigned char)g, (unsigned char)b, effect,
                      alpha, clip);
    }
    return step;
}
