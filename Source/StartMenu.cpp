#include "StartMenu.h"

#include "AdsEngine.h"
#include "ApplicationData.h"
#include "BasicApplicationData.h"
#include "DibBitmap.h"
#include "DrawHelpers.h"
#include "EngineLog.h"
#include "Game.h"
#include "ISoundSystem.h"
#include "ImageLoad.h"
#include "NewsEngine.h"
#include "ProfileDialogs.h"
#include "QuandelImageRotatorScaler.h"
#include "QuandelParticleSystem2.h"
#include "QuandelParticleSystemManager2.h"
#include "RandomTables.h"
#include "SoundManager.h"
#include "XMoreWidgets.h"
#include "XNewsWidgets.h"
#include "iPhone_iPodTouch/iPhoneFunctions.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
const char* const kLayout = "ui_main.txt";
const int kResolution480x360 = 22;
const int kWormCountdown = 66;
const int kWormRestTicks = 165;
const int kTunerClickGuardTicks = 11;
const int kPoliceLightPeriod = 31;
const int kRoarSound = 29;
const int kClickSound = 0;
const int kStartMenuTrack = 3;

bool IdIs(intptr_t wparam, const char* id)
{
    const char* text = reinterpret_cast<const char*>(wparam);
    return text && std::strcmp(text, id) == 0;
}

int HeldPercent(intptr_t value)
{
    return value < 0 ? 0 : (value > 100 ? 100 : int(value));
}

FIXED_FLOAT Px(int pixels)
{
    return FIXED_FLOAT::FromInt(pixels);
}

// One step of a phase that bounces between -1024 and 1024.
void BouncePhase(int& phase, int& step)
{
    phase += step;
    if (phase >= 1024)
    {
        phase = 1024;
        step = -step;
    }
    else if (phase <= -1024)
    {
        phase = -1024;
        step = -step;
    }
}
} // namespace

CXStartMenu::CXStartMenu(CXElement* parent)
    : XGameRoot(parent), newsButton(nullptr), hideWormButton(nullptr), background(nullptr), ground(nullptr),
      worm(nullptr), logo(nullptr), tunerClickGuard(0), wormState(SM_WORM_LURKING), wobblePhaseX(0),
      wobblePhaseY(0), wobbleStepX(0), wobbleStepY(0), swayPhase(0), swayStep(0), wormCountdown(0),
      zoom(FIXED_FLOAT_16::FromInt(1)), redPoints(), bluePoints(), redCounter(0), blueCounter(0),
      verticalOffset(0), lurkY(390), topY(266), hiddenY(500)
{
}

CXStartMenu::~CXStartMenu()
{
    CGame* game = Game();
    if (game && game->particleSystems)
        game->particleSystems->StopAll(true);
    delete ground;
    delete background;
    // The news workers have nothing to show while the menu is gone.
    if (game && game->newsManager)
        game->newsManager->FreezeNewsThread(true);
    newsButton = nullptr;
    hideWormButton = nullptr;
    delete worm;
    delete logo;
}

FIXED_FLOAT CXStartMenu::WobbleFromPhase(int phase) const
{
    const FIXED_FLOAT_16 s = SCurve16(FIXED_FLOAT_16::FromRaw((phase + 1024) * 32), Game()->imageRotator);
    return FIXED_FLOAT::FromRaw(int((int64_t(s.Raw()) * 8) >> 8)) - Px(4);
}

