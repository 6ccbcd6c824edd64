/*
 * Turns a level record into a live world and takes it down again. CreateLevel clears the old
 * level, reads the polygon layout, sets the spawn points, notes the image names and makes the
 * placed objects; the pictures themselves follow through LoadLocationBitmapByStep, whose last
 * useful step sets the flag without which RunLevel refuses to start. Objects pass through
 * AddObject and RemoveObject, which keep one owning list and several borrowed typed lists in step.
 * The worm and its tunnel are members that are filed in the same lists, so they have to be taken
 * out before the owning lists are emptied. World y grows upwards: gravity points to negative y,
 * and a valid layout rectangle has a negative height measured down from its top edge.
 */
#include "LevelManager.h"

#include "Actor.h"
#include "ActorWithAI.h"
#include "BackgroundObject.h"
#include "DibBitmap.h"
#include "DynamicObject.h"
#include "EngineLog.h"
#include "GameBase.h"
#include "IFile.h"
#include "ImageLoad.h"
#include "LevelWorm.h"
#include "OGLES_TextureData.h"
#include "ObjectDrawer.h"
#include "ParseUtils.h"
#include "RandomTables.h"
#include "serializer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{

const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 GRAVITY_STRENGTH = FIXED_FLOAT_16::FromInt(500);
// Edge spawn points lie this far outside the active area.
const FIXED_FLOAT_16 EDGE_SPAWN_MARGIN = FIXED_FLOAT_16::FromInt(25);
const int WORM_SPEED_HISTORY = 9;
// Both modes are compared with the number the play window reports, so they must stay in step with
// its numbering. Without a window the mode reads as 0 and matches neither.
const int GAME_MODE_DASH = 2;
const int GAME_MODE_COUNTDOWN = 5;

bool StartsWith(const CommonString& text, const char* prefix)
{
    const char* data = text.GetDataConst();
    return data != nullptr && std::strncmp(data, prefix, std::strlen(prefix)) == 0;
}

bool EndsWith(const CommonString& text, const char* suffix)
{
    // The length test comes first, so the subtraction of two unsigned sizes cannot wrap. For
    // "hills_fast" and "_fast" the lengths are 10 and 5, and the comparison starts at offset 5.
    const size_t length = size_t(text.Length()), suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::strcmp(text.GetDataConst() + length - suffixLength, suffix) == 0;
}

// Removes the first entry equal to the object, keeping the order.
template <class T> bool RemoveFirst(CQuandelArray<T*>& list, const CBaseObject* object)
{
    for (int i = 0; i < list.GetCount(); i++)
        if (static_cast<const CBaseObject*>(list[i]) == object)
        {
            list.RemoveAt(i);
            return true;
        }
    return false;
}

// Without game services the answer is true, so the caller takes the full-quality path: no "_fast"
// suffix, and sky layers are loaded.
bool IsGLES2(CGameBase* game)
{
    IGameServices* services = GetGameServices(game);
    return services ? services->IsDeviceGLES2() : true;
}

} // namespace

CLevelManager::CLevelManager(CGameBase* gameObject)
    : game(gameObject), layerCount(0), activeLeft(0), activeRight(0), layoutRect(), surfaceY(),
      gravityDirection(), gravityStrength(), earthDepthTable(nullptr), earthDepthTableSize(0), maxObjects(0),
      maxCrates(0), maxRocks(0), maxUndergroundAnimals(0), cameraScale(), imagesLoaded(false),
      objectCreator(gameObject), initialObjectCount(0), lastSectionHit(), wormStartPosition(),
      wormStartDirection(), wormStartSegments(), wormPath(gameObject),
      wormSpeedHistory(WORM_SPEED_HISTORY), reservedCollisionFlags{false, false}, backgroundObjects(1),
      dynamicObjects(10), actors(1), aiActors(1), allObjects(10), destroyedObjects(1),
      destroyedFocusObjects(1), chainTimers(1), hasLevelRecord(false), abilityWeights(), groundRect(),
      afterRoadLeft(), afterRoadRight(), afterRoadTop(), afterRoadBottom(), roadModelView(), roadProjection(),
      roadViewport(), roadMatricesReady(false), roadOriginWindow()
{
    for (int i = 0; i < LEVEL_BACKGROUND_IMAGES; i++)
        backgroundImages[i] = nullptr;
    for (int i = 0; i < LEVEL_MAX_LAYERS; i++)
    {
        layerImages[i] = nullptr;
        layerDepths[i] = 0;
        layerY[i] = 0;
        layerX[i] = 0;
        layerPulse[i] = false;
        layerAlpha[i] = 255.0f;
        layerAlphaStep[i] = 0.0f;
    }
    // The creator and the worm are wired up in the body, when every member, the tunnel included,
    // has been constructed. A game that registers no worm factory leaves the worm null, which the
    // other methods have to test for.
    objectCreator.SetLevel(this);
    if (LevelWormFactory())
        worm.reset(LevelWormFactory()(gameObject));
    if (worm)
        worm->LinkPath(&wormPath);
}

