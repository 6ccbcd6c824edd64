/*
 * Mirrors the state of a run into cached numbers and strings, then paints them over the level.
 * PostConstruct comes first: it refuses a null game or window, loads the art and fills the caches.
 * RunProcess polls the window and the player's profile once per tick, refreshes text and positions
 * from what it finds, and steps the fades and the blink. Draw paints from that cached state
 * without changing it, though it asks the window again for the mode and the ability buttons.
 * Serialize stores just the highlights and the blink counter; the displayed values come back from
 * polling.
 */
#include "HUD.h"

#include "ApplicationData.h"
#include "BitmapFont.h"
#include "DibBitmap.h"
#include "DrawHelpers.h"
#include "Game.h"
#include "ImageLoad.h"
#include "OGLES_globals.h"
#include "QuandelImageRotatorScaler.h"
#include "SpriteSet.h"
#include "UpgradeManager.h"
#include "serializer.h"

#include <cstdarg>
#include <cstdio>

namespace
{
enum
{
    // These values must match what GetHudGameMode returns; they choose which parts Draw paints and
    // how fast the score rolls. NITRO_MARGIN is no mode: it is the rows kept free below the nitro
    // bar inside its frame.
    MODE_CAMPAIGN = 0,
    MODE_DASH = 2,
    MODE_CRATES = 3,
    MODE_SURVIVAL = 4,
    MODE_COUNTDOWN = 5,
    NITRO_MARGIN = 5
};

const unsigned char kAbilityColours[HUD_ABILITY_COUNT][3] = {{105, 179, 212}, {255, 102, 34}};
const int kCounterX[HUD_ABILITY_COUNT] = {441, 379};
const int kIconX[HUD_ABILITY_COUNT] = {428, 365};
const int kIconY[HUD_ABILITY_COUNT] = {11, 10};
const char* const kIconSets[HUD_ABILITY_COUNT] = {"hud_icon_nitro", "hud_icon_fire"};
const char* const kButtonSets[HUD_ABILITY_COUNT] = {"btn_ability_nitro", "btn_ability_fire"};
const FIXED_FLOAT_16 kSmallScale = FIXED_FLOAT_16::FromRaw(49152); // 0.75

CommonString FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
CommonString FormatText(const char* format, ...)
{
    char text[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return CommonString(text);
}

int TextWidth(CBitmapFontText* font, const CommonString& text)
{
    return font && text.GetDataConst() ? font->Length2(text.GetDataConst()) : 0;
}

FIXED_FLOAT Pixels(int value)
{
    return FIXED_FLOAT::FromInt(value);
}

// The game's force-8888 texture option on for the images loaded while it
// lives, back as it was on every way out.
class ScopedTrueColour
{
public:
    explicit ScopedTrueColour(CGame* game) : m_pGame(game), m_bWas(game->m_bTrueColorTextures)
    {
        game->m_bTrueColorTextures = true;
    }
    ~ScopedTrueColour() { m_pGame->m_bTrueColorTextures = m_bWas; }
    ScopedTrueColour(const ScopedTrueColour&) = delete;
    ScopedTrueColour& operator=(const ScopedTrueColour&) = delete;

private:
    CGame* m_pGame;
    bool m_bWas;
};
} // namespace

CHUD::CHUD(CGame* game_, IHUDWindow* window_)
    : game(game_), window(window_), background{nullptr, nullptr}, targetScore(0), shownScore(0), rollStep(10),
      scoreX(0), scoreY(4), scoreFont(nullptr), counterFont(nullptr), chargeFont(nullptr),
      captionFont(nullptr), lastHealth(FIXED_FLOAT_16::FromInt(-1)), lifeBar(nullptr), lifeBarFullWidth(0),
      lifeBarWidth(0), lifeR(0), lifeG(0), lifeB(0), levelCaptionX(0), levelCaptionY(4), shownCheckpoint(-1),
      upgradePips(nullptr), blinkCounter(0), nitroTimer(nullptr), nitroX(462), nitroY(43), nitroWidth(0),
      nitroHeight(0), nitroFullBarHeight(0), nitroFade(0), nitroBarHeight(0), lastNextUpgradeScore(-1),
      nextUpgradeLabelX(0), nextUpgradeTextX(0)
{
    // The counts start at -1, so a first polled count of 0 or more differs and its text gets
    // built. The highlight starts off, at level 0 with an upward step.
    for (int i = 0; i < HUD_ABILITY_COUNT; i++)
        abilities[i] = TAbility{nullptr,
                                nullptr,
                                -1,
                                CommonString(),
                                -1,
                                CommonString(),
                                0,
                                0,
                                false,
                                0,
                                HUD_HIGHLIGHT_STEP,
                                kAbilityColours[i][0],
                                kAbilityColours[i][1],
                                kAbilityColours[i][2]};
    // The mode is read once, here, so the window must already know it when the display is built.
    // In dash mode the score rolls up by as much as 1000 a tick instead of 10.
    if (window && window->GetHudGameMode() == MODE_DASH)
        rollStep = 1000;
}

CHUD::~CHUD()
{
    // The two backgrounds are owned here and may be null after a failed PostConstruct, which
    // delete accepts. Each sprite set gives back one reference per entry in m_Referenced.
    delete background[0];
    delete background[1];
    for (CSpriteSet* set : m_Referenced)
        set->ReleaseReference();
}

IDibBitmap* CHUD::FirstFrame(const char* setName, CSpriteSet** out)
{
    CSpriteSet* set = game->spriteSetManager ? game->spriteSetManager->GetSpriteSetNamed(setName) : nullptr;
    if (!set || !set->AddReference())
        return nullptr;
    // The reference is recorded as soon as it is taken, before the frame check, so the destructor
    // releases it even for a set without frames. When the set is missing, out keeps its old value,
    // which is why callers pass members that start as null.
    m_Referenced.push_back(set);
    if (out)
        *out = set;
    return set->frameCount >= 1 ? set->frames[0] : nullptr;
}

bool CHUD::RightHanded() const
{
    const TUserProfile* profile = game ? game->CurrentProfile() : nullptr;
    return profile && profile->m_bRightHanded;
}

int CHUD::PostConstruct()
{
    if (!game || !window)
        return 0;
    {
        // The inner scope ends the true colour setting before the sprite sets are fetched; the
        // early return inside the loop restores it too, through the destructor.
        ScopedTrueColour trueColour(game);
        for (int i = 0; i < 2; i++)
        {
            background[i] = game->CreateBitmapObject();
            const CommonString name = game->GetImagesDirectory() + FormatText("ui\\gameplay\\hud_bg_%d", i);
            if (!background[i] || !ImageLoad(game, name.GetDataConst(), background[i]))
                return 0;
        }
    }
    IDibBitmap* bar = FirstFrame("worm_life_prog", &lifeBar);
    if (!bar)
        return 0;
    lifeBarFullWidth = BitmapWidth(bar);
    for (int i = HUD_ABILITY_COUNT - 1; i >= 0; i--)
        if (!(abilities[i].icon = FirstFrame(kIconSets[i])))
            return 0;
    scoreFont = counterFont = captionFont = game->defaultFont;
    chargeFont = game->GetDialogFont();
    if (!window->HasLevelWorld())
        return 0;
    if (!FirstFrame("upgrades_hud", &upgradePips))
        return 0;
    FirstFrame("Nitro_timer", &nitroTimer);
    if (!nitroTimer || nitroTimer->frameCount < 2 || !nitroTimer->frames[1])
        return 0;
    InitNitroTimer();
    UpdateAbilitySpriteSets();
    // The forced update makes the score appear at its full value rather than rolling up from 0.
    // RunProcess then fills the remaining text, which needs the fonts set above.
    UpdateScore(true);
    UpdateHealth();
    RunProcess();
    UpdateScore(true);
    return 1;
}

void CHUD::InitNitroTimer()
{
    IDibBitmap* frame = nitroTimer && nitroTimer->frameCount >= 1 ? nitroTimer->frames[0] : nullptr;
    nitroWidth = BitmapWidth(frame);
    nitroHeight = BitmapHeight(frame);
    // Right-handed profiles get the gauge mirrored: with a 1024 wide screen and a 40 wide frame
    // its left edge is 1024 - 40 - 462 = 522, leaving the same 462 pixels at the right.
    nitroX = RightHanded() ? game->m_nScreenWidth - nitroWidth - 462 : 462;
    nitroY = 43;
    // 10 is NITRO_MARGIN at the top and again at the bottom, so a 60 high frame gives a full bar
    // of 50. The two numbers must change together, or a full bar runs out of its frame.
    nitroFullBarHeight = nitroHeight - 10;
}

void CHUD::UpdateAbilitySpriteSets()
{
    for (int i = 0; i < HUD_ABILITY_COUNT; i++)
    {
        // A button already loaded is skipped, so calling this again takes no second reference,
        // while one that was missing is tried again.
        if (!abilities[i].button)
            abilities[i].button = FirstFrame(kButtonSets[i]);
        abilities[i].r = kAbilityColours[i][0];
        abilities[i].g = kAbilityColours[i][1];
        abilities[i].b = kAbilityColours[i][2];
    }
}

void CHUD::UpdateScore(bool force)
{
    const TUserProfile* profile = game->CurrentProfile();
    targetScore = profile ? profile->m_SessionParams.m_nParams[0] : 0;
    // Without force the number climbs by at most rollStep and lands exactly on the target: from 40
    // to 67 with a step of 10 it shows 50, 60, 67. A target below the shown score changes nothing
    // until a forced update.
    if (force)
        shownScore = targetScore;
    else if (shownScore < targetScore)
        shownScore += targetScore - shownScore < rollStep ? targetScore - shownScore : rollStep;
    scoreText = FormatWithCommas(shownScore);
    scoreX = 80 - TextWidth(scoreFont, scoreText) / 2;
    scoreY = 4;
}

void CHUD::UpdateHealth()
{
    FIXED_FLOAT_16 health;
    FIXED_FLOAT_16 maximum;
    // Without a worm the last bar stays as it was. lastHealth starts at -1 so that the first real
    // reading, even 0, gets through.
    if (!window->GetWormHealth(health, maximum) || health == lastHealth)
        return;
    lastHealth = health;
    if (health.Raw() <= 0)
    {
        lifeBarWidth = 0;
        lifeR = lifeG = lifeB = 0;
        return;
    }
    if (health.Raw() >= maximum.Raw())
    {
        lifeBarWidth = lifeBarFullWidth;
        lifeR = 0;
        lifeG = 255;
        lifeB = 0;
        return;
    }
    // In 256ths; a maximum under 1/4096 counts as that much.
    const int divisor = maximum.Raw() / 4096 > 0 ? maximum.Raw() / 4096 : 1;
    // Health 25 of 100: raw 1638400 / 16 = 102400, divided by 6553600 / 4096 = 1600, gives 64, a
    // quarter of 256. Multiplying the raw health by 256 first would overflow 32 bits from a health
    // of 128 up.
    const int ratio = ((health.Raw() / 16) & ~15) / divisor;
    lifeBarWidth = lifeBarFullWidth * ratio / 256;
    // f = width / full: green to yellow above half, yellow to red below.
    const int full = lifeBarFullWidth > 0 ? lifeBarFullWidth : 1;
    if (2 * lifeBarWidth >= full)
    {
        // The colour parts stay within a byte because each branch covers half the bar: a 200 wide
        // bar at 150 gives red 510 * 50 / 200 = 127, at 100 gives 255, and at 50 gives green 127.
        lifeR = static_cast<unsigned char>(510 * (full - lifeBarWidth) / full);
        lifeG = 255;
    }
    else
    {
        lifeR = 255;
        lifeG = static_cast<unsigned char>(510 * lifeBarWidth / full);
    }
    lifeB = 0;
}

void CHUD::UpdateSpecialAbilities()
{
    for (int i = 0; i < HUD_ABILITY_COUNT; i++)
    {
        TAbility& ability = abilities[i];
        const THUDAbility now = window->GetAbility(i);
        if (now.charges == ability.lastCharges)
            continue;
        ability.lastCharges = now.charges;
        ability.chargeText = FormatText("x%d", now.charges);
        int cx = 0;
        int cy = 0;
        window->GetAbilityButtonCentre(i, cx, cy);
        const int64_t scale = window->GetAbilityButtonScale(i).Raw();
        // Scale is 16.16, so the shift by 16 drops its fraction: an 80 wide button at 0.75 gives
        // 40 * 49152 >> 16 = 30. The 64-bit product keeps large values from overflowing.
        const int halfW = int((int64_t(BitmapWidth(ability.button) / 2) * scale) >> 16);
        const int halfH = int((int64_t(BitmapHeight(ability.button) / 2) * scale) >> 16);
        const int lineHeight = chargeFont ? chargeFont->GetCharHeight() : 0;
        ability.chargeX = RightHanded() ? cx - halfW : cx + halfW - TextWidth(chargeFont, ability.chargeText);
        ability.chargeY = cy + halfH - lineHeight;
    }
}

void CHUD::UpdateSurvivalUpgradeScore()
{
    if (window->GetHudGameMode() != MODE_SURVIVAL)
        return;
    const int score = window->GetNextSurvivalUpgradeScore();
    // -1 is both the starting value and the interface's default answer, so a window that doesn't
    // supply a score never gets past this test and the text stays empty.
    if (score == lastNextUpgradeScore)
        return;
    CUpgradeManager* manager = window->GetHudUpgradeManager();
    // Upgrades already pending are taken off the unfinished ones; with none left to earn, the text
    // is emptied, which the drawing code takes as nothing to show.
    if (manager && manager->GetNumUnfinishedUpgrades() - manager->GetNumPendingUpgrades() > 0)
    {
        // Shifting by 17 instead of 16 applies the 0.75 scale and halves the result in one go: a
        // 100 wide text gives 100 * 49152 >> 17 = 37, so it starts at 403, centred on 440.
        nextUpgradeLabelX =
            440 - int((int64_t(TextWidth(scoreFont, "next upgrade")) * kSmallScale.Raw()) >> 17);
        nextUpgradeText = FormatWithCommas(score);
        nextUpgradeTextX =
            440 - int((int64_t(TextWidth(scoreFont, nextUpgradeText)) * kSmallScale.Raw()) >> 17);
    }
    else
        nextUpgradeText = "";
    lastNextUpgradeScore = score;
}

void CHUD::RunProcess()
{
    UpdateScore(false);
    UpdateHealth();
    for (int i = 0; i < HUD_ABILITY_COUNT; i++)
    {
        const THUDAbility now = window->GetAbility(i);
        if (now.collectedTokens != abilities[i].lastCollected)
        {
            abilities[i].lastCollected = now.collectedTokens;
            abilities[i].counterText = FormatText("%d/%d", now.collectedTokens, now.neededTokens);
        }
    }
    UpdateSpecialAbilities();
    const int checkpoint = window->GetCheckpointIndex();
    // A negative index, as given without a scenario, keeps the last caption. Checkpoints count
    // from 0, so index 4 reads Level 5.
    if (checkpoint >= 0 && checkpoint != shownCheckpoint)
    {
        shownCheckpoint = checkpoint;
        levelCaption = FormatText("Level %d", checkpoint + 1);
        levelCaptionX = 315 - TextWidth(captionFont, levelCaption) / 2;
        levelCaptionY = 4;
    }
    for (TAbility& ability : abilities)
    {
        if (!ability.highlighted)
            continue;
        // The level runs as a triangle wave: 0, 24 and so on to 240, then 264 is clamped to 255,
        // and the way down ends with -9 clamped to 0, 11 ticks each way. After the clamp the next
        // step lands inside the range, so the direction flips once per end.
        ability.highlightLevel += ability.highlightStep;
        if (ability.highlightLevel >= 255 || ability.highlightLevel <= 0)
        {
            ability.highlightLevel = ability.highlightLevel >= 255 ? 255 : 0;
            ability.highlightStep = -ability.highlightStep;
        }
    }
    // Counts 40 down to 0. With ScoreVisible testing bit value 8, the score shows at 39 to 32,
    // hides at 31 to 24, shows at 23 to 16, hides at 15 to 8, and shows red for the last 7 ticks
    // before turning white.
    if (blinkCounter > 0)
        blinkCounter--;
    const THUDAbility nitro = window->GetAbility(HUD_ABILITY_NITRO);
    if (nitro.running)
    {
        // Fading takes 16 ticks each way: fifteen steps reach 240 and the sixteenth is clamped to
        // 255. The value is later used as a byte, so it must stay in 0 to 255.
        nitroFade = nitroFade + 16 > 255 ? 255 : nitroFade + 16;
        int remaining = 0;
        int duration = 0;
        window->GetNitroTime(remaining, duration);
        // A duration of 0 or less counts as full, which also keeps it out of the division. With a
        // full height of 50, 30 ticks left of 120 give a bar of 12.
        nitroBarHeight = duration <= 0 || remaining >= duration
                             ? nitroFullBarHeight
                             : int(int64_t(nitroFullBarHeight) * (remaining > 0 ? remaining : 0) / duration);
    }
    else
    {
        nitroFade = nitroFade - 16 < 0 ? 0 : nitroFade - 16;
        nitroBarHeight = 0;
    }
    UpdateSurvivalUpgradeScore();
}

void CHUD::HighlightAbilityButton(int ability, bool on)
{
    if (ability < 0 || ability >= HUD_ABILITY_COUNT)
        return;
    abilities[ability].highlighted = on;
    // Switching on restarts the pulse from level 0, even if it was already on. Switching off
    // leaves the level alone, since Draw ignores it without the flag.
    if (on)
    {
        abilities[ability].highlightLevel = 0;
        abilities[ability].highlightStep = HUD_HIGHLIGHT_STEP;
    }
}

void CHUD::Draw(IDibBitmap* target)
{
    if (!window || !scoreFont || !target)
        return;
    if (background[0])
        background[0]->Draw(target, 0, 0, BitmapWidth(background[0]), BitmapHeight(background[0]), 0, 0);
    if (background[1])
        background[1]->Draw(target, 0, BitmapHeight(background[0]), BitmapWidth(background[1]),
                            BitmapHeight(background[1]), 0, 0);
    if (ScoreVisible())
    {
        const bool red = ScoreRed();
        scoreFont->TextOut(target, scoreX, scoreY, scoreText.GetDataConst(), 255, red ? 80 : 255,
                           red ? 0 : 255, 0, 255, nullptr);
    }
    IDibBitmap* bar = lifeBar && lifeBar->frameCount >= 1 ? lifeBar->frames[0] : nullptr;
    if (bar && lifeBarWidth >= 1)
        bar->BitBltMultiply(target, lifeR, lifeG, lifeB, 135, -1, lifeBarWidth, BitmapHeight(bar), 0, 0, 0);
    const int mode = window->GetHudGameMode();
    CQuandelImageRotatorScaler* rotator = game->imageRotator;
    if ((mode == MODE_CAMPAIGN || mode == MODE_SURVIVAL) && rotator)
        for (int i = 0; i < HUD_ABILITY_COUNT; i++)
        {
            TAbility& ability = abilities[i];
            if (mode == MODE_CAMPAIGN)
            {
                if (ability.icon)
                    rotator->DrawRotatedBitmapTransparent(ability.icon, target, Pixels(kIconX[i]),
                                                          Pixels(kIconY[i]), FIXED_FLOAT(),
                                                          FIXED_FLOAT_16::FromInt(1), 0, 0);
                if (counterFont)
                    counterFont->TextOut(target, kCounterX[i], 4, ability.counterText.GetDataConst(),
                                         ability.r, ability.g, ability.b, 0, 255, nullptr);
            }
            const bool enabled = window->IsAbilityInterfaceEnabled(i) && !window->GetAbility(i).running;
            int cx = 0;
            int cy = 0;
            window->GetAbilityButtonCentre(i, cx, cy);
            const FIXED_FLOAT_16 scale = window->GetAbilityButtonScale(i);
            if (ability.button)
            {
                if (ability.highlighted)
                {
                    // A highlighted button fades between its plain picture and a glowing copy. At
                    // level 96 the plain one gets offset -96 and the glow 96 - 255 = -159;
                    // whichever would be at -255 is skipped. The glow is added twice for a
                    // stronger shine.
                    if (255 - ability.highlightLevel >= 1)
                        rotator->DrawRotatedBitmapTransparent(ability.button, target, Pixels(cx), Pixels(cy),
                                                              FIXED_FLOAT(), scale, -ability.highlightLevel,
                                                              0);
                    if (ability.highlightLevel >= 1)
                        for (int twice = 0; twice < 2; twice++)
                            rotator->DrawRotatedBitmapAdditive(ability.button, target, Pixels(cx), Pixels(cy),
                                                               FIXED_FLOAT(), scale, 255, 255, 255,
                                                               ability.highlightLevel - 255, 0);
                }
                else
                    rotator->DrawRotatedBitmapTransparent(ability.button, target, Pixels(cx), Pixels(cy),
                                                          FIXED_FLOAT(), scale, enabled ? 0 : -160, 0);
            }
            if (chargeFont)
                chargeFont->TextOut(target, ability.chargeX, ability.chargeY,
                                    ability.chargeText.GetDataConst(), ability.r, ability.g, ability.b, 0,
                                    enabled ? 255 : 95, nullptr);
        }
    const char* caption = nullptr;
    switch (mode)
    {
    case MODE_CAMPAIGN:
        caption = levelCaption.GetDataConst();
        break;
    case MODE_DASH:
        caption = "Super Dash";
        break;
    case MODE_CRATES:
        caption = "Air Defence";
        break;
    case MODE_SURVIVAL:
        caption = "Endless Mode";
        break;
    case MODE_COUNTDOWN:
        caption = "Countdown";
        break;
    default:
        break;
    }
    // The campaign caption is empty until a checkpoint has been seen, and an unlisted mode leaves
    // it null; both draw nothing.
    if (caption && *caption && captionFont)
    {
        const int x = mode == MODE_CAMPAIGN ? levelCaptionX : 315 - captionFont->Length2(caption) / 2;
        captionFont->TextOut(target, x, levelCaptionY, caption, 255, 255, 255, 0, 255, nullptr);
    }
    CUpgradeManager* manager = window->GetHudUpgradeManager();
    // Leaving here, or at the pip test below, also leaves out the nitro gauge, which comes last.
    if (!manager)
        return;
    IDibBitmap* emptyPip = upgradePips && upgradePips->frameCount >= 2 ? upgradePips->frames[0] : nullptr;
    IDibBitmap* fullPip = upgradePips && upgradePips->frameCount >= 2 ? upgradePips->frames[1] : nullptr;
    if (!emptyPip || !fullPip)
        return;
    if (mode == MODE_CAMPAIGN || mode == MODE_SURVIVAL)
    {
        const int pipW = BitmapWidth(emptyPip);
        const int pipH = BitmapHeight(emptyPip);
        for (int kind = 0; kind < NUM_UPGRADE_KINDS && kind < manager->GetNumTableEntries(); kind++)
        {
            const int levels = manager->m_Table[kind]->GetNumLevels();
            const int level = manager->GetLevel(kind);
            for (int pip = 0; pip < levels; pip++)
            {
                // Levels count from 0 here: level 0 fills one pip, level 2 fills three, and -1
                // fills none.
                IDibBitmap* frame = pip <= level ? fullPip : emptyPip;
                frame->Draw(target, 244 + pip * pipW, kind * pipH, pipW, pipH, 0, 0);
            }
        }
        if (mode == MODE_SURVIVAL)
            DrawNextSurvivalUpgradeScore(target);
    }
    DrawNitroTimer(target);
}

void CHUD::DrawNextSurvivalUpgradeScore(IDibBitmap* target)
{
    if (nextUpgradeText.Length() == 0 || !scoreFont)
        return;
    // Both lines must be drawn at kSmallScale, the scale used when UpdateSurvivalUpgradeScore
    // centred them; another scale here would shift them off centre.
    scoreFont->TextOutF(target, "next upgrade", FIXED_FLOAT_16::FromInt(nextUpgradeLabelX), FIXED_FLOAT_16(),
                        FIXED_FLOAT_16::FromInt(1), kSmallScale, FIXED_FLOAT_16(), 180, 180, 180, 0, 255,
                        nullptr);
    scoreFont->TextOutF(target, nextUpgradeText.GetDataConst(), FIXED_FLOAT_16::FromInt(nextUpgradeTextX),
                        FIXED_FLOAT_16::FromInt(11), FIXED_FLOAT_16::FromInt(1), kSmallScale,
                        FIXED_FLOAT_16(), 196, 196, 196, 0, 255, nullptr);
}

void CHUD::DrawNitroTimer(IDibBitmap* target)
{
    if (nitroFade < 1 || !nitroTimer || nitroTimer->frameCount < 2 || !nitroTimer->frames[0] ||
        !nitroTimer->frames[1])
        return;
    const unsigned char alpha = static_cast<unsigned char>(nitroFade);
    // Texel rows equal pixel rows inside the frame; the gauge fills from
    // the bottom.
    const int split = nitroHeight - NITRO_MARGIN - nitroBarHeight;
    auto quad = [&](IDibBitmap* texture, int top, int bottom)
    {
        if (bottom <= top)
            return;
        const int x0 = nitroX;
        const int x1 = nitroX + nitroWidth;
        const int y0 = nitroY + top;
        const int y1 = nitroY + bottom;
        // Two triangles share the diagonal from top left to bottom right. Texture coordinates are
        // in texels, so v equals the row within the frame and the two pictures line up at the
        // split.
        const QuandelVertex v[6] = {
            {x0, y0, 0, 0, top, 255, 255, 255, alpha},
            {x1, y0, 0, nitroWidth, top, 255, 255, 255, alpha},
            {x1, y1, 0, nitroWidth, bottom, 255, 255, 255, alpha},
            {x0, y0, 0, 0, top, 255, 255, 255, alpha},
            {x1, y1, 0, nitroWidth, bottom, 255, 255, 255, alpha},
            {x0, y1, 0, 0, bottom, 255, 255, 255, alpha},
        };
        Renderer_SetBlendMode(Renderer_BlendAlpha, target);
        DrawTexturedTriangles_AbsoluteUV(game, target, texture, v, 2, false);
    };
    quad(nitroTimer->frames[0], 0, split);
    if (nitroBarHeight >= 1)
        quad(nitroTimer->frames[1], split, nitroHeight);
}

int CHUD::Serialize(IFile* file, bool save)
{
    SerializeHelper2 helper(file, save);
    bool nitro = abilities[HUD_ABILITY_NITRO].highlighted;
    bool fire = abilities[HUD_ABILITY_FIRE].highlighted;
    // The order of these three calls is the record's layout, for saving and loading alike;
    // changing it breaks stored games.
    helper.Serialize(nitro);
    helper.Serialize(fire);
    helper.Serialize(blinkCounter);
    if (!save)
    {
        // Going through HighlightAbilityButton restarts the pulse at level 0, as the level itself
        // isn't stored. A blink counter outside 0 to HUD_BLINK_TICKS is dropped to 0.
        HighlightAbilityButton(HUD_ABILITY_NITRO, nitro);
        HighlightAbilityButton(HUD_ABILITY_FIRE, fire);
        if (blinkCounter < 0 || blinkCounter > HUD_BLINK_TICKS)
            blinkCounter = 0;
    }
    return helper.IsComplete() ? 1 : 0;
}
