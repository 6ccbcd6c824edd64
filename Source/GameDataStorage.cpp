/*
 * Loads the level catalogues and the level files they name, and answers lookups by id or index. A
 * catalogue must be loaded before its records, because LoadInfo makes one record for each entry
 * and later lookups pair the two by position. Reading is a state machine: the load methods set
 * m_nReaderMode, ReadData sends each line back through ProcessDataProperty, and the handler for
 * that mode stores the line and may switch the mode for the next one. m_pCurrentRecord is the
 * record being filled, and m_strCurrentBlock tells whether the store owns it.
 */
#include "GameDataStorage.h"

#include "EngineLog.h"
#include "GameBase.h"
#include "ParseUtils.h"

#include <cstdint>
#include <new>

namespace
{

// Which handler gets the next line. A list mode lasts for the whole catalogue. A level file goes
// from MODE_LEVEL_FILE to MODE_LEVEL_BLOCK at its Level line, into MODE_OBJECT_BLOCK and back for
// each object, and to MODE_IDLE at LevelEnd.
enum TReaderMode
{
    MODE_IDLE = 0,
    MODE_LEVELS_LIST = 1,
    MODE_MINIGAMES_LIST = 2,
    MODE_SURVIVAL_LIST = 3,
    MODE_TEST_CASES_LIST = 4,
    MODE_LEVEL_FILE = 5,
    MODE_LEVEL_BLOCK = 6,
    MODE_OBJECT_BLOCK = 7,
};

// Values of m_strCurrentBlock, changed together with the mode. BLOCK_OBJECT also means that
// m_pCurrentRecord is an object the store must delete if reading stops there.
const char* const BLOCK_ROOT = "?root";
const char* const BLOCK_LEVEL = "Level";
const char* const BLOCK_OBJECT = "Object";

// The largest whole-unit coordinate a 16.16 world value holds.
const int64_t MAX_WHOLE_UNITS = 32767;

// Object keys kept as properties for the level world and the factory.
const char* const OBJECT_PROPERTY_KEYS[] = {
    "position",
    "direction",
    "segments_number",
    "nitro_ready",
    "speed",
    "muscle_pull_direction",
    "muscle_pull",
    "engine_thrust",
    "orientation",
    "shape_direction",
    "appear_animation",
    "life_left",
    "add_weapon",
    "previous_position",
};

// Level keys whose value is a name kept without its quotes.
struct TNameKey
{
    const char* szKey;
    // A pointer to member, so one loop can fill any of these fields in whichever record is
    // current.
    CommonString CGameDataStorage::TLevelData::*pField;
};
const TNameKey LEVEL_NAME_KEYS[] = {
    {"display_name", &CGameDataStorage::TLevelData::display_name},
    {"layout_file", &CGameDataStorage::TLevelData::layout_file},
    {"icon_sprite", &CGameDataStorage::TLevelData::icon_sprite},
    {"scenario_file", &CGameDataStorage::TLevelData::scenario_file},
    {"worm_type", &CGameDataStorage::TLevelData::worm_type},
    {"layout_bg", &CGameDataStorage::TLevelData::layout_bg},
    {"layout_bg_road", &CGameDataStorage::TLevelData::layout_bg_road},
    {"layout_bg_after_road", &CGameDataStorage::TLevelData::layout_bg_after_road},
    {"layout_bg_far", &CGameDataStorage::TLevelData::layout_bg_far},
};

// Compared as written, quotes included.
const char* const ABILITY_NAMES[CGameDataStorage::NUM_ABILITIES] = {"nitro", "fire", "medical", "lightning"};

CommonString ToString(const CommonStringRS<50>& text)
{
    return CommonString(text.GetData());
}

// For values that serve as names or ids; values passed through ToString alone keep the quotes they
// were written with.
CommonString Unquoted(const CommonStringRS<50>& text)
{
    return ToString(Parser::ExtractName(text));
}

// The range is symmetric, so -32768 is refused as well. 32767 * 65536 is 2147418112, which still
// fits a signed 32-bit number, while 32768 * 65536 is 2147483648 and does not.
bool FitsWorld(int64_t wholeUnits)
{
    return wholeUnits >= -MAX_WHOLE_UNITS && wholeUnits <= MAX_WHOLE_UNITS;
}

} // namespace