// DetachMembers must run before the owning lists are emptied, because the worm and the tunnel are
// destroyed later as members and would otherwise be freed twice.
CLevelManager::~CLevelManager()
{
    DeleteImages();
    std::free(earthDepthTable);
    DetachMembers();
    chainTimers.RemoveAll();
    destroyedObjects.RemoveAll();
    allObjects.RemoveAll();
}

CBaseObject* CLevelManager::GetWormObject() const
{
    return worm ? worm->GetObject() : nullptr;
}

// Takes out entries without deleting them. It goes through RemoveObject so that the typed lists
// lose their pointers too, and it loops because AddObject does not refuse a second filing of the
// same object.
void CLevelManager::DetachMembers()
{
    // The worm and its tunnel are members: no entry of theirs may reach the
    // owning lists' deletes, however often they were filed.
    CBaseObject* wormObject = GetWormObject();
    while (wormObject != nullptr && allObjects.IndexOf(wormObject) >= 0)
        RemoveObject(wormObject, false);
    while (allObjects.IndexOf(&wormPath) >= 0)
        RemoveObject(&wormPath, false);
    while (destroyedObjects.IndexOf(wormObject) >= 0)
        destroyedObjects.RemoveAt(destroyedObjects.IndexOf(wormObject));
}

// Also sets the layer depths to zero, so CreateLevel has to call it before it copies the depths
// from the record, not after. The slots are nulled, which makes a second call harmless.
void CLevelManager::DeleteImages()
{
    for (int i = 0; i < LEVEL_BACKGROUND_IMAGES; i++)
    {
        delete backgroundImages[i];
        backgroundImages[i] = nullptr;
    }
    for (int i = 0; i < LEVEL_MAX_LAYERS; i++)
    {
        delete layerImages[i];
        layerImages[i] = nullptr;
        layerDepths[i] = 0;
    }
}

// Files one object under each class flag it carries, so it may stand in several typed lists at
// once; those lists only borrow it, while allObjects takes ownership. The casts are unchecked: a
// flag set on an object of another class would file a wrongly typed pointer. Null is ignored, and
// duplicates are not looked for.
void CLevelManager::AddObject(CBaseObject* object)
{
    if (object == nullptr)
        return;
    const uint32_t flags = object->flags;
    if (flags & OBJECT_FLAG_BACKGROUND)
        backgroundObjects.Add(static_cast<CBackgroundObject*>(object));
    if (flags & OBJECT_FLAG_DYNAMIC)
        dynamicObjects.Add(static_cast<CDynamicObject*>(object));
    if (flags & OBJECT_FLAG_ACTOR)
        actors.Add(static_cast<CActor*>(object));
    if (flags & OBJECT_FLAG_AI)
        aiActors.Add(static_cast<CActorWithAI*>(object));
    allObjects.Add(object);
}

// Uses the object's present flags to find its typed lists, so flags must not change between
// AddObject and this call, or a stale pointer stays behind. One call undoes one filing. An object
// missing from allObjects is not deleted, even when deletion was asked for.
void CLevelManager::RemoveObject(CBaseObject* object, bool deleteIt)
{
    if (object == nullptr)
        return;
    const uint32_t flags = object->flags;
    if (flags & OBJECT_FLAG_BACKGROUND)
        RemoveFirst(backgroundObjects, object);
    if (flags & OBJECT_FLAG_DYNAMIC)
        RemoveFirst(dynamicObjects, object);
    if (flags & OBJECT_FLAG_ACTOR)
        RemoveFirst(actors, object);
    if (flags & OBJECT_FLAG_AI)
        RemoveFirst(aiActors, object);
    // The index is looked up before the delete, so that the pointer is not needed afterwards.
    // RemoveAt merely drops the slot; the object is freed here or, with deleteIt false, left to
    // its other owner.
    const int index = allObjects.IndexOf(object);
    if (index < 0)
        return;
    if (deleteIt)
        delete object;
    allObjects.RemoveAt(index);
}

