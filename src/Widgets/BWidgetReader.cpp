/*
 * Turns layout text into widget and action objects, either as a whole template or as one section
 * picked by its name. A whole read is a line-by-line state machine: a header line opens a section,
 * the lines after it go to SetWidgetProperty or SetActionProperty, and "end" closes the innermost
 * open level. inChild and inActions are shared state: SetWidgetProperty sets them when a sub-list
 * opens, and the line loop clears them at "end". A single-section read goes through ReadOneSection
 * instead, with the same property setters. The finished object is handed to the caller, while a
 * file opened by path is closed before the read returns.
 */
#include "BWidget.h"
#include "EngineLog.h"
#include "GameBase.h"
#include "IFile.h"
#include "ParseUtils.h"

#include <new>

namespace
{

// Child entries and command bindings belong to roots and dialogs only.
TDialog* AsGroupOwner(TWidget* widget)
{
    if (!widget || (widget->type != WIDGET_TYPE_ROOT && widget->type != WIDGET_TYPE_DIALOG))
        return nullptr;
    // The type byte alone does not prove the class, so the cast can still answer null and callers
    // must test the result.
    return dynamic_cast<TDialog*>(widget);
}

uint8_t FlagOf(const TLayoutString& item)
{
    return Parser::AToI(item.GetData()) > 0 ? 1 : 0;
}

FIXED_FLOAT SecondsOf(const TLayoutString& item)
{
    return Parser::AToF(item.GetData(), 0);
}

// The fade items of a step, from items[first] on, as far as they go.
void ReadStepFades(const TLayoutString* items, int count, int first, WidgetContext& context)
{
    // Takes up to five items, first to first + 4. An item that is missing leaves its field as the
    // context's constructor set it. There is no item for fadeOutDelay.
    const int in = first;
    if (count > in)
        context.fadeIn = FlagOf(items[in]);
    if (count > in + 1)
        context.fadeInDelay = SecondsOf(items[in + 1]);
    if (count > in + 2)
        context.fadeInDuration = SecondsOf(items[in + 2]);
    if (count > in + 3)
        context.fadeOut = FlagOf(items[in + 3]);
    if (count > in + 4)
        context.fadeOutDuration = SecondsOf(items[in + 4]);
}

} // namespace

CTemplateReader::CTemplateReader()
    : m_pTemplate(nullptr), state(STATE_TOP), inChild(0), inActions(0), childLost(0)
{
}

// The template belongs to whoever asked for it.
CTemplateReader::~CTemplateReader()
{
    m_pTemplate = nullptr;
}

// Clears the line state only. m_pTemplate and m_ReadingPath must survive, because
// ReadTemplate(IFile*) calls this after ReadTemplateAbsolutePath has set both.
void CTemplateReader::Reset()
{
    state = STATE_TOP;
    inChild = 0;
    inActions = 0;
    childLost = 0;
}

const char* CTemplateReader::ReadingName() const
{
    return m_ReadingPath.Length() > 0 ? m_ReadingPath.GetDataConst() : "(layout stream)";
}

// The caller owns the file returned and must give it to CloseLayoutFile. A null game or a failed
// object creation answers null without a log line; only a failed open is logged.
IFile* CTemplateReader::OpenLayoutFile(CGameBase* game, const CommonString& path) const
{
    IMemFile* file = game ? game->CreateMemoryFileObject() : nullptr;
    if (!file)
        return nullptr;
    if (!file->Open(game, path.GetDataConst(), FILE_MODE_READ))
    {
        EngineLog(LOG_ERROR, "Layout", "%s: layout file not found",
                  path.GetDataConst() ? path.GetDataConst() : "");
        delete file;
        return nullptr;
    }
    return file;
}

void CTemplateReader::CloseLayoutFile(IFile* file) const
{
    file->Close();
    delete file;
}

