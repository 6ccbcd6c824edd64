/*
 * Simulates, scores and draws the loose items (stones, crates and basketballs) and the fixed
 * basket. SelectVariant fills in sprites, shape, mass and bounce values, so it has to succeed
 * before an object is run. Each tick RunProcess lets the actor base do its work, then turns the
 * item once more and checks whether it has rolled off the level. Move either follows the free fall
 * from the sky or applies gravity, friction and drag and resolves contact with the ground and
 * court walls through Bounce. The falling flag links the parts: a spawn hook sets it, a collision
 * hook reads it and a hit clears it.
 */
#include "Item.h"

#include "DibBitmap.h"
#include "IFile.h"
#include "KindRows.h"
#include "LevelManager.h"
#include "ObjectCreator.h"
#include "Parachute.h"
#include "RandomTables.h"
#include "SpriteSet.h"
#include "Walker.h"
#include "serializer.h"

#include <cmath>

namespace
{

using kind_rows::Fx;

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 FRICTION_FACTOR = FIXED_FLOAT_16::FromInt(5);
const FIXED_FLOAT_16 DRAG_FACTOR = FIXED_FLOAT_16::FromRaw(3277); // 0.05
const FIXED_FLOAT_16 PARACHUTE_OPENS_ABOVE = FIXED_FLOAT_16::FromInt(15);
const FIXED_FLOAT_16 PARACHUTE_HANGS_BELOW = FIXED_FLOAT_16::FromInt(2);
const FIXED_FLOAT_16 COURT_HALF_WIDTH = FIXED_FLOAT_16::FromInt(500);
const int TICKS_PER_SECOND = 33;
const int SCORE_PER_HIT = 2;
const int GAME_MODE_CRATES = 3;
const int GAME_MODE_COUNTDOWN = 5;
const uint32_t ITEM_FLAG_LOOSE = 0x100;

// One column of the item table; raw 16.16 unless said.
struct TItemKind
{
    // Name of the sprite set. With setRequired false, SelectVariant carries on even if the set
    // cannot be added.
    const char* set;
    bool setRequired;
    // 0: the stone's radius comes from its frame.
    int32_t radius;
    int32_t scale, mass;
    // 24.8; the stone's is per squared unit of radius.
    int32_t inertia24_8;
    // Elasticity goes to collisionRestitution, while restitution is the factor Bounce uses against
    // the ground and court walls.
    int32_t elasticity, health, restitution, friction;
    bool invulnerable;
};

// SelectVariant indexes this with kind - 1, so the rows have to stay in the order of the item
// kinds.
const TItemKind ITEM_KINDS[] = {
    {"Stone", true, 0, 32768, 140 << 16, 14280 /* 55.78125 */, 100 << 16, 1 << 16, 13107, 19661, true},
    {"Crate", false, 5 << 16, 1 << 16, 10 << 16, 420 << 8, 60 << 16, 2500 << 16, 32768, 32768, false},
    {"BasketBall", true, 16 << 16, 72090 /* 1.1 */, 5 << 16, 3 << 8, 100 << 16, 2500 << 16, 58982 /* 0.9 */,
     13107 /* 0.2 */, false},
};

// The pole and its open cup, in order round the outline.
const int BASKET_OUTLINE[][2] = {{-10, 0}, {10, 0},  {10, 40}, {90, 40}, {90, 60},  {80, 60},
                                 {80, 50}, {20, 50}, {20, 60}, {10, 60}, {10, 120}, {-10, 120}};

// Dividing the raw value rounds toward zero for negative values too, so Half(-v) equals -Half(v).
FIXED_FLOAT_16 Half(FIXED_FLOAT_16 v)
{
    return FIXED_FLOAT_16::FromRaw(v.Raw() / 2);
}

// Every hit the collision pass reports scores, whatever its strength.
void ScoreHit(const CActor& actor)
{
    IPlayWindow* window = GetPlayWindow(actor.game);
    // A scorePerHit of 0, which SelectVariant sets in two game modes, turns scoring off for the
    // item.
    if (window && actor.scorePerHit >= 1)
        window->AddScore(actor.scorePerHit, actor.position.x, actor.position.y, false);
}

void MarkFallingFromTheSky(CBaseObject* object)
{
    if (CItem* item = dynamic_cast<CItem*>(object))
        item->fallingFromTheSky = true;
}

bool IsFallingFromTheSky(const CDynamicObject* object)
{
    const CItem* item = dynamic_cast<const CItem*>(object);
    return item && item->fallingFromTheSky;
}

// The comma expression installs both hooks during static initialisation; the bool exists to give
// those assignments a place to run. The hooks let other code set and read the flag through base
// class pointers, with objects that are not a CItem ignored or reported as not falling.
const bool s_bFallingHookRegistered = (SpawnKindHooks().setFallingFromTheSky = MarkFallingFromTheSky,
                                       LevelCollisionHooks().isFallingFromSky = IsFallingFromTheSky, true);

} // namespace

