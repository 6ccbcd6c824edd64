#pragma once
#include "CommonString.h"
#include "EngineConstants.h"
#include "FixedPoint.h"
#include "QuandelArray.h"
#include "XElement.h"

#include <cstdint>

class IDibBitmap;
class IFile;
class IMemFile;
class ISoundSystem;
class CiPhoneZipFileReader;
class CBasicApplicationData;
class CBitmapFontText;
class CSpriteSetManager;
class CUILayout;
class CLocManager2;
class TTemplate;
class CGameBase;

// The one game object: set at launch by the shell, republished by
// SetFpsControl, cleared when the game is destroyed.
extern CGameBase* g_pGameObject;

// One screen size the game declares it can run in.
struct TResolutionProps
{
    int width;
    int height;
};

// A parsed layout file kept for the whole run, so a file is parsed once.
// Deleting the entry deletes its template.
struct CachedTemplate
{
    CachedTemplate();
    virtual ~CachedTemplate();

    CommonStringRS<247> m_strFileName;
    TTemplate* m_pTemplate;
};

// Deletes what p points to and leaves p null.
template <class T> inline void SafeDelete(T*& p)
{
    delete p;
    p = nullptr;
}

// The screen as the bitmaps see it.
struct DisplayProperties
{
    int width;
    int height;
    int bytesPerPixel;
    int pitch;
    int bitsPerPixel;
    int reserved;
};

// The engine base of the game object: the root of the element tree and the
// contract between the engine and the game.
class CGameBase : public CXElement
{
public:
    CGameBase();
    ~CGameBase() override;

    // The element operations the game object answers differently.
    void RunProcess() override;
    bool NotifyKeyEvent(int code, int event) override;
    bool NotifyPointerEvent(int x, int y, int code) override;
    int OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam) override;

    // The game's contract, in slot order.
    virtual bool Init(int width, int height);
    virtual int RunGameCycle();
    virtual void Pause() = 0;
    virtual int MapKeyToGameCode(int key);
    virtual bool SaveResume();
    virtual bool LoadResume();
    virtual bool LoadGlobalConstants(int width, int height);
    virtual bool LoadWinMobileQuitButton();
    virtual bool UseVGAonWM();
    virtual void SetPreffered_WM_OrientationMode(int mode);
    virtual bool InitLocalizationManger();
    virtual CommonString LoadString(int id);
    virtual bool ChangeLanguage(int language);
    virtual int GetNumLanguagesSupported();
    virtual CUILayout* UILayout();
    virtual CSpriteSetManager* GetSpriteSetManager();
    virtual bool AppSettingsLandscapeModeFlipped();
    virtual bool CreateApplicationData() = 0;
    virtual bool UseFlippedMode();
    virtual bool InitDeviceSoundSettigns();
    virtual bool IsSoundOn();
    virtual bool IsMusicOn();
    virtual int GetVolume();
    virtual int GetMusicVolume();
    virtual void SetVolume(int volume);
    virtual void SetMusicVolume(int volume);
    virtual bool ReLoadFonts() = 0;
    virtual bool InitUILayout();
    virtual CommonString GetModuleDirectory();
    virtual CommonString GetImagesDirectory() = 0;
    virtual CommonString GetSoundsDirectory() = 0;
    virtual CommonString GetSaveDirectory() = 0;
    virtual CommonString GetCommonGamePackName() = 0;
    virtual CommonString GetResolutionSpecificGamePackName() = 0;
    virtual void CreateDirectory(CommonString path);
    virtual bool LoadOrCreateDefaultAppData();
    virtual bool SaveAppData();
    virtual CommonString GetUIDirectory();
    virtual void NotifyLandscapeModePreference(int preference);
    virtual int GetLandscapeModePreference();
    virtual bool OnGraffitiChar(int ch);
    virtual bool OnCallMenu();
    virtual int GetResolutionId(int width, int height);
    virtual int GetCurrentResolutionId();
    virtual int GetVerticalBorderWidth();
    virtual int GetHorizontalBorderHeight();
    virtual void GC_NotifyScoreReport(bool ok);
    virtual void GC_NotifyAchievementReport(bool ok);
    virtual CBitmapFontText* GetDebugFont();
    virtual bool SelectAndroidInGameResolution(int w, int h, int& outW, int& outH);
    virtual void OnAdReceived(bool received);
    virtual CommonString GetPublisherIdForAd();

    // Frame rate, outcome, drawing and the screen turn.
    void SetFpsControl(int fps, bool flag, bool fixedStep);
    void SetFinished(int code);
    bool IsFinished() const { return m_bFinished; }
    int GetExitCode() const { return m_nExitCode; }
    void DoDrawCycle();
    void DrawQuitButton();
    void DrawAutoRotateBorders();
    void DrawBorderBitmapsToDoubleBuffers();
    void ProcessIPhoneRotation();
    bool IsIPhoneRotationInProcess() const;
    bool CreateDoubleBufferWnd(int width, int height, int vBorder, int hBorder);
    bool CreateBlendBuffer();
    bool CreateBorderDoubleBufferWnds(int width, int height, int vBorder, int hBorder);

    // The tilt of the device in degrees from an accelerometer sample, and the
    // orientation switch it asks for (only while no turn runs).
    static double GetTiltAngle(double x, double z);
    void UpdateOrientationFromTilt(double angle);

    // Input dispatch.
    void XSetCapture(CXElement* element) { m_pCapture = element; }
    void XReleaseCapture() { m_pCapture = nullptr; }
    CXElement* XGetCapture() const { return m_pCapture; }
    void ProcessPressedKeys();
    void ClearKeyPressedStates();
    void ClearKeyStates();
    void UnLockKeys();
    bool IsKeyLocked(int code) const;
    bool LastKeyCodeIsSmartphoneYes() const;
    bool LastKeyCodeIsSmartphoneNo() const;

    // Services; whatever a factory hands out belongs to the caller. The file
    // factories are virtual so that a test game can hand out its own files.
    virtual IFile* CreateFileObject();
    virtual IMemFile* CreateMemoryFileObject();
    IDibBitmap* CreateBitmapObject();
    bool IsResolutionSupported(int width, int height) const;
    void GetDeviceScreenProperties(DisplayProperties* out) const;
    CommonString GetImagePathFor2XImage(CommonString path);
    bool InitRandoms();

    // The list of live bitmaps, kept only while m_bBitmapListOn is set.
    void AddBitmapToList(IDibBitmap* bitmap);
    void RemoveBitmapFromList(IDibBitmap* bitmap);

