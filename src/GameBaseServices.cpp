// What the game object offers every part besides files: the bitmap factory,
// directories, sound settings, resolutions, the 2x image path, the screen
// description, the random seed, and the default answers of the contract.
#include "BasicApplicationData.h"
#include "DibBitmap.h"
#include "GameAppDelegate.h"
#include "GameBase.h"
#include "ISoundSystem.h"
#include "LocManager2.h"
#include "OGLES_globals.h"
#include "WinDibBitmap.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

bool UsesGLRenderer(const CGameBase* game)
{
    return game && game->m_nRendererType == kRendererGLES;
}

bool DrawsOnGLScreen(const CGameBase* game, const IDibBitmap* target)
{
    return UsesGLRenderer(game) && target && target == game->m_pScreenTarget;
}

IDibBitmap* CGameBase::CreateBitmapObject()
{
    IDibBitmap* bitmap = nullptr;
    if (m_nRendererType == kRendererGLES)
        bitmap = OGLES_CreateBitmap(this);
    // A failed GL bitmap falls back to a software one, so callers under the GL renderer can get
    // either kind; null means this allocation failed too.
    if (!bitmap)
        bitmap = new (std::nothrow) CWinDibBitmap(this);
    return bitmap;
}

void CGameBase::AddBitmapToList(IDibBitmap* bitmap)
{
    if (m_bBitmapListOn && bitmap)
        m_BitmapList.Add(bitmap);
}

// Does not look at m_bBitmapListOn, so a bitmap added while the list was on can still be taken out
// after it is switched off.
void CGameBase::RemoveBitmapFromList(IDibBitmap* bitmap)
{
    int index = m_BitmapList.IndexOf(bitmap);
    if (index >= 0)
        m_BitmapList.RemoveAt(index);
}

// ---------------------------------------------------------------------------
// Sound settings. They live in the application data, so they persist; the
// sound system only mirrors them.

bool CGameBase::IsSoundOn()
{
    // Muting overrides the switch without changing it, so lifting the mute brings back the earlier
    // choice. Without application data the answer is off.
    return m_pAppData && m_pAppData->m_bSoundOn && !m_pAppData->m_bMuteAll;
}

bool CGameBase::IsMusicOn()
{
    return m_pAppData && m_pAppData->m_bMusicOn && !m_pAppData->m_bMuteAll;
}

int CGameBase::GetVolume()
{
    return m_pAppData ? m_pAppData->m_nVolume : 0;
}

int CGameBase::GetMusicVolume()
{
    return m_pAppData ? m_pAppData->m_nMusicVolume : 0;
}

// The value goes on unclamped, and each half is optional: with no application data the sound
// system still changes, but GetVolume answers 0.
void CGameBase::SetVolume(int volume)
{
    if (m_pAppData)
        m_pAppData->m_nVolume = volume;
    if (m_pSoundSystem)
        m_pSoundSystem->SetVolume(volume);
}

void CGameBase::SetMusicVolume(int volume)
{
    if (m_pAppData)
        m_pAppData->m_nMusicVolume = volume;
    if (m_pSoundSystem)
        m_pSoundSystem->SetMusicVolume(volume);
}

bool CGameBase::InitDeviceSoundSettigns()
{
    return true;
}

// ---------------------------------------------------------------------------
// Directories

CommonString CGameBase::GetModuleDirectory()
{
    CommonString directory;
    iPhone_GetModuleDirectory(&directory);
    return directory;
}

void CGameBase::CreateDirectory(CommonString path)
{
    (void)path;
}

CommonString CGameBase::GetUIDirectory()
{
    return CommonString();
}

// ---------------------------------------------------------------------------
// Resolutions and the screen

int CGameBase::GetResolutionId(int width, int height)
{
    (void)width, (void)height;
    return 0;
}

// The first non-zero id is kept and answered from then on, even if the screen bitmap changes size.
// Zero means not known yet, so it is worked out again at the next call.
int CGameBase::GetCurrentResolutionId()
{
    if (m_nResolutionId != 0)
        return m_nResolutionId;
    if (!m_pScreenBitmap)
        return 0;
    m_nResolutionId = GetResolutionId(BitmapWidth(m_pScreenBitmap), BitmapHeight(m_pScreenBitmap));
    return m_nResolutionId;
}

bool CGameBase::IsResolutionSupported(int width, int height) const
{
    for (int i = 0; i < m_SupportedResolutions.GetCount(); i++)
    {
        const TResolutionProps* props = m_SupportedResolutions[i];
        // A null entry ends the search, so entries behind it are never compared.
        if (!props)
            break;
        if (props->width == width && props->height == height)
            return true;
    }
    return false;
}

