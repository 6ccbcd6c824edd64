#include "CheckGame.h"

#include "BasicApplicationData.h"
#include "DibBitmap.h"
#include "GameAppDelegate.h"

#include <cstdio>

namespace
{

// Quadrants of distinct colours and a blue block in the top left corner
// tell every turn and mirror of the picture apart.
struct Band
{
    int x, y, w, h;
    unsigned char r, g, b;
};
const Band kPattern[] = {
    {0, 0, 240, 160, 255, 0, 0},     // top left: red
    {240, 0, 240, 160, 0, 255, 0},   // top right: green
    {0, 160, 240, 160, 255, 255, 0}, // bottom left: yellow
    {240, 160, 240, 160, 0, 0, 0},   // bottom right: black
    {0, 0, 40, 20, 0, 0, 255},       // corner block: blue
};

} // namespace

void CheckGamePatternColour(int x, int y, int* r, int* g, int* b)
{
    *r = *g = *b = 0;
    for (const Band& band : kPattern)
    {
        if (x >= band.x && y >= band.y && x < band.x + band.w && y < band.y + band.h)
        {
            *r = band.r;
            *g = band.g;
            *b = band.b;
        }
    }
}

CCheckGame::CCheckGame()
{
    // The pattern needs no data files, but the resource pack is opened as the
    // game opens it, so a run shows what a missing or damaged pack does.
    SetFpsControl(30, true, false);
}

bool CCheckGame::CreateApplicationData()
{
    m_pAppData = new CBasicApplicationData();
    return m_pAppData != nullptr;
}

CommonString CCheckGame::GetSaveDirectory()
{
    CommonString dir;
    iPhone_GetSaveDirectory(&dir);
    return dir;
}

bool CCheckGame::Init(int width, int height)
{
    if (!CGameBase::Init(width, height))
        return false;
    // Scripts wait for this line before they touch the window.
    std::printf("started %dx%d\n", width, height);
    std::fflush(stdout);
    return true;
}

void CCheckGame::Draw()
{
    IDibBitmap* screen = m_pScreenBitmap;
    if (!screen)
        return;
    for (const Band& band : kPattern)
        screen->FillRectangle(band.x, band.y, band.w, band.h, band.r, band.g, band.b);
    if (m_nLastTouchX >= 0)
        screen->FillRectangle(m_nLastTouchX - 2, m_nLastTouchY - 2, 5, 5, 255, 255, 255);
}

bool CCheckGame::NotifyPointerEvent(int x, int y, int code)
{
    std::printf("touch %d %d %d\n", x, y, code);
    std::fflush(stdout);
    m_nLastTouchX = x;
    m_nLastTouchY = y;
    return true;
}

bool CCheckGame::NotifyMultiTouchPointerEvent(int x, int y, int slot, int code)
{
    std::printf("finger %d %d %d %d\n", slot, x, y, code);
    std::fflush(stdout);
    return true;
}

CGameBase* CreateGameObject()
{
    return new CCheckGame();
}