bool CXStartMenu::OnInitElement()
{
    CGame* game = Game();
    if (game->adsEngine)
        game->adsEngine->ShowAd(false);
    if (!XGameRoot::OnInitElement() || InitRoot(CommonString(kLayout), "root_startmenu") != 1)
        return false;
    zoom = FIXED_FLOAT_16::FromRaw(61604);
    zoomMin = FIXED_FLOAT_16::FromRaw(61604);
    zoomMax = FIXED_FLOAT_16::FromRaw(64881);
    zoomPhase = FIXED_FLOAT_16::FromRaw(0);
    zoomPhaseStep = FIXED_FLOAT_16::FromRaw(459);

    const bool mode480x360 = game->GetCurrentResolutionId() == kResolution480x360;
    verticalOffset = mode480x360 ? 20 : (BitmapHeight(game->m_pScreenBitmap) - 320) / 2;
    lurkY = mode480x360 ? 410 : 390;
    topY = mode480x360 ? 286 : 266;
    hiddenY = mode480x360 ? 520 : 500;
    const int b = verticalOffset;
    const int red[2][2] = {{190, 242 + b}, {104, 276 + b}};
    const int blue[2][2] = {{203, 235 + b}, {96, 267 + b}};
    for (int i = 0; i < 2; i++)
        for (int k = 0; k < 2; k++)
        {
            redPoints[i][k] = FIXED_FLOAT_16::FromInt(red[i][k]);
            bluePoints[i][k] = FIXED_FLOAT_16::FromInt(blue[i][k]);
        }
    redCounter = 0;
    blueCounter = 15;

    const CommonString folder = game->GetImagesDirectory() + "ui\\startmenu2\\";
    IDibBitmap** slots[4] = {&worm, &background, &ground, &logo};
    const char* names[4] = {"sm_worm", "sm_main_bg", "sm_bg_hide_worm", "sm_logo"};
    for (int i = 0; i < 4; i++)
    {
        IDibBitmap* made = game->CreateBitmapObject();
        if (!made)
            return false;
        const CommonString path = folder + names[i];
        if (!ImageLoad(game, path.GetDataConst(), made))
        {
            delete made;
            EngineLog(LOG_ERROR, "StartMenu", "%s: the start menu's picture does not load",
                      path.GetDataConst());
            return false;
        }
        *slots[i] = made;
    }

    wormState = SM_WORM_LURKING;
    wormCountdown = kWormCountdown;
    wormX = Px(70);
    wormY = Px(lurkY + b);
    wormOriginX = Px(82);
    wormOriginY = Px(BitmapHeight(worm));

    int r1 = 0, r2 = 0;
    ReadGameRandomTablePair(r1, r2);
    wobblePhaseX = (r1 % 8) * 256 - 1024;
    wobblePhaseY = (r2 % 8) * 256 - 1024;
    wobbleStepX = 24;
    wobbleStepY = 17;
    ProcessSCurvedOffset();
    swayStep = 15;
    swayPhase = 0;
    swayAngle = Px(0);

    ShowNewsButtonAtStart();
    hideWormButton = FindChildWithWidgetId("btn_hide_worm");
    if (!hideWormButton)
    {
        EngineLog(LOG_ERROR, "StartMenu", "%s: root_startmenu needs btn_hide_worm", kLayout);
        return false;
    }
    if (XWidget* openFeint = FindChildWithWidgetId("btn_OpenFeint"))
        openFeint->Hide();

    CQuandelParticleSystemManager2* systems = game->particleSystems;
    if (!systems)
        return false;
    for (int i = game->effectMenuSmoke; i <= game->effectPoliceBlue; i++)
    {
        CQuandelParticleSystem2* system = systems->GetParticleSystemAt(i);
        if (!system)
            return false;
        system->useCamera = 1;
        system->clipToView = 1;
        system->viewRect = TCoordRect2D{0, 0, game->m_nScreenWidth, game->m_nScreenHeight};
    }
    CQuandelParticleSystem2* smoke = systems->GetParticleSystemAt(game->effectMenuSmoke);
    smoke->SetPosition(FIXED_FLOAT_16::FromInt(261), FIXED_FLOAT_16::FromInt(155 + b), false);
    smoke->Start();

    CheckIfCurrentUserNameEmpty();
    CheckIfNoUserProfiles();
    StartMenuMusic();
    return true;
}

void CXStartMenu::StartMenuMusic()
{
    CGame* game = Game();
    if (!game->soundManager)
        return;
    if (game->m_pAppData && game->m_pAppData->m_bMuteAll)
        game->soundManager->StopMusicTrackWithFadeOut(FIXED_FLOAT::FromInt(0));
    else
        game->soundManager->PlayMusicTrack(kStartMenuTrack, true, FIXED_FLOAT::FromInt(4),
                                           FIXED_FLOAT::FromInt(2));
}

// The switches follow the mute-all setting as soon as it changes: set once
// at start-up, a game started muted would otherwise stay silent after the
// player asked for sound.
void CXStartMenu::SetSoundSwitchesFromSettings()
{
    CGame* game = Game();
    if (!game->m_pSoundSystem)
        return;
    game->m_pSoundSystem->SoundON(game->IsSoundOn());
    game->m_pSoundSystem->MusicON(game->IsMusicOn());
}

