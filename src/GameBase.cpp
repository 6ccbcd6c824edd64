/*
 * Runs the life of the game object: start-up, the frame cycle, the screen turn and tear-down. Init
 * builds the screen, packs, sound, texts, layouts and fonts in a fixed chain that stops at the
 * first failure and leaves a code in m_nInitError. RunGameCycle does nothing until that chain has
 * gone through; after that each call updates through RunProcess and draws once through
 * DoDrawCycle. In fixed-step mode m_nLastStepTime carries the unspent time from one cycle to the
 * next. The turn state is moved by RunProcess, redirected by the tilt sensor and read by the
 * drawing code to decide on black bars.
 */
#include "GameBase.h"

#include "BWidget.h"
#include "BasicApplicationData.h"
#include "BitmapFont.h"
#include "DibBitmap.h"
#include "EngineLog.h"
#include "GameAppDelegate.h"
#include "GameAppView.h"
#include "ISoundSystem.h"
#include "LocManager2.h"
#include "OGLES_globals.h"
#include "WinDibBitmap.h"
#include "iPhoneSoundSystem.h"
#include "iPhoneZipFileReader.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <new>
#include <sys/time.h>

CGameBase* g_pGameObject = nullptr;

namespace
{
// The most extra RunProcess calls one fixed-step cycle makes to catch up, besides the one it
// starts with.
constexpr int kMaxCatchUpSteps = 6;
constexpr double kPi = 3.1415926535;

// Once a turn has arrived the window takes the new orientation.
void SetFullScreenWindowMode(int orientation)
{
    if (g_bMainViewOnly)
        iPhone_SetFullScreenWindowMode(orientation, false);
}

// The resting angle of an orientation in raw 24.8 units, 256 to the degree. Anything that is not
// one of the two landscapes rests at 0.
int TargetAngleOf(int orientation)
{
    // The screen turns a quarter turn one way or the other into a landscape.
    return orientation == kOrientationLandscape
               ? -kQuarterTurnDegrees24_8
               : (orientation == kOrientationLandscapeFlipped ? kQuarterTurnDegrees24_8 : 0);
}

// A software bitmap without an alpha plane, cleared to black; null when it
// cannot be made.
IDibBitmap* CreateBlackSoftwareBitmap(CGameBase* game, int width, int height)
{
    CWinDibBitmap* bitmap = new (std::nothrow) CWinDibBitmap(game);
    if (!bitmap)
        return nullptr;
    // Create answers 1 for success, so any other value is a failure. The bitmap has not been
    // handed to anyone yet and must be deleted here.
    if (bitmap->Create(width, height) != 1)
    {
        delete bitmap;
        return nullptr;
    }
    bitmap->DestroyAlpha();
    bitmap->ClearBitmap(0, 0, 0);
    return bitmap;
}
} // namespace

CachedTemplate::CachedTemplate() : m_pTemplate(nullptr) {}

CachedTemplate::~CachedTemplate()
{
    delete m_pTemplate;
    m_pTemplate = nullptr;
}