CItem::CItem(CGameBase* gameObject)
    : CActor(gameObject), spinDrag(ONE), restitution(), friction(), fallingFromTheSky(false), m_nFrame(0)
{
    type = OBJECT_TYPE_ITEM;
    flags |= ITEM_FLAG_LOOSE;
    drawingLevel = 201;
    groundFriction = FRICTION_FACTOR;
    airDrag = DRAG_FACTOR;
}

// Returns 1 on success and 0 for an unknown kind, a missing required sprite set or a stone without
// a frame. The old sprites are gone by then, but shape, mass and variant are still the previous
// ones.
int CItem::SelectVariant(int kind)
{
    RemoveSprites();
    if (kind < ITEM_KIND_STONE || kind > ITEM_KIND_BASKETBALL)
        return 0;
    const TItemKind& row = ITEM_KINDS[kind - 1];
    if (!AddSpriteSet(CommonString(row.set)) && row.setRequired)
        return 0;
    FIXED_FLOAT_16 radius = Fx(row.radius);
    m_nFrame = 0;
    if (kind == ITEM_KIND_STONE)
    {
        // A stone picks one of its frames at random; the test keeps the remainder from dividing by
        // zero when the set is empty.
        const int frames = NamedSetFrameCount(*this, 0);
        m_nFrame = frames > 0 ? ReadGameRandomTable() % frames : 0;
        IDibBitmap* frame = GetSprite(0, m_nFrame);
        if (!frame)
            return 0;
        // A quarter of the frame's width is half its width at the stone's scale of 0.5, and 2 is
        // taken off: a 64 pixel frame gives 16 - 2 = 14.
        radius = FIXED_FLOAT_16::FromRaw(FIXED_FLOAT_16::FromInt(BitmapWidth(frame)).Raw() / 4) -
                 FIXED_FLOAT_16::FromInt(2);
    }
    SetShape(radius);
    if (kind == ITEM_KIND_STONE)
    {
        // Each component is a random step of 0.02 from -1 to 1: a remainder of 75 gives 1.5 - 1 =
        // 0.5.
        TVector2D_16 turn(
            FIXED_FLOAT_16::FromInt(ReadGameRandomTable() % 101) / FIXED_FLOAT_16::FromInt(50) - ONE, ZERO);
        // Drawn in its own statement because C++ does not fix the order in which constructor
        // arguments are evaluated; this way x takes the first table value and y the second.
        turn.y = FIXED_FLOAT_16::FromInt(ReadGameRandomTable() % 101) / FIXED_FLOAT_16::FromInt(50) - ONE;
        // A zero vector has no direction to normalise, so in that case the rotation stays as it
        // was.
        if (turn != TVector2D_16())
        {
            turn.Normalize();
            rotation = turn;
        }
    }
    scale = Fx(row.scale);
    collisionMass = Fx(row.mass);
    if (kind == ITEM_KIND_STONE)
    {
        // Shifting by 8 turns 16.16 into 24.8. Inertia grows with the square of the radius: 14
        // gives 55.78125 * 196, about 10933.
        const FIXED_FLOAT r = FIXED_FLOAT::FromRaw(radius.Raw() >> 8);
        collisionInertia = FIXED_FLOAT::FromRaw(row.inertia24_8) * r * r;
    }
    else
        collisionInertia = FIXED_FLOAT::FromRaw(row.inertia24_8);
    collisionRestitution = Fx(row.elasticity);
    maxHealth = Fx(row.health);
    health = maxHealth;
    invulnerable = row.invulnerable;
    restitution = Fx(row.restitution);
    friction = Fx(row.friction);
    IPlayWindow* window = GetPlayWindow(game);
    const int mode = window ? window->GetGameMode() : 0;
    scorePerHit = mode == GAME_MODE_CRATES || mode == GAME_MODE_COUNTDOWN ? 0 : SCORE_PER_HIT;
    bodyWidth = radius + radius;
    bodyHeight = bodyWidth;
    drawFlags = 0;
    variant = kind;
    return 1;
}