// These are the values a level keeps for each key its file leaves out, for example 50 for
// max_objects and "Worm1" for worm_type.
CGameDataStorage::TLevelData::TLevelData()
    : force_layout_bounds(), active_area{-1000, 1000}, layer_count(0), layer_z(), layer_y(), layer_x(),
      layer_pulse(), ability_prob(), max_objects(50), enable_all(false), disable_all(false),
      object_generation(5), objects(5), spawn_points(1), worm_type("Worm1")
{
    // Front layers never write their alpha, so the values set here are the ones they end up with.
    for (int i = 0; i < MAX_LAYERS; i++)
    {
        layer_alpha[i] = 255.0f;
        layer_alpha_step[i] = 0.0f;
    }
}

// Folder names carry their trailing backslash because paths are built by plain concatenation. The
// levels folder lies inside the data folder, while the tests folder is joined directly to the
// module directory.
CGameDataStorage::CGameDataStorage(CGameBase* game)
    : CGameDataReader(game), m_strDataFolder("Data\\"), m_strLevelsFolder("Levels\\"),
      m_strTestsFolder("Tests\\"), m_nReaderMode(MODE_IDLE), m_strCurrentBlock(BLOCK_ROOT),
      m_pCurrentRecord(nullptr), m_ParentStack(1), m_LevelsList(5), m_LevelsInfo(5), m_MiniGameLevelsList(5),
      m_MiniGameLevelsInfo(5), m_SurvivalLevelsList(5), m_SurvivalLevelsInfo(5), m_TestCasesList(5)
{
}

CGameDataStorage::~CGameDataStorage()
{
    // A level record under construction is the caller's; an object record
    // is ours.
    ResetReaderState();
}

// ---------------------------------------------------------------- catalogues

int CGameDataStorage::LoadLevelsList(const CommonString& name)
{
    return LoadList(m_LevelsList, MODE_LEVELS_LIST, name);
}

int CGameDataStorage::LoadMiniGameLevelsList(const CommonString& name)
{
    return LoadList(m_MiniGameLevelsList, MODE_MINIGAMES_LIST, name);
}

int CGameDataStorage::LoadSurvivalLevelsList(const CommonString& name)
{
    return LoadList(m_SurvivalLevelsList, MODE_SURVIVAL_LIST, name);
}

// Shared by the three list loaders. The mode has to be set after ResetReaderState, which puts it
// back to idle, and before ReadData, whose lines are dispatched by it. ReadData appends ".txt", so
// the name comes without an extension. When a line is refused, the entries read before it stay in
// the catalogue.
int CGameDataStorage::LoadList(TCatalogue& catalogue, int mode, const CommonString& name)
{
    const CommonString path = m_pGame->GetModuleDirectory() + m_strDataFolder + m_strLevelsFolder + name;
    ResetReaderState();
    m_nReaderMode = mode;
    // The records of the kind stay until their own loader runs.
    catalogue.RemoveAll();
    return ReadData(path);
}

int CGameDataStorage::LoadLevelsInfo()
{
    return LoadInfo(m_LevelsList, m_LevelsInfo);
}

int CGameDataStorage::LoadMiniGameLevelsInfo()
{
    return LoadInfo(m_MiniGameLevelsList, m_MiniGameLevelsInfo);
}

int CGameDataStorage::LoadSurvivalLevelsInfo()
{
    return LoadInfo(m_SurvivalLevelsList, m_SurvivalLevelsInfo);
}

