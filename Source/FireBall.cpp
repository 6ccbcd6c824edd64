/*
 * Flies the shot, drops it once it leaves the level and plays its blast. SelectVariant must find
 * the sprite set and settle the strength before the ball is of use. RunProcess moves the ball
 * through the base class and then checks the level's bounds. A hit goes through
 * DestroyWithExplosion, which loads the explosion fields and the counter. From then on
 * DestructionAnimationRun steps the blast, and Draw shows it while the counter is above zero.
 */
#include "FireBall.h"

#include "GameBase.h"
#include "ObjectDrawer.h"
#include "SoundManager.h"
#include "SpriteSet.h"
#include "serializer.h"

namespace
{

const FIXED_FLOAT_16 RADIUS = FIXED_FLOAT_16::FromInt(7);
// Removed this far beyond the level's sides, or this far inside its top
// and bottom.
const FIXED_FLOAT_16 LAYOUT_MARGIN = FIXED_FLOAT_16::FromInt(7);
const int DEFAULT_STRENGTH = 10;
const int FIRE_BALL_UPGRADE = 4;
const int EXPLOSION_TICKS = 16;
// Sixteen of these steps add up to 1632 raw units, a little over six frames.
const FIXED_FLOAT EXPLOSION_FRAME_STEP = FIXED_FLOAT::FromRaw(102); // about 0.4 a tick
const FIXED_FLOAT_16 OPAQUE = FIXED_FLOAT_16::FromInt(255);
const FIXED_FLOAT_16 EXPLOSION_SCALE = FIXED_FLOAT_16::FromRaw(49152); // 0.75
const FIXED_FLOAT_16 EXPLOSION_DROP = FIXED_FLOAT_16::FromInt(10);
const int TRAIL_PARTICLES = 3;

} // namespace

CFireBall::CFireBall(CGameBase* gameObject)
    : CDynamicObject(gameObject), spriteSet(nullptr), strength(DEFAULT_STRENGTH)
{
    type = OBJECT_TYPE_FIREBALL;
}

CFireBall::~CFireBall()
{
    spriteSet = nullptr;
}

int CFireBall::SelectVariant(int /*kind*/)
{
    SetShape(RADIUS);
    CSpriteSetManager* manager = game ? game->GetSpriteSetManager() : nullptr;
    spriteSet = manager ? manager->GetSpriteSetNamed("fireball") : nullptr;
    // A set without frames counts as missing, and the pointer is cleared so that no half-usable
    // set is kept.
    if (!spriteSet || !spriteSet->frames || spriteSet->frameCount < 1)
    {
        spriteSet = nullptr;
        return 0;
    }
    // The default stands only when there is no world. With one, the strength drops to 0 and stays
    // there unless the upgrade row supplies a value.
    strength = DEFAULT_STRENGTH;
    if (GetWorldServices(game))
    {
        IGameServices* services = GetGameServices(game);
        const FIXED_FLOAT_16* values = nullptr;
        int count = 0, level = 0;
        strength = 0;
        if (services && services->GetUpgradeRow(FIRE_BALL_UPGRADE, values, count, level) && values &&
            count > 0)
        {
            // The level is held inside the row: with four values, level 6 reads the last and level
            // -1 the first.
            level = level < 0 ? 0 : (level > count - 1 ? count - 1 : level);
            strength = values[level].ToInt();
        }
    }
    return 1;
}

void CFireBall::RunProcess()
{
    if (removed)
        return;
    CDynamicObject::RunProcess();
    // A ball hit during the base step skips the bounds test, so its explosion is not cut short at
    // the edge.
    if (destroyed || removed)
        return;
    const IWorldServices* world = GetWorldServices(game);
    if (!world)
        return;
    const TRect2D_16 layout = world->GetLayoutRect();
    const int64_t x = position.x.Raw(), y = position.y.Raw(), margin = LAYOUT_MARGIN.Raw();
    const int64_t left = layout.x.Raw(), top = layout.y.Raw();
    const int64_t right = left + layout.width.Raw(), bottom = top + layout.height.Raw();
    // The y test relies on y growing upward and on a negative layout height. With a top of 300 and
    // a height of -300 the ball lives while y is between 7 and 293; at exactly 7 it goes.
    if (!(x > left - margin && x < right + margin && y > bottom + margin && y < top - margin))
        removed = true;
}

void CFireBall::DestroyWithExplosion()
{
    destroyed = true;
    PlayDestructionAnimation();
    IGameServices* services = GetGameServices(game);
    if (services)
        services->PlaySoundFX(SFX_FIREBALL_BLAST);
}

void CFireBall::PlayDestructionAnimation()
{
    const IPlayWindow* window = GetPlayWindow(game);
    const CSpriteSet* frames = window ? window->GetExplosionSprites(EXPLOSION_SPRITES_FRAMES) : nullptr;
    if (frames)
    {
        explosionFrame = FIXED_FLOAT();
        explosionFrameStep = EXPLOSION_FRAME_STEP;
        explosionFrameCount = FIXED_FLOAT::FromInt(frames->frameCount);
        explosionAlpha = OPAQUE;
    }
    // Set even without explosion frames: the ball then goes through the same countdown with
    // nothing to show.
    destructionCounter = EXPLOSION_TICKS;
    CDynamicObject::PlayDestructionAnimation();
}

void CFireBall::DestructionAnimationRun()
{
    ProcessDestroyedExplosion();
}

void CFireBall::Draw(IDibBitmap* target)
{
    IGameServices* services = GetGameServices(game);
    // Particles are added on each draw, not on each game step, and also while the explosion runs.
    if (services)
        services->BurstGameEffect(GAME_EFFECT_FIREBALL, position, TRAIL_PARTICLES);
    if (destructionCounter > 0)
        DrawDestroyedFireBallExplosion(target);
}

void CFireBall::DrawDestroyedFireBallExplosion(IDibBitmap* target)
{
    IPlayWindow* window = GetPlayWindow(game);
    IGameServices* services = GetGameServices(game);
    IObjectDrawer* drawer = services ? services->GetObjectDrawer() : nullptr;
    const CSpriteSet* frames = window ? window->GetExplosionSprites(EXPLOSION_SPRITES_FRAMES) : nullptr;
    if (!drawer || !frames || !frames->frames)
        return;
    // The frame counter has 8 fraction bits: after five steps it holds 510, which is still frame
    // 1.
    const int frame = explosionFrame.Raw() / 256;
    if (frame < 0 || frame >= frames->frameCount || !frames->frames[frame])
        return;
    const TPlayCamera& camera = window->GetCamera();
    const FIXED_FLOAT_16 x = CameraScreenX(camera, position.x);
    // Y grows upward, so this centres the blast ten units below the ball.
    const FIXED_FLOAT_16 y = CameraScreenY(camera, position.y - EXPLOSION_DROP);
    const FIXED_FLOAT_16 scaled = EXPLOSION_SCALE * camera.m_nScale;
    if (!BitmapReachesTarget(frames->frames[frame], target, x, y, scaled))
        return;
    drawer->DrawRotatedBitmapAdditive(frames->frames[frame], target, x.ToFixed(), y.ToFixed(), FIXED_FLOAT(),
                                      scaled, 255, 255, 255, 0, 0);
}

int CFireBall::Serialize(IFile* file, bool isWriting)
{
    if (!CDynamicObject::Serialize(file, isWriting))
        return 0;
    // The base part comes first in both directions. The sprite set is not written in this part.
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(strength);
    return FinishRecord(helper, "fire ball record");
}