// Returns the world to an empty state while the worm, the tunnel and the object creator live on
// for the next level. The table pointer is nulled after the free because CreateLevelLayout and the
// destructor free it again.
void CLevelManager::ClearLevel()
{
    layoutName = CommonString();
    DeleteImages();
    imagesLoaded = false;
    gravityStrength = FIXED_FLOAT_16();
    layoutRect = TRect2D_16();
    surfaceY = FIXED_FLOAT_16();
    gravityDirection = TVector2D_16();
    cameraScale = FIXED_FLOAT_16();
    std::free(earthDepthTable);
    earthDepthTable = nullptr;
    earthDepthTableSize = 0;
    maxObjects = maxCrates = maxRocks = maxUndergroundAnimals = 0;
    objectCreator.ClearGenerationInfo();
    initialObjectCount = 0;
    lastSectionHit = TVector2D_16();
    // Has to come before the lists are emptied: RemoveAll on an owning list would delete the worm
    // and the tunnel, which are still used just below and in the next level.
    DetachMembers();
    if (worm)
    {
        worm->Reset();
        worm->GetObject()->ReleaseSprites();
    }
    wormPath.Clear();
    wormPath.ReleaseSprites();
    reservedCollisionFlags[0] = reservedCollisionFlags[1] = false;
    wormSpeedHistory.Clear();
    // The typed lists are emptied before the owning one, so no borrowed pointer outlives the
    // object it refers to.
    backgroundObjects.Empty();
    dynamicObjects.Empty();
    actors.Empty();
    aiActors.Empty();
    allObjects.RemoveAll();
    destroyedObjects.RemoveAll();
    destroyedFocusObjects.Empty();
}

int CLevelManager::GetNumObjectsOfType(int type, int variant) const
{
    int count = 0;
    for (int i = 0; i < allObjects.GetCount(); i++)
        if (allObjects[i]->type == type && allObjects[i]->variant == variant)
            count++;
    return count;
}

// An id of 0 stands for no object. Live objects are searched first and destroyed ones after them,
// so a reference to an actor that has already moved to the destroyed list still resolves.
CBaseObject* CLevelManager::FindObjectWithPointerId(unsigned int id) const
{
    if (id == 0)
        return nullptr;
    for (int i = 0; i < allObjects.GetCount(); i++)
        if (allObjects[i]->GetPointerId() == id)
            return allObjects[i];
    for (int i = 0; i < destroyedObjects.GetCount(); i++)
        if (destroyedObjects[i]->GetPointerId() == id)
            return destroyedObjects[i];
    return nullptr;
}

// The direction is a unit vector and the strength scales it: with the values CreateLevel sets, (0,
// -1) and 500, the result is (0, -500). After ClearLevel both factors are zero, and so is the
// vector.
TVector2D_16 CLevelManager::GetGravityVector() const
{
    return TVector2D_16(gravityStrength * gravityDirection.x, gravityStrength * gravityDirection.y);
}

TRect2D_16 CLevelManager::GetUndergroundBounds() const
{
    TRect2D_16 bounds = layoutRect;
    bounds.y = surfaceY;
    // The bottom edge is y + height, since the height is negative, and the new height runs from
    // the surface down to it. With a top of 300, a height of -800 and the surface at 0, the bottom
    // is -500 and the new height is -500.
    bounds.height = FIXED_FLOAT_16::FromRaw(layoutRect.y.Raw() + layoutRect.height.Raw() - surfaceY.Raw());
    return bounds;
}

CBaseObject* CLevelManager::GetDynamicObjectAt(int index) const
{
    return index >= 0 && index < dynamicObjects.GetCount() ? dynamicObjects[index] : nullptr;
}

int CLevelManager::WormNotificationSpecialAbilityAvailable(int ability, bool available) const
{
    IPlayWindow* window = GetPlayWindow(game);
    // A missing window counts as acceptance, so play goes on without an interface. Only the answer
    // 0 finishes the game.
    const int result = window ? window->EnableInterface(ability, available) : 1;
    if (result == 0 && game != nullptr)
        game->SetFinished(0);
    return result;
}

// Sorts in place by ascending drawing level with a quicksort that recurses into the left part and
// loops on the right one. Objects on the same level may change their order. Both bounds are
// inclusive; an empty list returns before the bounds are used, so a last index of -1 is allowed
// there.
void CLevelManager::SortObjectsByLevel(CQuandelArray<CBaseObject*>& list, int first, int last)
{
    if (list.GetCount() == 0)
        return;
    // Each partition draws one value, even a range of one element: the
    // random table's position is part of the game's determinism.
    do
    {
        // The pivot is kept as a value, because the swaps may move the element it came from. For
        // levels 3, 1, 2 and pivot 2, the first swap gives 2, 1, 3; the scans then cross at i = 2
        // and j = 1, the left part 2, 1 is sorted by recursion, and the right part is a single
        // element that ends the loop.
        const int pivot = list[first + ReadGameRandomTable() % (last + 1 - first)]->drawingLevel;
        int i = first;
        int j = last;
        for (;;)
        {
            while (list[i]->drawingLevel < pivot)
                i++;
            while (list[j]->drawingLevel > pivot)
                j--;
            if (i >= j)
                break;
            std::swap(list[i], list[j]);
            i++;
            j--;
        }
        if (i - 1 > first)
            SortObjectsByLevel(list, first, i - 1);
        first = j + 1;
    } while (first < last);
}