// Record i belongs to catalogue entry i, the pairing FindRecord relies on, so loading stops at the
// first failure instead of skipping an entry. The records made up to then are kept: if the third
// of five entries fails, the list holds two.
int CGameDataStorage::LoadInfo(const TCatalogue& catalogue, TRecords& records)
{
    records.RemoveAll();
    for (int i = 0; i < catalogue.GetCount(); i++)
    {
        TLevelData* record = new (std::nothrow) TLevelData();
        if (record == nullptr)
            return 0;
        // Add is tried only after a successful load. On either failure the record is not in the
        // list and is deleted here; LoadLevelInfo has by then let go of its pointer to it.
        if (!LoadLevelInfo(catalogue[i]->m_strName, *record) || !records.Add(record))
        {
            delete record;
            return 0;
        }
    }
    return 1;
}

// Fills a record the caller owns and returns 1 only for a file read through to its LevelEnd. After
// a failure the record may be partly filled, so its contents should not be used.
int CGameDataStorage::LoadLevelInfo(const CommonString& id, TLevelData& record)
{
    // The first entry of the id wins, the level catalogues before the test
    // cases, which live in a folder of their own.
    const CommonString levelsFolder = m_strDataFolder + m_strLevelsFolder;
    // Searched from top to bottom, so the order of the rows decides which file is read when an id
    // stands in more than one catalogue.
    const struct
    {
        const TCatalogue* catalogue;
        const CommonString* folder;
    } places[] = {{&m_LevelsList, &levelsFolder},
                  {&m_MiniGameLevelsList, &levelsFolder},
                  {&m_SurvivalLevelsList, &levelsFolder},
                  {&m_TestCasesList, &m_strTestsFolder}};
    const TStringRecord* entry = nullptr;
    const CommonString* folder = nullptr;
    for (const auto& place : places)
    {
        const int index = FirstIndexOf(*place.catalogue, id);
        if (index >= 0)
        {
            entry = (*place.catalogue)[index];
            folder = place.folder;
            break;
        }
    }
    if (entry == nullptr)
    {
        EngineLog(LOG_ERROR, "GameData", "%s: no catalogue lists this level",
                  id.Length() > 0 ? id.GetDataConst() : "");
        return 0;
    }
    const CommonString path = m_pGame->GetModuleDirectory() + *folder + entry->m_strValue;

    // The reset comes first because it clears both the mode and the current record, which are then
    // set for this file.
    ResetReaderState();
    m_nReaderMode = MODE_LEVEL_FILE;
    m_pCurrentRecord = &record;
    int read = ReadData(path);
    // A file cut short would lose the objects after the cut, the worm among
    // them: only a file read up to its "LevelEnd" counts.
    if (read && m_nReaderMode != MODE_IDLE)
    {
        // The mode left behind tells how far the file got: still MODE_LEVEL_FILE means no Level
        // line was seen, any other mode means a level or object block was left open.
        EngineLog(LOG_ERROR, "GameData", "%s.txt: %s", path.GetDataConst(),
                  m_nReaderMode == MODE_LEVEL_FILE ? "holds no level block" : "ends before its LevelEnd");
        read = 0;
    }
    // Deletes an object whose block was still open and drops the pointer to the caller's record,
    // which LoadInfo deletes next.
    if (!read)
        ResetReaderState();
    return read;
}

// Brings the reader back to idle from any point of a file, including the middle of an object
// block. Each load starts with it, and a failed level load ends with it.
void CGameDataStorage::ResetReaderState()
{
    // Inside an object block the current record is not yet in its level's list, so nobody else
    // would free it. In a level block it is the caller's and must survive. The test has to run
    // before the block name is reset below.
    if (m_strCurrentBlock.IsEqual(BLOCK_OBJECT))
        delete m_pCurrentRecord;
    m_pCurrentRecord = nullptr;
    m_ParentStack.Empty();
    m_nReaderMode = MODE_IDLE;
    m_strCurrentBlock = BLOCK_ROOT;
}

// ---------------------------------------------------------------- lookups

int CGameDataStorage::GetNumLevelsTotal() const
{
    return m_LevelsList.GetCount();
}

int CGameDataStorage::GetNumMiniGameLevelsTotal() const
{
    return m_MiniGameLevelsList.GetCount();
}

