/*
 * Drives a surface animal from its kind row through noticing, deciding, moving and drawing.
 * SelectVariant fills the body, senses and sprite sets. AnalizeSituation then reads noticedObjects
 * and morale and picks calm, running or attacking, and the matching Activity method sets the
 * muscle pull or starts a leap. Move carries the result out and ends the leap, while RunProcess
 * steps the frame that PreDraw shows. The prey pointer is not owned, so it is dropped with its
 * noticed object and is saved as an id that RestoreMissingPointers resolves after loading.
 */
#include "Animal.h"

#include "IFile.h"
#include "Walker.h"
#include "serializer.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
// Grazers carry this bit in noticeableKinds from the constructor. SelectVariant clears it there
// for hunters and adds it to their noticeMask instead, so the bit marks who is hunted and who
// looks for them.
const uint32_t KIND_PREY = 0x4;
// Both draws of a hunter's look at a human, or at a grazer.
const int HUMAN_PREY_CHANCE = 25, GRAZER_PREY_CHANCE = 35;

FIXED_FLOAT_16 F(double value)
{
    return FIXED_FLOAT_16::FromDouble(value);
}

// A row's place is its kind number, starting at 1, so a row put in the middle would renumber those
// after it. Columns follow TAnimalKind. Where the run set is null, the run speed steps the walk
// set's frames.
const TAnimalKind ANIMAL_KINDS[] = {
    {"tiger_walk_right", "tiger_run_right", 0.3, 300, 90, 100, 50, true, 38, 46, 36, 18, 3, 50, 50},
    {"puma_walk_right", "puma_run_right", 0.3, 300, 90, 100, 50, true, 38, 46, 36, 18, 3, 50, 50},
    {"camel_walk_right", "camel_run_right", 0.6, 240, 60, 60, 20, false, 38, 77, 28, 28, 0, 10, 50},
    {"slon_run_right", nullptr, 3.0, 240, 60, 60, 20, false, 38, 77, 52, 40, 0, 10, 80},
    {"Yeti_run_right", nullptr, 0.2, 210, 60, 90, 40, false, 56, 113, 15, 28, 0, 10, 50},
    {"Polarbear_run_right", nullptr, 0.5, 300, 90, 100, 50, true, 56, 154, 48, 22, 3, 50, 50},
    {"Penguin_walk_right", nullptr, 0.1, 140, 30, 90, 40, false, 56, 113, 15, 13, 0, 10, 10},
};

// What a destroyed neighbour costs an animal.
const TMoraleLoss ANIMAL_MORALE_LOSSES[] = {
    {OBJECT_TYPE_CAR, -ANY_LAST_VARIANT, ANY_LAST_VARIANT, 30 << 16},
    {OBJECT_TYPE_TANK, -ANY_LAST_VARIANT, ANY_LAST_VARIANT, 30 << 16},
    {OBJECT_TYPE_HELICOPTER, -ANY_LAST_VARIANT, ANY_LAST_VARIANT, 30 << 16},
    {OBJECT_TYPE_PLANE, -ANY_LAST_VARIANT, ANY_LAST_VARIANT, 30 << 16},
    {OBJECT_TYPE_ANIMAL, -ANY_LAST_VARIANT, ANY_LAST_VARIANT, 10 << 16},
    {OBJECT_TYPE_HUMAN, -ANY_LAST_VARIANT, ANY_LAST_VARIANT, 10 << 16},
};

// The mass factor of the inertia rule: about 21 x mass.
int InertiaMassFactor(FIXED_FLOAT_16 mass)
{
    // The division by 256 comes first and drops the low bits. A mass of 3.0 is raw 196608, giving
    // 768 * 21 / 256 = 63; a mass of 0.5 gives 128 * 21 / 256 = 10.
    return static_cast<int>((int64_t(mass.Raw() / 256) * 21) / 256);
}

bool IsGrazer(const CDynamicObject* object)
{
    // The type test must come first, since the cast to CAnimal is valid only for an object of that
    // type.
    return object->type == OBJECT_TYPE_ANIMAL && !static_cast<const CAnimal*>(object)->hunter;
}

} // namespace