void CXStartMenu::ProcessSCurvedOffset()
{
    BouncePhase(wobblePhaseX, wobbleStepX);
    BouncePhase(wobblePhaseY, wobbleStepY);
    wobbleX = WobbleFromPhase(wobblePhaseX);
    wobbleY = WobbleFromPhase(wobblePhaseY);
}

void CXStartMenu::ProcessWorm()
{
    const FIXED_FLOAT lurk = Px(lurkY + verticalOffset);
    const FIXED_FLOAT top = Px(topY + verticalOffset);
    const FIXED_FLOAT hidden = Px(hiddenY + verticalOffset);
    switch (wormState)
    {
    case SM_WORM_LURKING:
        wormCountdown--;
        if (wormCountdown <= 0)
        {
            wormCountdown = 0;
            wormState = SM_WORM_RISING;
            if (Game()->soundManager)
                Game()->soundManager->PlaySoundFX(kRoarSound);
        }
        else if (wormCountdown <= 99)
        {
            if (wormX < Px(70))
                wormX = wormX + Px(1) > Px(70) ? Px(70) : wormX + Px(1);
            if (wormY > lurk)
                wormY = wormY - Px(5) < lurk ? lurk : wormY - Px(5);
        }
        break;
    case SM_WORM_RISING:
    {
        const FIXED_FLOAT x = wormX + FIXED_FLOAT::FromRaw(1920);
        const FIXED_FLOAT y = wormY - Px(35);
        wormX = x > Px(100) ? Px(100) : x;
        wormY = y < top ? top : y;
        if (y <= top && x >= Px(100))
            wormState = SM_WORM_SWAYING;
        break;
    }
    case SM_WORM_SWAYING:
        BouncePhase(swayPhase, swayStep);
        swayAngle = WobbleFromPhase(swayPhase);
        break;
    case SM_WORM_SINKING:
    case SM_WORM_DIVING:
    {
        const FIXED_FLOAT minX = Px(wormState == SM_WORM_SINKING ? 70 : 60);
        const FIXED_FLOAT maxY = wormState == SM_WORM_SINKING ? lurk : hidden;
        wormX = wormX - Px(4) < minX ? minX : wormX - Px(4);
        wormY = wormY + Px(15) > maxY ? maxY : wormY + Px(15);
        if (swayPhase > 0)
            swayPhase = swayPhase > 51 ? swayPhase - 51 : 0;
        else if (swayPhase < 0)
            swayPhase = swayPhase < -51 ? swayPhase + 51 : 0;
        swayAngle = WobbleFromPhase(swayPhase);
        if (wormX == minX && wormY == maxY)
            wormState = SM_WORM_LURKING;
        break;
    }
    default:
        break;
    }
}

CXNewsButton* CXStartMenu::NewsButton() const
{
    return dynamic_cast<CXNewsButton*>(newsButton);
}

void CXStartMenu::ShowNewsButtonAtStart()
{
    newsButton = FindChildWithWidgetId("btn_startmenu_news");
    if (!newsButton)
        return;
    if (CXNewsButton* button = NewsButton())
        button->SetNumFreshNews(0);
    newsButton->Hide();
    CStonefellNewsManager* news = Game()->newsManager;
    if (!news || news->GetNumNews() < 1)
        return;
    newsButton->Show();
    const int fresh = news->GetNumFreshNews();
    if (fresh >= 1)
        if (CXNewsButton* button = NewsButton())
            button->SetNumFreshNews(fresh);
    news->FreezeNewsThread(false);
}

void CXStartMenu::UpdateNewsButton()
{
    // The pointer is dropped when the page holding the button goes, and
    // found again once a new page is up.
    if (!newsButton)
        newsButton = FindChildWithWidgetId("btn_startmenu_news");
    if (!newsButton)
        return;
    CStonefellNewsManager* news = Game()->newsManager;
    CXNewsButton* button = NewsButton();
    if (news && news->GetNumNews() >= 1)
    {
        newsButton->Show();
        if (button)
            button->SetNumFreshNews(std::max(news->GetNumFreshNews(), 0));
    }
    else
    {
        if (button)
            button->SetNumFreshNews(0);
        newsButton->Hide();
    }
}

void CXStartMenu::ProcessPoliceLight(int& counter, int index, FIXED_FLOAT_16 points[2][2])
{
    if (++counter < kPoliceLightPeriod)
        return;
    counter = 0;
    CQuandelParticleSystem2* system = Game()->particleSystems->GetParticleSystemAt(index);
    if (!system)
        return;
    for (int i = 0; i < 2; i++)
    {
        system->SetPosition(points[i][0], points[i][1], false);
        system->Start();
        system->EmitNewParticles(1);
        system->Stop(false);
    }
}