int CGameDataStorage::GetNumSurvivalLevelsTotal() const
{
    return m_SurvivalLevelsList.GetCount();
}

namespace
{

// An index outside the catalogue gives an empty string, so callers may pass the -1 of a failed
// search.
CommonString IdAt(const CQuandelObjPtrArray<CGameDataStorage::TStringRecord*>& catalogue, int index)
{
    if (index < 0 || index >= catalogue.GetCount())
        return CommonString();
    return catalogue[index]->m_strName;
}

} // namespace

CommonString CGameDataStorage::GetLevelIdAt(int index) const
{
    return IdAt(m_LevelsList, index);
}

CommonString CGameDataStorage::GetMiniGameLevelIdAt(int index) const
{
    return IdAt(m_MiniGameLevelsList, index);
}

CommonString CGameDataStorage::GetSurvivalLevelIdAt(int index) const
{
    return IdAt(m_SurvivalLevelsList, index);
}

// Used to pick the file to load; returns -1 when the id is absent. CatalogueLine does not reject
// repeated ids, so the direction of the search matters.
int CGameDataStorage::FirstIndexOf(const TCatalogue& catalogue, const CommonString& id)
{
    for (int i = 0; i < catalogue.GetCount(); i++)
        if (catalogue[i]->m_strName == id)
            return i;
    return -1;
}

// From the last entry down, so that of two equal ids the later one answers.
int CGameDataStorage::LastIndexOf(const TCatalogue& catalogue, const CommonString& id)
{
    for (int i = catalogue.GetCount() - 1; i >= 0; i--)
        if (catalogue[i]->m_strName == id)
            return i;
    return -1;
}

// Puts two catalogues into one number range: campaign levels answer with their own index, survival
// levels with 100 added, so the fourth survival entry gives 103. The campaign is asked first and
// wins when both list the id. Mini-game levels are not searched and give -1 unless one of these
// lists holds the id too.
int CGameDataStorage::GetIndexOfLevel(CommonString id) const
{
    const int campaign = LastIndexOf(m_LevelsList, id);
    if (campaign >= 0)
        return campaign;
    const int survival = LastIndexOf(m_SurvivalLevelsList, id);
    return survival >= 0 ? 100 + survival : -1;
}

int CGameDataStorage::GetIndexOfMiniGameLevel(CommonString id) const
{
    return LastIndexOf(m_MiniGameLevelsList, id);
}

// Finds the record by the id of the catalogue entry at the same position, since the record's own
// name comes from the level file and may differ from the id. Setting stop tells GetLevelInfo to
// give up altogether and not go on to the next kind.
CGameDataStorage::TLevelData* CGameDataStorage::FindRecord(const TCatalogue& catalogue,
                                                           const TRecords& records, const CommonString& id,
                                                           bool& stop)
{
    // Records made from an older, longer catalogue no longer line up with
    // its entries.
    if (catalogue.GetCount() < records.GetCount())
    {
        stop = true;
        return nullptr;
    }
    // Counts down from the records, not the catalogue, which may be longer after a load that broke
    // off. With five entries and three records, only entries 2, 1 and 0 are compared.
    for (int i = records.GetCount() - 1; i >= 0; i--)
        if (catalogue[i]->m_strName == id)
            return records[i];
    return nullptr;
}

// Returns a record the store still holds, or nullptr when the id is unknown or its records are not
// loaded. Running a loader for that kind again empties the list, so the pointer should not be kept
// across a reload.
CGameDataStorage::TLevelData* CGameDataStorage::GetLevelInfo(const CommonString& id) const
{
    bool stop = false;
    // The two arrays are read with the same index and must list the kinds in the same order.
    const TCatalogue* catalogues[] = {&m_LevelsList, &m_MiniGameLevelsList, &m_SurvivalLevelsList};
    const TRecords* records[] = {&m_LevelsInfo, &m_MiniGameLevelsInfo, &m_SurvivalLevelsInfo};
    for (int kind = 0; kind < 3 && !stop; kind++)
        if (TLevelData* record = FindRecord(*catalogues[kind], *records[kind], id, stop))
            return record;
    return nullptr;
}