const TAnimalKind* FindAnimalKind(int variant)
{
    const int count = static_cast<int>(sizeof(ANIMAL_KINDS) / sizeof(ANIMAL_KINDS[0]));
    return variant >= 1 && variant <= count ? &ANIMAL_KINDS[variant - 1] : nullptr;
}

CAnimal::CAnimal(CGameBase* gameObject)
    : CCreature(gameObject), reservedValue(), hunter(false), jumpDistance(), jumping(false),
      reservedInteger(0), reservedValues(), reservedInteger2(0), walkSpriteSet(0), runSpriteSet(0),
      framePosition(), walkAnimationSpeed(), runAnimationSpeed(), walkFrameCount(0), runFrameCount(0),
      prey(nullptr), runningLook(false), m_nSavedPreyId(0)
{
    type = OBJECT_TYPE_ANIMAL;
    drawingLevel = 201;
    noticeableKinds = KIND_PREY;
    groundFriction = F(2.0);
    airDrag = ONE;
}

// Loads one kind's row into the animal. The old sprites go before the kind is checked, so a call
// that returns 0 leaves the animal without its former look. Health and variant are set after the
// last failure exit.
int CAnimal::SelectVariant(int kind)
{
    RemoveSprites();
    reservedValues[0] = ZERO;
    reservedValues[1] = FIXED_FLOAT_16::FromRaw(655); // 0.01
    const TAnimalKind* row = FindAnimalKind(kind);
    if (!row)
        return 0;
    drawFlags = 0;
    rotation = TVector2D_16(ZERO, ONE);
    lineOfSightWidth = F(380);
    lineOfSightHeight = F(230);
    lineOfSightBackOffset = FIXED_FLOAT_16::FromInt(row->lineOfSightBehind);
    lineOfSightDepth = FIXED_FLOAT_16::FromInt(row->lineOfSightDepth);
    SetupLineOfSight();
    collisionMass = F(row->mass);
    collisionRestitution = ONE;
    maxHealth = ONE;
    musclePullMinimum = ZERO;
    SetRandomMusclePullMax(FIXED_FLOAT_16::FromInt(row->pullBase), FIXED_FLOAT_16::FromInt(row->pullRange));
    hunter = row->hunter;
    if (hunter)
    {
        jumpDistance = F(100);
        noticeMask |= KIND_PREY;
        noticeableKinds = 0;
    }
    if (!AddSpriteSet(CommonString(row->walkSet)))
        return 0;
    // Set numbers follow the order of the AddSpriteSet calls: walk is 0 and run is 1. Without a
    // run set both stay 0, and both frame counts below come from the walk set.
    walkSpriteSet = 0;
    runSpriteSet = 0;
    if (row->runSet)
    {
        if (!AddSpriteSet(CommonString(row->runSet)))
            return 0;
        runSpriteSet = 1;
    }
    walkFrameCount = NamedSetFrameCount(*this, walkSpriteSet);
    runFrameCount = NamedSetFrameCount(*this, runSpriteSet);
    walkAnimationSpeed = FIXED_FLOAT::FromRaw(row->walkSpeedRaw);
    runAnimationSpeed = FIXED_FLOAT::FromRaw(row->runSpeedRaw);
    bodyWidth = F(row->width);
    bodyHeight = F(row->height);
    defaultAIState = row->behaviourCode;
    aiState = AI_STATE_CALM;
    currentActivity = &CActorWithAI::ActivityCalm;
    morale = FIXED_FLOAT_16::FromInt(row->morale);
    scoreOnKill = row->killScore;
    drawScale = F(0.8);
    if (!GetSprite(0, 0))
        return 0;
    health = maxHealth;
    variant = kind;
    SetCentredBox(*this, bodyWidth, bodyHeight);
    // Uses the width, height and mass set above, so it has to follow them.
    collisionInertia = BodyInertia(bodyWidth, bodyHeight, InertiaMassFactor(collisionMass));
    return 1;
}

void CAnimal::RunProcess()
{
    if (removed)
        return;
    CCreature::RunProcess();
    // Taken after the base has run, so the look follows the state this tick ended with. PreDraw
    // reads the same flag, which keeps the stepped frame and the chosen set together.
    runningLook = aiState == AI_STATE_RUNNING;
    if (runningLook)
        StepFrame(framePosition, runAnimationSpeed, runFrameCount);
    else
        StepFrame(framePosition, walkAnimationSpeed, walkFrameCount);
    drawOffset.y = ZERO;
}

