#include "ActorWithAI.h"

namespace
{

// One list for the whole program, emptied at the start of every call: the
// level world observes from one actor at a time.
CQuandelArray<CDynamicObject*> global_alloced_arrObjectsNoticed(20);

// The kinds of objects every AI actor notices.
const uint32_t NOTICE_WORM = 0x1;

} // namespace

CActorWithAI::CActorWithAI(CGameBase* gameObject)
    : CActor(gameObject), currentActivity(nullptr), noticedObjects(5), defaultAIState(AI_STATE_CALM),
      aiState(AI_STATE_CALM), morale(), target(nullptr), alertFlag(false), m_SavedNoticedIds(4),
      m_nSavedTargetId(0)
{
    flags |= OBJECT_FLAG_AI;
    noticeMask |= NOTICE_WORM;
}

CActorWithAI::~CActorWithAI()
{
    for (int i = 0; i < noticedObjects.GetCount(); i++)
        noticedObjects[i]->RemoveObserver(this);
    noticedObjects.Empty();
    target = nullptr;
}

void CActorWithAI::PerformActivity()
{
    ActivityBasic();
    if (currentActivity)
        (this->*currentActivity)();
}

void CActorWithAI::ActivityBasic() {}

void CActorWithAI::ActivityCalm() {}

void CActorWithAI::ActivityWorried() {}

void CActorWithAI::ActivityRunning() {}

void CActorWithAI::ActivityEscaping() {}

void CActorWithAI::ActivityAttacking() {}

void CActorWithAI::ForgetNoticed(int index)
{
    if (target == noticedObjects[index])
        target = nullptr;
    noticedObjects.RemoveAt(index);
}

void CActorWithAI::ObserveSurroundings(const CQuandelArray<CDynamicObject*>& objects)
{
    CQuandelArray<CDynamicObject*>& seen = global_alloced_arrObjectsNoticed;
    seen.Empty();
    for (int i = 0; i < objects.GetCount(); i++)
    {
        CDynamicObject* object = objects[i];
        if (object && !object->removed && (object->noticeableKinds & noticeMask) && CanNoticeObject(object))
            seen.Add(object);
    }
    for (int i = 0; i < noticedObjects.GetCount();)
    {
        CDynamicObject* object = noticedObjects[i];
        const int index = seen.IndexOf(object);
        if (index >= 0)
        {
            seen[index] = nullptr;
            i++;
            continue;
        }
        // Out of sight it would no longer tell this actor that it goes, so
        // it cannot stay the target either.
        object->RemoveObserver(this);
        ForgetNoticed(i);
    }
    for (int i = 0; i < seen.GetCount(); i++)
    {
        CDynamicObject* object = seen[i];
        // An object listed twice is noticed once: only one entry would be
        // removed when it goes.
        if (!object || noticedObjects.IndexOf(object) >= 0)
            continue;
        object->AddObserver(this);
        // Linked both ways or not at all.
        if (object->observers.IndexOf(this) < 0)
            continue;
        if (!noticedObjects.Add(object))
            object->RemoveObserver(this);
    }
    seen.Empty();
}

void CActorWithAI::RemoveNoticedObject(const CDynamicObject* object)
{
    const int index = noticedObjects.IndexOf(const_cast<CDynamicObject*>(object));
    if (index >= 0)
        ForgetNoticed(index);
    else if (target == object)
        target = nullptr;
}

void CActorWithAI::SetRunningState()
{
    aiState = AI_STATE_RUNNING;
    currentActivity = &CActorWithAI::ActivityRunning;
}