void CXStartMenu::RunProcess()
{
    CGame* game = Game();
    const FIXED_FLOAT_16 s = SCurve16(zoomPhase, game->imageRotator);
    zoom = zoomMin + FIXED_FLOAT_16::FromRaw(int((int64_t(s.Raw()) * (zoomMax - zoomMin).Raw()) >> 16));
    zoomPhase += zoomPhaseStep;
    if (zoomPhase > FIXED_FLOAT_16::FromInt(2))
        zoomPhase -= FIXED_FLOAT_16::FromInt(2);
    if (tunerClickGuard > 0)
        tunerClickGuard--;

    const std::weak_ptr<int> life = LifeToken();
    XGameRoot::RunProcess();
    if (life.expired())
        return;
    ProcessWorm();
    ProcessSCurvedOffset();
    UpdateNewsButton();
    ProcessPoliceLight(redCounter, game->effectPoliceRed, redPoints);
    ProcessPoliceLight(blueCounter, game->effectPoliceBlue, bluePoints);

    const FIXED_FLOAT_16 screenZoom = zoom.Raw() < 0 ? FIXED_FLOAT_16::FromRaw(0) : zoom;
    const FIXED_FLOAT_16 inverse = screenZoom.Raw() > 0
                                       ? FIXED_FLOAT_16::FromDouble(65536.0 / double(screenZoom.Raw()))
                                       : FIXED_FLOAT_16::FromRaw(0);
    for (int i = game->effectMenuSmoke; i <= game->effectPoliceBlue; i++)
    {
        CQuandelParticleSystem2* system = game->particleSystems->GetParticleSystemAt(i);
        if (!system)
            continue;
        system->zoomCentre.x = FIXED_FLOAT_16::FromInt(game->m_nScreenWidth / 2);
        system->zoomCentre.y = FIXED_FLOAT_16::FromInt(game->m_nScreenHeight / 2);
        system->zoom = screenZoom;
        system->inverseZoom = inverse;
        system->cameraOrigin.x = FIXED_FLOAT_16::FromRaw(0);
        system->cameraOrigin.y = FIXED_FLOAT_16::FromRaw(0);
    }
    game->particleSystems->RunProcess();
}

void CXStartMenu::Draw()
{
    CGame* game = Game();
    IDibBitmap* screen = game->m_pScreenBitmap;
    CQuandelImageRotatorScaler* rotator = game->imageRotator;
    const FIXED_FLOAT cx = Px(game->m_nScreenWidth / 2);
    const FIXED_FLOAT cy = Px(game->m_nScreenHeight / 2);
    if (rotator && screen)
    {
        rotator->DrawRotatedBitmap(background, screen, cx, cy, Px(0), zoom, 0);
        FIXED_FLOAT angle = swayAngle;
        if (angle < Px(0))
            angle += Px(360);
        rotator->DrawRotatedBitmapWithSourceOriginWithBlendMode(worm, screen, wormX + wobbleX,
                                                                wormY + wobbleY, angle, wormOriginX,
                                                                wormOriginY, zoom, 0, 255, 255, 255, 255, 0);
        const FIXED_FLOAT groundX = Px(BitmapWidth(background) / 2);
        const FIXED_FLOAT groundY = Px(BitmapHeight(ground) - BitmapHeight(background) / 2);
        rotator->DrawRotatedBitmapWithSourceOriginWithBlendMode(ground, screen, cx, cy, Px(0), groundX,
                                                                groundY, zoom, 0, 255, 255, 255, 255, 0);
    }
    if (game->particleSystems)
        game->particleSystems->DrawTheRest(screen);
    if (rotator && screen)
        rotator->DrawRotatedBitmap(logo, screen, cx, Px(36), Px(0), FIXED_FLOAT_16::FromInt(1), 0);
    XGameRoot::Draw();
}

bool CXStartMenu::NotifyKeyEvent(int key, int event)
{
    return XDialog::NotifyKeyEvent(key, event);
}

void CXStartMenu::ShowVolumeText(const char* textId, int percent)
{
    if (XText* text = dynamic_cast<XText*>(FindChildWithWidgetId(textId)))
        text->caption.Format("%u%%", unsigned(percent));
}

