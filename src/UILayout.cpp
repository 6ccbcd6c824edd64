/*
 * Reads a text file of font and style sections into two fixed-size tables and answers lookups by
 * id. Loading records names and numbers only; once the fonts' bitmap objects have been set,
 * PrepareFontPointersForStyles must run to connect each style to its font. Font entries own those
 * objects and styles merely borrow them, so styles are destroyed first.
 */
#include "UILayout.h"

#include "BitmapFont.h"
#include "EngineLog.h"
#include "GameBase.h"
#include "IFile.h"
#include "ParseUtils.h"

#include <cstring>
#include <new>

namespace
{

// The first entry with that id, in file order; an empty id finds nothing.
template <class Entry> Entry* FindById(Entry* const* entries, int count, const CommonString& id)
{
    // Entries start without an id and a style may name no font, so an empty id must not match such
    // an entry.
    if (id.Length() == 0)
        return nullptr;
    for (int i = 0; i < count; i++)
        if (entries[i]->id == id)
            return entries[i];
    return nullptr;
}

} // namespace

// WhichEffectName runs up to EFFECT_COUNT, so a shorter name table would be read past its end.
static_assert(sizeof(g_EffectNames) / sizeof(g_EffectNames[0]) == EFFECT_COUNT, "one name per effect");

UILayout_FontData::UILayout_FontData() : addWidth(0), addHeight(0), font(nullptr) {}

// Deletes the bitmap font, so pointers that styles took from this entry are invalid afterwards.
UILayout_FontData::~UILayout_FontData()
{
    delete font;
    font = nullptr;
}

UILayout_StyleData::UILayout_StyleData() : r(0), g(0), b(0), effect(0), font(nullptr) {}

CUILayout::CUILayout(CGameBase* game)
    : fonts{}, fontCount(0), styles{}, styleCount(0), inFontSection(false), inStyleSection(false), game(game)
{
}

CUILayout::~CUILayout()
{
    DestroyStylesData();
    DestroyFontsData();
}

// Drops the old layout before opening anything, so a missing file leaves it empty. If the tables
// overflow, the entries read up to then stay in place although the result is 0.
int CUILayout::LoadFromUILayoutFile(const CommonString& path)
{
    DestroyStylesData();
    DestroyFontsData();
    IMemFile* file = game ? game->CreateMemoryFileObject() : nullptr;
    if (!file)
        return 0;
    int result = 0;
    if (file->Open(game, path.GetDataConst(), FILE_MODE_READ))
    {
        result = LoadFromUILayoutFile(file);
        if (!result)
            EngineLog(LOG_ERROR, "UILayout", "%s: more than %d fonts or %d styles, or out of memory",
                      path.GetDataConst(), MAX_FONTS, MAX_STYLES);
    }
    else
        EngineLog(LOG_ERROR, "UILayout", "%s: style file not found",
                  path.GetDataConst() ? path.GetDataConst() : "");
    file->Close();
    delete file;
    return result;
}

// Adds to the tables without clearing them; the overload taking a path does that beforehand.
// Returns 0 only for a null file or when an entry cannot be added, while unknown keys and lines
// that are not properties are skipped.
int CUILayout::LoadFromUILayoutFile(IFile* file)
{
    inFontSection = false;
    inStyleSection = false;
    if (!file)
        return 0;
    CommonStringRS<50> line;
    CommonStringRS<50> key;
    CommonStringRS<50> value;
    while (Parser::GetNextLine(file, line))
    {
        // Tested before the property check, since this line closes whichever section is open.
        if (line == "end")
        {
            inFontSection = false;
            inStyleSection = false;
            continue;
        }
        if (!Parser::IsPropertyString(line))
            continue;
        Parser::ReadPropertyFromString(line, key, value);
        // An open section takes every line as its own, "font" and "style"
        // included, until its "end".
        if (inFontSection)
            SetFontKey(fonts[fontCount - 1], key, value);
        else if (inStyleSection)
            SetStyleKey(styles[styleCount - 1], key, value);
        else if (key == "font")
        {
            UILayout_FontData* font = AddNewFontData();
            if (!font)
                return 0;
            // The id comes from the opening line itself; the lines that follow fill in the entry
            // just added, which is always the last one in its table.
            font->id = CommonString(Parser::ExtractName(value).GetData());
            inFontSection = true;
        }
        else if (key == "style")
        {
            UILayout_StyleData* style = AddNewStyleData();
            if (!style)
                return 0;
            style->id = CommonString(Parser::ExtractName(value).GetData());
            inStyleSection = true;
        }
    }
    return 1;
}