// The angle starts at the resting angle of the starting orientation with a settle count of 0, so
// no turn is running at first. m_bInitSucceeded starts false and holds back the frame cycle.
CGameBase::CGameBase()
    : CXElement(nullptr, nullptr), m_nScreenWidth(0), m_nScreenHeight(0), m_pScreenBitmap(nullptr),
      m_pScreenTarget(nullptr),
      m_pBlendBuffer(nullptr), m_pBorderBitmaps{nullptr, nullptr}, m_pBorderImages{nullptr, nullptr},
      m_nVerticalBorderWidth(0), m_nHorizontalBorderHeight(0), m_bBordersDirty(true),
      m_nRendererType(kRendererSoftware), m_bUseHardwareRenderTarget(true), m_nLandscapeMode(0),
      m_bDepthBuffer(false), m_bScaledRendering(false), m_bAllowIPad480x360(false), m_bDevicePixelSize(false),
      m_nDevicePixelWidth(0), m_nDevicePixelHeight(0), m_TouchDevicePos{}, m_bAutoUploadTextures(true),
      m_bUploadOnSetBits(true), m_bTrueColorTextures(false), m_bTrueColorOpaqueTextures(false),
      m_bReleasePixelsAfterUpload(false), m_bAllowSpriteAtlases(true), m_TransparentColor{128, 255, 0, 255},
      m_nWantedFps(33), m_nStepMs(30), m_bFixedStep(false), m_bFpsControlFlag(false), m_bShowFrameRate(false),
      m_nRunCount(0), m_nDrawCount(0), m_nCatchUpSteps(0), m_nLastStepTime(0), m_nRateStartTime(0),
      m_nOrientation(kOrientationLandscape), m_nRotationAngle(FIXED_FLOAT::FromRaw(-kQuarterTurnDegrees24_8)),
      m_nRotationSpeed(FIXED_FLOAT::FromRaw(2048 /* 8 degrees a tick */)), m_nRotationSettle(0),
      m_bAutoRotate(false), m_bKeyRepeat(false), m_bFourKeyRepeat(true),
      m_nKeyRepeatDelay(15), m_KeyDown{}, m_KeyRepeatCounter{}, m_KeyLock{}, m_nLastKeyLock(0),
      m_pCapture(nullptr), m_bPointerDown(false), m_pQuitButtonBitmap(nullptr),
      m_pQuitButtonPressedBitmap(nullptr), m_bQuitButtonPressed(false), m_pSoundSystem(nullptr),
      m_pZipReader(nullptr), m_pZipReader2(nullptr), m_bUseResourcePacks(true), m_bSingleResourcePack(true),
      m_pAppData(nullptr), m_bAppDataCreated(false), m_pLocManager(nullptr), m_LayoutCache(8),
      m_SupportedResolutions(1), m_BitmapList(256), m_bBitmapListOn(false), m_nResolutionId(0),
      m_bRandomsSeeded(false), m_nPreferredOrientationMode(1), m_nInitError(0), m_nExitCode(0),
      m_bFinished(false), m_bInitSucceeded(false)
{
    // The root's game pointer is the game itself, so that every element
    // reaches the game the same way.
    m_pGame = this;
    // During construction this virtual call reaches CGameBase's own clock even when a derived
    // class overrides it. SetFpsControl takes the time again, by then through the override.
    m_nLastStepTime = GetCurrentTimeMs();
}

CGameBase::~CGameBase()
{
    delete m_pSoundSystem;
    m_pSoundSystem = nullptr;
    SafeDelete(m_pQuitButtonBitmap);
    SafeDelete(m_pQuitButtonPressedBitmap);
    SafeDelete(m_pBlendBuffer);
    SafeDelete(m_pBorderBitmaps[0]);
    SafeDelete(m_pBorderBitmaps[1]);
    SafeDelete(m_pScreenBitmap);
    // The target is the screen bitmap itself (or a borrowed one): never ours
    // to delete twice.
    m_pScreenTarget = nullptr;
    SafeDelete(m_pZipReader);
    SafeDelete(m_pZipReader2);
    SafeDelete(m_pBorderImages[0]);
    SafeDelete(m_pBorderImages[1]);
    SafeDelete(m_pLocManager);
    SafeDelete(m_pAppData);
    // The cache owns its entries, and deleting an entry also deletes its parsed template.
    for (int i = m_LayoutCache.GetCount() - 1; i >= 0; i--)
        SafeDelete(m_LayoutCache[i]);
    m_LayoutCache.Empty();
    // The capture is a borrowed element, so it is forgotten and not deleted.
    m_pCapture = nullptr;
    // Code that reaches the game through the global must not find a
    // deleted one.
    if (g_pGameObject == this)
        g_pGameObject = nullptr;
}

// ---------------------------------------------------------------------------
// Element operations

void CGameBase::RunProcess()
{
    // The turn moves by one step for each call, so the catch-up calls of a fixed-step cycle
    // advance it too. The active element runs last and sees the new angle and key states.
    ProcessIPhoneRotation();
    if (m_bKeyRepeat)
        ProcessPressedKeys();
    if (CXElement* focus = GetActiveObjectPtr())
        focus->RunProcess();
}

int CGameBase::OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam)
{
    (void)sender, (void)code, (void)wparam, (void)lparam;
    return 0;
}