void CItem::RunProcess()
{
    if (removed)
        return;
    // A crate opens its parachute once it is above height 15 and moving down; parachuteInUse keeps
    // it from opening another while one is in use.
    if (variant == ITEM_KIND_CRATE && fallingFromTheSky && !parachuteInUse &&
        position.y > PARACHUTE_OPENS_ABOVE && (movementDirection * speed).y < ZERO)
        UseParachute(ZERO, Half(GetShapeBounds().height) - PARACHUTE_HANGS_BELOW);
    CActor::RunProcess();
    // An item turns twice a tick.
    Rotate();
    // Set on every tick, so the swing offset returns to zero once the parachute is gone.
    drawOffset = parachute ? GetSwingUnderParachuteOffset() : TVector2D_16();
    RemoveWhenRolledOffTheLevel();
}

// The item has to be wholly past an edge, on the ground and not moving back in; one standing still
// counts as gone. For a level from -500 to 500, an item 10 wide goes at x 505 or -505. An item
// still in the air is kept, whatever its x.
void CItem::RemoveWhenRolledOffTheLevel()
{
    IWorldServices* world = GetWorldServices(game);
    if (!world)
        return;
    const TRect2D_16 layout = world->GetLayoutRect();
    const FIXED_FLOAT_16 halfWidth = Half(GetShapeBounds().width);
    const FIXED_FLOAT_16 vx = (movementDirection * speed).x;
    const bool offRight = position.x >= layout.x + layout.width + halfWidth && vx >= ZERO;
    const bool offLeft = position.x <= layout.x - halfWidth && vx <= ZERO;
    if ((offRight || offLeft) && BoundingBottom(*this) <= world->GetSurfaceY())
        removed = true;
}

void CItem::Move()
{
    // While falling from the sky, the item skips the ground, bounce and court handling below.
    if (fallingFromTheSky)
    {
        MoveFreeFallingOrWithParachute();
        return;
    }
    const FIXED_FLOAT_16 surfaceY = LevelSurfaceY(game);
    const TVector2D_16 gravity = LevelGravity(game);
    const TVector2D_16 v = movementDirection * speed;
    TVector2D_16 a = gravity;
    // An item on the ground and not rising gets no vertical gravity, so it does not sink, and is
    // slowed by ground friction: at vx 10 and a factor of 5 that is -50. Otherwise gravity acts in
    // full, less a drag on both axes.
    if (BoundingBottom(*this) <= surfaceY && v.y <= ZERO)
        a = TVector2D_16(gravity.x - groundFriction * v.x, ZERO);
    else
        a -= TVector2D_16(airDrag * v.x, airDrag * v.y);
    SetAccelerationVector(*this, a);
    CDynamicObject::Move();
    // Measured again after the move. The item is lifted by exactly the depth it sank before it
    // bounces, so it does not start the next tick below the surface.
    const FIXED_FLOAT_16 bottom = BoundingBottom(*this);
    if (bottom < surfaceY)
    {
        position.y += surfaceY - bottom;
        const FIXED_FLOAT_16 h = Half(GetShapeBounds().height);
        Bounce(1, TVector2D_16(ZERO, ZERO - h), true);
    }
    if (variant == ITEM_KIND_BASKETBALL)
        KeepInsideTheCourt();
}

// The side walls stand at x -500 and 500. The ball is put back inside before the bounce, and
// coming to rest is not allowed here, since gravity does not press it against a wall.
void CItem::KeepInsideTheCourt()
{
    const TRect2D_16 box = GetBoundingRect();
    const FIXED_FLOAT_16 h = Half(GetShapeBounds().height);
    if (box.x < ZERO - COURT_HALF_WIDTH)
    {
        position.x += ZERO - COURT_HALF_WIDTH - box.x;
        Bounce(0, TVector2D_16(ZERO - h, ZERO), false);
    }
    else if (box.x + box.width > COURT_HALF_WIDTH)
    {
        position.x -= box.x + box.width - COURT_HALF_WIDTH;
        Bounce(0, TVector2D_16(h, ZERO), false);
    }
}

