// The level store: the three level catalogues (campaign, mini-games,
// survival), one level record per catalogue entry read from the level file
// it names, and the lookups the screens, the checkpoint store and the
// scenario use.
#pragma once

#include "CommonString.h"
#include "FixedPoint.h"
#include "GameDataReader.h"
#include "QuandelArray.h"

class CGameBase;

class CGameDataStorage : private CGameDataReader
{
public:
    // Sky and front layers share these slots in the order of their lines.
    static const int MAX_LAYERS = 5;
    // Bonus weights: nitro, fire, medical, lightning.
    static const int NUM_ABILITIES = 4;

    struct TDataStruct
    {
        virtual ~TDataStruct() {}
    };

    // In a catalogue: the level id and its level file without extension.
    // In an object block: a property key and its value as written.
    struct TStringRecord : TDataStruct
    {
        CommonString m_strName;
        CommonString m_strValue;
    };

    // One "enable_object" line.
    struct TObjectGenerationData : TDataStruct
    {
        CommonString name; // as written, double quotes kept
        int max_count = 0;
        FIXED_FLOAT_16 min_seconds;
        FIXED_FLOAT_16 max_seconds;
    };

    // One object placed in the level.
    struct TLevelObjectData : TDataStruct
    {
        TLevelObjectData() : properties(1) {}
        CommonString name;
        CommonString type; // the kind keyword, or "worm"
        CQuandelObjPtrArray<TStringRecord*> properties;
        int level = 0;
    };

    struct TLevelData : TDataStruct
    {
        TLevelData();
        CommonString name;
        CommonString layout_file;
        CommonString icon_sprite;
        CommonString display_name;
        CommonString scenario_file;
        CommonString layout_bg;
        CommonString layout_bg_after_road;
        CommonString layout_bg_road;
        CommonString layout_bg_far;
        // Left, top, width and (negative) height in 16.16 world units; all
        // zero leaves the layout file's own bounds in force.
        TRect2D_16 force_layout_bounds;
        int active_area[2]; // left and right x, whole units
        int layer_count;
        CommonString layer_image[MAX_LAYERS];
        int layer_z[MAX_LAYERS]; // scroll factor in percent; -1 for a front layer
        int layer_y[MAX_LAYERS];
        int layer_x[MAX_LAYERS];
        bool layer_pulse[MAX_LAYERS];
        float layer_alpha[MAX_LAYERS];
        float layer_alpha_step[MAX_LAYERS];
        int ability_prob[NUM_ABILITIES];
        int max_objects;
        bool enable_all;
        bool disable_all;
        CQuandelObjPtrArray<TObjectGenerationData*> object_generation;
        CQuandelObjPtrArray<TLevelObjectData*> objects;
        CQuandelObjPtrArray<TVector2D_16*> spawn_points;
        CommonString worm_type;
    };

    explicit CGameDataStorage(CGameBase* game);
    ~CGameDataStorage() override;

    int LoadLevelsList(const CommonString& name);
    int LoadMiniGameLevelsList(const CommonString& name);
    int LoadSurvivalLevelsList(const CommonString& name);
    int LoadLevelsInfo();
    int LoadMiniGameLevelsInfo();
    int LoadSurvivalLevelsInfo();
    // Reads the level file of the id into the caller's record; 1 only for a
    // file read whole up to its "LevelEnd".
    int LoadLevelInfo(const CommonString& id, TLevelData& record);

    int GetNumLevelsTotal() const;
    int GetNumMiniGameLevelsTotal() const;
    int GetNumSurvivalLevelsTotal() const;
    CommonString GetLevelIdAt(int index) const;
    CommonString GetMiniGameLevelIdAt(int index) const;
    CommonString GetSurvivalLevelIdAt(int index) const;
    // The campaign index, else 100 + the survival index, else -1.
    int GetIndexOfLevel(CommonString id) const;
    int GetIndexOfMiniGameLevel(CommonString id) const;
    // Owned by the store; null when no kind holds the id.
    TLevelData* GetLevelInfo(const CommonString& id) const;

private:
    typedef CQuandelObjPtrArray<TStringRecord*> TCatalogue;
    typedef CQuandelObjPtrArray<TLevelData*> TRecords;

    int ProcessDataProperty(CommonStringRS<50>& key, CommonStringRS<50>& value) override;

    int LevelsListDataProcessor(CommonStringRS<50>& key, CommonStringRS<50>& value);
    int MiniGameLevelsListDataProcessor(CommonStringRS<50>& key, CommonStringRS<50>& value);
    int SurvivalLevelsListDataProcessor(CommonStringRS<50>& key, CommonStringRS<50>& value);
    int TestCasesListDataProcessor(CommonStringRS<50>& key, CommonStringRS<50>& value);
    int LevelsDataProcessor(CommonStringRS<50>& key, CommonStringRS<50>& value);
    int LevelPropertyProcessor(CommonStringRS<50>& key, CommonStringRS<50>& value);
    int LevelObjectPropertyProcessor(CommonStringRS<50>& key, CommonStringRS<50>& value);

    int CatalogueLine(TCatalogue& catalogue, const char* szKey, const CommonStringRS<50>& key,
                      const CommonStringRS<50>& value);
    int LoadList(TCatalogue& catalogue, int mode, const CommonString& name);
    int LoadInfo(const TCatalogue& catalogue, TRecords& records);
    int FinishLevel();
    int AddLayer(const CommonStringRS<50>& value, bool sky);
    // Back to rest: no open object record (it is freed), an empty parent
    // stack, mode 0, block "?root", no current record.
    void ResetReaderState();

    static int FirstIndexOf(const TCatalogue& catalogue, const CommonString& id);
    static int LastIndexOf(const TCatalogue& catalogue, const CommonString& id);
    static TLevelData* FindRecord(const TCatalogue& catalogue, const TRecords& records,
                                  const CommonString& id, bool& stop);

    CommonString m_strDataFolder;
    CommonString m_strLevelsFolder;
    CommonString m_strTestsFolder;
    int m_nReaderMode;
    CommonString m_strCurrentBlock;
    TDataStruct* m_pCurrentRecord;
    CQuandelStack<TDataStruct*> m_ParentStack;
    TCatalogue m_LevelsList;
    TRecords m_LevelsInfo;
    TCatalogue m_MiniGameLevelsList;
    TRecords m_MiniGameLevelsInfo;
    TCatalogue m_SurvivalLevelsList;
    TRecords m_SurvivalLevelsInfo;
    TCatalogue m_TestCasesList;
};