// ---------------------------------------------------------------------------
// Start-up

bool CGameBase::Init(int width, int height)
{
    // Cleared first so that each early return below leaves the frame cycle switched off, even when
    // an earlier Init succeeded.
    m_bInitSucceeded = false;
    m_nScreenWidth = width;
    m_nScreenHeight = height;

    if (!LoadOrCreateDefaultAppData())
    {
        m_nInitError = INIT_ERROR_APP_DATA;
        return false;
    }
    m_nLandscapeMode = 0;
    // The border sizes are asked for once and kept, because the screen bitmap, the border bitmaps
    // and the quit button must all work from the same values.
    m_nVerticalBorderWidth = GetVerticalBorderWidth();
    m_nHorizontalBorderHeight = GetHorizontalBorderHeight();

    if (!LoadGlobalConstants(width, height))
    {
        m_nInitError = INIT_ERROR_GLOBAL_CONSTANTS;
        return false;
    }
    if (!CreateDoubleBufferWnd(width, height, m_nVerticalBorderWidth, m_nHorizontalBorderHeight))
    {
        m_nInitError = INIT_ERROR_SCREEN;
        return false;
    }
    if ((m_nVerticalBorderWidth > 0 || m_nHorizontalBorderHeight > 0) &&
        !CreateBorderDoubleBufferWnds(width, height, m_nVerticalBorderWidth, m_nHorizontalBorderHeight))
    {
        m_nInitError = INIT_ERROR_BORDERS;
        return false;
    }
    // No code is set here: OpenResourcePacks has already stored the one that fits the pack and the
    // step that failed.
    if (m_bUseResourcePacks && !OpenResourcePacks())
        return false;

    // Sound is optional: a failure here does not stop the start-up. A sound system that is already
    // present is kept.
    if (!m_pSoundSystem)
        StartSoundSystem();

    if (!InitLocalizationManger())
    {
        m_nInitError = INIT_ERROR_LOCALIZATION;
        return false;
    }
    ClearKeyStates();
    m_nLastKeyLock = 0;
    if (!InitUILayout())
    {
        m_nInitError = INIT_ERROR_UI_LAYOUT;
        return false;
    }
    if (!ReLoadFonts())
    {
        m_nInitError = INIT_ERROR_FONTS;
        return false;
    }
    if (!LoadWinMobileQuitButton())
    {
        m_nInitError = INIT_ERROR_QUIT_BUTTON;
        return false;
    }
    m_nInitError = INIT_OK;
    // Set only after the last step, since this flag is what lets RunGameCycle run and draw.
    m_bInitSucceeded = true;
    return true;
}

// Opens the common pack (and the resolution pack outside single-pack mode);
// on failure leaves the code in m_nInitError and no reader for the pack that
// did not open.
bool CGameBase::OpenResourcePacks()
{
    // One row for each pack: the member that receives the reader, the file name, and the codes for
    // "no reader" and "did not open". The pointer to the member lets one loop fill both readers.
    struct Pack
    {
        CiPhoneZipFileReader** reader;
        CommonString name;
        int codeNotMade;
        int codeNotOpened;
    };
    Pack packs[2] = {
        {&m_pZipReader, GetCommonGamePackName(),
         m_bSingleResourcePack ? INIT_ERROR_PACK_READER : INIT_ERROR_COMMON_PACK_READER,
         m_bSingleResourcePack ? INIT_ERROR_PACK_OPEN : INIT_ERROR_COMMON_PACK_OPEN},
        {&m_pZipReader2, CommonString(), INIT_ERROR_RESOLUTION_PACK_READER, INIT_ERROR_RESOLUTION_PACK_OPEN},
    };
    int count = 1;
    // The name of the resolution pack is asked for only when that pack will be opened; in
    // single-pack mode the second row stays unused.
    if (!m_bSingleResourcePack)
    {
        packs[1].name = GetResolutionSpecificGamePackName();
        count = 2;
    }
    for (int i = 0; i < count; i++)
    {
        CiPhoneZipFileReader* reader = CreateZipReader();
        *packs[i].reader = reader;
        // The two parts are joined with no separator between them, so the directory must end with
        // one or the name must begin with one.
        CommonString path = GetModuleDirectory() + packs[i].name;
        // GetData can be null, and both the log format and the reader are given a real string
        // instead.
        const char* szPath = path.GetData() ? path.GetData() : "";
        if (!reader)
        {
            EngineLog(LOG_ERROR, "GameBase", "cannot open the resource pack %s: no reader could be made",
                      szPath);
            m_nInitError = packs[i].codeNotMade;
            return false;
        }
        // The reader answers negative codes for damaged archives; only 1 is
        // an open pack.
        if (reader->Init(szPath) != 1)
        {
            // The reason comes from the reader itself, so it has to be logged before the reader is
            // deleted.
            EngineLog(LOG_ERROR, "GameBase", "cannot open the resource pack %s: %s", szPath,
                      reader->GetInitRefusal());
            SafeDelete(*packs[i].reader);
            m_nInitError = packs[i].codeNotOpened;
            return false;
        }
    }
    return true;
}