// ---------------------------------------------------------------- line handlers

int CGameDataStorage::ProcessDataProperty(CommonStringRS<50>& key, CommonStringRS<50>& value)
{
    switch (m_nReaderMode)
    {
    case MODE_LEVELS_LIST:
        return LevelsListDataProcessor(key, value);
    case MODE_MINIGAMES_LIST:
        return MiniGameLevelsListDataProcessor(key, value);
    case MODE_SURVIVAL_LIST:
        return SurvivalLevelsListDataProcessor(key, value);
    case MODE_TEST_CASES_LIST:
        return TestCasesListDataProcessor(key, value);
    case MODE_LEVEL_FILE:
        return LevelsDataProcessor(key, value);
    case MODE_LEVEL_BLOCK:
        return LevelPropertyProcessor(key, value);
    case MODE_OBJECT_BLOCK:
        return LevelObjectPropertyProcessor(key, value);
    // Idle is reached in the middle of a file only through FinishLevel, which also sets the root
    // block; hence the message about LevelEnd.
    default:
        return Refuse(m_strCurrentBlock.IsEqual(BLOCK_ROOT) ? "nothing may follow LevelEnd"
                                                            : "not expected here");
    }
}

int CGameDataStorage::LevelsListDataProcessor(CommonStringRS<50>& key, CommonStringRS<50>& value)
{
    return CatalogueLine(m_LevelsList, "Level", key, value);
}

int CGameDataStorage::MiniGameLevelsListDataProcessor(CommonStringRS<50>& key, CommonStringRS<50>& value)
{
    return CatalogueLine(m_MiniGameLevelsList, "Level", key, value);
}

int CGameDataStorage::SurvivalLevelsListDataProcessor(CommonStringRS<50>& key, CommonStringRS<50>& value)
{
    return CatalogueLine(m_SurvivalLevelsList, "Level", key, value);
}

int CGameDataStorage::TestCasesListDataProcessor(CommonStringRS<50>& key, CommonStringRS<50>& value)
{
    return CatalogueLine(m_TestCasesList, "TestCase", key, value);
}

// Turns a value such as "a1", "first" into an entry with the id a1 and the file first, both
// without quotes. The file name has no extension, as ReadData adds it.
int CGameDataStorage::CatalogueLine(TCatalogue& catalogue, const char* szKey, const CommonStringRS<50>& key,
                                    const CommonStringRS<50>& value)
{
    if (!key.IsEqual(szKey))
        return Refuse("a catalogue holds only \"Level: id, file\" lines");
    CommonStringRS<50> items[2];
    Parser::GetSubStringsArray(value, 2, items);
    TStringRecord* entry = new (std::nothrow) TStringRecord();
    if (entry == nullptr)
        return 1;
    entry->m_strName = Unquoted(items[0]);
    entry->m_strValue = Unquoted(items[1]);
    if (!catalogue.Add(entry))
        delete entry;
    return 1;
}

// Accepts just the opening Level line and then hands the file over to LevelPropertyProcessor.
int CGameDataStorage::LevelsDataProcessor(CommonStringRS<50>& key, CommonStringRS<50>& value)
{
    if (!key.IsEqual("Level"))
        return Refuse("a level file starts with its Level line");
    if (m_pCurrentRecord == nullptr)
    {
        m_pGame->SetFinished(0);
        return Refuse("no level record is being filled");
    }
    // The cast holds because LoadLevelInfo puts a TLevelData here before it starts reading in this
    // mode.
    TLevelData* level = static_cast<TLevelData*>(m_pCurrentRecord);
    // Kept as written, unlike the names in LEVEL_NAME_KEYS, which lose their quotes.
    level->name = ToString(value);
    // Only these fields are put back to their defaults; the others keep what the record came with,
    // which for LoadInfo is a newly constructed one.
    level->force_layout_bounds = TRect2D_16();
    level->active_area[0] = -1000;
    level->active_area[1] = 1000;
    level->layer_count = 0;
    m_nReaderMode = MODE_LEVEL_BLOCK;
    m_strCurrentBlock = BLOCK_LEVEL;
    return 1;
}

