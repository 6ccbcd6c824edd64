// Layout templates: what a layout file says, as plain data. A template is
// a flat, read-only list of widget descriptors and named actions in file
// order; the live widgets are built from the descriptors and keep pointers
// into the template, so nothing changes a template once it has been read.
#pragma once
#include "CommonString.h"
#include "FixedPoint.h"
#include "QuandelArray.h"

#include <cstdint>

class CGameBase;
class IFile;

// The one form in which every property handler receives its line.
typedef CommonStringRS<50> TLayoutString;

// Section keywords; a descriptor's type is the keyword's index.
enum
{
    WIDGET_TYPE_ROOT = 0,
    WIDGET_TYPE_IMAGE = 1,
    WIDGET_TYPE_TEXT = 2,
    WIDGET_TYPE_BUTTON = 3,
    WIDGET_TYPE_DIALOG = 4,
    WIDGET_TYPE_PROGRESS = 5,
    WIDGET_TYPE_TILEDBG = 6,
    WIDGET_TYPE_TUNER = 7,
    WIDGET_TYPE_TEXT_MULTI = 8,
    WIDGET_TYPE_CHECKBOX = 9,
    WIDGET_TYPE_TEXT_INFO = 10,
    WIDGET_TYPE_COUNT = 11
};
extern const char* const g_WidgetTypeNamesForFile[WIDGET_TYPE_COUNT];

// The widget command message: a button released inside.
enum
{
    XMSG_COMMAND = 600
};

// The action name that runs a dialog's back action instead of a layout
// action.
extern const char* const gc_strBackActionId;

// The index of a section keyword, or -1.
int GetWidgetTypeByName(const char* keyword);

// Value forms shared by the property handlers and the reader: a name loses
// one double quote at each end (only where present); an alignment word is
// "center" 1, farWord ("right" or "bottom") 2, anything else 0.
CommonString LayoutName(const TLayoutString& value);
uint8_t LayoutAlignCode(const TLayoutString& word, const char* farWord);

// Captions that carry a value ("Loading %d%%", "Welcome, %s!") come from
// the layout files, so they never reach printf: the first %d, %i, %u or %s
// is replaced by value, "%%" reads as "%", and anything else, a second
// conversion included, is shown as written. A null caption gives an empty
// text.
CommonString SubstituteCaption(const char* caption, const char* value);

// ---------------------------------------------------------------------------
// Placements, bindings and actions

// Where one child widget stands and how it fades; handed to every live
// widget's constructor.
struct WidgetContext
{
    WidgetContext();

    CommonString name; // descriptor id of the child
    int16_t x;         // from the parent's origin
    int16_t y;
    uint8_t alignX;         // point of the widget at x: 0 left, 1 centre, 2 right
    uint8_t alignY;         // at y: 0 top, 1 centre, 2 bottom
    uint8_t alignXInParent; // x measured from the parent's 0 left, 1 centre, 2 right
    uint8_t alignYInParent; // y measured from the parent's 0 top, 1 centre, 2 bottom
    uint8_t fadeIn;
    FIXED_FLOAT fadeInDelay; // seconds
    FIXED_FLOAT fadeInDuration;
    uint8_t fadeOut;
    FIXED_FLOAT fadeOutDelay;
    FIXED_FLOAT fadeOutDuration;
};

// One onCommand binding of a dialog: the command of widget `command` runs
// action `action` (or the back action for gc_strBackActionId).
struct ChildAction
{
    ChildAction();

    CommonString action;
    CommonString command;
    int16_t code; // always XMSG_COMMAND
};

enum
{
    ACTION_STEP_CREATE = 0,
    ACTION_STEP_DESTROY = 1
};

// One step of an action. A destroy step uses only fadeOut and
// fadeOutDuration of its context. No step line sets fadeOutDelay (it stays
// 0): whoever runs the action decides how long created widgets live, and
// their fadeOut and fadeOutDuration serve when going back destroys them.
class ActionStep
{
public:
    explicit ActionStep(int kind = ACTION_STEP_CREATE);
    virtual ~ActionStep();

    int16_t kind;
    CommonString name; // descriptor to create or widget id to destroy
    WidgetContext context;
};

class TAction
{
public:
    TAction();
    virtual ~TAction();

    // Appends a new, empty step; 1, or 0 when it cannot be stored. The
    // caller fills the last step.
    int AddStep(int kind);
    ActionStep* GetLastStep() const;

    CommonString name;
    CQuandelObjPtrArray<ActionStep*> steps; // file order; owned
};

// The children and bindings of a dialog descriptor; owns both lists.
struct Group
{
    Group();

    CQuandelObjPtrArray<WidgetContext*> children;
    CQuandelObjPtrArray<ChildAction*> commands;
};

// ---------------------------------------------------------------------------
// Embedded parts

// One image source. With source 0 the picture is cut from file (and its
// alpha companion afile) on a grid of framesX by framesY; the picture
// loader hands the pair on as (frame count, frames per row), so a line
// file = "strip", 4, 2 gives four frames two to a row.
struct ImageDesc
{
    ImageDesc();

