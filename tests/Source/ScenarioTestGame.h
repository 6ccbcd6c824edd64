// A game object for the scenario, the floating texts and the task lines:
// the level objects' test game plus fonts made in memory, a player profile,
// texts held by the test as files, a recorder of drawn texts, and a fake
// gameplay window and level world that count what is asked of them.
#pragma once
#include "ApplicationData.h"
#include "BaseObject.h"
#include "BitmapFont.h"
#include "GameplayTaskStrings.h"
#include "JumpString.h"
#include "MemFile.h"
#include "ObjectCreator.h"
#include "Scenario.h"
#include "ScenarioServices.h"
#include "WorldTestGame.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace scenario_test
{

using world_test::F;
using world_test::V;

// Every character is `advance` pixels wide (space included), every line
// `height` high; nothing is drawn from it.
inline void SetUpFont(CBitmapFontText& font, int advance, int height)
{
    // Set by hand because no font file is loaded here. With zero spacing and offset, text sizes
    // follow from the two arguments alone.
    font.cellHeight = height;
    font.lineSpacing = 0;
    font.verticalOffset = 0;
    font.charSpacing = 0;
    font.spaceWidth = advance;
    // All 256 byte values get a width, so no character in a test's text can measure differently
    // from the rest.
    for (int c = 0; c < 256; c++)
        font.advances[c] = advance;
}

// One recorded drawing call. Both drawing methods fill the same fields, so a test can check them
// in one way.
struct TTextCall
{
    bool scaled = false; // TextOutF
    // Not owned. Comparing it with the game's font addresses tells which font was used.
    CBitmapFontText* font = nullptr;
    std::string text;
    FIXED_FLOAT_16 x, y, scaleX, scaleY;
    int r = 0, g = 0, b = 0, effect = 0, alpha = 0;
};

// Stands in for the real drawer and keeps the calls in the order they were made. The bitmap
// argument is ignored, so no pixels are needed.
class CRecordingTextDrawer : public IPlayTextDrawer
{
public:
    void TextOut(CBitmapFontText* font, IDibBitmap*, int x, int y, const char* text, unsigned char r,
                 unsigned char g, unsigned char b, int effect, unsigned char alpha) override
    {
        TTextCall call;
        call.font = font;
        // The text is copied, so the record stays valid if the caller reuses its buffer. A null
        // text is stored as an empty one, since a std::string can't be built from null.
        call.text = text ? text : "";
        // Whole pixels are turned into fixed point to match the scaled calls: an x of 12 is stored
        // as FromInt(12).
        call.x = FIXED_FLOAT_16::FromInt(x);
        call.y = FIXED_FLOAT_16::FromInt(y);
        // An unscaled call counts as scale 1 in both directions.
        call.scaleX = call.scaleY = FIXED_FLOAT_16::FromInt(1);
        call.r = r, call.g = g, call.b = b, call.effect = effect, call.alpha = alpha;
        calls.push_back(call);
    }
    void TextOutF(CBitmapFontText* font, IDibBitmap*, const char* text, FIXED_FLOAT_16 x, FIXED_FLOAT_16 y,
                  FIXED_FLOAT_16 scaleX, FIXED_FLOAT_16 scaleY, unsigned char r, unsigned char g,
                  unsigned char b, int effect, unsigned char alpha) override
    {
        TTextCall call;
        call.scaled = true;
        call.font = font;
        call.text = text ? text : "";
        call.x = x, call.y = y, call.scaleX = scaleX, call.scaleY = scaleY;
        call.r = r, call.g = g, call.b = b, call.effect = effect, call.alpha = alpha;
        calls.push_back(call);
    }

    std::vector<TTextCall> calls;
};

// Holds the last value of each setting and counts or lists the requests, without acting on them.
// The tests fill the actors and read the rest.
class CFakeScenarioWorld : public IScenarioWorld
{
public:
    void SetMaxObjects(int cap) override { maxObjects = cap; }
    void SetMaxCrates(int cap) override { maxCrates = cap; }
    void SetMaxRocks(int cap) override { maxRocks = cap; }
    void SetMaxUndergroundAnimals(int cap) override { maxUndergroundAnimals = cap; }
    // Only the pointer is kept, so the list must outlive its use through this field.
    void SetObjectGenerationRules(CQuandelObjPtrArray<SpawnObjectData*>* list) override { rules = list; }
    void InitObjectGenerationTimers() override { timerRestarts++; }
    int GetNumActors() const override { return int(actors.size()); }
    // The index must lie between 0 and GetNumActors() - 1; it isn't checked here.
    CBaseObject* GetActorAt(int index) const override { return actors[size_t(index)]; }
    // The actor isn't changed, only noted. An actor sent running twice appears twice.
    void SetActorRunning(CBaseObject* actor) override { fled.push_back(actor); }
    void SetWormHealthToMaximum() override { healthRefills++; }
    void SetWormAbilityState(int ability, int tokens, bool available, int charges) override
    {
        // The ability is used directly as an index, so it must be 0 or 1.
        abilityTokens[ability] = tokens;
        abilityAvailable[ability] = available;
        abilityCharges[ability] = charges;
    }

    int maxObjects = 50, maxCrates = 0, maxRocks = 0, maxUndergroundAnimals = 0;
    CQuandelObjPtrArray<SpawnObjectData*>* rules = nullptr;
    int timerRestarts = 0;
    std::vector<CBaseObject*> actors;
    std::vector<CBaseObject*> fled;
    int healthRefills = 0;
    // The -1 here and in the charges marks an ability that was never set, which a real 0 could not
    // show.
    int abilityTokens[2] = {-1, -1};
    bool abilityAvailable[2] = {false, false};
    int abilityCharges[2] = {-1, -1};
};

// The gameplay window's side, with real managers of texts and lines.
class CFakeScenarioWindow : public IScenarioWindow
{
public:
    // Init runs in the body, when all members, including the switches declared after the managers,
    // already have their values. The line manager gets this window while it is still being built.
    explicit CFakeScenarioWindow(CGameBase* game) : texts(game), lines(game, this) { lines.Init(); }

    int GetGameMode() const override { return mode; }
    // The three switches make the getters return null, so a test can run the scenario without
    // texts, lines or a world. The objects themselves stay alive.
    CJumpStringManager* GetJumpStringManager() override { return hasTexts ? &texts : nullptr; }
    CScenarioTaskStringManager* GetTaskStringManager() override { return hasLines ? &lines : nullptr; }
    CScenario* GetScenario() override { return scenario; }
    IScenarioWorld* GetScenarioWorld() override { return hasWorld ? &world : nullptr; }
    int GetCheckpointKills() const override { return kills; }
    void SetCheckpointKills(int value) override { kills = value; }
    void SetCheckpointKillTarget(int type, int variant) override
    {
        killType = type;
        killVariant = variant;
    }
    bool IsWormDamagedInCheckpoint() const override { return damaged; }
    void SetWormDamagedInCheckpoint(bool value) override { damaged = value; }
    const TCheckpointSnapshot& GetCheckpointSnapshot() const override { return snapshot; }
    void ResetForNextCheckpoint() override
    {
        // Clears the per-checkpoint state but leaves the snapshot as the test set it.
        kills = 0;
        killType = killVariant = 0;
        damaged = false;
        resets++;
    }
    int EnableInterface(int part, bool enabled) override
    {
        interfaceCalls.push_back({part, enabled});
        // The result depends on the part alone, not on the requested state: parts up to 2 report
        // 1, and part 3 or higher reports 0.
        return part <= 2;
    }
    // Only immediate updates are counted; a call with false leaves no trace.
    void UpdateScore(bool now) override { scoreUpdates += now ? 1 : 0; }
    void BlinkScoreRed() override { scoreBlinks++; }
    void UpdateGameplayMusic() override { musicUpdates++; }
    void BeginLevelComplete() override { levelCompletes++; }
    bool RequestUpgrade() override
    {
        upgradeRequests++;
        return true;
    }
    bool AreStageAnnouncementsOn() const override { return announcementsOn; }
    void ForgetTaskString(const CScenarioTaskString* line) override
    {
        // Cleared only when it points to the line being forgotten, so it can't dangle, and another
        // line's tooltip stays.
        if (tooltipLine == line)
            tooltipLine = nullptr;
    }

    // Every text shown so far (the manager's list keeps only live ones).
    std::vector<std::string> LiveTexts() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < texts.GetNumJumpStrings(); i++)
        {
            const char* text = texts.GetJumpStringAt(i)->m_strText.GetDataConst();
            out.push_back(text ? text : "");
        }
        return out;
    }

    // Declared before the lines, so it is built first and destroyed after them.
    CJumpStringManager texts;
    CScenarioTaskStringManager lines;
    CFakeScenarioWorld world;
    // Null until a test sets it; not owned.
    CScenario* scenario = nullptr;
    int mode = 0;
    bool hasTexts = true, hasLines = true, hasWorld = true;
    int kills = 0, killType = 0, killVariant = 0;
    bool damaged = false;
    TCheckpointSnapshot snapshot;
    int resets = 0;
    std::vector<std::pair<int, bool>> interfaceCalls;
    int scoreUpdates = 0, scoreBlinks = 0, musicUpdates = 0, levelCompletes = 0, upgradeRequests = 0;
    bool announcementsOn = true;
    const CScenarioTaskString* tooltipLine = nullptr;
};