protected:
    // The clock of the frame cycle, in milliseconds of the time of day, and
    // the wait of the fixed step.
    virtual unsigned int GetCurrentTimeMs();
    virtual void SleepMs(unsigned int ms);
    // The platform's sound system and a resource-pack reader for this game;
    // null when they cannot be made.
    virtual ISoundSystem* CreateSoundSystem();
    virtual CiPhoneZipFileReader* CreateZipReader();

public:
    // Screen.
    int m_nScreenWidth;
    int m_nScreenHeight;
    IDibBitmap* m_pScreenBitmap;
    IDibBitmap* m_pScreenTarget;
    IDibBitmap* m_pBlendBuffer;
    IDibBitmap* m_pBorderBitmaps[2]; // vertical, horizontal
    IDibBitmap* m_pBorderImages[2];
    int m_nVerticalBorderWidth;
    int m_nHorizontalBorderHeight;
    bool m_bBordersDirty;

    // Renderer.
    int m_nRendererType; // kRendererSoftware or kRendererGLES
    bool m_bUseHardwareRenderTarget;
    int m_nLandscapeMode;
    bool m_bDepthBuffer;

    // Device screen, set by the GL view.
    bool m_bScaledRendering;
    bool m_bAllowIPad480x360;
    bool m_bDevicePixelSize;
    int m_nDevicePixelWidth;
    int m_nDevicePixelHeight;
    int m_TouchDevicePos[6][2];

    // Texture uploads.
    bool m_bAutoUploadTextures;
    bool m_bUploadOnSetBits;
    bool m_bTrueColorTextures;
    bool m_bTrueColorOpaqueTextures;
    bool m_bReleasePixelsAfterUpload;
    bool m_bAllowSpriteAtlases;
    int m_TransparentColor[4];

    // Frame.
    int m_nWantedFps;
    int m_nStepMs;
    bool m_bFixedStep;
    bool m_bFpsControlFlag; // recorded, never read
    bool m_bShowFrameRate;
    int m_nRunCount;
    int m_nDrawCount;
    int m_nCatchUpSteps;
    unsigned int m_nLastStepTime;
    unsigned int m_nRateStartTime;
    CommonString m_strRateText;

    // Screen turn.
    int m_nOrientation;
    FIXED_FLOAT m_nRotationAngle;
    FIXED_FLOAT m_nRotationSpeed;
    int m_nRotationSettle;
    bool m_bAutoRotate;

    // Input.
    bool m_bKeyRepeat;
    bool m_bFourKeyRepeat;
    int m_nKeyRepeatDelay;
    int m_KeyDown[32];
    int m_KeyRepeatCounter[32];
    int m_KeyLock[32];
    int m_nLastKeyLock; // cleared with the lock words
    CXElement* m_pCapture;
    bool m_bPointerDown;
    IDibBitmap* m_pQuitButtonBitmap;
    IDibBitmap* m_pQuitButtonPressedBitmap;
    bool m_bQuitButtonPressed;

    // Resources.
    ISoundSystem* m_pSoundSystem;
    CiPhoneZipFileReader* m_pZipReader;
    CiPhoneZipFileReader* m_pZipReader2;
    bool m_bUseResourcePacks;
    bool m_bSingleResourcePack;
    CBasicApplicationData* m_pAppData;
    bool m_bAppDataCreated;
    CLocManager2* m_pLocManager;
    CQuandelArray<CachedTemplate*> m_LayoutCache;
    CQuandelObjPtrArray<TResolutionProps*> m_SupportedResolutions;
    CQuandelArray<IDibBitmap*> m_BitmapList;
    bool m_bBitmapListOn;
    int m_nResolutionId;
    bool m_bRandomsSeeded;
    int m_nPreferredOrientationMode;

    // Texts for the info widget; nothing in this game fills them.
    CommonString m_strInfoText;
    CommonString m_strBuildDate;
    CommonString m_strStoreLink;
    CommonString m_strStoreLink2;

    // Outcome.
    // What a start-up code means, for the message of a failed start.
    static const char* DescribeInitError(int code);
    int m_nInitError;
    int m_nExitCode;
    bool m_bFinished;

private:
    // The frame step and the pointer only run once the start-up chain has
    // gone through, so nothing touches a screen that was never made.
    bool m_bInitSucceeded;

    bool OpenResourcePacks();
    void DrawRateText();
    void StartSoundSystem();
    bool IsInQuitButtonZone(int x, int y) const;
};

// Whether the game draws with the GL renderer; false without a game.
bool UsesGLRenderer(const CGameBase* game);
// The one test of every drawing part for the GL path: the GL renderer and a
// target that is the game's screen target. Any other bitmap draws in
// software.
bool DrawsOnGLScreen(const CGameBase* game, const IDibBitmap* target);
