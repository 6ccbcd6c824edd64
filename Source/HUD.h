// The heads-up display over a running level: two background strips, the
// score rolling up to the run's score (and blinking red at checkpoints),
// the worm's life bar, the abilities' token counters, buttons and charges,
// the upgrade charts, the nitro gauge and the level caption.
#pragma once
#include "CommonString.h"
#include "FixedPoint.h"

#include <vector>

class CBitmapFontText;
class CGame;
class CSpriteSet;
class CUpgradeManager;
class IDibBitmap;
class IFile;

enum
{
    HUD_ABILITY_NITRO = 0,
    HUD_ABILITY_FIRE = 1,
    HUD_ABILITY_COUNT = 2,
    HUD_BLINK_TICKS = 40,
    HUD_HIGHLIGHT_STEP = 24
};

// One ability as the worm has it now.
struct THUDAbility
{
    int collectedTokens;
    int neededTokens;
    int charges;
    bool running;
};

// What the display reads of the gameplay window each tick: its mode, its
// level world's worm, its scenario, its upgrade manager and its ability
// buttons. The window answers for the parts it owns.
class IHUDWindow
{
public:
    virtual ~IHUDWindow() {}
    // EGameMode: 0 campaign, 2 dash, 3 crates, 4 survival, 5 countdown.
    virtual int GetHudGameMode() const = 0;
    virtual bool HasLevelWorld() const = 0;
    // False without a worm.
    virtual bool GetWormHealth(FIXED_FLOAT_16& health, FIXED_FLOAT_16& maximum) const = 0;
    virtual THUDAbility GetAbility(int ability) const = 0;
    // Ticks of the running nitro: left and in all.
    virtual void GetNitroTime(int& remaining, int& duration) const = 0;
    // The scenario's current checkpoint; -1 without a scenario.
    virtual int GetCheckpointIndex() const = 0;
    virtual CUpgradeManager* GetHudUpgradeManager() = 0;
    virtual void GetAbilityButtonCentre(int ability, int& x, int& y) const = 0;
    virtual FIXED_FLOAT_16 GetAbilityButtonScale(int ability) const = 0;
    virtual bool IsAbilityInterfaceEnabled(int ability) const = 0;
    // Survival: the score at which the next upgrade comes.
    virtual int GetNextSurvivalUpgradeScore() const { return -1; }
};

class CHUD
{
public:
    CHUD(CGame* game, IHUDWindow* window);
    ~CHUD();
    CHUD(const CHUD&) = delete;
    CHUD& operator=(const CHUD&) = delete;

    int PostConstruct();
    void RunProcess();
    void Draw(IDibBitmap* target);
    void UpdateScore(bool force);
    void BlinkScoreRed() { blinkCounter = HUD_BLINK_TICKS; }
    void HighlightAbilityButton(int ability, bool on);
    void UpdateAbilitySpriteSets();
    int Serialize(IFile* file, bool save);

    void InitNitroTimer();
    void UpdateHealth();
    void UpdateSpecialAbilities();
    void UpdateSurvivalUpgradeScore();
    void DrawNitroTimer(IDibBitmap* target);
    void DrawNextSurvivalUpgradeScore(IDibBitmap* target);

    // Whether the score is drawn this frame, and in which colour.
    bool ScoreVisible() const { return blinkCounter <= 0 || (blinkCounter & 8) == 0; }
    bool ScoreRed() const { return blinkCounter > 0; }

    struct TAbility
    {
        IDibBitmap* icon;
        IDibBitmap* button;
        int lastCollected;
        CommonString counterText;
        int lastCharges;
        CommonString chargeText;
        int chargeX;
        int chargeY;
        bool highlighted;
        int highlightLevel;
        int highlightStep;
        unsigned char r, g, b;
    };

    CGame* game;
    IHUDWindow* window;
    IDibBitmap* background[2];
    int targetScore;
    int shownScore;
    int rollStep;
    CommonString scoreText;
    int scoreX;
    int scoreY;
    CBitmapFontText* scoreFont;
    CBitmapFontText* counterFont;
    CBitmapFontText* chargeFont;
    CBitmapFontText* captionFont;
    FIXED_FLOAT_16 lastHealth;
    CSpriteSet* lifeBar;
    int lifeBarFullWidth;
    int lifeBarWidth;
    unsigned char lifeR, lifeG, lifeB;
    TAbility abilities[HUD_ABILITY_COUNT];
    CommonString levelCaption;
    int levelCaptionX;
    int levelCaptionY;
    int shownCheckpoint;
    CSpriteSet* upgradePips;
    int blinkCounter;
    CSpriteSet* nitroTimer;
    int nitroX;
    int nitroY;
    int nitroWidth;
    int nitroHeight;
    int nitroFullBarHeight;
    int nitroFade;
    int nitroBarHeight;
    int lastNextUpgradeScore;
    int nextUpgradeLabelX;
    CommonString nextUpgradeText;
    int nextUpgradeTextX;

private:
    // Frame 0 of a named set, which stays referenced (loaded) while the
    // display lives; null when the set is missing or has no frame.
    IDibBitmap* FirstFrame(const char* setName, CSpriteSet** set = nullptr);
    bool RightHanded() const;

    std::vector<CSpriteSet*> m_Referenced;
};