// ---------------------------------------------------------------------------
// Building a level

int CLevelManager::CreateLevel(const CGameDataStorage::TLevelData& record)
{
    ClearLevel();
    wormType = record.worm_type;
    // Set before anything can fail and not reset by ClearLevel, so from here on GetWormType
    // answers with the type of the latest record, even if the build stops halfway.
    hasLevelRecord = true;
    for (int i = 0; i < CGameDataStorage::NUM_ABILITIES; i++)
        abilityWeights[i] = record.ability_prob[i];
    surfaceY = FIXED_FLOAT_16();
    gravityStrength = GRAVITY_STRENGTH;
    gravityDirection = TVector2D_16(FIXED_FLOAT_16(), -ONE);
    maxObjects = record.max_objects;
    const CommonString path =
        game->GetModuleDirectory() + "levels_layouts\\" + record.layout_file.GetDataConst() + ".trl";
    if (!CreateLevelLayout(path, record))
        return 0;
    activeLeft = record.active_area[0];
    activeRight = record.active_area[1];
    // Spawning picks x across the active area: it must have a width.
    if (activeRight <= activeLeft)
    {
        EngineLog(LOG_ERROR, "Level", "%s: the active area has no width", record.name.GetDataConst());
        return 0;
    }
    if (!InitSpawnPoints(&record))
        return 0;

    DeleteImages();
    const CommonString images = game->GetImagesDirectory();
    const CommonString* names[LEVEL_BACKGROUND_IMAGES] = {&record.layout_bg, &record.layout_bg_after_road,
                                                          &record.layout_bg_road, &record.layout_bg_far};
    for (int i = 0; i < LEVEL_BACKGROUND_IMAGES; i++)
        backgroundImageNames[i] = names[i]->Length() > 0 ? images + names[i]->GetDataConst() : CommonString();
    // The layer arrays have a fixed size, so a count from the record is forced into the range from
    // 0 to LEVEL_MAX_LAYERS before it is used as a loop bound.
    layerCount = std::min(std::max(record.layer_count, 0), int(LEVEL_MAX_LAYERS));
    for (int i = 0; i < layerCount; i++)
    {
        layerNames[i] = images + record.layer_image[i].GetDataConst();
        layerDepths[i] = record.layer_z[i];
        layerY[i] = record.layer_y[i];
        layerX[i] = record.layer_x[i];
        layerPulse[i] = record.layer_pulse[i];
        layerAlpha[i] = record.layer_alpha[i];
        layerAlphaStep[i] = record.layer_alpha_step[i];
    }

    for (int i = 0; i < record.objects.GetCount(); i++)
    {
        CBaseObject* object = CreateObject(record.objects[i]);
        if (object == nullptr)
            return 0;
        AddObject(object);
    }
    // The tunnel is filed last and without a null test, as it is a member. The initial count taken
    // next therefore includes the layout's polygons, the placed objects and the tunnel.
    AddObject(&wormPath);
    initialObjectCount = allObjects.GetCount();
    return 1;
}

