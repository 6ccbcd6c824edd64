/*
 * Turns the key and value lines of a layout file into plain descriptor objects and looks them up
 * again. TTemplate creates the descriptor for a section type and stores it; its SetProperty then
 * receives the lines one at a time. A handler offers the line to its base class first, then to its
 * embedded ImageDesc or TextDesc, then tests its own keys, and the result 1 or 0 tells whether
 * somebody took it. Lines act in the order they arrive, so a later line can overwrite an earlier
 * one. Adding and filling are separate steps: the caller fills the last entry after a successful
 * add.
 */
#include "BWidget.h"

#include "ParseUtils.h"
#include "UILayout.h"

#include <new>
#include <string>

// The position of a word is its type number, so the order here must match the WIDGET_TYPE_
// constants; a swapped pair would create the wrong descriptor class for both words.
const char* const g_WidgetTypeNamesForFile[WIDGET_TYPE_COUNT] = {
    "root",    "image", "text",       "button",   "dialog",  "progress",
    "tiledBG", "tuner", "text_multi", "checkBox", "textInfo"};

const char* const gc_strBackActionId = "actionBack";

// Linear search with an exact, case-sensitive comparison: "checkBox" gives 9, "checkbox" gives -1.
int GetWidgetTypeByName(const char* keyword)
{
    if (!keyword)
        return -1;
    for (int i = 0; i < WIDGET_TYPE_COUNT; i++)
        if (std::strcmp(keyword, g_WidgetTypeNamesForFile[i]) == 0)
            return i;
    return -1;
}

CommonString LayoutName(const TLayoutString& value)
{
    return CommonString(Parser::ExtractName(value).GetData());
}

uint8_t LayoutAlignCode(const TLayoutString& word, const char* farWord)
{
    // The word is compared as written, without LayoutName, so a word still in its quotes gives 0.
    if (word == "center")
        return 1;
    if (word == farWord)
        return 2;
    return 0;
}

CommonString SubstituteCaption(const char* caption, const char* value)
{
    if (!caption)
        return CommonString();
    std::string text;
    // Set by the first conversion replaced. After that a further %d or %s falls to the last branch
    // and stays visible in the text.
    bool substituted = false;
    for (const char* c = caption; *c; c++)
    {
        if (*c != '%')
        {
            text += *c;
            continue;
        }
        // Reading one character ahead stays in bounds: at a closing '%' this is the terminator,
        // which matches no case, so the '%' is kept and the loop ends normally.
        const char next = c[1];
        if (next == '%')
        {
            text += '%';
            c++;
        }
        else if (!substituted && (next == 'd' || next == 'i' || next == 'u' || next == 's'))
        {
            // The value goes straight to the output and is not scanned again, so a '%' inside it
            // stays as it is. "Loading %d%%" with "40" becomes "Loading 40%". A null value removes
            // the conversion and puts nothing in its place.
            text += value ? value : "";
            substituted = true;
            c++;
        }
        else
            text += '%';
    }
    return CommonString(text.c_str());
}

