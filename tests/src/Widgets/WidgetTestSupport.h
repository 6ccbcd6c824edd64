// Shared by the widget tests: a game object with named sprite sets whose
// frames are blank bitmaps of chosen sizes (they record what they draw), a
// style table with a generated font, layout files on disk with a count of
// how often each was opened, and a parent element that records messages.
#pragma once
#include "BWidget.h"
#include "BitmapFont.h"
#include "MemFile.h"
#include "SpriteSet.h"
#include "UILayout.h"
#include "WinDibBitmap.h"
#include "XWidget.h"
#include "src/FontTestSupport.h"
#include "src/ImageTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One drawing call of a frame bitmap.
struct DrawCall
{
    std::string set;
    int frame;
    int x;
    int y;
    int w;
    int h;
    int sx;
    int alpha;
    bool operator==(const DrawCall& o) const
    {
        return set == o.set && frame == o.frame && x == o.x && y == o.y && w == o.w && h == o.h &&
               sx == o.sx && alpha == o.alpha;
    }
};

inline std::ostream& operator<<(std::ostream& out, const DrawCall& c)
{
    return out << c.set << "#" << c.frame << " @" << c.x << "," << c.y << " " << c.w << "x" << c.h << " sx"
               << c.sx << " a" << c.alpha;
}

class RecordingFrame : public CWinDibBitmap
{
public:
    RecordingFrame(CGameBase* game, std::vector<DrawCall>* log, std::string set, int frame)
        : CWinDibBitmap(game), m_pLog(log), m_Set(std::move(set)), m_nFrame(frame)
    {
    }
    void Draw(IDibBitmap* target, int x, int y, int w, int h, int flags, int alpha) override
    {
        m_pLog->push_back(DrawCall{m_Set, m_nFrame, x, y, w, h, 0, alpha});
        CWinDibBitmap::Draw(target, x, y, w, h, flags, alpha);
    }
    void BitBlt(IDibBitmap* target, int x, int y, int w, int h, int sx, int sy, int alpha) override
    {
        m_pLog->push_back(DrawCall{m_Set, m_nFrame, x, y, w, h, sx + sy, alpha});
        CWinDibBitmap::BitBlt(target, x, y, w, h, sx, sy, alpha);
    }

private:
    std::vector<DrawCall>* m_pLog;
    std::string m_Set;
    int m_nFrame;
};

// A memory file that counts the layout files opened through it.
class CountingMemoryFile : public CMemoryFile
{
public:
    explicit CountingMemoryFile(std::map<std::string, int>* opens) : m_pOpens(opens) {}
    int Open(CGameBase* game, const char* path, unsigned int mode) override
    {
        std::string p = path ? path : "";
        (*m_pOpens)[p.substr(p.find_last_of("\\/") + 1)]++;
        return CMemoryFile::Open(game, path, mode);
    }

private:
    std::map<std::string, int>* m_pOpens;
};

class CWidgetTestGame : public CImageTestGame
{
public:
    CWidgetTestGame() : m_Layout(this), m_Font(this)
    {
        m_nScreenWidth = 480;
        m_nScreenHeight = 320;
        m_pScreenBitmap = new CWinDibBitmap(this);
        m_pScreenBitmap->Create(480, 320);
    }
    ~CWidgetTestGame() override
    {
        // Widgets still in the tree go first: they release sets and fonts.
        for (int i = GetChildrenCount() - 1; i >= 0; i--)
        {
            CXElement* child = GetChildPtrAt(i);
            RemoveChild(child);
            delete child;
        }
        delete m_pScreenBitmap;
        m_pScreenBitmap = nullptr;
    }

    CUILayout* UILayout() override { return m_bUseLayout ? &m_Layout : nullptr; }
    CommonString GetUIDirectory() override { return CommonString((m_Folder + "ui\\iphone\\").c_str()); }
    IMemFile* CreateMemoryFileObject() override { return new CountingMemoryFile(&m_Opens); }

    // A named set of `sizes.size()` loaded frames of those sizes.
    CSpriteSet* AddSet(const std::string& name, const std::vector<std::pair<int, int>>& sizes)
    {
        m_pManager->AddSpriteSetSingle(name.c_str(), "unused", "unused", int(sizes.size()), 1, false, false);
        CSpriteSet* set = m_pManager->GetSpriteSetNamed(name.c_str());
        set->frames = static_cast<IDibBitmap**>(std::calloc(sizes.size(), sizeof(IDibBitmap*)));
        set->frameCount = int(sizes.size());
        for (size_t i = 0; i < sizes.size(); i++)
        {
            RecordingFrame* frame = new RecordingFrame(this, &m_Draws, name, int(i));
            frame->Create(sizes[i].first, sizes[i].second);
            set->frames[i] = frame;
        }
        // The test's own reference keeps the frames for the whole test.
        set->refCount = 1;
        return set;
    }

    // A font of 5-pixel glyphs and 6-pixel spaces as the default style.
    CBitmapFontText* UseFont()
    {
        if (!m_bFontLoaded)
        {
            TestFontFixture spec;
            m_nFontLoad = m_Font.LoadFont(WriteTestFont(*this, "widgetfont", spec).c_str());
            m_Font.SetSpaceWidthAsCharBC('n');
            m_bFontLoaded = true;
        }
        if (!m_bUseLayout)
        {
            UILayout_StyleData* style = m_Layout.AddNewStyleData();
            style->id = "plain";
            style->r = 10;
            style->g = 20;
            style->b = 30;
            style->font = &m_Font;
            m_bUseLayout = true;
        }
        return &m_Font;
    }

    // Where the engine's UI directory points: the disk layer takes the
    // path as it stands.
    void WriteLayout(const std::string& name, const std::string& text)
    {
        WriteText(m_Folder + "ui\\iphone\\" + name, text);
    }

    std::vector<DrawCall> m_Draws;
    std::map<std::string, int> m_Opens;
    CUILayout m_Layout;
    CBitmapFontText m_Font;
    bool m_bUseLayout = false;
    bool m_bFontLoaded = false;
    int m_nFontLoad = 0;
};

// One message as a parent saw it.
struct Msg
{
    int code;
    std::string id;
    intptr_t lparam;
    bool operator==(const Msg& o) const { return code == o.code && id == o.id && lparam == o.lparam; }
};

inline std::ostream& operator<<(std::ostream& out, const Msg& m)
{
    return out << m.code << " " << m.id << " " << m.lparam;
}

// A plain element that records what reaches it and stops it there.
class MessageSink : public CXElement
{
public:
    explicit MessageSink(CGameBase* game) : CXElement(game, game)
    {
        m_rcPosition = TCoordRect2D{0, 0, 480, 320};
    }
    ~MessageSink() override
    {
        if (m_pParent)
            m_pParent->RemoveChild(this);
    }
    int OnMessage(CXElement*, int code, intptr_t wparam, intptr_t lparam) override
    {
        const char* text = reinterpret_cast<const char*>(wparam);
        received.push_back(Msg{code, text ? text : "", lparam});
        return 1;
    }
    std::vector<Msg> received;
};

inline FIXED_FLOAT Seconds(double s)
{
    return FIXED_FLOAT::FromDouble(s);
}

inline WidgetContext Context(const char* name, int x, int y)
{
    WidgetContext c;
    c.name = name;
    c.x = int16_t(x);
    c.y = int16_t(y);
    return c;
}