// Axis 1 is a hit on the ground and 0 one on a side wall; contact is the touching point relative
// to the centre. Speed, direction and spin are all rewritten from the result.
void CItem::Bounce(int axis, const TVector2D_16& contact, bool mayComeToRest)
{
    const TVector2D_16 pointSpeed = GetSpeedVectorAt(contact);
    TVector2D_16 v = movementDirection * speed;
    const double e = restitution.ToDouble(), mu = friction.ToDouble();
    const double m = collisionMass.ToDouble(), inertia = collisionInertia.ToDouble();
    // Both values are divisors below; without them the body keeps its motion.
    if (m <= 0 || inertia <= 0)
        return;
    // The normal part bounces back; the tangential part is braked by the
    // friction impulse, which also spins the body about its centre.
    const double normalSpeed = axis == 1 ? pointSpeed.y.ToDouble() : pointSpeed.x.ToDouble();
    const double tangentSpeed = axis == 1 ? pointSpeed.x.ToDouble() : pointSpeed.y.ToDouble();
    const double arm = axis == 1 ? contact.y.ToDouble() : contact.x.ToDouble();
    // The divisor is the body's response to a sideways impulse at the contact, so a friction of 1
    // would cancel the sliding completely. With mass 5, inertia 3, friction 0.2, arm -16 and a
    // slide of 10, it is 0.2 + 85.33, and the impulse is about -0.023.
    const double jt = -mu * tangentSpeed / (1.0 / m + arm * arm / inertia);
    // The turning effect changes sign with the axis, as in a two-dimensional cross product. The
    // example above gives a spin of about -0.125: a ball sliding right starts to roll clockwise.
    const double spin = (axis == 1 ? -arm * jt : arm * jt) / inertia;
    if (axis == 1)
    {
        // Taking off the normal speed once stops the body and the e part sends it back: falling at
        // 10 with e 0.9 gives -10 + 19 = 9 upward.
        v.y = FIXED_FLOAT_16::FromDouble(v.y.ToDouble() - (1.0 + e) * normalSpeed);
        v.x = FIXED_FLOAT_16::FromDouble(v.x.ToDouble() + jt / m);
        // A bounce that one tick of gravity would undo is a rest.
        if (mayComeToRest &&
            v.y + FIXED_FLOAT_16::FromRaw(LevelGravity(game).y.Raw() / TICKS_PER_SECOND) < ZERO)
            v.y = ZERO;
    }
    else
    {
        v.x = FIXED_FLOAT_16::FromDouble(v.x.ToDouble() - (1.0 + e) * normalSpeed);
        v.y = FIXED_FLOAT_16::FromDouble(v.y.ToDouble() + jt / m);
    }
    angularSpeed = FIXED_FLOAT_16::FromDouble(angularSpeed.ToDouble() + spin);
    speed = v.Length();
    // At zero speed the last direction is kept, as there is nothing to normalise.
    if (speed != ZERO)
    {
        v.Normalize();
        movementDirection = v;
    }
}

// The braking is proportional to the spin and opposes it, with the much stronger ground factor (5
// against 0.05) while the item touches the surface.
void CItem::Rotate()
{
    const FIXED_FLOAT_16 k = BoundingBottom(*this) <= LevelSurfaceY(game) ? groundFriction : airDrag;
    angularAcceleration = ZERO - k * spinDrag * angularSpeed;
    CDynamicObject::Rotate();
}

bool CItem::CanCollideWith(CDynamicObject* other)
{
    if (!other)
        return false;
    // Decided before the base class is asked, so its answer has no effect on contact with a
    // basket.
    if (other->type == OBJECT_TYPE_BASKET)
        return true;
    if (!CActor::CanCollideWith(other))
        return false;
    if (other->type == OBJECT_TYPE_WORM)
        return true;
    if (!(other->flags & OBJECT_FLAG_ACTOR))
        return false;
    if (other->type == OBJECT_TYPE_ITEM && other->variant == ITEM_KIND_BASKETBALL)
        return true;
    // A resting stone or crate lies still among the others.
    return speed >= ONE;
}

// The first hit ends the fall from the sky: the parachute is destroyed and the next Move uses
// ordinary gravity and bouncing.
void CItem::TakeHit(const TVector2D_16& direction, FIXED_FLOAT_16 strength)
{
    if (fallingFromTheSky)
    {
        fallingFromTheSky = false;
        if (parachute)
            parachute->Destroy(false);
    }
    CActor::TakeHit(direction, strength);
    ScoreHit(*this);
}

