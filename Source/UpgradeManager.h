// The worm's upgrades during a run: the table of values per kind and
// level, the queue of offers earned at checkpoints, and the choice in the
// upgrade dialog that raises a kind's level in the run state.
#pragma once
#include "CommonString.h"
#include "FixedPoint.h"
#include "QuandelArray.h"

class CGame;
class CXUpgradeAvailableButton;
class CXUpgradeButton;
class CXUpgradeDialog;
class CUpgradeManager;
class IFile;
class XGameRoot;

enum EUpgradeKind
{
    UPGRADE_SIZE = 0,
    UPGRADE_SPEED = 1,
    UPGRADE_SKIN = 2,
    UPGRADE_NITRO = 3,
    UPGRADE_FIREBALL = 4,
    NUM_UPGRADE_KINDS = 5,
    MAX_UPGRADE_VALUES = 15,
    // Five kinds of at most fourteen raises each.
    MAX_PENDING_UPGRADES = NUM_UPGRADE_KINDS * (MAX_UPGRADE_VALUES - 1),
    // The tooltip about the upgrade button.
    UPGRADE_TOOLTIP = 6
};

// One line of the table: a kind (-1 for a key of no kind) and its value per
// level, level 0 the base.
class CUpgradeInfo
{
public:
    CUpgradeInfo();
    virtual ~CUpgradeInfo();

    int GetNumLevels() const { return m_Values.GetCount(); }

    int m_nKind;
    CQuandelArray<FIXED_FLOAT_16> m_Values;
};

// What the upgrade manager and its widgets need of the gameplay window
// beyond its widget tree: the manager it owns, its worm and its floating
// texts and tooltips.
class IUpgradeWindow
{
public:
    virtual ~IUpgradeWindow() {}
    virtual CUpgradeManager* GetUpgradeManager() = 0;
    // The worm of the running level is gone (or there is none).
    virtual bool IsWormDestroyed() = 0;
    // The worm takes the new level of a kind at once.
    virtual void OnNewUpgradeLevel(CUpgradeInfo* info, int level) = 0;
    // A floating text placed in screen coordinates is on screen.
    virtual bool HaveAbsAlignedJumpStrings() = 0;
    virtual bool IsShowingTooltip(int index) = 0;
    virtual void ShowTooltipString(int index) = 0;
};

class CUpgradeManager
{
public:
    // An offer of one or two kinds; second is -1 for one, else the larger.
    struct TOffer
    {
        int first;
        int second;
    };

    explicit CUpgradeManager(CGame* game);
    virtual ~CUpgradeManager();
    CUpgradeManager(const CUpgradeManager&) = delete;
    CUpgradeManager& operator=(const CUpgradeManager&) = delete;

    int Init(const char* path);
    int ReadUpgradesInfoFile(CommonString path);
    // 1 for a table that starts with the five kinds in kind order, each with
    // at least one value; 0 otherwise (the table is then emptied).
    int ReadUpgradesInfoFile(IFile* file);

    void Start();
    void RunProcess();
    int RequestUpgrade();
    int GetNumUnfinishedUpgrades() const;
    void GetRandomUpgradeButtonTypes(int& first, int& second) const;
    void OnUpgradeButtonPressed();
    int CreateUpgradeChoiseDialog();
    int ShowUpgradeChoise(int first, int second);
    void UpgradeChoiseButtonPressed(CommonString buttonId);
    void OnUpgradeDialogCancelled();
    CommonString GetUprgradeExplanation(int kind, int level) const;
    CUpgradeInfo* GetUpgradeInfo(int kind) const;
    // The pending offers; a record with more offers than levels are left
    // or with kinds that do not exist is refused and the queue stays empty.
    bool Serialize(IFile* file, bool write);

    // The current level of a kind from the run state, within the kind's
    // levels (a stored level may be anything); 0 without a profile.
    int GetLevel(int kind) const;
    // Levels still to be had of the kind at table position k.
    int GetRemainingLevels(int kind) const;
    int GetNumPendingUpgrades() const { return m_PendingOffers.GetCount(); }
    TOffer GetPendingOffer(int index) const { return *m_PendingOffers[index]; }
    bool IsChoiceOpen() const { return m_pChoice != nullptr; }
    int GetNumTableEntries() const { return m_Table.GetCount(); }

    CGame* m_pGame;
    CQuandelObjPtrArray<CUpgradeInfo*> m_Table;
    CXUpgradeAvailableButton* m_pAvailableButton;
    CQuandelObjPtrArray<TOffer*> m_PendingOffers;

private:
    struct TChoice
    {
        int first;
        int second;
        CXUpgradeButton* firstButton;
        CXUpgradeButton* secondButton;
        CXUpgradeDialog* dialog;
        CommonString firstId;
        CommonString secondId;
    };

    XGameRoot* Window() const;
    IUpgradeWindow* WindowOps() const;
    bool WormDestroyed() const;
    bool AppendOffer(int first, int second);
    void UpdateButtonCount();
    void CloseChoice();

    TChoice* m_pChoice;
};

// A caption with one integer in place of its one conversion (%d, %i or %u;
// "%%" stays a literal percent). A caption with no conversion or another
// one is shown as it stands: layout text is never a printf format.
CommonString FormatCaptionWithInt(const char* caption, int value);