TTemplate* CTemplateReader::ReadTemplate(CGameBase* game, const CommonString& fileName)
{
    if (!game)
        return nullptr;
    return ReadTemplateAbsolutePath(game, game->GetUIDirectory() + fileName);
}

TTemplate* CTemplateReader::ReadTemplateAbsolutePath(CGameBase* game, const CommonString& path)
{
    IFile* file = OpenLayoutFile(game, path);
    if (!file)
        return nullptr;
    Reset();
    // A fresh template for each path, so sections of two files do not mix. If the allocation
    // fails, the file is still closed below and null is returned.
    m_pTemplate = new (std::nothrow) TTemplate();
    m_ReadingPath = path;
    if (m_pTemplate)
        ReadTemplate(file);
    m_ReadingPath = CommonString();
    CloseLayoutFile(file);
    // Ownership passes to the caller. The member is cleared so that a later read starts a new
    // template instead of adding to this one.
    TTemplate* result = m_pTemplate;
    m_pTemplate = nullptr;
    return result;
}

// Opens the section a header line asks for. A section or action that
// cannot be stored leaves *widget and *action null, so its lines are
// dropped rather than given to the section before it.
void CTemplateReader::StartSection(const TLayoutString& key, const TLayoutString& value, TWidget** widget,
                                   TAction** action)
{
    *widget = nullptr;
    *action = nullptr;
    if (key == "action")
    {
        // The state changes before the action is stored, so even when AddAction fails the
        // section's lines are consumed up to its "end".
        state = STATE_ACTION;
        if (m_pTemplate->AddAction())
        {
            *action = m_pTemplate->GetLastAction();
            (*action)->name = LayoutName(value);
        }
        return;
    }
    state = STATE_WIDGET;
    const int keyword = GetWidgetTypeByName(key.GetData());
    // An unknown word gives a negative keyword and falls back to a root, so the section's lines
    // still have a widget to go to.
    const int type = keyword >= 0 ? keyword : WIDGET_TYPE_ROOT;
    if (m_pTemplate->AddWidget(type))
    {
        *widget = m_pTemplate->GetLastWidget();
        (*widget)->type = static_cast<uint8_t>(type);
        (*widget)->id = LayoutName(value);
    }
}

// Adds the file's sections to m_pTemplate, creating it when there is none. Malformed lines are
// logged at most, so the answer is 0 only for a null file or a failed allocation.
int CTemplateReader::ReadTemplate(IFile* file)
{
    if (!file)
        return 0;
    if (!m_pTemplate)
    {
        m_pTemplate = new (std::nothrow) TTemplate();
        if (!m_pTemplate)
            return 0;
    }
    // A file that ended inside a section must not leave its flags to the
    // next read.
    Reset();
    file->Seek(0, FILE_SEEK_START);
    TWidget* widget = nullptr;
    TAction* action = nullptr;
    TLayoutString line;
    TLayoutString key;
    TLayoutString value;
    TLayoutString section;
    while (Parser::GetNextLine(file, line))
    {
        if (line == "end")
        {
            // One "end" closes one level: an open child or actions list first, the section only
            // when neither is open. For a root holding one child, the first "end" clears inChild
            // and the second returns to STATE_TOP. A stray "end" at the top changes nothing.
            if (state == STATE_WIDGET && inChild)
            {
                inChild = 0;
                childLost = 0;
            }
            else if (state == STATE_WIDGET && inActions)
                inActions = 0;
            else
                state = STATE_TOP;
            continue;
        }
        Parser::ReadPropertyFromString(line, key, value);
        if (state == STATE_TOP)
        {
            // A misspelt section word still opens a section (a plain
            // one), but the author should hear of it.
            if (key.Length() == 0)
                EngineLog(LOG_WARNING, "Layout",
                          "%s: the line %s names no section type; read as a root section", ReadingName(),
                          value.GetData());
            else if (key != "action" && GetWidgetTypeByName(key.GetData()) < 0)
                EngineLog(LOG_WARNING, "Layout",
                          "%s: \"%s\" is no section type; the section %s is read as a root", ReadingName(),
                          key.GetData(), value.GetData());
            StartSection(key, value, &widget, &action);
            // Kept for the warning after the loop, which names the section left open.
            section = line;
        }
        else if (state == STATE_WIDGET)
        {
            // The null test matters: SetWidgetProperty given null falls back to the template's
            // last widget, which would hand a dropped section's lines to the section before it.
            if (widget)
                SetWidgetProperty(key, value, widget);
        }
        else if (action)
            SetActionProperty(key, value, action);
    }
    if (state != STATE_TOP)
        EngineLog(LOG_WARNING, "Layout", "%s: the file ends inside the section %s (an end is missing)",
                  ReadingName(), section.GetData());
    return 1;
}