// Works in two passes. The first reads and files every polygon; the second initialises them, trims
// the rock edges and fills the depth table. They cannot be merged, because a rock needs all earth
// polygons, including those stored after it, and the table needs the final layout rectangle.
int CLevelManager::CreateLevelLayout(const CommonString& path, const CGameDataStorage::TLevelData& record)
{
    const char* szFile = path.GetDataConst() ? path.GetDataConst() : "";
    std::unique_ptr<IFile> file(game->CreateMemoryFileObject());
    if (!file)
        return 0;
    if (file->Open(game, szFile, 2) != 1)
    {
        EngineLog(LOG_ERROR, "Level", "%s: no such layout", szFile);
        return 0;
    }
    SerializeHelper2 helper(file.get(), false);
    helper.Serialize(layoutName);
    helper.Serialize(layoutRect.x);
    helper.Serialize(layoutRect.y);
    helper.Serialize(layoutRect.width);
    helper.Serialize(layoutRect.height);
    int count = 0;
    helper.Serialize(count);
    // A polygon record holds at least its flag byte and its fixed fields:
    // two string lengths, level, byte, position, angle, scale, rotation,
    // point count, a string length, triangle count and texture mapping.
    const int minimumRecordBytes = 1 + 4 + 4 + 4 + 1 + 8 + 4 + 4 + 8 + 4 + 4 + 4 + 16;
    // The count is checked before the loop trusts it. The parts above add up to 66 bytes a record,
    // which gives the check a lower bound on what the file must still hold.
    if (!helper.IsComplete() || !IsReadableCount(helper, count, minimumRecordBytes))
    {
        EngineLog(LOG_ERROR, "Level", "%s: the head is damaged", szFile);
        return 0;
    }
    for (int i = 0; i < count; i++)
    {
        bool flag = false;
        helper.Serialize(flag);
        // The smart pointer owns the polygon until AddObject takes it over, so each early return
        // below frees a half-read one.
        std::unique_ptr<CBaseObject> made(objectCreator.CreateBackgroundObject(0));
        CBackgroundObject* object = static_cast<CBackgroundObject*>(made.get());
        if (object == nullptr || !helper.IsComplete() ||
            object->SerializeUsedForLoadingLevel(file.get(), false) != 1)
        {
            EngineLog(LOG_ERROR, "Level", "%s: polygon record %d is damaged", szFile, i);
            return 0;
        }
        // The earth-depth walk and the ground edges need a closed outline.
        if (object->shape.GetCount() < 3)
        {
            EngineLog(LOG_ERROR, "Level", "%s: polygon record %d has fewer than 3 points", szFile, i);
            return 0;
        }
        // The variant comes from the start of the identifier, and an identifier with another
        // prefix keeps the variant it was created with. It is chosen before filing, since the
        // second pass and PlaceWorm pick out earth, sky and rock by it.
        if (StartsWith(object->identifier, "ID_EARTH"))
            object->SelectVariant(BACKGROUND_EARTH);
        else if (StartsWith(object->identifier, "ID_SKY"))
            object->SelectVariant(BACKGROUND_SKY);
        else if (StartsWith(object->identifier, "ID_ROCK"))
            object->SelectVariant(BACKGROUND_ROCK);
        object->CreateGroundEdges();
        AddObject(made.release());
    }
    file->Close();
    if (!helper.IsComplete())
    {
        EngineLog(LOG_ERROR, "Level", "%s: the layout is cut short", szFile);
        return 0;
    }

    // A forced rectangle replaces the one in the layout file only when both its width and height
    // are non-zero. It has to be applied before the table is sized, because the columns are
    // counted from the rectangle's left edge.
    const TRect2D_16& force = record.force_layout_bounds;
    if (force.width.Raw() != 0 && force.height.Raw() != 0)
    {
        // Swapped corners would leave a level with nothing inside it.
        if (force.width.Raw() < 0 || force.height.Raw() > 0)
        {
            EngineLog(LOG_ERROR, "Level", "%s: the forced bounds have their corners swapped",
                      record.name.GetDataConst());
            return 0;
        }
        layoutRect = force;
    }
    if (layoutRect.width.Raw() <= 0 || layoutRect.height.Raw() >= 0)
    {
        EngineLog(LOG_ERROR, "Level", "%s: the layout has no area", szFile);
        return 0;
    }

    const int units = layoutRect.width.Raw() >> 16;
    std::free(earthDepthTable);
    // Two more entries than whole units, because GetEarthDepth blends a column with its right
    // neighbour. A width of 10.5 gives 10 units and 12 entries; a point at offset 10.25 then reads
    // entries 10 and 11.
    earthDepthTableSize = units + 2;
    earthDepthTable = static_cast<int*>(std::calloc(size_t(earthDepthTableSize), sizeof(int)));
    if (earthDepthTable == nullptr)
    {
        earthDepthTableSize = 0;
        return 0;
    }
    for (int i = 0; i < backgroundObjects.GetCount(); i++)
    {
        CBackgroundObject* object = backgroundObjects[i];
        object->Init();
        if (object->variant == BACKGROUND_ROCK)
        {
            for (int k = 0; k < backgroundObjects.GetCount(); k++)
                if (backgroundObjects[k]->variant == BACKGROUND_EARTH)
                    object->SubstuctGroundEdges(backgroundObjects[k]);
        }
        else if (object->variant == BACKGROUND_EARTH)
        {
            const TRect2D_16 rect = object->GetBoundingRect();
            // Turns the polygon's bounds into column numbers and clips them to the table. With the
            // layout starting at -100 and a polygon from -95.5 that is 4 wide, the offsets 4.5 and
            // 8.5 give columns 4 to 8. Column 4 lies just outside the polygon, gets depth 0 and
            // changes nothing.
            const int64_t left = int64_t(rect.x.Raw()) - layoutRect.x.Raw();
            const int64_t u0 = std::max<int64_t>(0, left >> 16);
            const int64_t u1 = std::min<int64_t>(units + 1, (left + rect.width.Raw()) >> 16);
            for (int64_t u = u0; u <= u1; u++)
            {
                const FIXED_FLOAT_16 x = FIXED_FLOAT_16::FromRaw(int(layoutRect.x.Raw() + (u << 16)));
                const int depth = CalculateEarthDepth(object, x).Raw();
                // Where earth polygons overlap in x, the deepest one counts. The zeros from calloc
                // stand for columns without earth.
                earthDepthTable[u] = std::max(earthDepthTable[u], depth);
            }
        }
    }
    return 1;
}

