#include "ScenarioServices.h"

#include "BitmapFont.h"
#include "GameBase.h"

namespace
{

class CFontTextDrawer : public IPlayTextDrawer
{
public:
    void TextOut(CBitmapFontText* font, IDibBitmap* target, int x, int y, const char* text, unsigned char r,
                 unsigned char g, unsigned char b, int effect, unsigned char alpha) override
    {
        font->TextOut(target, x, y, text, r, g, b, effect, alpha, nullptr);
    }
    void TextOutF(CBitmapFontText* font, IDibBitmap* target, const char* text, FIXED_FLOAT_16 x,
                  FIXED_FLOAT_16 y, FIXED_FLOAT_16 scaleX, FIXED_FLOAT_16 scaleY, unsigned char r,
                  unsigned char g, unsigned char b, int effect, unsigned char alpha) override
    {
        font->TextOutF(target, text, x, y, scaleX, scaleY, FIXED_FLOAT_16(), r, g, b, effect, alpha, nullptr);
    }
};

} // namespace

IPlayTextDrawer* GetFontTextDrawer()
{
    static CFontTextDrawer s_Drawer;
    return &s_Drawer;
}

IScenarioGameServices* GetScenarioGameServices(CGameBase* game)
{
    return dynamic_cast<IScenarioGameServices*>(game);
}

IScenarioWindow* GetScenarioWindow(CGameBase* game)
{
    IScenarioGameServices* services = GetScenarioGameServices(game);
    return services ? services->GetScenarioWindow() : nullptr;
}

IPlayTextDrawer* GetPlayTextDrawer(CGameBase* game)
{
    IScenarioGameServices* services = GetScenarioGameServices(game);
    return services ? services->GetPlayTextDrawer() : GetFontTextDrawer();
}