// Handles the lines between Level and LevelEnd, outside object blocks. A repeated single-value key
// overwrites the earlier value, while layers, objects, spawn points and enabled objects add up. An
// unknown key fails the whole file.
int CGameDataStorage::LevelPropertyProcessor(CommonStringRS<50>& key, CommonStringRS<50>& value)
{
    TLevelData* level = static_cast<TLevelData*>(m_pCurrentRecord);
    for (const TNameKey& nameKey : LEVEL_NAME_KEYS)
        if (key.IsEqual(nameKey.szKey))
        {
            level->*nameKey.pField = Unquoted(value);
            return 1;
        }

    if (key.IsEqual("Object"))
    {
        TLevelObjectData* object = new (std::nothrow) TLevelObjectData();
        // The level is pushed so that ObjectEnd can return to it. If this fails, the mode and the
        // current record still belong to the level, so the new object is deleted here and not by
        // ResetReaderState.
        if (object == nullptr || !m_ParentStack.Push(m_pCurrentRecord))
        {
            delete object;
            return Refuse("out of memory");
        }
        object->name = Unquoted(value);
        // From here on the store owns the current record. Record, mode and block name have to
        // change together, since ResetReaderState decides by the block name whether to delete.
        m_pCurrentRecord = object;
        m_nReaderMode = MODE_OBJECT_BLOCK;
        m_strCurrentBlock = BLOCK_OBJECT;
        return 1;
    }
    if (key.IsEqual("LevelEnd"))
        return FinishLevel();

    // The file gives two corners, the record keeps a corner and a size: "10, 20, 110, 70" becomes
    // x 10, y 20, width 100, height 50. All four numbers are checked before the first is stored,
    // so a refused line leaves the old bounds intact.
    if (key.IsEqual("force_layout_bounds"))
    {
        CommonStringRS<50> items[4];
        Parser::GetSubStringsArray(value, 4, items);
        // Held in 64 bits so that the subtraction cannot overflow. Corners of -30000 and 30000
        // each fit, but their distance of 60000 does not and is refused.
        const int64_t x1 = Parser::AToI(items[0].GetData());
        const int64_t y1 = Parser::AToI(items[1].GetData());
        const int64_t x2 = Parser::AToI(items[2].GetData());
        const int64_t y2 = Parser::AToI(items[3].GetData());
        // Whole units become 16.16 world values here; what 16.16 cannot
        // hold would wrap into some other rectangle.
        if (!FitsWorld(x1) || !FitsWorld(y1) || !FitsWorld(x2 - x1) || !FitsWorld(y2 - y1))
            return Refuse("bounds beyond the world's range");
        level->force_layout_bounds.x = FIXED_FLOAT_16::FromInt((int)x1);
        level->force_layout_bounds.y = FIXED_FLOAT_16::FromInt((int)y1);
        level->force_layout_bounds.width = FIXED_FLOAT_16::FromInt((int)(x2 - x1));
        level->force_layout_bounds.height = FIXED_FLOAT_16::FromInt((int)(y2 - y1));
        return 1;
    }
    // Stays in whole units; there is no conversion to 16.16 as for the bounds above.
    if (key.IsEqual("active_area"))
    {
        CommonStringRS<50> items[2];
        Parser::GetSubStringsArray(value, 2, items);
        level->active_area[0] = Parser::AToI(items[0].GetData());
        level->active_area[1] = Parser::AToI(items[1].GetData());
        return 1;
    }
    if (key.IsEqual("max_objects"))
    {
        level->max_objects = Parser::AToI(value.GetData());
        return 1;
    }
    // Only the exact text true switches a flag on; any other value switches it off.
    if (key.IsEqual("enable_all") || key.IsEqual("disable_all"))
    {
        (key.IsEqual("enable_all") ? level->enable_all : level->disable_all) = value.IsEqual("true");
        return 1;
    }
    if (key.IsEqual("ability_prob"))
    {
        CommonStringRS<50> items[2];
        Parser::GetSubStringsArray(value, 2, items);
        // A name's place in ABILITY_NAMES is also its index in ability_prob, so the two must keep
        // the same order. A name that is not in the table changes nothing, and the line is still
        // accepted.
        for (int i = 0; i < NUM_ABILITIES; i++)
            if (items[0].IsEqual(ABILITY_NAMES[i]))
                level->ability_prob[i] = Parser::AToI(items[1].GetData());
        return 1;
    }
    if (key.IsEqual("layout_sky_layer"))
        return AddLayer(value, true);
    if (key.IsEqual("layout_front_layer"))
        return AddLayer(value, false);
    // The items are name, maximum count, one that is not stored, then minimum and maximum seconds.
    // The count decides which fields are set, so a line with three items stores the name and
    // maximum count and leaves the times at their defaults.
    if (key.IsEqual("enable_object"))
    {
        CommonStringRS<50> items[5];
        int count = 0;
        Parser::GetSubStringsArrayVar(value, 5, items, count);
        TObjectGenerationData* generation = new (std::nothrow) TObjectGenerationData();
        if (generation == nullptr)
            return Refuse("out of memory");
        generation->name = ToString(items[0]);
        if (count >= 2)
            generation->max_count = Parser::AToI(items[1].GetData());
        if (count >= 4)
            generation->min_seconds = Parser::AToF16(items[3].GetData(), 0);
        if (count >= 5)
            generation->max_seconds = Parser::AToF16(items[4].GetData(), 0);
        if (!level->object_generation.Add(generation))
            delete generation;
        return 1;
    }
    if (key.IsEqual("spawn_point"))
    {
        CommonStringRS<50> items[2];
        int count = 0;
        Parser::GetSubStringsArrayVar(value, 2, items, count);
        // An empty value is accepted and adds no point.
        if (count == 0)
            return 1;
        // A single item gives the x coordinate alone, and y takes the default value.
        TVector2D_16* point = new (std::nothrow)
            TVector2D_16(Parser::AToF16(items[0].GetData(), 0),
                         count >= 2 ? Parser::AToF16(items[1].GetData(), 0) : FIXED_FLOAT_16());
        if (point == nullptr || !level->spawn_points.Add(point))
        {
            delete point;
            return Refuse("out of memory");
        }
        return 1;
    }
    return Refuse(key.IsEqual("Level") ? "a second Level line" : "not a level key");
}

