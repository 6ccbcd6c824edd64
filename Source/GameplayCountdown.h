// The countdown mini-game: one lizard at a time waits in the earth; the
// player must eat it before the timer runs out. The first catch starts the
// timer, each catch refills it a little shorter, from the third catch a
// drill hunts the worm, and a fading yellow arrow from the worm shows the
// way to the victim.
#pragma once
#include "GameplayWindow.h"

class CScenarioTaskString;

enum
{
    COUNTDOWN_HINTS = 3
};

class CXGameplayCountdown : public CXGameplayWindow
{
public:
    explicit CXGameplayCountdown(CXElement* parent);
    ~CXGameplayCountdown() override;

    bool OnInitElement() override;
    int OnLevelLoadingFinished() override;
    void RunProcess() override;
    void IncrementNumEatenUndergroundAnimalsInLevel(TVector2D_16 position) override;
    // A victim died another way: the timer is refilled, nothing is scored.
    void UndergroundAnimalPerished() override;
    // The hints are task lines too: a deleted line leaves no hint pointing
    // at it.
    void ForgetTaskString(const CScenarioTaskString* line) override;

    // Hints 0 to 2; other numbers do nothing.
    void ShowCountdownTooltip(int index);
    // "%02d" of the seconds left, rounded up; empty while the timer is off.
    CommonString FormatTimerString() const;
    void ProcessArrowToVictim();
    void ReinitArrowToVictim();
    void DrawArrowToVictim() override;
    void DrawCountdownGameTimer() override;
    // The arrow's turn from `from` toward `to`: 0 points straight up and the
    // angle grows clockwise, 0 up to under 360 degrees.
    static FIXED_FLOAT AimAngle(const TVector2D_16& from, const TVector2D_16& to);

    bool m_bTimerRunning;
    int m_nTimerTicks;
    // Lowered by a fraction of a tick at each refill and truncated where
    // used, so the refills come out 330, 323, 316, 310 ...
    double m_dAllowedTicks;
    int m_nTimerAlpha;
    CommonString m_strTimer;
    int m_nTimerBlinks;
    int m_nArrowAimTicks;
    IDibBitmap* m_pArrowBitmap; // owned
    bool m_bArrowShown;
    TVector2D_16 m_vArrowOrigin;
    FIXED_FLOAT m_nArrowAngle;
    int m_nArrowPasses;
    int m_nArrowFade;
    int m_nArrowFadeStep;
    CScenarioTaskString* m_pCountdownHintLines[COUNTDOWN_HINTS]; // not owned
    bool m_bCountdownHintShown[COUNTDOWN_HINTS];
    int m_nStartTicks;
    TRect2D_16 m_rcVictimArea;
    bool m_bDrillsEnabled;
    bool m_bVictimsEnabled;
    int m_nVictimsEaten;
    int m_nMaxDrills;

private:
    // The last victim in the level's dynamic list; null for none.
    CBaseObject* FindVictim() const;
    void RefillTimer();
    void RemoveHint(int index);
    void SpawnVictim();
    void SpawnDrill();
};

// Registers the countdown window as the game's countdown screen.
void RegisterGameplayCountdown();
