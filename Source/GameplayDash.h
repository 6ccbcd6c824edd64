// The dash mini-game: the worm runs endlessly to the right through a level
// strip that repeats. Holding a touch (or the up key) makes it climb,
// letting go makes it dive, and a second press in the air gives one boost
// a jump. Rocks come at it from ahead, faster as the run goes on; every
// metre run is worth 100 points. There are no ability buttons, no steering
// pad and no zoom slider, and the failed dialog's restart starts the run
// again in place.
#pragma once
#include "GameplayWindow.h"

class CSpriteSet;

class CXGameplayDash : public CXGameplayWindow
{
public:
    explicit CXGameplayDash(CXElement* parent);
    ~CXGameplayDash() override;

    void RunProcess() override;
    bool NotifyKeyEvent(int key, int down) override;
    bool NotifyPointerEvent(int x, int y, int code) override;
    bool NotifyMultiTouchPointerEvent(int x, int y, int touch, int code) override;
    void DrawDashGameMiles() override;
    int OnLevelLoadingFinished() override;
    void UpdateLevel(bool runLevel) override;
    FIXED_FLOAT_16 GetDashThrust() const override;
    bool AreStageAnnouncementsOn() const override { return m_bStageAnnouncements; }

    // The run starts again in place. The failed dialog's restart command
    // asks for it once the dialog's button has returned (the dialog goes
    // with the restart), never from inside the button's own message.
    void RestartMiniGame() override;
    // Once a level wrap, after the start.
    void ProcessDifficulty();

    // One tick's distance: metres for a move of dx world units.
    void AccountDistance(FIXED_FLOAT_16 dx);
    // The next rock, 1500 units ahead of the worm, and the wait for the one
    // after it; three draws of the game's random table.
    void SpawnRock(FIXED_FLOAT_16 wormX);

    // Fields, in record order.
    bool m_bPressed;
    int m_nRockTicks;
    int m_nRockGapMin, m_nRockGapMax;
    bool m_bReleasedInAir;
    bool m_bBoostUsed;
    bool m_bWaitingForStart;
    int m_nGapStepCounter;
    int m_nCheckpointStepCounter;
    int m_nDistance;
    // 16 fraction bits.
    int m_nDistanceFraction;
    int m_nMarker, m_nNextMarker;
    CommonString m_strMarker, m_strNextMarker;

    // The scenario's stage announcements; off once a run has reached the
    // last stage and restarted.
    bool m_bStageAnnouncements;
    CSpriteSet* m_pDashRocks; // referenced while set

private:
    // Everything the dash keeps in the world moves back by one strip.
    void WrapLevel();
    void ApplyDepthRule();
    void ProcessJumpBoost();
    // The press and release of the one hold-to-climb touch.
    void SetPressed(bool pressed) { m_bPressed = pressed; }
    bool PassPointerToWidgets(int x, int y, int code);
};

// Registers the dash window as the game's dash screen.
void RegisterGameplayDash();
