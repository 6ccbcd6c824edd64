// Actors that perceive and decide (animals, birds, people, vehicles): the
// objects they notice, each linked back to them as an observer so that they
// hear when it is destroyed, an AI state, morale, a target and a current
// activity among six, run every tick. The kinds supply the perception test,
// the situation analysis and the activities.
#pragma once
#include "Actor.h"

// Activity codes, as saved.
enum
{
    ACTIVITY_NONE = 0,
    ACTIVITY_BASIC = 1,
    ACTIVITY_CALM = 2,
    ACTIVITY_WORRIED = 3,
    ACTIVITY_RUNNING = 4,
    ACTIVITY_ESCAPING = 5,
    ACTIVITY_ATTACKING = 6
};

// AI state ids the world model itself sets.
enum
{
    AI_STATE_CALM = 0,
    AI_STATE_RUNNING = 2,
    AI_STATE_ATTACKING = 4
};

class CActorWithAI : public CActor
{
public:
    typedef void (CActorWithAI::*TActivity)();

    explicit CActorWithAI(CGameBase* game);
    // Unhooks this actor from every object it notices.
    ~CActorWithAI() override;

    // The virtual slots of this class, in their fixed order.
    virtual bool CanNoticeObject(const CDynamicObject* object) const = 0;
    virtual void AnalizeSituation() = 0;
    // ActivityBasic, then the current activity.
    virtual void PerformActivity();
    virtual void ActivityBasic();
    virtual void ActivityCalm();
    virtual void ActivityWorried();
    virtual void ActivityRunning();
    virtual void ActivityEscaping();
    virtual void ActivityAttacking();

    // Refreshes the noticed objects from the level's dynamic objects: those
    // still seen keep their place, newly seen ones are added at the end, and
    // both sides of every link are kept.
    void ObserveSurroundings(const CQuandelArray<CDynamicObject*>& objects);
    // The object is going: it leaves the noticed list (and stops being the
    // target) without an observer call.
    // Kinds that keep further links to noticed objects clear them here too.
    virtual void RemoveNoticedObject(const CDynamicObject* object);
    void SetRunningState();

    int Serialize(IFile* file, bool isWriting) override;
    void RestoreMissingPointers() override;
    // Whether this actor notices the object, counting the ids of a read
    // that waits for RestoreMissingPointers.
    bool ListsNoticed(const CDynamicObject* object) const;

    // Fields, in record order.
    TActivity currentActivity;
    CQuandelArray<CDynamicObject*> noticedObjects;
    int defaultAIState;
    int aiState;
    FIXED_FLOAT_16 morale;
    // The noticed object the actor reacts to, usually the worm.
    CDynamicObject* target;
    bool alertFlag;

private:
    // Drops the object from the noticed list; the target goes with it.
    void ForgetNoticed(int index);

    CQuandelArray<uint32_t> m_SavedNoticedIds;
    uint32_t m_nSavedTargetId;
};