// Several codes share one text, because the code in m_nInitError already tells the packs apart.
// The texts are literals, so the caller must not free them.
const char* CGameBase::DescribeInitError(int code)
{
    switch (code)
    {
    // CGameBase::Init stores INIT_OK as its last step, so a failed start that still carries it
    // went wrong outside that method.
    case INIT_OK:
        return "the game's own start-up failed";
    case INIT_ERROR_GLOBAL_CONSTANTS:
        return "the global constants did not load";
    case INIT_ERROR_APP_DATA:
        return "the settings could neither be read nor made";
    case INIT_ERROR_SCREEN:
        return "the screen bitmap could not be made";
    case INIT_ERROR_BORDERS:
        return "the border bitmaps could not be made";
    case INIT_ERROR_PACK_READER:
    case INIT_ERROR_COMMON_PACK_READER:
    case INIT_ERROR_RESOLUTION_PACK_READER:
        return "no reader could be made for the resource pack";
    case INIT_ERROR_PACK_OPEN:
    case INIT_ERROR_COMMON_PACK_OPEN:
        return "cannot open the resource pack";
    case INIT_ERROR_RESOLUTION_PACK_OPEN:
        return "cannot open the resolution's resource pack";
    case INIT_ERROR_LOCALIZATION:
        return "the texts of the language did not load";
    case INIT_ERROR_UI_LAYOUT:
        return "the user-interface layouts did not load";
    case INIT_ERROR_FONTS:
        return "the fonts did not load";
    case INIT_ERROR_QUIT_BUTTON:
        return "the quit button did not load";
    default:
        return "unknown start-up error";
    }
}

CiPhoneZipFileReader* CGameBase::CreateZipReader()
{
    return new (std::nothrow) CiPhoneZipFileReader(this);
}

ISoundSystem* CGameBase::CreateSoundSystem()
{
    return new (std::nothrow) CiPhoneSoundSystem(this);
}

// A sound system that cannot open its output is dropped: the game runs
// silent rather than not at all.
void CGameBase::StartSoundSystem()
{
    m_pSoundSystem = CreateSoundSystem();
    if (!m_pSoundSystem)
        return;
    // The device settings are prepared before the output is opened and their result is not
    // checked. The switches and volumes follow only once Initialize has succeeded.
    InitDeviceSoundSettigns();
    if (!m_pSoundSystem->Initialize())
    {
        delete m_pSoundSystem;
        m_pSoundSystem = nullptr;
        return;
    }
    m_pSoundSystem->SoundON(IsSoundOn());
    m_pSoundSystem->MusicON(IsMusicOn());
    m_pSoundSystem->SetVolume(GetVolume());
    m_pSoundSystem->SetMusicVolume(GetMusicVolume());
}

