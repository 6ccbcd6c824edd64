/*
 * Ties a parachute to the object it carries and undoes that tie on destruction and before a load.
 * A record holds the owner only as an id; Serialize puts the id aside, and RestoreMissingPointers
 * later turns it back into a pointer and clears it.
 */
#include "Parachute.h"

#include "IFile.h"
#include "serializer.h"

CParachute::CParachute(CGameBase* gameObject) : CDynamicObject(gameObject), owner(nullptr), m_nSavedOwnerId(0)
{
    type = OBJECT_TYPE_PARACHUTE;
}

CParachute::~CParachute()
{
    // The owner may point at a different parachute by now, and that link must survive.
    if (owner && owner->parachute == this)
        owner->parachute = nullptr;
    owner = nullptr;
}

int CParachute::SelectVariant(int kind)
{
    variant = kind;
    return kind == 0 ? 1 : 0;
}

int CParachute::Init()
{
    return CDynamicObject::Init();
}

int CParachute::Serialize(IFile* file, bool isWriting)
{
    if (CDynamicObject::Serialize(file, isWriting) != 1)
        return 0;
    if (!isWriting)
    {
        if (owner && owner->parachute == this)
            owner->parachute = nullptr;
        owner = nullptr;
    }
    SerializeHelper2 helper(file, isWriting);
    uint32_t ownerId = PointerIdOf(owner);
    helper.Serialize(ownerId);
    // A record cut short leaves 0 here, so a partly read id is not looked up later.
    if (!isWriting)
        m_nSavedOwnerId = helper.IsComplete() ? ownerId : 0;
    return FinishRecord(helper, "parachute record");
}

void CParachute::RestoreMissingPointers()
{
    CDynamicObject::RestoreMissingPointers();
    CBaseObject* found = FindSavedObject(game, m_nSavedOwnerId);
    m_nSavedOwnerId = 0;
    // The owner must say it carries this parachute, or its pointer would
    // outlive the parachute; an owner restored before this one is kept.
    CDynamicObject* carried =
        found && (found->flags & OBJECT_FLAG_DYNAMIC) ? dynamic_cast<CDynamicObject*>(found) : nullptr;
    if (!owner && carried && carried != this && carried->ClaimsParachute(this))
        owner = carried;
}
