// The title screen: the breathing background, the worm that bursts out of
// the ground and ducks when tapped, the police lights and smoke, and the
// messages of the menu's widgets that need more than a layout action.
#pragma once
#include "FixedPoint.h"
#include "GameWidgets.h"

class CXNewsButton;
class IDibBitmap;

enum EStartMenuWormState
{
    SM_WORM_LURKING = 0,
    SM_WORM_RISING,
    SM_WORM_SWAYING,
    SM_WORM_SINKING,
    SM_WORM_DIVING
};

class CXStartMenu : public XGameRoot
{
public:
    explicit CXStartMenu(CXElement* parent);
    ~CXStartMenu() override;

    bool OnInitElement() override;
    void RunProcess() override;
    void Draw() override;
    bool NotifyKeyEvent(int key, int event) override;
    int OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam) override;

    void ProcessSCurvedOffset();
    void CheckIfCurrentUserNameEmpty();
    void CheckIfNoUserProfiles();

    // The worm's heights on screen for this mode.
    int LurkHeight() const { return lurkY; }
    int TopHeight() const { return topY; }
    int HiddenHeight() const { return hiddenY; }

    XWidget* newsButton;
    XWidget* hideWormButton;
    IDibBitmap* background;
    IDibBitmap* ground;
    IDibBitmap* worm;
    IDibBitmap* logo;
    int tunerClickGuard;
    int wormState;
    FIXED_FLOAT wormX;
    FIXED_FLOAT wormY;
    int wobblePhaseX;
    int wobblePhaseY;
    FIXED_FLOAT wobbleX;
    FIXED_FLOAT wobbleY;
    int wobbleStepX;
    int wobbleStepY;
    FIXED_FLOAT wormOriginX;
    FIXED_FLOAT wormOriginY;
    int swayPhase;
    int swayStep;
    FIXED_FLOAT swayAngle;
    int wormCountdown;
    FIXED_FLOAT_16 zoom;
    FIXED_FLOAT_16 zoomMin;
    FIXED_FLOAT_16 zoomMax;
    FIXED_FLOAT_16 zoomPhase;
    FIXED_FLOAT_16 zoomPhaseStep;
    FIXED_FLOAT_16 redPoints[2][2];
    FIXED_FLOAT_16 bluePoints[2][2];
    int redCounter;
    int blueCounter;

private:
    void ShowEditName();
    void ShowVolumeText(const char* textId, int percent);
    void SetSoundSwitchesFromSettings();
    void StartMenuMusic();
    void ProcessWorm();
    void ProcessPoliceLight(int& counter, int system, FIXED_FLOAT_16 points[2][2]);
    void UpdateNewsButton();
    void ShowNewsButtonAtStart();
    CXNewsButton* NewsButton() const;
    FIXED_FLOAT WobbleFromPhase(int phase) const;

    int verticalOffset;
    int lurkY;
    int topY;
    int hiddenY;
};