void CItem::PreDraw(IDibBitmap* target)
{
    currentBitmap = GetSprite(0, m_nFrame);
    CActor::PreDraw(target);
}

void CItem::Draw(IDibBitmap* target)
{
    // Drawn before the item, so the item appears in front of its parachute.
    if (parachuteInUse)
        DrawUsedParachute(target);
    CActor::Draw(target);
}

void CItem::PlayDeathAnimation() {}

void CItem::DeathAnimationRun() {}

// The base record comes first and has to succeed. The same calls serve reading and writing, so
// changing their order changes the file layout.
int CItem::Serialize(IFile* file, bool isWriting)
{
    if (!CActor::Serialize(file, isWriting))
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(spinDrag);
    helper.Serialize(restitution);
    helper.Serialize(friction);
    helper.Serialize(fallingFromTheSky);
    return FinishRecord(helper, "item");
}

CBallBasket::CBallBasket(CGameBase* gameObject) : CActor(gameObject), spinDrag(ONE), restitution(), friction()
{
    type = OBJECT_TYPE_BASKET;
    drawingLevel = 201;
    groundFriction = FRICTION_FACTOR;
    airDrag = DRAG_FACTOR;
}

// Unlike an item, a basket has one form: kind is stored as the variant but selects nothing.
int CBallBasket::SelectVariant(int kind)
{
    RemoveSprites();
    if (!AddSpriteSet(CommonString("Basket")))
        return 0;
    const int corners = static_cast<int>(sizeof(BASKET_OUTLINE) / sizeof(BASKET_OUTLINE[0]));
    TVector2D_16 outline[corners];
    for (int i = 0; i < corners; i++)
        outline[i] = TVector2D_16(FIXED_FLOAT_16::FromInt(BASKET_OUTLINE[i][0]),
                                  FIXED_FLOAT_16::FromInt(BASKET_OUTLINE[i][1]));
    SetShape(outline, corners);
    scale = Fx(72090); // 1.1
    collisionMass = FIXED_FLOAT_16::FromInt(500);
    collisionInertia = FIXED_FLOAT::FromInt(3);
    collisionRestitution = FIXED_FLOAT_16::FromInt(100);
    maxHealth = FIXED_FLOAT_16::FromInt(2500);
    health = maxHealth;
    restitution = ONE;
    friction = ONE;
    scorePerHit = SCORE_PER_HIT;
    // The 40 is the middle of the outline's width, which runs from -10 to 90, because the body's
    // origin lies at the foot of the pole.
    drawOffset = TVector2D_16(FIXED_FLOAT_16::FromInt(40), FIXED_FLOAT_16::FromInt(54));
    offsetInWorldUnits = true;
    drawFlags = 0;
    variant = kind;
    return 1;
}

void CBallBasket::RunProcess()
{
    if (!removed)
        CActor::RunProcess();
}

// Move and Rotate are empty so that the basket stays fixed whatever hits it.
void CBallBasket::Move() {}

void CBallBasket::Rotate() {}

// Worms pass through the basket; other actors, such as the ball, can hit it.
bool CBallBasket::CanCollideWith(CDynamicObject* other)
{
    return other && other->type != OBJECT_TYPE_WORM && (other->flags & OBJECT_FLAG_ACTOR) != 0;
}

void CBallBasket::TakeHit(const TVector2D_16& direction, FIXED_FLOAT_16 strength)
{
    CActor::TakeHit(direction, strength);
    ScoreHit(*this);
}

void CBallBasket::PreDraw(IDibBitmap* target)
{
    currentBitmap = GetSprite(0, 0);
    CActor::PreDraw(target);
}

void CBallBasket::Draw(IDibBitmap* target)
{
    CActor::Draw(target);
}

void CBallBasket::PlayDeathAnimation() {}

void CBallBasket::DeathAnimationRun() {}

// Follows the item's pattern: base record first, then these fields in a fixed order for both
// directions.
int CBallBasket::Serialize(IFile* file, bool isWriting)
{
    if (!CActor::Serialize(file, isWriting))
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(spinDrag);
    helper.Serialize(restitution);
    helper.Serialize(friction);
    return FinishRecord(helper, "basket");
}