// Routes one line by what is open. Lines that open a sub-list are tested first, then come the open
// actions list, the open child and last the widget's own property. Opening one sub-list closes the
// other, so inActions and inChild are not both set.
void CTemplateReader::SetWidgetProperty(const TLayoutString& key, const TLayoutString& value, TWidget* widget)
{
    if (!widget)
        widget = m_pTemplate ? m_pTemplate->GetLastWidget() : nullptr;
    if (!widget)
        return;
    TDialog* owner = AsGroupOwner(widget);
    // The sub-list test comes first, whatever the key: "caption = actions"
    // opens the sub-list.
    if (value == "actions")
    {
        inActions = 1;
        inChild = 0;
        childLost = 0;
    }
    else if (key == "child")
    {
        // Set even when the widget cannot hold children. The entry's lines are then dropped, and
        // its "end" closes the entry rather than the section.
        inChild = 1;
        inActions = 0;
        childLost = 0;
        if (owner)
        {
            WidgetContext* entry = new (std::nothrow) WidgetContext();
            if (entry && owner->group.children.Add(entry))
                entry->name = LayoutName(value);
            else
            {
                // The entry was not stored, so it is freed here. childLost makes the following
                // lines be skipped; otherwise they would overwrite the previous child, which is
                // now the last in the list.
                delete entry;
                childLost = 1;
            }
        }
    }
    else if (inActions)
    {
        if (owner)
            SetActionListEntry(owner, key, value);
    }
    else if (inChild)
    {
        if (owner && !childLost)
            SetWidgetListEntryProperty(owner, key, value);
    }
    else
        widget->SetProperty(key, value);
}

void CTemplateReader::SetWidgetListEntryProperty(TDialog* dialog, const TLayoutString& key,
                                                 const TLayoutString& value)
{
    if (!dialog || dialog->group.children.GetCount() == 0)
        return;
    // The open child is the last one added, so entries must only be appended while a section is
    // being read.
    WidgetContext& entry = *dialog->group.children[dialog->group.children.GetCount() - 1];
    // Tested before the key, so any key with this value centres the child horizontally and leaves
    // its other fields alone.
    if (value == "centered")
    {
        entry.alignXInParent = 1;
        entry.x = 0;
        return;
    }
    TLayoutString items[2];
    int count = 0;
    if (key == "position")
    {
        Parser::GetSubStringsArrayVar(value, 2, items, count);
        // Both coordinates are required, and a lone number changes nothing. Items "centered" and
        // "40" give alignXInParent 1, x 0 and y 40.
        if (count < 2)
            return;
        if (items[0] == "centered")
        {
            entry.alignXInParent = 1;
            entry.x = 0;
        }
        else
            entry.x = static_cast<int16_t>(Parser::AToI(items[0].GetData()));
        entry.y = static_cast<int16_t>(Parser::AToI(items[1].GetData()));
    }
    else if (key == "align" || key == "alignX")
        entry.alignX = LayoutAlignCode(value, "right");
    else if (key == "alignY")
        entry.alignY = LayoutAlignCode(value, "bottom");
    else if (key == "alignXInParent")
        entry.alignXInParent = LayoutAlignCode(value, "right");
    else if (key == "alignYInParent")
        entry.alignYInParent = LayoutAlignCode(value, "bottom");
    else if (key == "in" || key == "out")
    {
        Parser::GetSubStringsArrayVar(value, 2, items, count);
        if (count < 1)
            return;
        // The first item is the delay and the optional second the duration: "in" with 0.5 and 2
        // sets fadeIn to 1, fadeInDelay to 0.5 and fadeInDuration to 2. Naming the key switches
        // the fade on, even with a delay of 0.
        const bool in = key == "in";
        (in ? entry.fadeIn : entry.fadeOut) = 1;
        (in ? entry.fadeInDelay : entry.fadeOutDelay) = SecondsOf(items[0]);
        if (count == 2)
            (in ? entry.fadeInDuration : entry.fadeOutDuration) = SecondsOf(items[1]);
    }
}

