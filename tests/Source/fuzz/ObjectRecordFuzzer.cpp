// Reads damaged saved worlds of moving objects into a fresh world, restores
// their references when every record was read, ticks them and deletes
// them. The input overwrites part of a good save (a worm, a soldier with a
// weapon watching it, a tiger, a bird, a lizard, a crate under its
// parachute and an actor that hit the crate) from an offset its first two
// bytes give, and cuts the save after the overwritten bytes when the
// offset's top bit is set. Nothing may crash, leak or follow a stale link.
#include "Animal.h"
#include "Bird.h"
#include "DamagedRecord.h"
#include "Human.h"
#include "ObjectSaveScene.h"
#include "UndergroundAnimal.h"

#include <cstdint>
#include <memory>
#include <vector>

using namespace world_test;

namespace
{

const int SOLDIER = 7;

template <class T> void AddKind(TSavedScene& scene, int type, int variant, double x, double y)
{
    std::unique_ptr<T> made = scene.game.Make<T>(type, variant);
    if (!made)
        return;
    made->position = V(x, y);
    made->SetupLineOfSight();
    scene.Add(made.release());
}

std::vector<uint8_t> GoodSave()
{
    CCreatureTestGame game;
    TSavedScene scene(game);
    CTestWorm* worm = new CTestWorm(&game, V(60, 10));
    scene.Add(worm);
    AddKind<CHuman>(scene, OBJECT_TYPE_HUMAN, SOLDIER, 0, 10);
    AddKind<CAnimal>(scene, OBJECT_TYPE_ANIMAL, ANIMAL_TIGER, 100, 10);
    AddKind<CBird>(scene, OBJECT_TYPE_BIRD, 1, 20, 90);
    AddKind<CUndergroundAnimal>(scene, OBJECT_TYPE_UNDERGROUND_ANIMAL, UNDERGROUND_LIZARD, 0, -100);
    CDynamicObject* crate = new CDynamicObject(&game);
    crate->variant = PLAIN_DYNAMIC;
    const TVector2D_16 corners[4] = {V(-5, 5), V(5, 5), V(5, -5), V(-5, -5)};
    crate->SetShape(corners, 4);
    crate->position = V(-40, 150);
    scene.Add(crate);
    CActor* actor = new CActor(&game);
    actor->variant = PLAIN_ACTOR;
    actor->SetShape(corners, 4);
    scene.Add(actor);
    actor->CollisionOccured(crate);
    crate->UseParachute(F(0), F(20));
    scene.AdoptAdded();
    for (int i = 0; i < 3; i++)
        scene.Tick();
    return SaveScene(scene);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> good = GoodSave();
    if (size < 2 || size > 4096 || good.empty())
        return 0;
    const std::vector<uint8_t> save = DamagedRecord(good, data, size, 2);

    CCreatureTestGame game;
    TSavedScene scene(game);
    // A failed load leaves unrestored objects, which the level world would
    // throw away; they must still tick and go safely.
    if (LoadScene(scene, save))
        RestoreScene(scene, (data[0] & 1) != 0); // the header's low bit: the fix-up order
    for (int i = 0; i < 5; i++)
        scene.Tick();
    return 0;
}