    // The image keys of any image section; 1 when the key was taken.
    int SetProperty(const TLayoutString& key, const TLayoutString& value);
    // Only "file", "afile", "set" and "frame": the keys that progress bars
    // and check boxes take under their own names.
    int SetImageKey(const char* baseKey, const TLayoutString& value);

    uint8_t source; // 0 the files, 1 the named sprite set
    CommonString file;
    CommonString afile;
    int16_t framesX;
    int16_t framesY;
    uint8_t textureFormat; // 0 default, 1 force 8888, 2 force 4444
    CommonString set;
    int16_t frame; // shown first

private:
    void SetFile(const TLayoutString& value);
    void SetAlphaFile(const TLayoutString& value);
};

enum
{
    TEXT_OVERRIDE_COLOR = 1,
    TEXT_OVERRIDE_EFFECT = 2
};

// One text with its style; color and effect replace the style's only where
// the overrides bits say the file set them.
struct TextDesc
{
    TextDesc();

    int SetProperty(const TLayoutString& key, const TLayoutString& value);

    CommonString caption;
    CommonString style;
    uint8_t color[3];
    uint8_t effect; // 0..6, as the fonts number their effects
    uint8_t overrides;
};

// ---------------------------------------------------------------------------
// Descriptors

class TWidget
{
public:
    TWidget();
    virtual ~TWidget();
    // 1 when the key was taken (also when its value was too short to set
    // anything), 0 when the section has no such key.
    virtual int SetProperty(const TLayoutString& key, const TLayoutString& value);

    CommonString id;
    CommonString txtid;
    uint8_t type;
    int16_t width;
    int16_t height;
};

class TImage : public TWidget
{
public:
    TImage();
    ~TImage() override;
    int SetProperty(const TLayoutString& key, const TLayoutString& value) override;

    ImageDesc image;
};

class TButton : public TImage
{
public:
    TButton();
    ~TButton() override;
    int SetProperty(const TLayoutString& key, const TLayoutString& value) override;

    TextDesc text;
    int16_t shoulder; // soft key: 0 none, 1 left, 2 right
};

class TCheckBox : public TButton
{
public:
    // A caption offset that stands for the width of one space beside the
    // box, or for no offset when the caption is centred.
    enum
    {
        DEFAULT_TEXT_OFFSET = -10000
    };

    TCheckBox();
    ~TCheckBox() override;
    int SetProperty(const TLayoutString& key, const TLayoutString& value) override;

    ImageDesc checkedImage;
    uint8_t textAlign; // 1 box at the left edge and caption beside it, 0 both centred
    int16_t textOffset;
};

class TWText : public TWidget
{
public:
    TWText();
    ~TWText() override;
    int SetProperty(const TLayoutString& key, const TLayoutString& value) override;

    TextDesc text;
};

class TTextMulti : public TWText
{
public:
    TTextMulti();
    ~TTextMulti() override;
    int SetProperty(const TLayoutString& key, const TLayoutString& value) override;

    int mt_align;   // 0 left, 1 centred, 2 right
    int row_add_dy; // added to the line spacing
};

class TTextInfo : public TWText
{
public:
    TTextInfo();
    ~TTextInfo() override;
    int SetProperty(const TLayoutString& key, const TLayoutString& value) override;

    // Which of the game's info texts replaces the caption: 0 the first
    // info text, 1 the build date, 3 the store link, 4 the second link.
    uint8_t infoType;
};

class TProgress : public TWidget
{
public:
    TProgress();
    ~TProgress() override;
    int SetProperty(const TLayoutString& key, const TLayoutString& value) override;

    ImageDesc emptyImage;
    ImageDesc fullImage;
};

// The nine tiles of a tiled background, row by row.
enum
{
    TILE_LEFT_TOP = 0,
    TILE_TOP,
    TILE_RIGHT_TOP,
    TILE_LEFT,
    TILE_CENTER,
    TILE_RIGHT,
    TILE_LEFT_BOTTOM,
    TILE_BOTTOM,
    TILE_RIGHT_BOTTOM,
    TILE_COUNT
};

class TTiledBG : public TWidget
{
public:
    TTiledBG();
    ~TTiledBG() override;
    int SetProperty(const TLayoutString& key, const TLayoutString& value) override;

    CommonString tiles[TILE_COUNT];
    uint8_t sides;      // the side columns and corners are present
    uint8_t single_set; // the nine tiles are frames 0..8 of the center set
    uint8_t own_tiles;  // use ownTilesX/Y rather than the dialog's repeat counts
    uint8_t ownTilesX;
    uint8_t ownTilesY;
};

class TTuner : public TWidget
{
public:
    TTuner();
    ~TTuner() override;
    int SetProperty(const TLayoutString& key, const TLayoutString& value) override;

