/*
 * Gives level objects their shared behaviour: sprite references, frame animation, the screen
 * transform, drawing and saved records. For a frame, IsVisibleOnScreenToDraw stores the screen
 * position and PreDraw then stores the bitmap, scale, angle and overlay; the draw methods only
 * read these stored values, so both must run first. RunProcess advances the animation tick and
 * AnimationRun turns it into the frame that PreDraw picks. Sprite sets sit in two lists:
 * LoadSprites and ReleaseSprites count references on the sets to load, while the named sets are
 * what animation indexes. Records are read and written by the same code, so the order of the calls
 * is the file format.
 */
#include "BaseObject.h"

#include "DibBitmap.h"
#include "EngineLog.h"
#include "GameBase.h"
#include "IFile.h"
#include "ObjectDrawer.h"
#include "SpriteSet.h"
#include "WorldServices.h"
#include "serializer.h"

#include <cmath>

namespace
{

const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 TICKS_PER_SECOND = FIXED_FLOAT_16::FromInt(33);
const FIXED_FLOAT_16 DEGREES_360 = FIXED_FLOAT_16::FromInt(360);
// Objects this far outside the target (pixels) still count as visible:
// most sprites are smaller than twice this.
const FIXED_FLOAT_16 CULL_MARGIN = FIXED_FLOAT_16::FromInt(50);
// DrawDamaged skips values below -254, so -255 turns the overlay off and -128 reaches the drawer.
const int OVERLAY_HALF = -128;
const int OVERLAY_NONE = -255;

// Frame `frame` of `set` when both exist and the frames are loaded.
IDibBitmap* FrameOf(const CQuandelArray<CSpriteSet*>& sets, int set, int frame)
{
    // Both indices may come from a saved record or a subclass, so they are tested before the array
    // is touched.
    if (set < 0 || frame < 0 || set >= sets.GetCount())
        return nullptr;
    const CSpriteSet* sprites = sets[set];
    if (!sprites || !sprites->frames || frame >= sprites->frameCount)
        return nullptr;
    return sprites->frames[frame];
}

} // namespace

// The game pointer is kept but not owned; the destructor leaves it alone. Scale 1 and opacity 255
// draw the sprite at the camera's zoom without an overlay.
CBaseObject::CBaseObject(CGameBase* gameObject)
    : additivePass(false), cullTest(false), screenX(), screenY(), visibleThisFrame(false), drawAngle(),
      drawScale(), overlayAlpha(OVERLAY_NONE), game(gameObject), type(OBJECT_TYPE_NONE), variant(0), flags(0),
      pointerId(0), identifier("ID_NONE"), drawingLevel(0), position(), removed(false), drawOffset(),
      offsetInWorldUnits(false), angle(), scale(ONE), opacity(FIXED_FLOAT_16::FromInt(255)), blinkCounter(),
      animating(false), animationLength(), animationTick(0), currentSpriteSet(0), currentFrame(0),
      setsToLoad(5), namedSets(1), spritesLoaded(false), currentBitmap(nullptr), bitmapChosenByObject(false),
      drawFlags(0), m_nReferencedSets(0)
{
}

CBaseObject::~CBaseObject()
{
    // Not virtual from here: a subclass's release has run in its own
    // destructor already, and the references are counted.
    CBaseObject::ReleaseSprites();
}

int CBaseObject::Init()
{
    return 1;
}

int CBaseObject::SelectVariant(int /*kind*/)
{
    return 1;
}

// Needs the set's frames to be loaded already. It takes no reference of its own, and
// ReleaseSprites walks only the sets to load, so a named set stays drawable only while something
// else holds its frames.
int CBaseObject::AddSpriteSet(const CommonString& name)
{
    CSpriteSetManager* manager = game ? game->GetSpriteSetManager() : nullptr;
    CSpriteSet* set = manager ? manager->GetSpriteSetNamed(name.GetDataConst()) : nullptr;
    if (!set || set->definedFrameCount < 1 || !set->frames || set->frameCount < 1)
        return 0;
    return namedSets.Add(set);
}

int CBaseObject::LoadSprites()
{
    // Set before the loop so that a load that fails halfway can still be undone: if the third of
    // three sets fails, the count stands at 2 and ReleaseSprites gives back exactly those two.
    spritesLoaded = true;
    // A second call takes only the references the first did not.
    for (; m_nReferencedSets < setsToLoad.GetCount(); m_nReferencedSets++)
    {
        CSpriteSet* set = setsToLoad[m_nReferencedSets];
        if (!set || set->AddReference() != 1)
            return 0;
    }
    return 1;
}