// Adds one layer to the current level. The item order depends on the kind: a sky layer gives
// image, y, z and optionally a pulse switch, alpha and alpha step, a front layer gives image, x,
// y. So "a, 5, 7" is y 5 and z 7 for a sky layer, but x 5 and y 7 for a front one.
int CGameDataStorage::AddLayer(const CommonStringRS<50>& value, bool sky)
{
    TLevelData* level = static_cast<TLevelData*>(m_pCurrentRecord);
    CommonStringRS<50> items[6];
    int count = 0;
    Parser::GetSubStringsArrayVar(value, sky ? 6 : 3, items, count);
    if (sky && count < 3)
        return Refuse("a sky layer needs an image, y and z");
    // The layer table has five slots, here and in the level world.
    if (level->layer_count >= MAX_LAYERS)
        return Refuse("more than five layers");
    // The next free slot, 0 to 4. The count goes up only at the end, so a refused line uses no
    // slot.
    const int slot = level->layer_count;
    level->layer_image[slot] = Unquoted(items[0]);
    if (sky)
    {
        level->layer_y[slot] = Parser::AToI(items[1].GetData());
        level->layer_z[slot] = Parser::AToI(items[2].GetData());
        level->layer_x[slot] = 0;
        level->layer_pulse[slot] = false;
        level->layer_alpha[slot] = 255.0f;
        level->layer_alpha_step[slot] = 0.0f;
        // Pulsing needs all six items and a switch of at least 1. With "a, 0, 2, 1, 128, 4" the
        // layer pulses with alpha 128 and step 4; with four or five items it stays a plain layer.
        if (count == 6 && Parser::AToI(items[3].GetData()) >= 1)
        {
            level->layer_pulse[slot] = true;
            level->layer_alpha[slot] = (float)Parser::AToF(items[4].GetData(), 0).ToDouble();
            level->layer_alpha_step[slot] = (float)Parser::AToF(items[5].GetData(), 0).ToDouble();
        }
    }
    else
    {
        level->layer_x[slot] = Parser::AToI(items[1].GetData());
        level->layer_y[slot] = Parser::AToI(items[2].GetData());
        // Front layers have no z in the file and are all given -1.
        level->layer_z[slot] = -1;
    }
    level->layer_count++;
    return 1;
}