void CAnimal::PreDraw(IDibBitmap* target)
{
    // The whole part of framePosition is the frame index. The bitmap is chosen before the base
    // PreDraw runs.
    currentBitmap = GetSprite(runningLook ? runSpriteSet : walkSpriteSet, framePosition.ToInt());
    CCreature::PreDraw(target);
}

void CAnimal::NotifyObjectEvent(CBaseObject* sender, int event)
{
    CCreature::NotifyObjectEvent(sender, event);
    if (event == OBJECT_EVENT_DESTROYED)
        morale -= MoraleLossFor(ANIMAL_MORALE_LOSSES,
                                int(sizeof(ANIMAL_MORALE_LOSSES) / sizeof(ANIMAL_MORALE_LOSSES[0])), sender);
}

void CAnimal::Move()
{
    // Going past this line needs a true result from MoveWalker. The first one after a leap ends
    // it: the speed is dropped and RunAlongSurface is skipped for that tick.
    if (!MoveWalker(*this))
        return;
    if (hunter && jumping)
    {
        speed = ZERO;
        jumping = false;
        return;
    }
    RunAlongSurface(*this);
}

void CAnimal::ChangeOrientation(int facing)
{
    if (facing != drawFlags)
        CCreature::ChangeOrientation(facing);
}

bool CAnimal::CanNoticeObject(const CDynamicObject* object) const
{
    return object && object != this && (object->flags & OBJECT_FLAG_ACTOR) && HasLineOfSightTo(object);
}

void CAnimal::RemoveNoticedObject(const CDynamicObject* object)
{
    CCreature::RemoveNoticedObject(object);
    if (object == prey)
        prey = nullptr;
}

CDynamicObject* CAnimal::NoticedPrey() const
{
    // Checks the list again instead of trusting the pointer alone, so ActivityAttacking does not
    // chase something the animal has lost sight of.
    return prey && noticedObjects.IndexOf(prey) >= 0 ? prey : nullptr;
}

// Looks for the worm and, for a hunter, settles the prey. A hunter keeps its prey while it is
// still noticed; otherwise the random draws may pick a new one, and a later hit replaces an
// earlier one until the worm has been found too. The state is then chosen in order: running,
// fleeing at zero morale, attacking, calm.
void CAnimal::AnalizeSituation()
{
    const bool hadPrey = hunter && prey;
    bool preySeen = false;
    target = nullptr;
    for (int i = 0; i < noticedObjects.GetCount(); i++)
    {
        CDynamicObject* object = noticedObjects[i];
        if (object->type == OBJECT_TYPE_WORM)
            target = object;
        if (!hunter)
            continue;
        if (hadPrey)
        {
            if (object == prey)
                preySeen = true;
            if (preySeen && target)
                break;
            continue;
        }
        if (object->type == OBJECT_TYPE_HUMAN)
        {
            if (DrawPerMillePairAtMost(HUMAN_PREY_CHANCE))
                prey = object;
        }
        else if (IsGrazer(object))
        {
            if (DrawPerMillePairAtMost(GRAZER_PREY_CHANCE))
                prey = object;
        }
        if (prey && target)
            break;
    }
    if (hadPrey && !preySeen)
        prey = nullptr;
    // Running is final here: neither regained morale nor prey brings the animal back to calm or
    // attacking.
    if (aiState == AI_STATE_RUNNING)
        return;
    if (morale <= ZERO)
    {
        SetRunningState();
        return;
    }
    if (target)
        ApplyContactLatch(*this, *target, FIXED_FLOAT_16::FromInt(10));
    // Prey whose top is not above the surface is remembered but not attacked, so the animal goes
    // calm until it shows again.
    if (prey && BoundingTop(*prey) > LevelSurfaceY(game))
    {
        aiState = AI_STATE_ATTACKING;
        currentActivity = &CActorWithAI::ActivityAttacking;
        return;
    }
    aiState = AI_STATE_CALM;
    currentActivity = &CActorWithAI::ActivityCalm;
}

