#include "BackgroundObject.h"
#include "DynamicObject.h"
#include "LevelManager.h"
#include "LevelWorm.h"
#include "Worm.h"

CWorm* CLevelManager::GetGameWorm() const
{
    return dynamic_cast<CWorm*>(GetWormObject());
}

int CLevelManager::CollisionWithEarth(CDynamicObject*, FIXED_FLOAT_16, CQuandelStack<CBackgroundObject*>*)
{
    return 0;
}

void CLevelManager::CollisionWithEarth(CBaseObject* object, FIXED_FLOAT_16 t)
{
    if (object != nullptr && (object->flags & OBJECT_FLAG_DYNAMIC))
        CollisionWithEarth(static_cast<CDynamicObject*>(object), t, nullptr);
}

int CLevelManager::ObjectIntersectsSection(const CDynamicObject*, const TVector2D_16&, const TVector2D_16&,
                                           TVector2D_16*, FIXED_FLOAT_16*)
{
    return 0;
}

void CLevelManager::SortEdgesByDistance(CQuandelArray<ObjEdge>&, CQuandelArray<FIXED_FLOAT_16>&, int,
                                        int) const
{
}

void CLevelManager::ResolveUndergroundObjectsCollisionsWithEarth(FIXED_FLOAT_16) {}

void CLevelManager::CorrectWormCollisionDirection(TVector2D_16&) const {}

void CLevelManager::ProcessCollisions() {}

void CLevelManager::ResolveWormWithDynamicObjectsCollisions(CWorm*, FIXED_FLOAT_16) {}

void CLevelManager::ResolveDynamicObjectsCollisionsForItems(CWorm*, FIXED_FLOAT_16) {}

void CLevelManager::ResolveDynamicObjectsCollisionsExceptWorm(CWorm*, FIXED_FLOAT_16) {}

void CLevelManager::CollideActorsF(CActor*, CActor*, FIXED_FLOAT_16) {}