// Ties the fakes together: code under test asks this game for its services and gets the window,
// fonts, drawer and files held here.
class CScenarioTestGame : public world_test::CWorldTestGame, public IScenarioGameServices
{
public:
    CScenarioTestGame() : gameplayFont(this), dialogFont(this)
    {
        // The two fonts differ in size, so a measured width shows which one was used: three
        // characters take 30 pixels in this one and 18 in the dialog font.
        SetUpFont(gameplayFont, 10, 20);
        SetUpFont(dialogFont, 6, 10);
        m_pScreenBitmap = &screen;
        profile.SetGamePtr(this);
    }
    ~CScenarioTestGame() override
    {
        // The window's managers go first: their lines and texts point into
        // each other.
        window.reset();
        // Dropped only after the window is gone, so the managers still see a screen while they are
        // destroyed.
        m_pScreenBitmap = nullptr;
    }

    // Made on demand, after the fonts exist.
    CFakeScenarioWindow& Window()
    {
        // Later calls return the same window, so its counters add up over the whole test.
        if (!window)
            window.reset(new CFakeScenarioWindow(this));
        return *window;
    }

    // IScenarioGameServices
    IScenarioWindow* GetScenarioWindow() override { return hasScenarioWindow ? &Window() : nullptr; }
    // The getters are const but hand out plain pointers, which is why the fonts and the profile
    // are mutable.
    CBitmapFontText* GetGameplayFont() const override { return hasFonts ? &gameplayFont : nullptr; }
    CBitmapFontText* GetDialogFont() const override { return hasFonts ? &dialogFont : nullptr; }
    TUserProfile* CurrentProfile() const override { return &profile; }
    CGameDataStorage* GetLevelDataStorage() const override { return storage; }
    int SR_SaveResume(int kind) override
    {
        // Nothing is saved; the kinds are listed in call order and success is always reported.
        resumeRecords.push_back(kind);
        return 1;
    }
    CQuandelParticleSystem2* GetHealthDisplayEffect() override { return nullptr; }
    IPlayTextDrawer* GetPlayTextDrawer() override { return &textDrawer; }