// The order of w and h does not matter; m_nOrientation alone picks the fixed side. For 800 and
// 480, portrait gives 320 by 800 * 320 / 480 = 533, otherwise the result is 480 by 480 * 480 / 800
// = 288; fractions are dropped.
bool CGameBase::SelectAndroidInGameResolution(int w, int h, int& outW, int& outH)
{
    int smaller = w < h ? w : h;
    int larger = w < h ? h : w;
    // Guards the divisions below. The answer is still true, so a caller must look for the 0 by 0
    // size.
    if (smaller <= 0 || larger <= 0)
    {
        outW = 0;
        outH = 0;
        return true;
    }
    if (m_nOrientation != kOrientationPortrait)
    {
        outW = 480;
        outH = smaller * 480 / larger;
    }
    else
    {
        outW = 320;
        outH = larger * 320 / smaller;
    }
    // Only ever switched on here, so a later call with a smaller size leaves it set.
    if (smaller >= 480)
        m_bDevicePixelSize = true;
    return true;
}

void CGameBase::GetDeviceScreenProperties(DisplayProperties* out) const
{
    if (!out)
        return;
    out->width = m_nScreenWidth;
    out->height = m_nScreenHeight;
    out->bytesPerPixel = 2;
    // Bytes in a row of 16-bit pixels without padding: 320 pixels make 640.
    out->pitch = 2 * m_nScreenWidth;
    out->bitsPerPixel = 16;
    out->reserved = 2;
}

// The same image under the sibling directory of the images directory whose
// name ends in "_2x". Only paths inside the images directory have one.
CommonString CGameBase::GetImagePathFor2XImage(CommonString path)
{
    CommonString directory = GetImagesDirectory();
    int dirLength = directory.Length();
    int pathLength = path.Length();
    // The comparison is by exact bytes, so a different case or separator gives the empty path, as
    // does the bare directory itself.
    if (dirLength == 0 || pathLength <= dirLength ||
        std::memcmp(path.GetData(), directory.GetData(), static_cast<size_t>(dirLength)) != 0)
        return CommonString();

    // Cuts the directory's last character, which must be its separator: with "img\" and
    // "img\a.png" the pieces are "img", "_2x\" and "a.png", giving "img_2x\a.png".
    directory.GetData()[dirLength - 1] = 0;
    CommonString result = CommonString(directory.GetData()) + CommonString("_2x\\");
    return result + CommonString(path.GetData() + dirLength);
}

bool CGameBase::InitRandoms()
{
    // Seeding again would restart the sequence, and within the same second repeat the same
    // numbers.
    if (m_bRandomsSeeded)
        return true;
    std::srand(static_cast<unsigned int>(std::time(nullptr)));
    m_bRandomsSeeded = true;
    return true;
}

// ---------------------------------------------------------------------------
// Default answers of the contract

int CGameBase::MapKeyToGameCode(int key)
{
    (void)key;
    // Outside the range 0 to 31 that NotifyKeyEvent accepts, so handing it on there is refused.
    return -1;
}

bool CGameBase::SaveResume()
{
    return true;
}

bool CGameBase::LoadResume()
{
    return true;
}

// A game that does not say what its constants are cannot start.
bool CGameBase::LoadGlobalConstants(int width, int height)
{
    (void)width, (void)height;
    return false;
}

bool CGameBase::LoadWinMobileQuitButton()
{
    return true;
}

bool CGameBase::UseVGAonWM()
{
    return true;
}

void CGameBase::SetPreffered_WM_OrientationMode(int mode)
{
    m_nPreferredOrientationMode = mode;
}

bool CGameBase::InitLocalizationManger()
{
    return true;
}

CommonString CGameBase::LoadString(int id)
{
    (void)id;
    return CommonString("empty");
}

bool CGameBase::ChangeLanguage(int language)
{
    (void)language;
    // Reports success though no language is switched, in line with the single one
    // GetNumLanguagesSupported answers.
    return true;
}

int CGameBase::GetNumLanguagesSupported()
{
    return 1;
}

CUILayout* CGameBase::UILayout()
{
    // Null stands for no layout, so a caller has to test before use; the sprite set manager and
    // debug font below answer likewise.
    return nullptr;
}

CSpriteSetManager* CGameBase::GetSpriteSetManager()
{
    return nullptr;
}

bool CGameBase::AppSettingsLandscapeModeFlipped()
{
    return false;
}

bool CGameBase::UseFlippedMode()
{
    return false;
}

bool CGameBase::InitUILayout()
{
    return true;
}

void CGameBase::NotifyLandscapeModePreference(int preference)
{
    (void)preference;
}

int CGameBase::GetLandscapeModePreference()
{
    return 1;
}

bool CGameBase::OnGraffitiChar(int ch)
{
    (void)ch;
    return true;
}

bool CGameBase::OnCallMenu()
{
    return true;
}

int CGameBase::GetVerticalBorderWidth()
{
    return 0;
}

int CGameBase::GetHorizontalBorderHeight()
{
    return 0;
}

void CGameBase::GC_NotifyScoreReport(bool ok)
{
    (void)ok;
}

void CGameBase::GC_NotifyAchievementReport(bool ok)
{
    (void)ok;
}

CBitmapFontText* CGameBase::GetDebugFont()
{
    return nullptr;
}

void CGameBase::OnAdReceived(bool received)
{
    (void)received;
}

CommonString CGameBase::GetPublisherIdForAd()
{
    return CommonString();
}