// Measures the earth straight down from the surface at x by testing each outline edge that crosses
// this vertical line. It keeps the highest crossing below the surface, so crossings at 0, -30 and
// -80 with the surface at 0 give a depth of 30. A polygon that does not meet the surface line
// exactly at x gives 0, as buried earth is not ground one can stand on.
FIXED_FLOAT_16 CLevelManager::CalculateEarthDepth(const CObjectWithShape* polygon, FIXED_FLOAT_16 x) const
{
    const int count = polygon->shape.GetCount();
    if (count < 1)
        return FIXED_FLOAT_16();
    int64_t best = surfaceY.Raw();
    bool touches = false;
    TVector2D_16 a = polygon->GetVertex(count - 1);
    for (int i = 0; i < count; i++)
    {
        const TVector2D_16 b = polygon->GetVertex(i);
        const int64_t ax = a.x.Raw(), bx = b.x.Raw();
        const int64_t px = x.Raw();
        // Half-open, so a counted edge always runs some way in x.
        if (px >= std::min(ax, bx) && px < std::max(ax, bx))
        {
            // Interpolated in 64 bits: a steep edge neither divides by zero
            // nor overflows.
            const int64_t y = a.y.Raw() + (px - ax) * (int64_t(b.y.Raw()) - a.y.Raw()) / (bx - ax);
            if (y < surfaceY.Raw())
                best = best == surfaceY.Raw() ? y : std::max(best, y);
            else if (y == surfaceY.Raw())
                touches = true;
        }
        a = b;
    }
    if (!touches)
        return FIXED_FLOAT_16();
    return FIXED_FLOAT_16::FromRaw(FixedPointDetail::Saturate(int64_t(surfaceY.Raw()) - best));
}

// Reads the table with linear blending between whole units. Outside the layout, or before a table
// exists, the depth is 0.
FIXED_FLOAT_16 CLevelManager::GetEarthDepth(FIXED_FLOAT_16 x) const
{
    if (earthDepthTable == nullptr)
        return FIXED_FLOAT_16();
    // The shift gives the column and the mask the fraction in 1/65536 units. Entries of 20 and 30
    // with a fraction of 0.25 give 15 + 7.5 = 22.5. A point left of the layout has a negative
    // offset and so a negative column, which the range test rejects.
    const int64_t offset = int64_t(x.Raw()) - layoutRect.x.Raw();
    const int64_t u = offset >> 16;
    const int64_t f = offset & 0xFFFF;
    if (u < 0 || u > (layoutRect.width.Raw() >> 16))
        return FIXED_FLOAT_16();
    if (f == 0)
        return FIXED_FLOAT_16::FromRaw(earthDepthTable[u]);
    const int64_t blended =
        ((int64_t(earthDepthTable[u]) * (65536 - f)) >> 16) + ((int64_t(earthDepthTable[u + 1]) * f) >> 16);
    return FIXED_FLOAT_16::FromRaw(FixedPointDetail::Saturate(blended));
}

// Adds the two edge points first, then those of the record. An active area from -500 to 500 puts
// the edge points at -525 and 525. A null record leaves just the edge points; the active area and
// the surface line must be set beforehand.
int CLevelManager::InitSpawnPoints(const CGameDataStorage::TLevelData* record)
{
    const SpawnPoint left = {FIXED_FLOAT_16::FromInt(activeLeft) - EDGE_SPAWN_MARGIN, surfaceY, 1};
    const SpawnPoint right = {FIXED_FLOAT_16::FromInt(activeRight) + EDGE_SPAWN_MARGIN, surfaceY,
                              SPAWN_SIDE_RIGHT};
    if (!objectCreator.AddSurfaceSpawnPoint(left) || !objectCreator.AddSurfaceSpawnPoint(right))
        return 0;
    if (record == nullptr)
        return 1;
    for (int i = record->spawn_points.GetCount() - 1; i >= 0; i--)
    {
        const TVector2D_16& at = *record->spawn_points[i];
        const SpawnPoint point = {at.x, at.y, 0};
        // A point exactly on the surface line counts as a surface point. The loop runs backwards,
        // so the record's last point is added first.
        const int added = at.y.Raw() < surfaceY.Raw() ? objectCreator.AddUndergroundSpawnPoint(point)
                                                      : objectCreator.AddSurfaceSpawnPoint(point);
        if (!added)
            return 0;
    }
    return 1;
}