void CTemplateReader::SetActionListEntry(TDialog* dialog, const TLayoutString& key,
                                         const TLayoutString& value)
{
    if (!dialog || key != "onCommand")
        return;
    TLayoutString items[2];
    int count = 0;
    Parser::GetSubStringsArrayVar(value, 2, items, count);
    if (count < 2)
        return;
    ChildAction* binding = new (std::nothrow) ChildAction();
    if (!binding)
        return;
    binding->command = LayoutName(items[0]);
    binding->action = LayoutName(items[1]);
    // Until Add succeeds the binding belongs to this method, so a refused one is freed here.
    if (!dialog->group.commands.Add(binding))
        delete binding;
}

void CTemplateReader::SetActionProperty(const TLayoutString& key, const TLayoutString& value, TAction* action)
{
    if (!action)
        action = m_pTemplate ? m_pTemplate->GetLastAction() : nullptr;
    if (!action)
        return;
    const bool destroy = key == "destroy";
    const bool create = key == "create";
    const bool createV2 = key == "createV2";
    if (!destroy && !create && !createV2)
        return;
    // The step is added before its value is parsed, so a line with too few items still leaves a
    // step that has little more than a name.
    if (!action->AddStep(destroy ? ACTION_STEP_DESTROY : ACTION_STEP_CREATE))
        return;
    ActionStep& step = *action->GetLastStep();
    WidgetContext& context = step.context;
    TLayoutString items[12];
    int count = 0;
    // The limits match the item lists: destroy takes name, fade-out flag and duration; create
    // takes name, x, y, alignX and five fade items, 9 in all; createV2 puts three more alignment
    // items before the fades, making 12.
    Parser::GetSubStringsArrayVar(value, destroy ? 3 : (create ? 9 : 12), items, count);
    step.name = LayoutName(items[0]);
    context.name = step.name;
    if (destroy)
    {
        if (count >= 2)
            context.fadeOut = FlagOf(items[1]);
        if (count >= 3)
            context.fadeOutDuration = SecondsOf(items[2]);
        return;
    }
    // Items fill in order and stop at the first missing one, so nothing
    // after the name counts unless x and y are both there.
    if (count < 3)
        return;
    // Only create accepts the word here; createV2 has an item of its own for alignXInParent.
    if (create && items[1] == "centered")
    {
        context.x = 0;
        context.alignXInParent = 1;
    }
    else
        context.x = static_cast<int16_t>(Parser::AToI(items[1].GetData()));
    context.y = static_cast<int16_t>(Parser::AToI(items[2].GetData()));
    if (count >= 4)
        context.alignX = LayoutAlignCode(items[3], "right");
    if (create)
    {
        ReadStepFades(items, count, 4, context);
        return;
    }
    if (count >= 5)
        context.alignXInParent = LayoutAlignCode(items[4], "right");
    if (count >= 6)
        context.alignY = LayoutAlignCode(items[5], "bottom");
    if (count >= 7)
        context.alignYInParent = LayoutAlignCode(items[6], "bottom");
    ReadStepFades(items, count, 7, context);
}

