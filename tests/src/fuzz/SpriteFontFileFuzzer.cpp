// Reads arbitrary bytes as a sprite definition file, a texture atlas data
// file and a font metrics file. Definitions only define (and their sets
// then fail to load without images); metrics must give glyph rectangles
// inside the glyph image.
#include "BitmapFont.h"
#include "GameBase.h"
#include "ImageFiles.h"
#include "SpriteSet.h"
#include "WinDibBitmap.h"
#include "src/fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

class CFuzzGame : public CGameBase
{
public:
    CFuzzGame() : m_Manager(this, 40) { m_bUseResourcePacks = false; }
    void Pause() override {}
    bool CreateApplicationData() override { return false; }
    bool ReLoadFonts() override { return true; }
    CommonString GetImagesDirectory() override { return CommonString((FuzzFolder() + "i_iphone\\").c_str()); }
    CommonString GetSoundsDirectory() override { return CommonString(); }
    CommonString GetSaveDirectory() override { return CommonString(); }
    CommonString GetCommonGamePackName() override { return CommonString(); }
    CommonString GetResolutionSpecificGamePackName() override { return CommonString(); }
    CSpriteSetManager* GetSpriteSetManager() override { return &m_Manager; }
    CSpriteSetManager m_Manager;
};

std::string Image(const char* name)
{
    return FuzzFolder() + "i_iphone\\" + name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzGame game;
    // Runs once per process: only the data files change between inputs. The pictures have to
    // exist, or the atlas and font loads could end before their rectangle and metrics files
    // matter.
    static bool fixtures = []
    {
        imagefiles::RgbaImage glyphs(64, 56);
        imagefiles::WritePng(Image("f_rgba.png"), glyphs, {imagefiles::PngKind::Rgba, false});
        imagefiles::RgbaImage atlas(32, 32);
        // Pixels are four bytes with alpha last, so stepping by four from i + 3 makes the whole
        // atlas partly transparent.
        for (size_t i = 0; i < atlas.pixels.size(); i += 4)
            atlas.pixels[i + 3] = 100;
        imagefiles::WritePng(Image("atlas.png"), atlas, {imagefiles::PngKind::Rgba, false});
        return true;
    }();
    (void)fixtures;

    const std::string defs = FuzzFolder() + "defs.txt";
    WriteFuzzFile(defs, data, size);
    AddSpriteSetsFromFile(&game, CommonString(defs.c_str()));
    for (int i = 0; i < game.m_Manager.GetNumSpriteSets(); ++i)
    {
        // A reference is what makes a set load its pictures. It is given back only when it was
        // granted, which keeps the count balanced.
        CSpriteSet* set = game.m_Manager.GetSpriteSetAt(i);
        if (set->AddReference())
            set->ReleaseReference();
    }
    // The game outlives this call, so definitions left here would pile up and make a later input's
    // result depend on earlier ones.
    game.m_Manager.DestroySpriteSets();

    // The same bytes as an atlas's rectangle file.
    WriteFuzzFile(Image("atlas_data.txt"), data, size);
    CSpriteSet atlas;
    atlas.DefineSpriteSetMulti(&game, "atlas", nullptr, 1, 1);
    atlas.DefineTextureAtlasDataFileName("atlas_data.txt");
    if (atlas.AddReference())
        atlas.ReleaseReference();

    WriteFuzzFile(Image("f.fdb"), data, size);
    CBitmapFontText font(&game);
    if (font.LoadFont(Image("f.png").c_str()))
    {
        for (int c = 0; c < 256; ++c)
        {
            // The right edge is inclusive and the bottom exclusive. In an image 64 wide and 56
            // high, right may reach 63 and bottom 56. A glyph whose right is below its left is
            // empty and escapes the width check.
            const TGlyphRect& r = font.glyphRects[c];
            if (r.right >= font.imageWidth && r.right > r.left - 1)
                abort();
            if (r.bottom > font.imageHeight)
                abort();
        }
        CWinDibBitmap target(&game);
        target.Create(40, 20);
        // The raw input has no terminator, so up to 40 bytes are copied into a string. Starting at
        // -3 makes the text cross the target's edge.
        std::string text(reinterpret_cast<const char*>(data), size < 40 ? size : 40);
        font.TextOut(&target, -3, 2, text.c_str(), 255, 255, 255, size % 8, 200, nullptr);
    }
    return 0;
}