// The caller has to file the result with AddObject. For the worm the result is the member object,
// not a new one, so the caller must not delete it.
CBaseObject* CLevelManager::CreateObject(const CGameDataStorage::TLevelObjectData* record)
{
    if (record == nullptr)
        return nullptr;
    if (!record->type.IsEqual(("worm")))
    {
        CBaseObject* object = objectCreator.CreateObjectFromData(record);
        if (object != nullptr && (object->flags & OBJECT_FLAG_ACTOR))
            static_cast<CActor*>(object)->SetupLineOfSight();
        return object;
    }
    if (!worm)
    {
        EngineLog(LOG_ERROR, "Level", "%s: this game has no worm to place", record->name.GetDataConst());
        return nullptr;
    }
    CBaseObject* wormObject = worm->GetObject();
    // A second worm would be filed twice and later deleted as a member.
    if (allObjects.IndexOf(wormObject) >= 0)
    {
        EngineLog(LOG_ERROR, "Level", "%s: a level has one worm", record->name.GetDataConst());
        return nullptr;
    }
    wormObject->identifier = record->name;
    for (int i = 0; i < record->properties.GetCount(); i++)
    {
        const CGameDataStorage::TStringRecord& property = *record->properties[i];
        CommonStringRS<50> items[2];
        // Each value is split into two parts up front, though the use depends on the property's
        // name: position and direction take both numbers, segments_number takes the first, and
        // nitro_ready compares the unsplit text.
        Parser::GetSubStringsArray(CommonStringRS<50>(property.m_strValue.GetDataConst()), 2, items);
        const FIXED_FLOAT_16 first = Parser::AToF16(items[0].GetData(), 0);
        const FIXED_FLOAT_16 second = Parser::AToF16(items[1].GetData(), 0);
        if (property.m_strName.IsEqual(("position")))
            wormStartPosition = TVector2D_16(first, second);
        else if (property.m_strName.IsEqual(("direction")))
        {
            wormStartDirection = TVector2D_16(first, second);
            wormStartDirection.Normalize();
        }
        else if (property.m_strName.IsEqual(("segments_number")))
            wormStartSegments = first;
        else if (property.m_strName.IsEqual(("nitro_ready")) && property.m_strValue.IsEqual(("true")))
            worm->EnableSpecialAbility(0, true);
    }
    // Placed after the loop, because the properties may come in any order and InitInPosition needs
    // the position, direction and segment count together.
    return PlaceWorm() ? wormObject : nullptr;
}

// Puts the worm at the stored start values, with the segment count and surface line cut to whole
// units. The polygons must already be filed, because the one around the worm is searched for here.
int CLevelManager::PlaceWorm()
{
    if (!worm)
        return 0;
    if (!worm->InitInPosition(wormStartPosition, wormStartDirection, wormStartSegments.Raw() >> 16))
        return 0;
    worm->SetSurfaceLine(surfaceY.Raw() >> 16);
    const CBaseObject* wormObject = worm->GetObject();
    // A worm exactly on the surface line starts in earth. The first polygon of that medium that
    // contains the position is taken; if none does, no medium is handed over and placement still
    // succeeds.
    const int medium = wormObject->position.y.Raw() > surfaceY.Raw() ? BACKGROUND_SKY : BACKGROUND_EARTH;
    for (int i = 0; i < backgroundObjects.GetCount(); i++)
        if (backgroundObjects[i]->variant == medium &&
            backgroundObjects[i]->IsPointInObject(wormObject->position))
        {
            worm->ChangeMoveThroughObject(backgroundObjects[i]);
            break;
        }
    worm->SetBurrowAcceleration(FIXED_FLOAT_16());
    wormPath.AdvancePath();
    return 1;
}

// Refuses to start until the last image step has run, then stops at the first object that fails to
// load its sprites or to initialise. The sort comes last and draws from the game's random table,
// so moving or repeating it would shift the numbers read afterwards.
int CLevelManager::RunLevel(bool /*resumed*/)
{
    if (!imagesLoaded)
        return 0;
    for (int i = 0; i < allObjects.GetCount(); i++)
        if (allObjects[i]->LoadSprites() != 1 || allObjects[i]->Init() != 1)
            return 0;
    SortObjectsByLevel(allObjects, 0, allObjects.GetCount() - 1);
    return 1;
}

int CLevelManager::GetGameMode() const
{
    IPlayWindow* window = GetPlayWindow(game);
    return window ? window->GetGameMode() : 0;
}