void CAnimal::ActivityBasic()
{
    RemoveWhenWalkedOutOfTheActiveArea(*this);
}

void CAnimal::ActivityCalm()
{
    SetMusclePull(F(0.1));
    ProcessTurnRandomly();
}

void CAnimal::ActivityRunning()
{
    RunFromTarget(*this);
}

void CAnimal::ActivityAttacking()
{
    CDynamicObject* hunted = NoticedPrey();
    // During a leap neither the pull nor the facing is touched, and no second leap can start.
    if (!hunted || jumping)
        return;
    const FIXED_FLOAT_16 dx = hunted->position.x - position.x;
    if ((drawFlags == 0 && dx < ZERO) || (drawFlags == 1 && dx > ZERO))
        Turn();
    SetMusclePull(ONE);
    if ((dx < ZERO ? -dx : dx) <= jumpDistance)
        JumpOnTarget(hunted->position);
}

// The flight time is the distance divided by the pull maximum, and the upward speed is 0.6 of what
// would bring the animal back to its own height in that time. With a distance of 80, a pull
// maximum of 160 and a gravity of -100, t is 0.5 and up is 100 * 0.5 / 2 * 0.6 = 15. The present
// speed is added on top.
void CAnimal::JumpOnTarget(const TVector2D_16& point)
{
    const FIXED_FLOAT_16 dx = point.x - position.x;
    const FIXED_FLOAT_16 t = (dx < ZERO ? -dx : dx) / musclePullMaximum;
    const TVector2D_16 g = LevelGravity(game);
    const FIXED_FLOAT_16 up = -g.y * t / 2 * FIXED_FLOAT_16::FromRaw(39322); // 0.6
    const TVector2D_16 velocity =
        GetSpeedVector() + TVector2D_16(dx < ZERO ? -musclePullMaximum : musclePullMaximum, up);
    speed = velocity.Length();
    TVector2D_16 direction = velocity;
    direction.Normalize();
    movementDirection = direction;
    jumping = true;
}

TVector2D_16 CAnimal::GetMusclePullVector() const
{
    // The pull is level and its sign comes from the facing: drawFlags 0 pulls right, anything else
    // left.
    return TVector2D_16(drawFlags == 0 ? currentMusclePull : -currentMusclePull, ZERO);
}

int CAnimal::Serialize(IFile* file, bool isWriting)
{
    if (CCreature::Serialize(file, isWriting) != 1)
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(reservedValue);
    helper.Serialize(hunter);
    helper.Serialize(jumpDistance);
    helper.Serialize(jumping);
    helper.Serialize(reservedInteger);
    for (FIXED_FLOAT_16& value : reservedValues)
        helper.Serialize(value);
    helper.Serialize(reservedInteger2);
    helper.Serialize(walkSpriteSet);
    helper.Serialize(runSpriteSet);
    helper.Serialize(framePosition);
    helper.Serialize(walkAnimationSpeed);
    helper.Serialize(runAnimationSpeed);
    // The frames are those of the sets this kind loaded when it was made.
    int savedWalkFrames = walkFrameCount, savedRunFrames = runFrameCount;
    helper.Serialize(savedWalkFrames);
    helper.Serialize(savedRunFrames);
    // The pointer is stored as an id. When reading, the id waits in m_nSavedPreyId until
    // RestoreMissingPointers, and an incomplete record leaves it 0.
    uint32_t preyId = PointerIdOf(prey);
    helper.Serialize(preyId);
    if (!isWriting)
    {
        prey = nullptr;
        m_nSavedPreyId = helper.IsComplete() ? preyId : 0;
    }
    return FinishRecord(helper, "animal record");
}

void CAnimal::RestoreMissingPointers()
{
    CCreature::RestoreMissingPointers();
    // The id is used once and then cleared. Prey that is not among the restored noticed objects is
    // given up, and the next look may choose another.
    CBaseObject* found = FindSavedObject(game, m_nSavedPreyId);
    m_nSavedPreyId = 0;
    // Only a noticed object tells the hunter that it goes.
    prey = nullptr;
    for (int i = 0; found && i < noticedObjects.GetCount(); i++)
        if (noticedObjects[i] == found)
            prey = noticedObjects[i];
}