// Makes the screen bitmap on the first call and sizes it on every call. A bitmap that already
// exists is kept and only given its new size, so the choice between a hardware target and a plain
// bitmap is made once.
bool CGameBase::CreateDoubleBufferWnd(int width, int height, int vBorder, int hBorder)
{
    if (!m_pScreenBitmap)
    {
        // Borders rule out the hardware target, and the flag stays off afterwards. Without borders
        // the hardware target is tried first, and a null answer falls through to the plain bitmap
        // below.
        if (vBorder > 0 || hBorder > 0)
            m_bUseHardwareRenderTarget = false;
        else if (m_bUseHardwareRenderTarget)
            m_pScreenBitmap = OGLES_InitAndCreateRenderTarget(this);
        if (!m_pScreenBitmap)
            m_pScreenBitmap = new (std::nothrow) CWinDibBitmap(this);
        if (!m_pScreenBitmap)
            return false;
    }
    m_pScreenTarget = m_pScreenBitmap;
    // A border takes its width from both sides: a width of 480 with a vertical border of 20 leaves
    // a bitmap 440 wide.
    int w = vBorder != 0 ? width - 2 * vBorder : width;
    int h = hBorder != 0 ? height - 2 * hBorder : height;
    if (m_pScreenBitmap->Create(w, h) != 1)
        return false;
    m_pScreenBitmap->DestroyAlpha();
    // The GL renderer gives up the copy of the pixels in RAM; the software renderer draws into it
    // and so needs it cleared to black.
    if (m_nRendererType == kRendererGLES)
        m_pScreenBitmap->HWReleasePixelDataInRAM();
    else
        m_pScreenBitmap->ClearBitmap(0, 0, 0);
    // The result is ignored on purpose of the flow here: a missing blend buffer does not fail the
    // start-up, so users of m_pBlendBuffer must expect null.
    CreateBlendBuffer();
    return true;
}

// Makes the buffer once, at the size of the screen bitmap, and only for the GL renderer. The
// answer tells whether a buffer exists, so a repeated call returns true without making another.
bool CGameBase::CreateBlendBuffer()
{
    if (m_nRendererType != kRendererGLES || !m_pScreenBitmap || m_pBlendBuffer)
        return m_pBlendBuffer != nullptr;
    CWinDibBitmap* buffer = new (std::nothrow) CWinDibBitmap(this);
    if (!buffer)
        return false;
    if (buffer->Create(BitmapWidth(m_pScreenBitmap), BitmapHeight(m_pScreenBitmap)) != 1)
    {
        delete buffer;
        return false;
    }
    buffer->DestroyAlpha();
    m_pBlendBuffer = buffer;
    return true;
}