void CBaseObject::ReleaseSprites()
{
    // Only the references LoadSprites took: releasing one more than was
    // taken would free frames that other objects still draw.
    if (spritesLoaded)
    {
        for (int i = 0; i < m_nReferencedSets && i < setsToLoad.GetCount(); i++)
            if (setsToLoad[i])
                setsToLoad[i]->ReleaseReference();
    }
    m_nReferencedSets = 0;
    spritesLoaded = false;
}

void CBaseObject::RemoveSprites()
{
    // The release has to come before the list is emptied, because it finds the sets to release
    // through that list. The named sets are left as they are.
    if (spritesLoaded)
        ReleaseSprites();
    setsToLoad.Empty();
    m_nReferencedSets = 0;
}

// The fallback also applies when the named set exists but is too short: with 4 frames in named set
// 0, frame 6 is looked up in set 0 of the sets to load.
IDibBitmap* CBaseObject::GetSprite(int set, int frame) const
{
    IDibBitmap* bitmap = FrameOf(namedSets, set, frame);
    if (bitmap)
        return bitmap;
    return FrameOf(setsToLoad, set, frame);
}

void CBaseObject::RunProcess()
{
    if (!animating)
        return;
    animationTick++;
    // The length is in seconds: 2 s gives 66 ticks, so the tick runs from 0 to 65 and starts
    // again. The comparison is in 64 bits because a tick count shifted to 16.16 outgrows 32 bits
    // at 32768.
    const FIXED_FLOAT_16 loopTicks = animationLength * TICKS_PER_SECOND;
    if (int64_t(animationTick) * 65536 >= loopTicks.Raw())
        animationTick = 0;
    AnimationRun();
}

void CBaseObject::AnimationRun()
{
    // An index a saved game or a subclass left outside the named sets
    // animates nothing.
    const CSpriteSet* set = currentSpriteSet >= 0 && currentSpriteSet < namedSets.GetCount()
                                ? namedSets[currentSpriteSet]
                                : nullptr;
    const int frameCount = set ? set->frameCount : 0;
    const int32_t loopTicks8 = (animationLength * TICKS_PER_SECOND).Raw() >> 8;
    // Lengths under about 1/8000 s have no ticks at 8 fraction bits.
    if (frameCount <= 0 || loopTicks8 <= 0)
    {
        currentFrame = 0;
        return;
    }
    // Frames per tick in 16.16.
    const int64_t step = ((int64_t(frameCount) << 20) / loopTicks8) << 4;
    // For 8 frames over 2 s, loopTicks8 is 16896 and step is 7936, about 0.121 frames a tick. At
    // tick 65 the product is 515840, whose whole part is frame 7, the last one.
    const int64_t frames = ((int64_t(animationTick) << 16) * step) >> 16;
    currentFrame = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(frames) >> 16));
}

bool CBaseObject::IsVisibleOnScreenToDraw(IDibBitmap* target)
{
    // The position is stored before any culling decision, since an object that is never culled
    // needs it for drawing too. A world-unit offset is added to the position before the camera
    // transform; the other kind is handed to the transform as a separate argument.
    const TPlayCamera& camera = GetPlayCamera(game);
    if (offsetInWorldUnits)
    {
        screenX = CameraScreenX(camera, position.x + drawOffset.x);
        screenY = CameraScreenY(camera, position.y + drawOffset.y);
    }
    else
    {
        screenX = CameraScreenX(camera, position.x, drawOffset.x);
        screenY = CameraScreenY(camera, position.y, drawOffset.y);
    }
    if (flags & OBJECT_FLAG_NEVER_CULLED)
        return true;
    const int width = BitmapWidth(target), height = BitmapHeight(target);
    // Tests the centre point only, limits included: on a target 640 wide, x from -50 to 690
    // passes.
    return screenX >= -CULL_MARGIN && screenX <= FIXED_FLOAT_16::FromInt(width) + CULL_MARGIN &&
           screenY >= -CULL_MARGIN && screenY <= FIXED_FLOAT_16::FromInt(height) + CULL_MARGIN;
}