void CUILayout::SetFontKey(UILayout_FontData* font, const CommonStringRS<50>& key,
                           const CommonStringRS<50>& value)
{
    if (key == "file")
        font->file = CommonString(Parser::ExtractName(value).GetData());
    else if (key == "add_width")
        font->addWidth = static_cast<int8_t>(Parser::AToI(value.GetData()));
    else if (key == "add_height")
        font->addHeight = static_cast<int8_t>(Parser::AToI(value.GetData()));
}

void CUILayout::SetStyleKey(UILayout_StyleData* style, const CommonStringRS<50>& key,
                            const CommonStringRS<50>& value)
{
    if (key == "font")
        style->fontId = CommonString(Parser::ExtractName(value).GetData());
    else if (key == "color")
    {
        CommonStringRS<50> items[3];
        int count = 0;
        // With fewer than three parts the style keeps the colour it had, black for a new one,
        // instead of taking a partial one.
        Parser::GetSubStringsArrayVar(value, 3, items, count);
        if (count < 3)
            return;
        style->r = static_cast<uint8_t>(Parser::AToI(items[0].GetData()));
        style->g = static_cast<uint8_t>(Parser::AToI(items[1].GetData()));
        style->b = static_cast<uint8_t>(Parser::AToI(items[2].GetData()));
    }
    else if (key == "effect")
    {
        int effect = 0;
        // A single character is read as the effect's number and anything longer as its name. An
        // unknown name gives -1, which becomes effect 0 below.
        if (value.Length() == 1)
            effect = Parser::AToI(value.GetData());
        else
            effect = WhichEffectName(Parser::ExtractName(value).GetData());
        // A digit beyond the fonts' seven effects would index past them.
        style->effect = static_cast<uint8_t>(effect >= 0 && effect < EFFECT_COUNT ? effect : 0);
    }
}

// Returns null when the table is full or memory runs out. The count grows only after a successful
// allocation, so entries below it are never null.
UILayout_FontData* CUILayout::AddNewFontData()
{
    if (fontCount >= MAX_FONTS)
        return nullptr;
    UILayout_FontData* font = new (std::nothrow) UILayout_FontData();
    if (font)
        fonts[fontCount++] = font;
    return font;
}

UILayout_StyleData* CUILayout::AddNewStyleData()
{
    if (styleCount >= MAX_STYLES)
        return nullptr;
    UILayout_StyleData* style = new (std::nothrow) UILayout_StyleData();
    if (style)
        styles[styleCount++] = style;
    return style;
}

// The table keeps ownership; the result is valid until the fonts are destroyed or a file is loaded
// by path.
UILayout_FontData* CUILayout::GetFontById(const CommonString& id) const
{
    return FindById(fonts, fontCount, id);
}

UILayout_StyleData* CUILayout::GetStyleById(const CommonString& id) const
{
    return FindById(styles, styleCount, id);
}

UILayout_FontData* CUILayout::GetDefaultFont() const
{
    return fontCount > 0 ? fonts[0] : nullptr;
}

UILayout_StyleData* CUILayout::GetDefaultStyle() const
{
    return styleCount > 0 ? styles[0] : nullptr;
}

// Links each style to the font it names, or to the first font's bitmap if that name is unknown or
// has no bitmap. The result may still be null when the first font has none. Run it again whenever
// a bitmap font is replaced, as styles hold plain copies of the pointers.
void CUILayout::PrepareFontPointersForStyles()
{
    CBitmapFontText* fallback = fontCount > 0 ? fonts[0]->font : nullptr;
    for (int i = 0; i < styleCount; i++)
    {
        const UILayout_FontData* named = GetFontById(styles[i]->fontId);
        styles[i]->font = named && named->font ? named->font : fallback;
    }
}

void CUILayout::DestroyStylesData()
{
    for (int i = 0; i < styleCount; i++)
    {
        // The bitmap belongs to the font entry, so the style just lets go of it.
        styles[i]->font = nullptr;
        delete styles[i];
        styles[i] = nullptr;
    }
    styleCount = 0;
}

// Styles that still exist would be left with dangling font pointers, so callers here destroy the
// styles first.
void CUILayout::DestroyFontsData()
{
    for (int i = 0; i < fontCount; i++)
    {
        delete fonts[i];
        fonts[i] = nullptr;
    }
    fontCount = 0;
}

// Compares exactly, including case, and returns the index into g_EffectNames or -1 for a null or
// unknown name.
int CUILayout::WhichEffectName(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < EFFECT_COUNT; i++)
        if (std::strcmp(name, g_EffectNames[i]) == 0)
            return i;
    return -1;
}
