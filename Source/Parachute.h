// The parachute a falling object opens: a level object of its own, watched
// by the object it carries. Destroying it (on landing, or with its object)
// tells the carried object, whose canopy then fades.
#pragma once
#include "DynamicObject.h"

class CParachute : public CDynamicObject
{
public:
    explicit CParachute(CGameBase* game);
    // Unhooks the carried object, which must not draw a deleted parachute.
    ~CParachute() override;

    int SelectVariant(int kind) override;
    int Init() override;
    int Serialize(IFile* file, bool isWriting) override;
    void RestoreMissingPointers() override;

    // The object it carries; not owned.
    CDynamicObject* owner;

private:
    uint32_t m_nSavedOwnerId;
};