void CBaseObject::PreDraw(IDibBitmap* /*target*/)
{
    // A subclass that sets bitmapChosenByObject keeps its own currentBitmap. Without animation
    // frame 0 is shown, whatever currentFrame holds.
    if (!bitmapChosenByObject)
        currentBitmap = GetSprite(currentSpriteSet, animating ? currentFrame : 0);
    // The other draw values stay stale here, which is harmless because each draw method tests
    // currentBitmap before using them.
    if (!currentBitmap)
        return;
    const FIXED_FLOAT_16 zoom = GetPlayCamera(game).m_nScale;
    drawScale = scale == ONE ? zoom : scale * zoom;
    drawAngle = angle;
    // Folds by a single turn: -30 becomes 330 and 370 becomes 10.
    if (drawAngle < FIXED_FLOAT_16())
        drawAngle += DEGREES_360;
    else if (drawAngle >= DEGREES_360)
        drawAngle -= DEGREES_360;
    // Only an opacity from 0 up to just below 1 selects the half overlay. The unsigned comparison
    // makes a negative opacity a huge number, which gives no overlay.
    overlayAlpha =
        static_cast<uint32_t>(opacity.Raw()) < static_cast<uint32_t>(ONE.Raw()) ? OVERLAY_HALF : OVERLAY_NONE;
}

bool CBaseObject::ReachesTarget(IDibBitmap* bitmap, IDibBitmap* target) const
{
    return BitmapReachesTarget(bitmap, target, screenX, screenY, drawScale);
}

bool BitmapReachesTarget(IDibBitmap* bitmap, IDibBitmap* target, FIXED_FLOAT_16 x, FIXED_FLOAT_16 y,
                         FIXED_FLOAT_16 scale)
{
    // Doubles are used because squared sizes overflow 16.16: 300 squared is already 90000. A 60 by
    // 80 bitmap at scale 2 has half a diagonal of 50, so it reaches 100 pixels, 150 with the
    // margin. A negative scale counts by its size.
    const int width = BitmapWidth(bitmap), height = BitmapHeight(bitmap);
    const int targetWidth = BitmapWidth(target), targetHeight = BitmapHeight(target);
    // The turned image stays within half its diagonal of its centre.
    const double reach =
        std::sqrt(double(width) * width + double(height) * height) * 0.5 * std::fabs(scale.ToDouble()) +
        CULL_MARGIN.ToDouble();
    const double sx = x.ToDouble();
    const double sy = y.ToDouble();
    return sx >= -reach && sx <= targetWidth + reach && sy >= -reach && sy <= targetHeight + reach;
}

IObjectDrawer* DrawerOf(CGameBase* game)
{
    IGameServices* services = GetGameServices(game);
    return services ? services->GetObjectDrawer() : nullptr;
}

void CBaseObject::Draw(IDibBitmap* target)
{
    IObjectDrawer* drawer = DrawerOf(game);
    if (!currentBitmap || !drawer || !ReachesTarget(currentBitmap, target))
        return;
    drawer->DrawRotatedBitmap(currentBitmap, target, screenX.ToFixed(), screenY.ToFixed(),
                              drawAngle.ToFixed(), drawScale, drawFlags);
}

void CBaseObject::DrawDamaged(IDibBitmap* target)
{
    IObjectDrawer* drawer = DrawerOf(game);
    if (!currentBitmap || !drawer || overlayAlpha < -254 || !ReachesTarget(currentBitmap, target))
        return;
    drawer->DrawRotatedBitmapAlphaChannel(currentBitmap, target, screenX.ToFixed(), screenY.ToFixed(),
                                          drawAngle.ToFixed(), drawScale, 255, 255, 255, overlayAlpha,
                                          drawFlags);
}

void CBaseObject::DrawAdditive(IDibBitmap* target)
{
    IObjectDrawer* drawer = DrawerOf(game);
    if (!currentBitmap || !drawer || !ReachesTarget(currentBitmap, target))
        return;
    drawer->DrawRotatedBitmapAdditive(currentBitmap, target, screenX.ToFixed(), screenY.ToFixed(),
                                      drawAngle.ToFixed(), drawScale, 255, 255, 255, 0, drawFlags);
}

void CBaseObject::DrawLifeRect(IDibBitmap* /*target*/) {}

