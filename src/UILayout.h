// The game's fonts and text styles, read from the style file: at most eight
// of each, looked up by id; the first of each is the default.
#pragma once
#include "CommonString.h"

#include <cstdint>

class CBitmapFontText;
class CGameBase;
class IFile;

// The text effects a style or a text may ask for; the indexes are the
// fonts' own (g_EffectNames).
enum
{
    EFFECT_COUNT = 7
};

// One "font" section. The game loads the font itself, one per loading
// step, and hands it to the entry.
struct UILayout_FontData
{
    UILayout_FontData();
    ~UILayout_FontData();
    UILayout_FontData(const UILayout_FontData&) = delete;
    UILayout_FontData& operator=(const UILayout_FontData&) = delete;

    CommonString id;
    CommonString file;     // relative to the game's images directory
    int8_t addWidth;       // becomes the font's charSpacing
    int8_t addHeight;      // becomes its lineSpacing when not 0
    CBitmapFontText* font; // owned; null until the game loads it
};

// One "style" section.
struct UILayout_StyleData
{
    UILayout_StyleData();

    CommonString id;
    CommonString fontId;
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t effect;        // 0..6
    CBitmapFontText* font; // not owned; bound by PrepareFontPointersForStyles
};

class CUILayout
{
public:
    enum
    {
        MAX_FONTS = 8,
        MAX_STYLES = 8
    };

    explicit CUILayout(CGameBase* game);
    virtual ~CUILayout();
    CUILayout(const CUILayout&) = delete;
    CUILayout& operator=(const CUILayout&) = delete;

    // Drops every entry, then reads the file at path; 0 when it cannot be
    // opened, else as the IFile form.
    int LoadFromUILayoutFile(const CommonString& path);
    // 1 at the end of the file; 0 when a ninth font or style is opened
    // (what was read before stays).
    int LoadFromUILayoutFile(IFile* file);

    // An empty entry appended; null when eight exist.
    UILayout_FontData* AddNewFontData();
    UILayout_StyleData* AddNewStyleData();
    // The first entry with that id; an empty id finds nothing.
    UILayout_FontData* GetFontById(const CommonString& id) const;
    UILayout_StyleData* GetStyleById(const CommonString& id) const;
    UILayout_FontData* GetDefaultFont() const;
    UILayout_StyleData* GetDefaultStyle() const;
    // Each style gets its named font when that is loaded, else the first
    // font (null when that is not loaded either).
    void PrepareFontPointersForStyles();
    void DestroyStylesData();
    // The index of an effect name (exact, case-sensitive), or -1.
    static int WhichEffectName(const char* name);

    UILayout_FontData* fonts[MAX_FONTS];
    int fontCount;
    UILayout_StyleData* styles[MAX_STYLES];
    int styleCount;
    bool inFontSection;
    bool inStyleSection;
    CGameBase* game;

private:
    void DestroyFontsData();
    static void SetFontKey(UILayout_FontData* font, const CommonStringRS<50>& key,
                           const CommonStringRS<50>& value);
    static void SetStyleKey(UILayout_StyleData* style, const CommonStringRS<50>& key,
                            const CommonStringRS<50>& value);
};