void CXStartMenu::ShowEditName()
{
    DoAction(CommonString(kLayout), CommonString("acn_ShowEditName"));
    if (CXEditName* nameDialog = dynamic_cast<CXEditName*>(FindChildWithWidgetId("dlg_EnterName")))
        nameDialog->TextChanged();
}

void CXStartMenu::CheckIfCurrentUserNameEmpty()
{
    CApplicationData* data = Game()->AppData();
    if (!data || data->m_nNumUserProfiles < 1 || !Game()->CurrentProfile())
        return;
    if (data->GetUserName(data->m_nCurrentUserProfile).Length() > 0)
        return;
    ShowEditName();
}

void CXStartMenu::CheckIfNoUserProfiles()
{
    CGame* game = Game();
    CApplicationData* data = game->AppData();
    if (!data || data->m_nNumUserProfiles > 0)
        return;
    const int slot = game->CreateNewUserProfile();
    if (slot < 0)
        return;
    data->m_nCurrentUserProfile = slot;
    ShowEditName();
}

int CXStartMenu::OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam)
{
    CGame* game = Game();
    if (code < XMSG_COMMAND || code > XMSG_DIALOG_INITIALIZED)
        return XDialog::OnMessage(sender, code, wparam, lparam);
    if (code == XMSG_COMMAND)
    {
        static const struct
        {
            const char* id;
            int message;
        } navigation[] = {{"btn_PlayCampaign", GMSG_SHOW_CAMPAIGN_SELECTOR},
                          {"btn_PlayMiniGames", GMSG_SHOW_MINIGAME_SELECTOR},
                          {"btn_PlaySurvival", GMSG_SHOW_SURVIVAL_SELECTOR},
                          {"btn_options_credits", GMSG_SHOW_ABOUT}};
        for (const auto& entry : navigation)
            if (IdIs(wparam, entry.id))
            {
                game->SendMessage(game, entry.message, 0, 0, true);
                return 1;
            }
        if (IdIs(wparam, "btn_want_sound_yes") || IdIs(wparam, "btn_want_sound_no"))
        {
            const bool wantSound = IdIs(wparam, "btn_want_sound_yes");
            const std::weak_ptr<int> life = LifeToken();
            const int result = XDialog::OnMessage(sender, code, wparam, lparam);
            if (life.expired())
                return result;
            if (game->m_pAppData)
                game->m_pAppData->m_bMuteAll = !wantSound;
            SetSoundSwitchesFromSettings();
            if (wantSound)
                StartMenuMusic();
            CheckIfCurrentUserNameEmpty();
            CheckIfNoUserProfiles();
            return result;
        }
        if (IdIs(wparam, "btn_SoundOptions"))
        {
            const char* action =
                iPhone_IsMediaPickerAvailable() ? "acn_OnSoundOptions" : "acn_OnSoundOptionsNoLibrary";
            if (!DoAction(CommonString("dorvan_main.txt"), CommonString(action)))
            {
                EngineLog(LOG_ERROR, "StartMenu", "%s: the sound options action is missing",
                          "dorvan_main.txt");
                game->SetFinished(0);
            }
            return 1;
        }
        if (IdIs(wparam, "btn_LibraryMusic"))
        {
            iPhone_PickLibraryMusicToListen();
            return 1;
        }
        if (IdIs(wparam, "btn_NameOk"))
        {
            CApplicationData* data = game->AppData();
            CXEditName* nameDialog = dynamic_cast<CXEditName*>(FindChildWithWidgetId("dlg_EnterName"));
            if (nameDialog && data && game->CurrentProfile())
            {
                data->SetUserName(data->m_nCurrentUserProfile, nameDialog->GetText());
                game->SaveAppData();
            }
            return XDialog::OnMessage(sender, code, wparam, lparam);
        }
        if (IdIs(wparam, "btn_players_ok"))
        {
            const std::weak_ptr<int> life = LifeToken();
            const int result = XDialog::OnMessage(sender, code, wparam, lparam);
            if (!life.expired())
                CheckIfNoUserProfiles();
            return result;
        }
        if (IdIs(wparam, "btn_sm_gmg"))
        {
            const CommonString host = NewsEngine_GetPublisherHost();
            CommonString url;
            url.Format("http://%s/iphone/index.php?from_app=tunnel_rex",
                       host.GetDataConst() ? host.GetDataConst() : "");
            std::vector<char> text(url.GetDataConst(), url.GetDataConst() + url.Length() + 1);
            iPhone_OpenURL(text.data());
            return 1;
        }
        if (IdIs(wparam, "btn_TellAFriend"))
        {
            iPhone_SendTellAFriendMail();
            return 1;
        }
        if (IdIs(wparam, "btn_startmenu_news"))
        {
            // Fresh items count as seen once the dialog opens; the button's
            // own action opens it.
            if (game->newsManager)
                game->newsManager->NotifyNewsWidgetOpen();
            return XDialog::OnMessage(sender, code, wparam, lparam);
        }
        if (IdIs(wparam, "btn_QuitYes"))
        {
            game->SetFinished(2);
            return 1;
        }
        return XDialog::OnMessage(sender, code, wparam, lparam);
    }
    if (code == XMSG_PRESSED && IdIs(wparam, "btn_hide_worm"))
    {
        if (wormState == SM_WORM_LURKING)
            wormState = SM_WORM_DIVING;
        else if (wormState == SM_WORM_SWAYING)
            wormState = SM_WORM_SINKING;
        else
            return 1;
        wormCountdown = kWormRestTicks;
        return 1;
    }
    CBasicApplicationData* settings = game->m_pAppData;
    if ((code == XMSG_TUNER_SET || code == XMSG_TUNER_DRAG) && IdIs(wparam, "tuner_music"))
    {
        const int percent = HeldPercent(lparam);
        if (settings)
            settings->m_nMusicVolume = percent;
        ShowVolumeText("txt_music_volume", percent);
        if (code == XMSG_TUNER_SET && game->m_pSoundSystem)
            game->m_pSoundSystem->SetMusicVolume(percent);
        return 1;
    }
    if (code == XMSG_TUNER_DRAG && IdIs(wparam, "tuner_sound"))
    {
        const int percent = HeldPercent(lparam);
        const bool changed = settings && settings->m_nVolume != percent;
        if (settings)
            settings->m_nVolume = percent;
        ShowVolumeText("txt_sound_volume", percent);
        if (game->m_pSoundSystem)
            game->m_pSoundSystem->SetVolume(percent);
        if (changed && tunerClickGuard == 0)
        {
            if (game->soundManager)
                game->soundManager->PlaySoundFX(kClickSound);
            tunerClickGuard = kTunerClickGuardTicks;
        }
        return 1;
    }
    if (code == XMSG_CHECK_TOGGLED && IdIs(wparam, "chk_righthanded"))
    {
        if (TUserProfile* profile = game->CurrentProfile())
            profile->m_bRightHanded = lparam > 0;
        return 1;
    }
    if (code == XMSG_ACTION_DONE &&
        (IdIs(wparam, "acn_options_2_sound") || IdIs(wparam, "acn_OnSoundOptionsNoLibrary")))
    {
        const int sound = settings ? settings->m_nVolume : 0;
        const int music = settings ? settings->m_nMusicVolume : 0;
        if (XTuner* tuner = dynamic_cast<XTuner*>(FindChildWithWidgetId("tuner_sound")))
            tuner->SetCurrent(sound);
        if (XTuner* tuner = dynamic_cast<XTuner*>(FindChildWithWidgetId("tuner_music")))
            tuner->SetCurrent(music);
        ShowVolumeText("txt_sound_volume", sound);
        ShowVolumeText("txt_music_volume", music);
        tunerClickGuard = kTunerClickGuardTicks;
        return XDialog::OnMessage(sender, code, wparam, lparam);
    }
    if (code == XMSG_ACTION_DONE && IdIs(wparam, "acn_options_2_controls"))
    {
        XCheckBox* box = dynamic_cast<XCheckBox*>(FindChildWithWidgetId("chk_righthanded"));
        TUserProfile* profile = game->CurrentProfile();
        if (box && profile)
            box->Check(profile->m_bRightHanded);
        return XDialog::OnMessage(sender, code, wparam, lparam);
    }
    if (code == XMSG_CHILD_FADED_OUT &&
        (IdIs(wparam, "dlg_startmenu") || IdIs(wparam, "dlg_startmenu_flash")))
    {
        newsButton = nullptr;
        return 1;
    }
    if (code == XMSG_DIALOG_INITIALIZED && IdIs(wparam, "dlg_startmenu"))
    {
        if (XWidget* openFeint = FindChildWithWidgetId("btn_OpenFeint"))
            openFeint->Hide();
    }
    return XDialog::OnMessage(sender, code, wparam, lparam);
}