int CBaseObject::SerializeUsedForLoadingLevel(IFile* file, bool isWriting)
{
    SerializeHelper2 helper(file, isWriting);
    CommonString ignoredText;
    unsigned char ignoredByte = 0;
    // The ignored text and byte still occupy their places in the record; dropping either call
    // would shift every field after it.
    helper.Serialize(identifier);
    helper.Serialize(ignoredText);
    helper.Serialize(drawingLevel);
    helper.Serialize(ignoredByte);
    helper.Serialize(position.x);
    helper.Serialize(position.y);
    helper.Serialize(angle);
    helper.Serialize(scale);
    return FinishRecord(helper, "layout record");
}

void CBaseObject::SerializeBaseFields(SerializeHelper2& helper)
{
    helper.Serialize(pointerId);
    // The class bits are this object's own: lists and casts rely on them,
    // so a saved game brings only the kind bits.
    uint32_t savedFlags = flags;
    helper.Serialize(savedFlags);
    // An object with flags 0x23 that reads 0x2010 ends with 0x2023: bit 0x10 is a class bit and is
    // discarded, while 0x2000 is taken over. Kind bits set before the read are replaced, not
    // merged.
    if (!helper.m_bWriting)
        flags = (flags & OBJECT_CLASS_FLAGS) | (savedFlags & ~uint32_t(OBJECT_CLASS_FLAGS));
    helper.Serialize(identifier);
    helper.Serialize(drawingLevel);
    helper.Serialize(position);
    helper.Serialize(removed);
    helper.Serialize(drawOffset);
    helper.Serialize(offsetInWorldUnits);
    helper.Serialize(angle);
    helper.Serialize(scale);
    helper.Serialize(opacity);
    helper.Serialize(blinkCounter);
    helper.Serialize(animating);
    helper.Serialize(animationLength);
    helper.Serialize(animationTick);
    helper.Serialize(currentSpriteSet);
    helper.Serialize(currentFrame);
    helper.Serialize(bitmapChosenByObject);
    helper.Serialize(drawFlags);
}

int CBaseObject::Serialize(IFile* file, bool isWriting)
{
    SerializeHelper2 helper(file, isWriting);
    SerializeBaseFields(helper);
    // Checked first because after a short read the sprite set index below means nothing. The
    // object may by then be partly overwritten, so a result of 0 makes it unfit for use.
    if (!helper.IsComplete())
        return FinishRecord(helper, "object record");
    // The sets come from SelectVariant, which ran before the read; an index
    // beyond them would be drawn from.
    if (!isWriting &&
        (currentSpriteSet < 0 || (currentSpriteSet > 0 && currentSpriteSet >= namedSets.GetCount())))
    {
        EngineLog(LOG_ERROR, "Objects", "%s: sprite set %d of %d in the saved record",
                  identifier.GetDataConst(), currentSpriteSet, namedSets.GetCount());
        return 0;
    }
    return 1;
}

int CBaseObject::FinishRecord(const SerializeHelper2& helper, const char* record) const
{
    if (helper.IsComplete())
        return 1;
    if (!helper.m_bWriting)
        EngineLog(LOG_ERROR, "Objects", "%s: %s cut short or damaged", identifier.GetDataConst(), record);
    return 0;
}

// The base record holds no references to other objects, so there is nothing to look up after a
// load.
void CBaseObject::RestoreMissingPointers() {}

void CBaseObject::NotifyObjectEvent(CBaseObject* /*sender*/, int /*event*/) {}

void CBaseObject::OffsetPosition(TVector2D_16 offset)
{
    position += offset;
}

int CBaseObject::SerializeType(IFile* file)
{
    // Always written, whatever the direction of the save around it.
    SerializeHelper2 helper(file, true);
    helper.Serialize(type);
    helper.Serialize(variant);
    return helper.IsComplete() ? 1 : 0;
}

bool IsReadableCount(const SerializeHelper2& helper, int count, int recordSize)
{
    if (helper.m_bWriting)
        return true;
    if (count < 0 || !helper.m_pFile)
        return false;
    const int64_t left = int64_t(helper.m_pFile->GetSize()) - helper.m_pFile->GetCurPos();
    // The product is formed in 64 bits so that a huge count cannot wrap round to a small size and
    // pass. With 1600 bytes left, 100 records of 16 bytes are accepted and 101 are not; a count of
    // 0 passes even at the end of the file.
    return int64_t(count) * recordSize <= left;
}