namespace
{

// Numbers keep only the low bits of the member they land in.
int16_t ToInt16(const TLayoutString& value)
{
    // No range check: 40000 lands as -25536 and 65536 as 0.
    return static_cast<int16_t>(Parser::AToI(value.GetData()));
}

uint8_t ToUInt8(const TLayoutString& value)
{
    // Wraps modulo 256, so 300 becomes 44 and -1 becomes 255.
    return static_cast<uint8_t>(Parser::AToI(value.GetData()));
}

// Three numbers r, g, b, or false when the list is shorter.
bool ReadColor(const TLayoutString& value, uint8_t rgb[3])
{
    TLayoutString items[3];
    int count = 0;
    Parser::GetSubStringsArrayVar(value, 3, items, count);
    // The count is tested before anything is written, so a short list leaves the caller's colour
    // whole instead of half replaced.
    if (count < 3)
        return false;
    for (int i = 0; i < 3; i++)
        rgb[i] = ToUInt8(items[i]);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Placements, bindings and actions

WidgetContext::WidgetContext()
    : x(0), y(0), alignX(0), alignY(0), alignXInParent(0), alignYInParent(0), fadeIn(0), fadeInDelay(),
      fadeInDuration(), fadeOut(0), fadeOutDelay(), fadeOutDuration()
{
}

ChildAction::ChildAction() : code(XMSG_COMMAND) {}

ActionStep::ActionStep(int kind) : kind(static_cast<int16_t>(kind)) {}

ActionStep::~ActionStep() {}

TAction::TAction() : steps(1) {}

TAction::~TAction() {}

int TAction::AddStep(int kind)
{
    ActionStep* step = new (std::nothrow) ActionStep(kind);
    if (!step)
        return 0;
    // The list owns the step only once Add has succeeded; until then it must be deleted here or it
    // would leak.
    if (!steps.Add(step))
    {
        delete step;
        return 0;
    }
    return 1;
}

ActionStep* TAction::GetLastStep() const
{
    // After a failed AddStep this is still the step before it, so the result of AddStep has to be
    // checked before the last step is filled.
    return steps.GetCount() > 0 ? steps[steps.GetCount() - 1] : nullptr;
}

Group::Group() : children(1), commands(1) {}

// ---------------------------------------------------------------------------
// ImageDesc

ImageDesc::ImageDesc() : source(0), framesX(0), framesY(0), textureFormat(0), frame(0) {}

void ImageDesc::SetFile(const TLayoutString& value)
{
    TLayoutString items[3];
    int count = 0;
    Parser::GetSubStringsArrayVar(value, 3, items, count);
    // A name alone means one whole picture, 1 by 1, unless a grid is already set. After afile =
    // "a", 4 the line file = "strip" therefore keeps 4 by 4. In the opposite order the 1 by 1 set
    // here is no longer zero, and the alpha line cannot change it.
    if (framesX == 0)
        framesX = 1;
    if (framesY == 0)
        framesY = 1;
    file = LayoutName(items[0]);
    if (count >= 2)
        framesX = ToInt16(items[1]);
    // With one number the grid is square: "strip", 4 gives 4 by 4, while "strip", 4, 2 gives 4 by
    // 2.
    if (count == 3)
        framesY = ToInt16(items[2]);
    else if (count == 2)
        framesY = framesX;
}

// The alpha file only fills in a grid no "file" line has set yet.
void ImageDesc::SetAlphaFile(const TLayoutString& value)
{
    TLayoutString items[3];
    int count = 0;
    Parser::GetSubStringsArrayVar(value, 3, items, count);
    afile = LayoutName(items[0]);
    if (count >= 2)
    {
        // Zero marks a side of the grid as not set, so a written 0 is ignored and each side is
        // filled in separately.
        const int16_t columns = ToInt16(items[1]);
        if (columns != 0 && framesX == 0)
            framesX = columns;
    }
    if (count == 3)
    {
        const int16_t rows = ToInt16(items[2]);
        if (rows != 0 && framesY == 0)
            framesY = rows;
    }
    else if (count == 2 && framesY == 0)
        framesY = framesX;
}

int ImageDesc::SetImageKey(const char* baseKey, const TLayoutString& value)
{
    if (std::strcmp(baseKey, "file") == 0)
        SetFile(value);
    else if (std::strcmp(baseKey, "afile") == 0)
        SetAlphaFile(value);
    else if (std::strcmp(baseKey, "set") == 0)
    {
        // Nothing here puts source back to 0, so once a set is named it wins over the files,
        // whether the "file" line comes before or after it.
        source = 1;
        set = LayoutName(value);
    }
    else if (std::strcmp(baseKey, "frame") == 0)
        frame = ToInt16(value);
    else
        return 0;
    return 1;
}

int ImageDesc::SetProperty(const TLayoutString& key, const TLayoutString& value)
{
    if (SetImageKey(key.GetData(), value))
        return 1;
    // The texture switches also work as bare words.
    if (value == "force_8888_texture")
        textureFormat = 1;
    else if (key == "force_8888_texture")
    {
        // A zero or negative number takes the line but does not undo an earlier switch. When both
        // formats are asked for, the later line wins.
        if (Parser::AToI(value.GetData()) > 0)
            textureFormat = 1;
    }
    else if (value == "force_4444_texture")
        textureFormat = 2;
    else if (key == "force_4444_texture")
    {
        if (Parser::AToI(value.GetData()) > 0)
            textureFormat = 2;
    }
    else
        return 0;
    return 1;
}

// ---------------------------------------------------------------------------
// TextDesc

TextDesc::TextDesc() : color{0, 0, 0}, effect(0), overrides(0) {}

int TextDesc::SetProperty(const TLayoutString& key, const TLayoutString& value)
{
    // Names lose their quotes through LayoutName. An override bit is set only when the line gave a
    // usable value, because the bit decides whether the style's own colour or effect is replaced.
    if (key == "caption")
        caption = LayoutName(value);
    else if (key == "style")
        style = LayoutName(value);
    else if (key == "color")
    {
        if (ReadColor(value, color))
            overrides |= TEXT_OVERRIDE_COLOR;
    }
    else if (key == "effect")
    {
        // One character is read as an effect number, anything longer as an effect name.
        if (value.Length() == 1)
        {
            // A digit beyond the fonts' seven effects would index past them.
            const int number = Parser::AToI(value.GetData());
            effect = static_cast<uint8_t>(number >= 0 && number < EFFECT_COUNT ? number : 0);
            // The bit is set for an out-of-range digit too: "7" becomes effect 0 and still
            // replaces the style's effect.
            overrides |= TEXT_OVERRIDE_EFFECT;
        }
        else
        {
            // An unknown name sets no bit, so without an earlier effect line the style's effect
            // stays in force.
            effect = 0;
            const int index = CUILayout::WhichEffectName(Parser::ExtractName(value).GetData());
            if (index >= 0)
            {
                effect = static_cast<uint8_t>(index);
                overrides |= TEXT_OVERRIDE_EFFECT;
            }
        }
    }
    else
        return 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Descriptors

TWidget::TWidget() : type(0), width(0), height(0) {}

TWidget::~TWidget() {}

// End of the chain for every descriptor class: "size" and "txtid" work in any section because the
// derived handlers ask here first.
int TWidget::SetProperty(const TLayoutString& key, const TLayoutString& value)
{
    if (key == "size")
    {
        TLayoutString items[2];
        Parser::GetSubStringsArray(value, 2, items);
        width = ToInt16(items[0]);
        height = ToInt16(items[1]);
    }
    else if (key == "txtid")
        txtid = LayoutName(value);
    else
        return 0;
    return 1;
}

TImage::TImage()
{
    // Base constructors run first, so in a button or check box this value is overwritten by the
    // derived class's own type.
    type = WIDGET_TYPE_IMAGE;
}

TImage::~TImage() {}

int TImage::SetProperty(const TLayoutString& key, const TLayoutString& value)
{
    // The || stops at the first taker, so a key known to TWidget never reaches the image.
    return TWidget::SetProperty(key, value) || image.SetProperty(key, value);
}

TButton::TButton() : shoulder(0)
{
    type = WIDGET_TYPE_BUTTON;
}

TButton::~TButton() {}

int TButton::SetProperty(const TLayoutString& key, const TLayoutString& value)
{
    if (TImage::SetProperty(key, value) || text.SetProperty(key, value))
        return 1;
    if (key == "shoulder")
    {
        // Any other word sets 0, which also cancels a side chosen by an earlier line.
        shoulder = value == "left" ? 1 : (value == "right" ? 2 : 0);
        return 1;
    }
    return 0;
}

TCheckBox::TCheckBox() : textAlign(1), textOffset(DEFAULT_TEXT_OFFSET)
{
    type = WIDGET_TYPE_CHECKBOX;
}

TCheckBox::~TCheckBox() {}

// The keys ending in _checked are passed on under their base names, so they follow the same grid
// rules as the unchecked picture: file_checked = "on", 2 gives checkedImage a 2 by 2 grid. There
// is no such key for the frame, which stays 0 here.
int TCheckBox::SetProperty(const TLayoutString& key, const TLayoutString& value)
{
    if (TButton::SetProperty(key, value))
        return 1;
    if (key == "textAlign")
        textAlign = (value == "1" || value == "side" || value == "Side") ? 1 : 0;
    else if (key == "textOffset")
    {
        // Only a written "0" asks for no offset; any other zero (a word, an
        // empty value) keeps the default.
        const int16_t offset = ToInt16(value);
        // The text is compared, not the number, since the number alone cannot tell a written 0
        // from a value that holds none.
        if (value == "0")
            textOffset = 0;
        else
            textOffset = offset != 0 ? offset : static_cast<int16_t>(DEFAULT_TEXT_OFFSET);
    }
    else if (key == "file_checked")
        checkedImage.SetImageKey("file", value);
    else if (key == "afile_checked")
        checkedImage.SetImageKey("afile", value);
    else if (key == "set_checked")
        checkedImage.SetImageKey("set", value);
    else
        return 0;
    return 1;
}

TWText::TWText()
{
    type = WIDGET_TYPE_TEXT;
}

TWText::~TWText() {}

int TWText::SetProperty(const TLayoutString& key, const TLayoutString& value)
{
    return TWidget::SetProperty(key, value) || text.SetProperty(key, value);
}

TTextMulti::TTextMulti() : mt_align(1), row_add_dy(0)
{
    type = WIDGET_TYPE_TEXT_MULTI;
}

TTextMulti::~TTextMulti() {}

int TTextMulti::SetProperty(const TLayoutString& key, const TLayoutString& value)
{
    if (TWText::SetProperty(key, value))
        return 1;
    // The words are tried first; any other value is read as a number and cut to a signed byte
    // without a range check, so 258 ends up as 1 + 1 = 2.
    if (key == "mt_align")
    {
        if (value == "left")
            mt_align = 0;
        else if (value == "center")
            mt_align = 1;
        else if (value == "right")
            mt_align = 2;
        else
            mt_align = static_cast<int8_t>(Parser::AToI(value.GetData()));
    }
    else if (key == "row_add_dy")
        row_add_dy = Parser::AToI(value.GetData());
    else
        return 0;
    return 1;
}

TTextInfo::TTextInfo() : infoType(0)
{
    type = WIDGET_TYPE_TEXT_INFO;
}

TTextInfo::~TTextInfo() {}

int TTextInfo::SetProperty(const TLayoutString& key, const TLayoutString& value)
{
    if (TWText::SetProperty(key, value))
        return 1;
    if (key != "infoType")
        return 0;
    // Quotes are removed before the comparison, so numbers and words match with or without them.
    // Values outside the list, 2 among them, fall back to 0.
    const TLayoutString name = Parser::ExtractName(value);
    if (name == "1" || name == "buildDate")
        infoType = 1;
    else if (name == "3" || name == "shopLink")
        infoType = 3;
    else if (name == "4" || name == "shopLink2")
        infoType = 4;
    else
        infoType = 0;
    return 1;
}

TProgress::TProgress()
{
    type = WIDGET_TYPE_PROGRESS;
}

TProgress::~TProgress() {}

// Each picture key exists twice, once per suffix. The loops build the eight names and pass the
// base key to the matching picture: "afile_full" calls SetImageKey("afile") on fullImage. A plain
// "file" is not taken.
int TProgress::SetProperty(const TLayoutString& key, const TLayoutString& value)
{
    if (TWidget::SetProperty(key, value))
        return 1;
    static const char* const baseKeys[] = {"file", "afile", "set", "frame"};
    struct Suffix
    {
        const char* text;
        ImageDesc* image;
    };
    // Cannot be static like baseKeys: it holds addresses of members of this one object.
    const Suffix suffixes[] = {{"_empty", &emptyImage}, {"_full", &fullImage}};
    for (const Suffix& suffix : suffixes)
        for (const char* base : baseKeys)
        {
            const TLayoutString name = TLayoutString(base) + TLayoutString(suffix.text);
            if (key == name.GetData())
                return suffix.image->SetImageKey(base, value);
        }
    return 0;
}

TTiledBG::TTiledBG() : sides(0), single_set(0), own_tiles(0), ownTilesX(0), ownTilesY(0)
{
    type = WIDGET_TYPE_TILEDBG;
}

TTiledBG::~TTiledBG() {}

int TTiledBG::SetProperty(const TLayoutString& key, const TLayoutString& value)
{
    if (TWidget::SetProperty(key, value))
        return 1;
    struct Tile
    {
        const char* key;
        int index;
        bool side;
    };
    static const Tile tileKeys[] = {{"center", TILE_CENTER, false},
                                    {"top", TILE_TOP, false},
                                    {"bottom", TILE_BOTTOM, false},
                                    {"left", TILE_LEFT, true},
                                    {"right", TILE_RIGHT, true},
                                    {"left_top", TILE_LEFT_TOP, true},
                                    {"left_bottom", TILE_LEFT_BOTTOM, true},
                                    {"right_top", TILE_RIGHT_TOP, true},
                                    {"right_bottom", TILE_RIGHT_BOTTOM, true}};
    for (const Tile& tile : tileKeys)
        if (key == tile.key)
        {
            tiles[tile.index] = LayoutName(value);
            // Naming a tile of the left or right column, corners included, turns the side columns
            // on. A background with just center, top and bottom leaves sides at 0.
            if (tile.side)
                sides = 1;
            return 1;
        }
    if (key == "single_set")
    {
        // The presence of the key is enough, its value is not read. The sides are switched on too
        // because the nine frames include both side columns.
        sides = 1;
        single_set = 1;
    }
    else if (key == "own_tiles")
    {
        // Set before the counts are read, so the flag holds even if the list is not two long; the
        // counts then keep their earlier values, 0 by default.
        own_tiles = 1;
        TLayoutString items[2];
        int count = 0;
        Parser::GetSubStringsArrayVar(value, 2, items, count);
        if (count == 2)
        {
            // Counts of 128 and more read as none.
            const uint8_t across = ToUInt8(items[0]);
            const uint8_t down = ToUInt8(items[1]);
            // The top bit is tested after the cut to eight bits, so 200 becomes 0, and so does -1,
            // which arrives as 255.
            ownTilesX = (across & 0x80) ? 0 : across;
            ownTilesY = (down & 0x80) ? 0 : down;
        }
    }
    else
        return 0;
    return 1;
}

TTuner::TTuner() : offsetLeft(0), offsetRight(0), step(5), max(100), tunerFrame(0), fullFrame(0), vertical(0)
{
    type = WIDGET_TYPE_TUNER;
}

TTuner::~TTuner() {}

int TTuner::SetProperty(const TLayoutString& key, const TLayoutString& value)
{
    if (TWidget::SetProperty(key, value))
        return 1;
    // This switch is recognised by its value, whatever the key, so it is tested ahead of the keys.
    if (value == "vertical")
        vertical = 1;
    else if (key == "tunerId")
        tunerId = LayoutName(value);
    else if (key == "tunerFrame")
        tunerFrame = ToUInt8(value);
    else if (key == "fullId")
        fullId = LayoutName(value);
    else if (key == "fullFrame")
        fullFrame = ToUInt8(value);
    else if (key == "handleId")
        handleId = LayoutName(value);
    else if (key == "step")
        step = ToInt16(value);
    else if (key == "max")
        max = ToInt16(value);
    else if (key == "offsetLeft")
        offsetLeft = ToInt16(value);
    else if (key == "offsetRight")
        offsetRight = ToInt16(value);
    else
        return 0;
    return 1;
}

TDialog::TDialog()
    : hitMode(DIALOG_HIT_SCREEN), bgCenterTilesX(1), bgCenterTilesY(1), size_method(1), fillColor{0, 0, 0, 0}
{
    type = WIDGET_TYPE_DIALOG;
}

TDialog::~TDialog() {}

int TDialog::SetProperty(const TLayoutString& key, const TLayoutString& value)
{
    if (TWidget::SetProperty(key, value))
        return 1;
    if (key == "bgCenterTilesX")
        bgCenterTilesX = ToUInt8(value);
    else if (key == "bgCenterTilesY")
        bgCenterTilesY = ToUInt8(value);
    else if (key == "background")
        background = LayoutName(value);
    else if (key == "color")
    {
        uint8_t rgb[3];
        // The flag marks the colour as given. A list of fewer than three numbers takes the line
        // but leaves fillColor as it was.
        if (ReadColor(value, rgb))
            fillColor = TFillColor{1, rgb[0], rgb[1], rgb[2]};
    }
    else if (key == "size_method")
        size_method = ToUInt8(value);
    else if (key == "modal" && type == WIDGET_TYPE_DIALOG)
    {
        if (value == "children")
            hitMode = DIALOG_HIT_CHILDREN;
        else if (value == "position")
            hitMode = DIALOG_HIT_POSITION;
        else
            hitMode = DIALOG_HIT_SCREEN;
    }
    else
        return 0;
    return 1;
}

TRoot::TRoot() : alignBg(0), alignBgV(0)
{
    type = WIDGET_TYPE_ROOT;
    // Must be in the body: the TDialog constructor has already set 1, and a root takes its size
    // from the screen instead.
    size_method = 0;
}

TRoot::~TRoot() {}

int TRoot::SetProperty(const TLayoutString& key, const TLayoutString& value)
{
    if (TDialog::SetProperty(key, value))
        return 1;
    if (key == "alignBg")
        alignBg = value == "center" ? 1 : (value == "right" ? 2 : ToUInt8(value));
    else if (key == "alignBgV")
        alignBgV = value == "center" ? 1 : (value == "bottom" ? 2 : ToUInt8(value));
    else
        return 0;
    return 1;
}

// ---------------------------------------------------------------------------
// TTemplate

TTemplate::TTemplate() : widgets(5), actions(5) {}

// Descriptors go first: live widgets may still name actions while their
// descriptors are torn down, never the other way round.
TTemplate::~TTemplate()
{
    // The explicit calls fix the order. Left to member destruction, actions would go first,
    // because it is declared after widgets.
    widgets.RemoveAll();
    actions.RemoveAll();
}

// A new widget type needs a case here as well as its constant and its word in
// g_WidgetTypeNamesForFile. The -1 of an unknown keyword ends in the default branch.
TWidget* TTemplate::CreateWidget(int type)
{
    switch (type)
    {
    case WIDGET_TYPE_ROOT:
        return new (std::nothrow) TRoot();
    case WIDGET_TYPE_IMAGE:
        return new (std::nothrow) TImage();
    case WIDGET_TYPE_TEXT:
        return new (std::nothrow) TWText();
    case WIDGET_TYPE_BUTTON:
        return new (std::nothrow) TButton();
    case WIDGET_TYPE_DIALOG:
        return new (std::nothrow) TDialog();
    case WIDGET_TYPE_PROGRESS:
        return new (std::nothrow) TProgress();
    case WIDGET_TYPE_TILEDBG:
        return new (std::nothrow) TTiledBG();
    case WIDGET_TYPE_TUNER:
        return new (std::nothrow) TTuner();
    case WIDGET_TYPE_TEXT_MULTI:
        return new (std::nothrow) TTextMulti();
    case WIDGET_TYPE_CHECKBOX:
        return new (std::nothrow) TCheckBox();
    case WIDGET_TYPE_TEXT_INFO:
        return new (std::nothrow) TTextInfo();
    default:
        return nullptr;
    }
}

// Returns 0 for an unknown type as well as for lack of memory, and the list is then unchanged.
// GetLastWidget would still give the previous descriptor, so the caller must not fill it after a
// 0.
int TTemplate::AddWidget(int type)
{
    TWidget* widget = CreateWidget(type);
    if (!widget)
        return 0;
    if (!widgets.Add(widget))
    {
        delete widget;
        return 0;
    }
    return 1;
}

int TTemplate::AddAction()
{
    TAction* action = new (std::nothrow) TAction();
    if (!action)
        return 0;
    if (!actions.Add(action))
    {
        delete action;
        return 0;
    }
    return 1;
}

TWidget* TTemplate::GetWidget(const char* id) const
{
    // A descriptor has an empty id until one is set, so an empty search must stop here rather than
    // match such an entry.
    if (!id || !*id)
        return nullptr;
    for (int i = 0; i < widgets.GetCount(); i++)
        if (widgets[i]->id.IsEqual(id))
            return widgets[i];
    return nullptr;
}

TWidget* TTemplate::GetFirstRootWidget() const
{
    // Goes by the type field, not the C++ class, so whoever changes type on a descriptor also
    // changes what is found here.
    for (int i = 0; i < widgets.GetCount(); i++)
        if (widgets[i]->type == WIDGET_TYPE_ROOT)
            return widgets[i];
    return nullptr;
}

TAction* TTemplate::GetAction(const CommonString& name) const
{
    // The stored text may be null or empty, and both mean no action. gc_strBackActionId gets no
    // special treatment here; it is searched for like any other name.
    const char* text = name.GetData();
    if (!text || !*text)
        return nullptr;
    for (int i = 0; i < actions.GetCount(); i++)
        if (actions[i]->name.IsEqual(text))
            return actions[i];
    return nullptr;
}

TWidget* TTemplate::GetLastWidget() const
{
    return widgets.GetCount() > 0 ? widgets[widgets.GetCount() - 1] : nullptr;
}

TAction* TTemplate::GetLastAction() const
{
    return actions.GetCount() > 0 ? actions[actions.GetCount() - 1] : nullptr;
}
