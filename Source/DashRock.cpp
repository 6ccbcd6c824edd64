/*
 * Makes a rock from a kind number, which picks both the collision outline and the sprite frame, so
 * table rows and frames must stay in the same order. Draw selects the frame again before the base
 * class draws it, and the record adds the armed flag to the base's data.
 */
#include "DashRock.h"

#include "serializer.h"

namespace
{

const FIXED_FLOAT_16 DAMAGE = FIXED_FLOAT_16::FromInt(500);
const int KIND_COUNT = 5;
const int MAX_POINTS = 9;

struct TOutline
{
    // How many of the points are in use; shorter outlines leave zero-filled entries behind them
    // that must not reach SetShape.
    int count;
    int points[MAX_POINTS][2];
};
const TOutline OUTLINES[KIND_COUNT] = {
    {8, {{24, 42}, {-35, 24}, {-31, -8}, {-5, -41}, {24, -35}, {36, -25}, {36, -11}, {28, 10}}},
    {9, {{35, 28}, {2, 41}, {-26, 38}, {-30, -9}, {-36, -16}, {-18, -34}, {11, -38}, {29, -26}, {30, 3}}},
    {7, {{18, 38}, {-30, 22}, {-38, -12}, {-20, -31}, {8, -36}, {35, -4}, {34, 22}}},
    {7, {{34, 12}, {-17, 36}, {-30, 32}, {-37, -22}, {-20, -33}, {7, -31}, {35, 5}}},
    {9, {{9, 30}, {-16, 31}, {-31, 20}, {-33, 2}, {-29, -19}, {-3, -30}, {17, -29}, {33, 2}, {33, 15}}},
};

} // namespace

CDashRock::CDashRock(CGameBase* gameObject) : CDynamicObject(gameObject), armed(true)
{
    type = OBJECT_TYPE_DASH_ROCK;
}

CDashRock::~CDashRock() {}

int CDashRock::SelectVariant(int kind)
{
    if (!AddSpriteSet("DashRocks"))
        return 0;
    // Has to come before the table lookup, which has no range check of its own.
    if (kind < 0 || kind >= KIND_COUNT)
        kind = 0;
    const TOutline& outline = OUTLINES[kind];
    TVector2D_16 points[MAX_POINTS];
    for (int i = 0; i < outline.count; i++)
        points[i] = TVector2D_16(FIXED_FLOAT_16::FromInt(outline.points[i][0]),
                                 FIXED_FLOAT_16::FromInt(outline.points[i][1]));
    SetShape(points, outline.count);
    variant = kind;
    bitmapChosenByObject = true;
    currentBitmap = GetSprite(0, variant);
    return 1;
}

void CDashRock::Draw(IDibBitmap* target)
{
    currentBitmap = GetSprite(0, variant);
    bitmapChosenByObject = true;
    CDynamicObject::Draw(target);
}

FIXED_FLOAT_16 CDashRock::GetDamage() const
{
    return DAMAGE;
}

int CDashRock::Serialize(IFile* file, bool isWriting)
{
    if (!CDynamicObject::Serialize(file, isWriting))
        return 0;
    SerializeHelper2 helper(file, isWriting);
    // Follows the base record in both directions, so reading matches writing. Saving it keeps a
    // rock that has already hit the worm harmless after a reload.
    helper.Serialize(armed);
    return FinishRecord(helper, "dash rock record");
}