    CommonString tunerId;  // sprite set of the track
    CommonString fullId;   // of the filled part
    CommonString handleId; // of the handle
    int16_t offsetLeft;
    int16_t offsetRight;
    int16_t step;
    int16_t max;
    uint8_t tunerFrame;
    uint8_t fullFrame;
    uint8_t vertical;
};

// Where a dialog takes pointer events.
enum
{
    DIALOG_HIT_SCREEN = 0,   // the whole screen: the dialog is modal
    DIALOG_HIT_POSITION = 1, // its rectangle or any visible child
    DIALOG_HIT_CHILDREN = 2  // only its visible children
};

struct TFillColor
{
    uint8_t flag;
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

class TDialog : public TWidget
{
public:
    TDialog();
    ~TDialog() override;
    int SetProperty(const TLayoutString& key, const TLayoutString& value) override;

    Group group;
    CommonString background; // descriptor drawn behind the dialog and sizing it
    uint8_t hitMode;
    uint8_t bgCenterTilesX; // centre-tile repeat counts for a tiled background
    uint8_t bgCenterTilesY;
    uint8_t size_method; // a size below 2 comes from: 1 the background, 0 the screen
    TFillColor fillColor;
};

class TRoot : public TDialog
{
public:
    TRoot();
    ~TRoot() override;
    int SetProperty(const TLayoutString& key, const TLayoutString& value) override;

    uint8_t alignBg;  // background across: 0 left, 1 centre, 2 right
    uint8_t alignBgV; // down: 0 top, 1 centre, 2 bottom
};

// ---------------------------------------------------------------------------
// The template

class TTemplate
{
public:
    TTemplate();
    virtual ~TTemplate();

    // A new descriptor of the type's class with its defaults, owned by the
    // caller; null for a type outside 0..10.
    static TWidget* CreateWidget(int type);
    // 1 when a descriptor of the type was appended; the reader sets the
    // last descriptor's type and id afterwards.
    int AddWidget(int type);
    int AddAction();
    // First match in file order, byte for byte; an empty or null id never
    // matches.
    TWidget* GetWidget(const char* id) const;
    TWidget* GetFirstRootWidget() const;
    TAction* GetAction(const CommonString& name) const;

    TWidget* GetLastWidget() const;
    TAction* GetLastAction() const;

    CQuandelObjPtrArray<TWidget*> widgets; // file order; owned
    CQuandelObjPtrArray<TAction*> actions; // file order; owned
};

// ---------------------------------------------------------------------------
// The layout file reader

// Reads a layout file into a template, or one widget or action section of
// it. One reader serves one read; whatever it returns belongs to the
// caller.
//
// Running out of memory: a section, child entry, binding or step that
// cannot be stored is dropped together with its lines, so they never land
// on the entry before it; the rest of the file is still read.
class CTemplateReader
{
public:
    enum
    {
        STATE_TOP = 0,
        STATE_WIDGET = 1,
        STATE_ACTION = 2
    };

    CTemplateReader();
    virtual ~CTemplateReader();

    // The file fileName of the game's UI directory as a new template; null
    // when it cannot be opened.
    TTemplate* ReadTemplate(CGameBase* game, const CommonString& fileName);
    TTemplate* ReadTemplateAbsolutePath(CGameBase* game, const CommonString& path);
    // Parses an open file from its start into m_pTemplate (a new one when
    // there is none); 1 at the end of the data.
    int ReadTemplate(IFile* file);

    // The one section whose header value is exactly quotedId (quotes
    // included) and whose key is a section keyword; null when there is none.
    TWidget* ReadWidget(CGameBase* game, const char* fileName, const char* quotedId);
    TWidget* ReadWidget(IFile* file, const char* quotedId);
    TAction* ReadAction(CGameBase* game, const CommonString& fileName, const char* quotedName);
    TAction* ReadAction(IFile* file, const char* quotedName);

    // One line of a widget section; a null widget means the last descriptor
    // of the template.
    void SetWidgetProperty(const TLayoutString& key, const TLayoutString& value, TWidget* widget);
    // One step line; a null action means the last action of the template.
    void SetActionProperty(const TLayoutString& key, const TLayoutString& value, TAction* action);
    // One line of an open child entry (always the dialog's last entry) and
    // one line of an open actions sub-list.
    void SetWidgetListEntryProperty(TDialog* dialog, const TLayoutString& key, const TLayoutString& value);
    void SetActionListEntry(TDialog* dialog, const TLayoutString& key, const TLayoutString& value);

    TTemplate* m_pTemplate; // being filled; never deleted by the reader
    int state;
    uint8_t inChild;
    uint8_t inActions;
    // The open child entry could not be stored: its lines are dropped.
    uint8_t childLost;

private:
    void Reset();
    // The file being read, for what the reader says about it.
    const char* ReadingName() const;
    CommonString m_ReadingPath;
    IFile* OpenLayoutFile(CGameBase* game, const CommonString& path) const;
    void CloseLayoutFile(IFile* file) const;
    void StartSection(const TLayoutString& key, const TLayoutString& value, TWidget** widget,
                      TAction** action);
};