namespace
{

// The single-section scan: from the start of the file, open(key, value)
// is asked of every line until it answers 1 (it made the section) or -1
// (give up); every later line goes to take(key, value) up to the first
// "end".
template <class Open, class Take> void ReadOneSection(IFile* file, Open open, Take take)
{
    file->Seek(0, FILE_SEEK_START);
    bool found = false;
    TLayoutString line;
    TLayoutString key;
    TLayoutString value;
    while (Parser::GetNextLine(file, line))
    {
        // An "end" seen before the wanted section belongs to another one and is passed over.
        if (found && line == "end")
            return;
        Parser::ReadPropertyFromString(line, key, value);
        if (found)
            take(key, value);
        else
        {
            const int opened = open(key, value);
            if (opened < 0)
                return;
            found = opened == 1;
        }
    }
}

} // namespace

TWidget* CTemplateReader::ReadWidget(CGameBase* game, const char* fileName, const char* quotedId)
{
    if (!game)
        return nullptr;
    CommonString path = game->GetUIDirectory() + CommonString(fileName);
    IFile* file = OpenLayoutFile(game, path);
    if (!file)
        return nullptr;
    TWidget* widget = ReadWidget(file, quotedId);
    CloseLayoutFile(file);
    if (!widget && quotedId)
        EngineLog(LOG_ERROR, "Layout", "%s: no widget section %s", path.GetDataConst(), quotedId);
    return widget;
}

// The id must match the value exactly as it stands in the file, before LayoutName converts it. A
// misspelt section word is not matched here, whereas a whole read would take that section as a
// root.
TWidget* CTemplateReader::ReadWidget(IFile* file, const char* quotedId)
{
    if (!file || !quotedId)
        return nullptr;
    // SetWidgetProperty looks at inChild and inActions, so flags left by an earlier read would
    // misroute the first lines.
    Reset();
    TWidget* widget = nullptr;
    ReadOneSection(
        file,
        [&](const TLayoutString& key, const TLayoutString& value)
        {
            const int type = GetWidgetTypeByName(key.GetData());
            if (type < 0 || value != quotedId)
                return 0;
            widget = TTemplate::CreateWidget(type);
            if (!widget)
                return -1;
            widget->type = static_cast<uint8_t>(type);
            widget->id = LayoutName(value);
            return 1;
        },
        [&](const TLayoutString& key, const TLayoutString& value) { SetWidgetProperty(key, value, widget); });
    // The scan can stop while a sub-list is still open, so the flags are cleared again.
    Reset();
    return widget;
}

TAction* CTemplateReader::ReadAction(CGameBase* game, const CommonString& fileName, const char* quotedName)
{
    if (!game)
        return nullptr;
    CommonString path = game->GetUIDirectory() + fileName;
    IFile* file = OpenLayoutFile(game, path);
    if (!file)
        return nullptr;
    TAction* action = ReadAction(file, quotedName);
    CloseLayoutFile(file);
    if (!action && quotedName)
        EngineLog(LOG_ERROR, "Layout", "%s: no action %s", path.GetDataConst(), quotedName);
    return action;
}

// Needs no Reset, because SetActionProperty does not use the line state. If two actions share the
// name, the first in the file is returned.
TAction* CTemplateReader::ReadAction(IFile* file, const char* quotedName)
{
    if (!file || !quotedName)
        return nullptr;
    TAction* action = nullptr;
    ReadOneSection(
        file,
        [&](const TLayoutString& key, const TLayoutString& value)
        {
            if (key != "action" || value != quotedName)
                return 0;
            action = new (std::nothrow) TAction();
            if (!action)
                return -1;
            action->name = LayoutName(value);
            return 1;
        },
        [&](const TLayoutString& key, const TLayoutString& value) { SetActionProperty(key, value, action); });
    return action;
}