// Runs at LevelEnd and checks the level as a whole. When it refuses, the state is left as it was,
// and LoadLevelInfo resets it after the failed read.
int CGameDataStorage::FinishLevel()
{
    TLevelData* level = static_cast<TLevelData*>(m_pCurrentRecord);
    // The level world keeps its worm by value: a level without one has no
    // player, and a second would be filed into the owning lists and freed.
    int worms = 0;
    // The types were stored without quotes, so the plain word is compared.
    for (int i = 0; i < level->objects.GetCount(); i++)
        if (level->objects[i]->type.IsEqual("worm"))
            worms++;
    if (worms != 1)
        return Refuse(worms == 0 ? "the level has no worm object"
                                 : "the level has more than one worm object");
    // The record stays the caller's.
    m_pCurrentRecord = nullptr;
    // Idle is the sign LoadLevelInfo looks for to tell a complete file from one cut short, and it
    // makes any later line a refusal.
    m_nReaderMode = MODE_IDLE;
    m_strCurrentBlock = BLOCK_ROOT;
    return 1;
}

// Handles the lines between Object and ObjectEnd. A LevelEnd inside the block is not an object
// key, so an object that was never closed fails the file.
int CGameDataStorage::LevelObjectPropertyProcessor(CommonStringRS<50>& key, CommonStringRS<50>& value)
{
    TLevelObjectData* object = static_cast<TLevelObjectData*>(m_pCurrentRecord);
    // Accepted but not used, as the name was already taken from the Object line.
    if (key.IsEqual("name"))
        return 1;
    if (key.IsEqual("type"))
    {
        object->type = Unquoted(value);
        return 1;
    }
    if (key.IsEqual("level"))
    {
        object->level = Parser::AToI(value.GetData());
        return 1;
    }
    // These values are not interpreted here: they are stored as text, quotes included, in the
    // order of the file. A repeated key adds a second property and does not replace the first.
    for (const char* szKey : OBJECT_PROPERTY_KEYS)
        if (key.IsEqual(szKey))
        {
            TStringRecord* property = new (std::nothrow) TStringRecord();
            if (property == nullptr)
                return Refuse("out of memory");
            property->m_strName = ToString(key);
            property->m_strValue = ToString(value);
            if (!object->properties.Add(property))
            {
                delete property;
                return Refuse("out of memory");
            }
            return 1;
        }
    if (key.IsEqual("ObjectEnd"))
    {
        // The level is only looked at, not popped, until the object is in its list. If Add fails,
        // the block is still an object block, so ResetReaderState deletes the object.
        TLevelData* level = static_cast<TLevelData*>(m_ParentStack.Top());
        if (!level->objects.Add(object))
            return Refuse("out of memory");
        // The level's list holds the object now. Going back to the level block stops
        // ResetReaderState from deleting what has become the current record, the caller's level.
        m_ParentStack.Pop();
        m_pCurrentRecord = level;
        m_nReaderMode = MODE_LEVEL_BLOCK;
        m_strCurrentBlock = BLOCK_LEVEL;
        return 1;
    }
    return Refuse("not an object key");
}
