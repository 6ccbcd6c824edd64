// Saved games of level objects for the record tests and the record fuzzer:
// a world of objects saved as the level world saves it (type pair, then
// the record, every object numbered first), read back into another game's
// world, and every reference restored afterwards.
#pragma once
#include "BackgroundObject.h"
#include "CreatureTestGame.h"
#include "Parachute.h"
#include "serializer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace world_test
{

// A plain dynamic object and a plain actor have no type code of their own;
// the variant tells them apart in a saved stream.
const int PLAIN_DYNAMIC = 0;
const int PLAIN_ACTOR = 1;

// The objects of one world, in save order; the world owns them.
struct TSavedScene
{
    explicit TSavedScene(CCreatureTestGame& owner) : game(owner) {}

    void Add(CBaseObject* object)
    {
        CFakeWorld& world = game.combatWorld;
        world.AddObject(object);
        world.objects.push_back(object);
        objects.push_back(object);
        if (CDynamicObject* dynamic = dynamic_cast<CDynamicObject*>(object))
            dynamics.Add(dynamic);
    }
    // Objects the world was given by the objects themselves (parachutes).
    void AdoptAdded()
    {
        for (CBaseObject* object : game.combatWorld.added)
            if (std::find(objects.begin(), objects.end(), object) == objects.end())
            {
                game.combatWorld.objects.push_back(object);
                objects.push_back(object);
                if (CDynamicObject* dynamic = dynamic_cast<CDynamicObject*>(object))
                    dynamics.Add(dynamic);
            }
    }
    int IndexOf(const CBaseObject* object) const
    {
        for (size_t i = 0; i < objects.size(); i++)
            if (objects[i] == object)
                return int(i);
        return -1;
    }
    // One tick of every object, the AI actors observing and deciding.
    void Tick()
    {
        for (CBaseObject* object : objects)
        {
            CActorWithAI* actor = dynamic_cast<CActorWithAI*>(object);
            if (actor)
                AITick(*actor, dynamics);
            else
                object->RunProcess();
        }
    }

    CCreatureTestGame& game;
    std::vector<CBaseObject*> objects;
    CQuandelArray<CDynamicObject*> dynamics{8};
};

inline CBaseObject* MakeSavedKind(CCreatureTestGame& game, int type, int variant)
{
    CBaseObject* made = nullptr;
    switch (type)
    {
    case OBJECT_TYPE_NONE:
        if (variant == PLAIN_DYNAMIC)
            made = new CDynamicObject(&game);
        else if (variant == PLAIN_ACTOR)
            made = new CActor(&game);
        if (made)
            made->variant = variant;
        break;
    case OBJECT_TYPE_WORM:
        made = new CTestWorm(&game, TVector2D_16());
        break;
    case OBJECT_TYPE_PARACHUTE:
        made = new CParachute(&game);
        made->SelectVariant(variant);
        break;
    case OBJECT_TYPE_BACKGROUND:
        made = new CBackgroundObject(&game);
        made->SelectVariant(variant);
        break;
    case OBJECT_TYPE_PROJECTILE:
        // Shots are made loaded, as a weapon makes them.
        made = CObjectCreator(&game).CreateObject(type, variant);
        if (made && made->LoadSprites() != 1)
        {
            delete made;
            made = nullptr;
        }
        break;
    default:
        made = CObjectCreator(&game).CreateObject(type, variant);
        break;
    }
    if (made && made->Init() != 1)
    {
        delete made;
        made = nullptr;
    }
    return made;
}

// Numbers every object and writes type pairs and records; the start of
// each record is kept for tests that damage one field.
inline std::vector<uint8_t> SaveScene(TSavedScene& scene, std::vector<size_t>* recordStarts = nullptr,
                                      const CBaseObject* left = nullptr)
{
    CPointerIdAssigner ids;
    for (CBaseObject* object : scene.objects)
        ids.Assign(object);
    std::unique_ptr<CMemoryFile> file = WritableFile(1 << 20);
    for (CBaseObject* object : scene.objects)
    {
        if (object == left)
            continue;
        object->SerializeType(file.get());
        if (recordStarts)
            recordStarts->push_back(size_t(file->GetCurPos()));
        object->Serialize(file.get(), true);
    }
    return WrittenBytes(*file);
}

// Reads until the stream ends; false at the first object that cannot be
// made or read, which is deleted (the objects read before it stay in the
// world, unrestored, as after a failed load).
inline bool LoadScene(TSavedScene& scene, const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<CMemoryFile> file = ReadableFile(bytes);
    while (file->GetCurPos() < file->GetSize())
    {
        SerializeHelper2 helper(file.get(), false);
        int type = 0, variant = 0;
        helper.Serialize(type);
        helper.Serialize(variant);
        if (!helper.IsComplete())
            return false;
        CBaseObject* made = MakeSavedKind(scene.game, type, variant);
        if (!made)
            return false;
        if (made->Serialize(file.get(), false) != 1)
        {
            delete made;
            return false;
        }
        scene.Add(made);
    }
    return true;
}

inline void RestoreScene(TSavedScene& scene, bool backwards)
{
    const int count = int(scene.objects.size());
    for (int i = 0; i < count; i++)
        scene.objects[size_t(backwards ? count - 1 - i : i)]->RestoreMissingPointers();
}

} // namespace world_test