IDibBitmap* CLevelManager::LoadLocationImage(const CommonString& name, bool dropAlpha, bool trueColour)
{
    // Most pictures are plain images: a missing tile set description is no
    // fault worth a line in the log.
    const CommonString descriptor = name + ".txt";
    std::unique_ptr<IFile> probe(game->CreateMemoryFileObject());
    if (probe && probe->Open(game, descriptor.GetDataConst(), FILE_MODE_READ | FILE_MODE_EXISTS) == 1)
    {
        // The probe only shows whether the descriptor exists and is let go before the loader opens
        // the same file. If the tiled set fails to load, the plain image is still tried.
        probe.reset();
        if (IDibBitmap* image = ImageLoad_PVR(game, descriptor.GetDataConst()))
            return image;
    }
    IDibBitmap* image = nullptr;
    const bool uploadOnSetBits = game->m_bUploadOnSetBits;
    // Uploading is held back during the load, because the alpha channel and the colour depth are
    // settled only below; HWUpdateTexture then uploads once. The game's setting is put back before
    // the null test, so a failed load does not leave it changed.
    game->m_bUploadOnSetBits = false;
    image = ImageLoad(game, name.GetDataConst(), nullptr);
    game->m_bUploadOnSetBits = uploadOnSetBits;
    if (image == nullptr)
    {
        EngineLog(LOG_ERROR, "Level", "%s: the location image cannot be loaded", name.GetDataConst());
        return nullptr;
    }
    if (dropAlpha)
        image->DestroyAlpha();
    const bool trueColourTextures = game->m_bTrueColorTextures;
    // True colour can be forced on for this upload but not off: with false, the game's own setting
    // applies.
    if (trueColour)
        game->m_bTrueColorTextures = true;
    image->HWUpdateTexture();
    game->m_bTrueColorTextures = trueColourTextures;
    // Must follow the upload, which still needs the pixels in memory.
    image->HWReleasePixelDataInRAM();
    return image;
}

// Steps 0 to 3 load the background slots and the following ones a layer each, so 3 layers use
// steps 4 to 6. A step outside the range, such as 7 here, succeeds without doing anything, which
// lets a caller run past the end. A slot with an empty name also succeeds and stays as it is; 0
// means that an image failed to load.
int CLevelManager::LoadLocationBitmapByStep(int step)
{
    if (step < 0 || step >= layerCount + 4)
        return 1;
    const int mode = GetGameMode();
    if (step < LEVEL_BACKGROUND_IMAGES)
    {
        const bool last = step == LEVEL_IMAGE_FAR;
        if (backgroundImageNames[step].Length() > 0)
        {
            delete backgroundImages[step];
            backgroundImages[step] = nullptr;
            // A restored level loads its pictures again: the suffix is added
            // once, or the second load would look for "_fast_fast".
            if (last && !IsGLES2(game) && mode != GAME_MODE_DASH && mode != GAME_MODE_COUNTDOWN &&
                !EndsWith(backgroundImageNames[step], "_fast"))
                backgroundImageNames[step] = backgroundImageNames[step] + "_fast";
            IDibBitmap* image =
                LoadLocationImage(backgroundImageNames[step], step != LEVEL_IMAGE_AFTER_ROAD, false);
            if (image == nullptr)
                return 0;
            backgroundImages[step] = image;
            // The dash draws its backdrop three times across from one tile.
            if (mode == GAME_MODE_DASH && Drawer() != nullptr)
                Drawer()->SetTextureMapMode(Renderer_TextureMapRepeat, Renderer_TextureMapClamp, image);
        }
        // Without layers the far image is the last piece of work, so the flag is set here;
        // otherwise the final layer sets it below.
        if (last && layerCount == 0)
            imagesLoaded = true;
        return 1;
    }
    const int layer = step - LEVEL_BACKGROUND_IMAGES;
    if (layerNames[layer].Length() > 0)
    {
        delete layerImages[layer];
        layerImages[layer] = nullptr;
        // Layers with a depth of 0 or more are left out on devices without GLES2. Their slot stays
        // null and the step still succeeds, so drawing code has to accept a null layer image.
        const bool skyLayer = layerDepths[layer] >= 0;
        if (!skyLayer || IsGLES2(game))
        {
            IDibBitmap* image = LoadLocationImage(layerNames[layer], false, true);
            if (image == nullptr)
                return 0;
            layerImages[layer] = image;
        }
    }
    if (layer == layerCount - 1)
        imagesLoaded = true;
    return 1;
}

bool CLevelManager::AddPendingChainExplosion(const ChainExplosionTimer& timer)
{
    // The list owns its timers, so it receives a heap copy and the caller's timer may go out of
    // scope. If the list cannot take the copy, it is freed here and the caller is told.
    ChainExplosionTimer* copy = new ChainExplosionTimer(timer);
    if (!chainTimers.Add(copy))
    {
        delete copy;
        return false;
    }
    return true;
}

bool CLevelManager::GetWormType(CommonString& type) const
{
    if (!hasLevelRecord)
        return false;
    type = wormType;
    return true;
}

IMovementController* CLevelManager::GetMovementController()
{
    return worm ? worm->GetMovementController() : nullptr;
}
