// Reads arbitrary bytes as a layout file (whole, and one widget and one
// action section on their own) and as a style file. Whatever the bytes,
// the reader must build a well-formed template: known types, owned
// entries that are never null, at most eight fonts and styles.
// The second mode builds live widgets from the template: the first root
// with all its children, every action run on it, every widget shown on it,
// and a few ticks. A legal file must never recurse, crash or leak there.
#include "BWidget.h"
#include "MemFile.h"
#include "SpriteSet.h"
#include "UILayout.h"
#include "XWidget.h"
#include "src/FileTestGame.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

void Check(bool ok)
{
    if (!ok)
        abort();
}

void CheckTemplate(const TTemplate& t)
{
    for (int i = 0; i < t.widgets.GetCount(); i++)
    {
        const TWidget* w = t.widgets[i];
        Check(w && w->type < WIDGET_TYPE_COUNT);
        if (const TDialog* dialog = dynamic_cast<const TDialog*>(w))
        {
            for (int c = 0; c < dialog->group.children.GetCount(); c++)
                Check(dialog->group.children[c] != nullptr);
            for (int c = 0; c < dialog->group.commands.GetCount(); c++)
                Check(dialog->group.commands[c] && dialog->group.commands[c]->code == XMSG_COMMAND);
        }
    }
    for (int i = 0; i < t.actions.GetCount(); i++)
        for (int s = 0; s < t.actions[i]->steps.GetCount(); s++)
        {
            const ActionStep* step = t.actions[i]->steps[s];
            Check(step && (step->kind == ACTION_STEP_CREATE || step->kind == ACTION_STEP_DESTROY));
        }
}

// Sprite sets are looked up by name (none is loaded, which widgets take as
// an empty picture); files named by the layout are not there.
class CLiveLayoutGame : public CFileTestGame
{
public:
    CLiveLayoutGame() : CFileTestGame("/nonexistent/"), m_Manager(this, 40)
    {
        m_nScreenWidth = 480;
        m_nScreenHeight = 320;
        m_bUseResourcePacks = false;
    }
    CSpriteSetManager* GetSpriteSetManager() override { return &m_Manager; }

private:
    CSpriteSetManager m_Manager;
};

// Takes the template over.
void BuildLiveWidgets(TTemplate* layout)
{
    TWidget* rootDescriptor = layout->GetFirstRootWidget();
    if (!rootDescriptor)
    {
        delete layout;
        return;
    }
    CLiveLayoutGame game;
    XRoot* root = new XRoot(&game);
    // The root owns the template it was given, as one it read itself.
    root->widgetTemplate = layout;
    root->descriptor = rootDescriptor;
    root->context.name = rootDescriptor->id;
    if (root->OnInitWidget())
    {
        for (int i = 0; i < layout->actions.GetCount() && i < 16; i++)
            root->DoAction(layout->actions[i]);
        for (int i = 0; i < layout->widgets.GetCount() && i < 16; i++)
        {
            TWidget* shown = layout->widgets[i];
            if (shown->type == WIDGET_TYPE_ROOT)
                continue;
            WidgetContext context;
            context.name = shown->id;
            root->DisplayWidgetWithParams(shown, &context);
        }
        for (int tick = 0; tick < 8; tick++)
            root->RunProcess();
    }
    delete root;
    Check(game.GetChildrenCount() == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    CMemoryFile file;
    void* copy = malloc(size + 1);
    if (!copy)
        return 0;
    if (size)
        memcpy(copy, data, size);
    file.Attach(copy, (int)size);

    CTemplateReader reader;
    reader.ReadTemplate(&file);
    Check(reader.m_pTemplate != nullptr);
    CheckTemplate(*reader.m_pTemplate);
    BuildLiveWidgets(reader.m_pTemplate);
    reader.m_pTemplate = nullptr;

    delete reader.ReadWidget(&file, "\"dlg_menu\"");
    delete reader.ReadAction(&file, "\"acn_open\"");

    file.Seek(0, FILE_SEEK_START);
    CUILayout layout(nullptr);
    layout.LoadFromUILayoutFile(&file);
    Check(layout.fontCount <= CUILayout::MAX_FONTS && layout.styleCount <= CUILayout::MAX_STYLES);
    for (int i = 0; i < layout.styleCount; i++)
        Check(layout.styles[i]->effect < EFFECT_COUNT);
    layout.PrepareFontPointersForStyles();
    return 0;
}