    // Files are the test's texts, found by their whole path.
    IMemFile* CreateMemoryFileObject() override
    {
        // The choice is made at each call, so a test may switch sources between files.
        return readPack ? CGameBase::CreateMemoryFileObject() : new CTextFile(this);
    }

    mutable CBitmapFontText gameplayFont;
    mutable CBitmapFontText dialogFont;
    mutable TUserProfile profile;
    CGameDataStorage* storage = nullptr;
    bool hasFonts = true;
    bool hasScenarioWindow = true;
    // Files come from the engine's resource pack instead.
    bool readPack = false;
    std::vector<int> resumeRecords;
    CRecordingTextDrawer textDrawer;
    std::map<std::string, std::string> files;
    // Stays empty until Window() is first called. Turning hasScenarioWindow off hides the window
    // from the services but doesn't destroy it.
    std::unique_ptr<CFakeScenarioWindow> window;

private:
    // A memory file whose contents come from the owner's map. The map is read on opening, so a
    // text may be added or changed after the file object is made.
    class CTextFile : public CMemoryFile
    {
    public:
        explicit CTextFile(CScenarioTestGame* owner) : m_pOwner(owner) {}
        int Open(CGameBase*, const char* path, unsigned int) override
        {
            // Done before the lookup, so a failed open doesn't leave the earlier contents in
            // place.
            Close();
            auto found = m_pOwner->files.find(path ? path : "");
            if (found == m_pOwner->files.end())
                return 0;
            const std::string& bytes = found->second;
            // The extra byte keeps the request above zero for an empty text, where malloc could
            // otherwise return null and look like a failure. It isn't part of the file: a text of
            // 5 bytes allocates 6 and attaches 5.
            void* copy = std::malloc(bytes.size() + 1);
            if (!copy)
                return 0;
            std::memcpy(copy, bytes.data(), bytes.size());
            return Attach(copy, int(bytes.size()));
        }

    private:
        CScenarioTestGame* m_pOwner;
    };
};

inline std::string Text(const CommonString& text)
{
    // Null data becomes an empty string, so tests can compare the result directly.
    return text.GetDataConst() ? text.GetDataConst() : "";
}

} // namespace scenario_test
