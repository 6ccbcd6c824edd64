#include "Parachute.h"

CParachute::CParachute(CGameBase* gameObject) : CDynamicObject(gameObject), owner(nullptr)
{
    type = OBJECT_TYPE_PARACHUTE;
}

CParachute::~CParachute()
{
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