bool CGameBase::CreateBorderDoubleBufferWnds(int width, int height, int vBorder, int hBorder)
{
    if (vBorder == 0 && hBorder == 0)
        return true;
    // Both bitmaps get the same size. On a 480 by 320 screen with a vertical border of 20 each is
    // 20 by 320; with only a horizontal border of 20 each is 480 by 20.
    int w = vBorder != 0 ? vBorder : width;
    int h = hBorder != 0 ? hBorder : height;
    for (IDibBitmap*& border : m_pBorderBitmaps)
    {
        if (!border)
            border = CreateBlackSoftwareBitmap(this, w, h);
        // A first bitmap that was made stays in its member when the second fails; the destructor
        // releases it.
        if (!border)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Frame

void CGameBase::SetFpsControl(int fps, bool flag, bool fixedStep)
{
    m_nWantedFps = fps;
    // Rates near 30 and 60 get round steps instead of 1000 / fps: 33 gives 30 ms and 60 gives 15
    // ms, while 25 gives 40 ms. A rate of 0 or less leaves the step as it was.
    if (fps >= 30 && fps <= 34)
        m_nStepMs = 30;
    else if (fps >= 60 && fps <= 64)
        m_nStepMs = 15;
    else if (fps > 0)
        m_nStepMs = 1000 / fps;
    // Rates above 1000 a second would give a zero step that the catch-up
    // divides by.
    if (m_nStepMs < 1)
        m_nStepMs = 1;
    m_bFpsControlFlag = flag;
    m_bFixedStep = fixedStep;
    // The step clock starts again here, so time spent loading is not counted as time to catch up.
    m_nLastStepTime = GetCurrentTimeMs();
    g_pGameObject = this;
    UpdateWantedFps();
}

// Only records the outcome. RunGameCycle does not look at the flag, so whoever drives the cycles
// has to ask IsFinished.
void CGameBase::SetFinished(int code)
{
    m_nExitCode = code;
    m_bFinished = true;
}

// Extends atan(x / z), which covers only -90 to 90 degrees, to the full circle by looking at the
// signs. For x = -1 and z = 1 the arctangent is -45 and adding 180 gives 135; for x = 1 and z = 1
// it is 45 and subtracting 180 gives -135. A z of 0 is answered directly to avoid the division, so
// a sample of all zeros gives 90.
double CGameBase::GetTiltAngle(double x, double z)
{
    if (x <= 0)
    {
        if (z < 0)
            return std::atan(x / z) * 180.0 / kPi;
        if (z == 0)
            return 90.0;
        return std::atan(x / z) * 180.0 / kPi + 180.0;
    }
    if (z < 0)
        return std::atan(x / z) * 180.0 / kPi;
    if (z == 0)
        return -90.0;
    return std::atan(x / z) * 180.0 / kPi - 180.0;
}

void CGameBase::UpdateOrientationFromTilt(double angle)
{
    // A new orientation is accepted only when the angle has arrived and the settle count is back
    // to 0. Otherwise a shaking device could reverse a turn halfway.
    bool turning = m_nRotationSettle >= 1 || m_nRotationAngle.Raw() != TargetAngleOf(m_nOrientation);
    if (turning)
        return;
    // The gaps between the two ranges keep the current orientation: within 30 degrees of 0, or 150
    // degrees and beyond, nothing changes. This stops the screen from flipping back and forth
    // around the middle.
    if (angle > 30.0 && angle < 150.0)
        m_nOrientation = kOrientationLandscape;
    else if (angle > -150.0 && angle < -30.0)
        m_nOrientation = kOrientationLandscapeFlipped;
}

int CGameBase::RunGameCycle()
{
    // Before a successful start-up there is no screen to draw into.
    if (!m_bInitSucceeded)
        return 0;

    // The tilt is read before RunProcess so that a newly chosen orientation starts turning in this
    // same cycle.
    if (m_bAutoRotate && iPhone_AccelerometerStarted())
    {
        double x = 0, y = 0, z = 0;
        iPhone_GetAccelerometerValues(x, y, z);
        UpdateOrientationFromTilt(GetTiltAngle(x, z));
    }

    // Without a fixed step there is no waiting or catching up: one update and one drawing for each
    // call, at the caller's pace.
    if (!m_bFixedStep)
    {
        RunProcess();
        DoDrawCycle();
        return 1;
    }

    RunProcess();
    m_nRunCount++;
    unsigned int now = GetCurrentTimeMs();
    // The clock is the time of day and can jump back, and its 32-bit value wraps. Without this
    // reset the unsigned subtraction below would give a huge elapsed time and a burst of catch-up
    // steps.
    if (now < m_nLastStepTime)
        m_nLastStepTime = now;

    if (m_bShowFrameRate)
    {
        if (m_nRateStartTime == 0)
            m_nRateStartTime = now;
        // The rates are worked out over at least 100 updates: 100 updates and 50 drawings in 3000
        // ms give "Run-33.33/Draw-16.67". Until then the text keeps its previous value.
        if (m_nRunCount > 99)
        {
            unsigned int span = now - m_nRateStartTime;
            // A span of 0 counts as 1 ms so that the rates never divide by zero.
            double ms = span > 0 ? static_cast<double>(span) : 1.0;
            m_strRateText.Format("Run-%2.2f/Draw-%2.2f", m_nRunCount * 1000.0 / ms,
                                 m_nDrawCount * 1000.0 / ms);
            m_nRateStartTime = now;
            m_nRunCount = 0;
            m_nDrawCount = 0;
        }
    }

    // The step is public; a zero one must not reach the division below.
    unsigned int step = m_nStepMs > 0 ? static_cast<unsigned int>(m_nStepMs) : 1u;
    unsigned int elapsed = now - m_nLastStepTime;
    // The clock is read again after the wait because a sleep can end early or late. If it is still
    // short of a full step, neither branch below runs and m_nLastStepTime stays, so the time
    // counts towards the next cycle.
    if (elapsed < step)
    {
        SleepMs(step - elapsed);
        now = GetCurrentTimeMs();
        if (now < m_nLastStepTime)
            m_nLastStepTime = now;
        elapsed = now - m_nLastStepTime;
    }

    m_nCatchUpSteps = 0;
    if (elapsed == step)
    {
        m_nLastStepTime = now;
    }
    else if (elapsed > step)
    {
        // Whole steps owed beyond the one already run at the top. With a step of 30 and 100 ms
        // elapsed this is 70 / 30 = 2; the clock then moves on by 30 + 60 = 90 and the remaining
        // 10 ms carry over.
        unsigned int behind = (elapsed - step) / step;
        m_nLastStepTime += step;
        if (behind > static_cast<unsigned int>(kMaxCatchUpSteps))
        {
            // A long stall costs at most a few extra steps; the rest of it is
            // simply lost.
            m_nLastStepTime += step * (behind - kMaxCatchUpSteps);
            behind = kMaxCatchUpSteps;
        }
        // Set before the loop, so code called from these updates sees the total for the cycle and
        // not a running count.
        m_nCatchUpSteps = static_cast<int>(behind);
        for (unsigned int i = 0; i < behind; i++)
        {
            m_nLastStepTime += step;
            RunProcess();
            m_nRunCount++;
        }
    }

    // One drawing for each cycle, however many updates it took, so a slow device loses pictures
    // before it loses game time.
    m_nDrawCount++;
    DoDrawCycle();
    return 1;
}

// The order decides what covers what: the game's picture, the quit button, the rate text and then
// the black bars of a turn, all before the bitmap goes to the device.
void CGameBase::DoDrawCycle()
{
    if (!m_pScreenBitmap)
        return;
    if (m_nRendererType == kRendererGLES)
        m_pScreenBitmap->HWBeginScene();
    Draw();
    DrawQuitButton();
    if (m_bFixedStep && m_bShowFrameRate)
        DrawRateText();
    DrawAutoRotateBorders();
    m_pScreenBitmap->DrawToDeviceScreen();
    if (m_bBordersDirty)
    {
        DrawBorderBitmapsToDoubleBuffers();
        // With borders the button lives on the first border bitmap, and the border image has just
        // been drawn over it, so it is drawn again.
        DrawQuitButton();
    }
}

void CGameBase::DrawRateText()
{
    CBitmapFontText* font = GetDebugFont();
    if (!font)
        return;
    // Draw may have left another rendering mode set, and the text needs the 2D one.
    if (m_nRendererType == kRendererGLES)
        GLES_Set2DRenderingMode(this, m_pScreenBitmap);
    // The text has no data until the first rates have been worked out, so an empty string stands
    // in.
    const char* text = m_strRateText.GetData();
    font->TextOut(m_pScreenBitmap, 2, 30, text ? text : "", 255, 255, 255, 2, 255, nullptr);
}

void CGameBase::DrawQuitButton()
{
    IDibBitmap* image = m_bQuitButtonPressed ? m_pQuitButtonPressedBitmap : m_pQuitButtonBitmap;
    if (!image)
        return;
    bool borders = m_nVerticalBorderWidth > 0 || m_nHorizontalBorderHeight > 0;
    // With borders the button goes on the first border bitmap, and only while the borders are
    // marked dirty; without them it is drawn on the screen bitmap every time.
    IDibBitmap* target = borders ? m_pBorderBitmaps[0] : m_pScreenBitmap;
    if (!target || (borders && !m_bBordersDirty))
        return;
    // Puts the image in the top right corner: a 40-wide button on a 480-wide target starts at x =
    // 440.
    image->Draw(target, BitmapWidth(target) - BitmapWidth(image), 0, 0, 0, 0, 0);
}

void CGameBase::DrawAutoRotateBorders()
{
    if (!m_bAutoRotate || !IsIPhoneRotationInProcess() || !m_pScreenBitmap)
        return;
    // Positions are in 24.8 fixed point, 256 to the pixel. For a 480-wide screen w is 122880, so
    // the right bar runs from pixel 480 to pixel 720.
    const int w = BitmapWidth(m_pScreenBitmap) * 256;
    const int h = BitmapHeight(m_pScreenBitmap) * 256;
    // Above, below, left and right of the screen: whatever the turned
    // picture leaves uncovered.
    const int rects[4][4] = {
        {0, -h, w, 0},
        {0, h, w, 2 * h},
        {-w / 2, 0, 0, h},
        {w, 0, 3 * w / 2, h},
    };
    static const int uv[8] = {0, 0, 65536, 0, 65536, 65536, 0, 65536};
    static const unsigned char black[16] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    for (const auto& r : rects)
    {
        // Each rectangle is left, top, right, bottom. The corners go round from top left to top
        // right, bottom right and bottom left, in step with the texture coordinates above.
        const int pos[8] = {r[0], r[1], r[2], r[1], r[2], r[3], r[0], r[3]};
        Renderer_SetBlendMode(Renderer_BlendAlpha, m_pScreenBitmap);
        GLES_SelectTexture(0, 0);
        GLES_RenderQUAD(pos, uv, black);
    }
}

void CGameBase::DrawBorderBitmapsToDoubleBuffers()
{
    for (int i = 0; i < 2; i++)
    {
        IDibBitmap* image = m_pBorderImages[i];
        IDibBitmap* target = m_pBorderBitmaps[i];
        if (!image || !target)
            continue;
        // Centres the image on the border. An image larger than the target gets a negative offset:
        // 64 on 20 gives -22, so its middle falls on the border.
        int x = (BitmapWidth(target) - BitmapWidth(image)) / 2;
        int y = (BitmapHeight(target) - BitmapHeight(image)) / 2;
        image->Draw(target, x, y, 0, 0, 0, 0);
    }
}

void CGameBase::ProcessIPhoneRotation()
{
    int angle = m_nRotationAngle.Raw();
    int speed = m_nRotationSpeed.Raw();
    if (m_nOrientation == kOrientationLandscape)
    {
        if (angle == -kQuarterTurnDegrees24_8)
            return;
        // One tick of the turn towards the negative angle. From +90 at 8 degrees a tick, 22 ticks
        // reach -86 and the 23rd would give -94, so it is clamped to -90 exactly. The exact value
        // matters, because the early return above and IsIPhoneRotationInProcess compare for
        // equality.
        angle -= speed;
        if (angle < -kQuarterTurnDegrees24_8 + 1)
        {
            angle = -kQuarterTurnDegrees24_8;
            // The turn still counts as running while this is above 0, which keeps the bars drawn
            // and the tilt ignored for a while after arrival.
            m_nRotationSettle = 3;
            SetFullScreenWindowMode(kOrientationLandscape);
        }
    }
    else if (m_nOrientation == kOrientationLandscapeFlipped)
    {
        if (angle == kQuarterTurnDegrees24_8)
            return;
        angle += speed;
        if (angle > kQuarterTurnDegrees24_8 - 1)
        {
            angle = kQuarterTurnDegrees24_8;
            m_nRotationSettle = 3;
            SetFullScreenWindowMode(kOrientationLandscapeFlipped);
        }
    }
    else
    {
        // Other orientations have no turn of their own here; the angle stays where it is.
        return;
    }
    m_nRotationAngle = FIXED_FLOAT::FromRaw(angle);
}

bool CGameBase::IsIPhoneRotationInProcess() const
{
    // An orientation outside the known range counts as still turning, whatever the angle.
    if (m_nOrientation < kOrientationPortrait || m_nOrientation > kOrientationLandscapeFlipped)
        return true;
    return m_nRotationSettle > 0 || m_nRotationAngle.Raw() != TargetAngleOf(m_nOrientation);
}

// ---------------------------------------------------------------------------
// Clock

unsigned int CGameBase::GetCurrentTimeMs()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    // The sum is made in 64 bits and then cut to 32, so the value wraps after about 49.7 days.
    // Only differences between two readings mean anything.
    return static_cast<unsigned int>(static_cast<unsigned long long>(tv.tv_sec) * 1000ULL +
                                     static_cast<unsigned long long>(tv.tv_usec) / 1000ULL);
}

void CGameBase::SleepMs(unsigned int ms)
{
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    // nanosleep wants the nanosecond part below one second, so 1500 ms becomes 1 s and 500000000
    // ns.
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // A signal can end the wait early and the rest is not slept. RunGameCycle allows for this by
    // reading the clock again.
    nanosleep(&ts, nullptr);
}
