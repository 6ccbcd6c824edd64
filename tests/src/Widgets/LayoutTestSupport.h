#pragma once

// Shared by the layout tests: layout text as an open file, a game object
// whose UI directory lives in a resource pack built by the test, and a
// plain-text dump of templates for whole-tree comparisons.

#include "BWidget.h"
#include "MemFile.h"
#include "PackWriter.h"
#include "src/FileTestGame.h"
#include "src/FileTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The text as an open memory file.
inline std::unique_ptr<CMemoryFile> TextFile(const std::string& text)
{
    std::unique_ptr<CMemoryFile> file(new CMemoryFile());
    void* buffer = std::malloc(text.empty() ? 1 : text.size());
    std::memcpy(buffer, text.data(), text.size());
    file->Attach(buffer, (int)text.size());
    return file;
}

// Parses the text as a whole layout file; the caller owns the template.
inline TTemplate* ParseLayout(const std::string& text)
{
    std::unique_ptr<CMemoryFile> file = TextFile(text);
    CTemplateReader reader;
    reader.ReadTemplate(file.get());
    TTemplate* result = reader.m_pTemplate;
    reader.m_pTemplate = nullptr;
    return result;
}

// A game whose layout files sit in ui\iphone\ of its own resource pack.
class CLayoutTestGame : public CFileTestGame
{
public:
    explicit CLayoutTestGame(const std::string& folder) : CFileTestGame(folder) {}

    CommonString GetUIDirectory() override { return GetModuleDirectory() + CommonString("ui\\iphone\\"); }

    // name -> text, packed as ui\iphone\name; true when the pack opened.
    bool UseLayoutFiles(const std::vector<std::pair<std::string, std::string>>& files)
    {
        CPackWriter writer;
        for (const auto& f : files)
            writer.AddEntry("ui\\iphone\\" + f.first, BytesOf(f.second), false, nullptr);
        WriteBytes(m_Folder + "_game_iphone.pak", writer.Build());
        m_bUseResourcePacks = true;
        return UsePack(m_Folder + "_game_iphone.pak") == 1;
    }
};

inline std::string Text(const CommonString& s)
{
    return s.GetDataConst() ? s.GetDataConst() : "";
}

inline std::string DumpContext(const WidgetContext& c)
{
    std::ostringstream out;
    out << Text(c.name) << " @" << c.x << "," << c.y << " a=" << int(c.alignX) << "," << int(c.alignY)
        << " p=" << int(c.alignXInParent) << "," << int(c.alignYInParent) << " in=" << int(c.fadeIn) << "/"
        << c.fadeInDelay.Raw() << "/" << c.fadeInDuration.Raw() << " out=" << int(c.fadeOut) << "/"
        << c.fadeOutDelay.Raw() << "/" << c.fadeOutDuration.Raw();
    return out.str();
}

inline std::string DumpAction(const TAction& action)
{
    std::ostringstream out;
    out << "action " << Text(action.name) << "\n";
    for (int i = 0; i < action.steps.GetCount(); i++)
    {
        const ActionStep& step = *action.steps[i];
        out << "  " << (step.kind == ACTION_STEP_CREATE ? "create " : "destroy ") << Text(step.name) << " | "
            << DumpContext(step.context) << "\n";
    }
    return out.str();
}

// Type keyword and id, the captions and images that tell sections apart,
// and a dialog's children and bindings.
inline std::string DumpWidget(const TWidget& w)
{
    std::ostringstream out;
    out << (w.type < WIDGET_TYPE_COUNT ? g_WidgetTypeNamesForFile[w.type] : "?") << " " << Text(w.id);
    if (auto* button = dynamic_cast<const TButton*>(&w))
        out << " caption=" << Text(button->text.caption) << " file=" << Text(button->image.file);
    else if (auto* image = dynamic_cast<const TImage*>(&w))
        out << " file=" << Text(image->image.file) << " grid=" << image->image.framesX << "x"
            << image->image.framesY;
    else if (auto* text = dynamic_cast<const TWText*>(&w))
        out << " caption=" << Text(text->text.caption);
    out << "\n";
    if (auto* dialog = dynamic_cast<const TDialog*>(&w))
    {
        if (dialog->background.Length())
            out << "  background " << Text(dialog->background) << "\n";
        for (int i = 0; i < dialog->group.children.GetCount(); i++)
            out << "  child " << DumpContext(*dialog->group.children[i]) << "\n";
        for (int i = 0; i < dialog->group.commands.GetCount(); i++)
        {
            const ChildAction& c = *dialog->group.commands[i];
            out << "  on " << Text(c.command) << " -> " << Text(c.action) << " (" << c.code << ")\n";
        }
    }
    return out.str();
}

inline std::string DumpTemplate(const TTemplate& t)
{
    std::string out;
    for (int i = 0; i < t.widgets.GetCount(); i++)
        out += DumpWidget(*t.widgets[i]);
    for (int i = 0; i < t.actions.GetCount(); i++)
        out += DumpAction(*t.actions[i]);
    return out;
}
