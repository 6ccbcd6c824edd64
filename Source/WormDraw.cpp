// The worm on the screen: rotated body sprites along the body points with a
// travelling sideways wave, the tail at the end, the head with its mouth,
// colour overlays laid on top of the whole worm, and after death the
// flying pieces.
#include "GameBase.h"
#include "ObjectDrawer.h"
#include "QuandelImageRotatorScaler.h"
#include "SpriteSet.h"
#include "Worm.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 HALF = FIXED_FLOAT_16::FromRaw(0x8000);
const FIXED_FLOAT_16 PI = FIXED_FLOAT_16::FromRaw(205887);
// 2 pi as the divisor of the engine's 16.16 division.
const int64_t TWO_PI_DIVISOR = 411774 >> 8;
const FIXED_FLOAT_16 FULL_TURN = FIXED_FLOAT_16::FromInt(360);
const FIXED_FLOAT_16 SIZE_PHASE_MIDDLE = FIXED_FLOAT_16::FromRaw(0x7F8000); // 127.5
const FIXED_FLOAT_16 SIZE_PHASE_END = FIXED_FLOAT_16::FromInt(255);
// At the middle of the size animation the glow reaches 159 - 255 = -96, its strongest; at either
// end it falls back to -255.
const int GLOW_RANGE = 159;
// Overlay alphas run from -255, which is never queued, up towards 0. Draw queues an overlay only
// from VISIBLE_FROM upwards.
const int INVISIBLE = -255;
const int VISIBLE_FROM = -254;
const int FLASH_ALPHA = -128;
const int DRAW_TYPE_PLAIN = 0;
const int DRAW_TYPE_SOLID_COLOUR = 3;
const int GLOW_R = 255, GLOW_G = 128, GLOW_B = 0;
// The skin band and its fading trail, every 4 segments.
const int SKIN_BAND_ALPHA[] = {-112, -144, -160, -192, -224};

FIXED_FLOAT ToDrawUnits(FIXED_FLOAT_16 value)
{
    return FIXED_FLOAT::FromRaw(value.Raw() >> 8);
}

int WholeDegrees(int degrees)
{
    degrees %= 360;
    return degrees < 0 ? degrees + 360 : degrees;
}

// The range is open at the lower end, so neighbouring samples k apart never claim the same point:
// w = 19 with k = 4 covers 16 to 19, and the next sample covers 12 to 15.
bool Covers(int w, int k, int point)
{
    return w - k < point && point <= w;
}

} // namespace

// Gives the sideways offset at distance d from the head, as a sine with one full wave over the
// body length. SampleBody applies it along the normal, so both the living worm and the start of
// its explosion follow the same curve.
FIXED_FLOAT_16 CWorm::GetBodyDeviation(FIXED_FLOAT_16 d) const
{
    const FIXED_FLOAT_16 length = segmentLength * segmentCount;
    // Distances past the length get no wave. With 24 points and 5 segments, k is 4 and the tail
    // sample asks for 6 segments, which ends here.
    if (oscillationBlend <= ZERO || length <= ZERO || d < ZERO || d > length)
        return ZERO;
    IGameServices* services = GetGameServices(game);
    const CQuandelImageRotatorScaler* rotator = services ? services->GetRotator() : nullptr;
    if (!rotator || !rotator->sinTable65536)
        return ZERO;
    FIXED_FLOAT_16 amplitude = oscillationAmplitude;
    const FIXED_FLOAT_16 middle = length / 2;
    // The tail end of the wave tapers to half a unit.
    if (d >= middle && length - middle > ZERO)
        amplitude = HALF + (amplitude - HALF) * (length - d) / (length - middle);
    // The angle runs from pi at the head to 3 pi at the tail, and oscillationPhase shifts the
    // whole wave along the body.
    const FIXED_FLOAT_16 radians = ((d * 2) / length + ONE) * PI + oscillationPhase;
    // The product is widened to 64 bits before scaling. An angle of pi has raw 205887; times 16
    // over 1608 is 2048, and times 16 again is 32768, half a turn in 16.16.
    const int64_t turns = (int64_t(radians.Raw()) * 16 / TWO_PI_DIVISOR) * 16;
    // The remainder keeps the sign of the angle, so a negative phase needs one full turn added
    // before the table lookup.
    int64_t degrees = (turns * 360) % FULL_TURN.Raw();
    if (degrees < 0)
        degrees += FULL_TURN.Raw();
    const int index = rotator->GetLookupIndex(FIXED_FLOAT::FromRaw(int32_t(degrees >> 8)));
    FIXED_FLOAT_16 offset = amplitude * FIXED_FLOAT_16::FromRaw(rotator->sinTable65536[index]);
    if (oscillationBlend < ONE)
        offset = offset * oscillationBlend;
    return offset;
}

// Walks from the tail (highest index) to the head (index 0) in steps of k points and returns the
// number of samples written. With 20 points and 5 segments, w takes 19, 15, 11, 7, 3 and -1,
// giving 6 samples and so 5 pieces between them. The caller's array needs room for
// WORM_BODY_POINTS + 2.
int CWorm::SampleBody(TVector2D_16* samples) const
{
    int n = bodyPoints.GetCount();
    if (n > WORM_BODY_POINTS)
        n = WORM_BODY_POINTS;
    // A direction needs two points, and the head sample below reads bodyPoints[1] without a
    // further check.
    if (n < 2)
        return 0;
    int k = segmentCount > 0 ? n / segmentCount : n;
    if (k < 1)
        k = 1;
    int count = 0;
    for (int w = n - 1; w > -k; w -= k)
    {
        // Points towards the head. The last sample can have w at or below 0, where no point lies
        // ahead, so it borrows the direction of the first two points.
        const TVector2D_16 forward =
            w >= 1 ? bodyPoints[w - 1] - bodyPoints[w] : bodyPoints[0] - bodyPoints[1];
        TVector2D_16 normal(forward.y, -forward.x);
        normal.Normalize();
        samples[count++] =
            bodyPoints[w > 0 ? w : 0] + normal * GetBodyDeviation(segmentLength * ((w + 1) / k));
    }
    return count;
}

// A negative frame is clamped rather than refused, because the stepping in Draw can end just below
// zero: 3 frames over 5 segments gives 2, 1.25, 0.5 and -0.25.
IDibBitmap* CWorm::BodyFrame(FIXED_FLOAT_16 frame) const
{
    int index = frame.ToInt();
    if (index < 0)
        index = 0;
    // The set's own count bounds the frame, whatever count the worm holds.
    if (!bodySprites || !bodySprites->frames || index >= bodySprites->frameCount)
        return nullptr;
    return bodySprites->frames[index];
}

IDibBitmap* CWorm::HeadFrame() const
{
    const int index = biteFrame.ToInt();
    if (!headSprites || !headSprites->frames || index < 0 || index >= headSprites->frameCount)
        return nullptr;
    return headSprites->frames[index];
}

// Queues a tinted copy of a piece already drawn. Reusing its geometry makes the colour land
// exactly on the sprite.
void CWorm::AddOverlay(const PostFillAlpha& geometry, int alpha, int r, int g, int b)
{
    PostFillAlpha overlay = geometry;
    overlay.alpha = alpha;
    overlay.r = r;
    overlay.g = g;
    overlay.b = b;
    postFillAlphaList.Add(overlay);
}

void CWorm::Draw(IDibBitmap* target)
{
    if (exploded)
    {
        DrawExploded(target);
        return;
    }
    IGameServices* services = GetGameServices(game);
    IObjectDrawer* drawer = services ? services->GetObjectDrawer() : nullptr;
    // The queue belongs to one frame only; without emptying it, the overlays of earlier frames
    // would be drawn again.
    postFillAlphaList.Empty();
    if (!drawer)
        return;
    const TPlayCamera& camera = GetPlayCamera(game);
    // TakeDamageAnimationRun switches opacity between 255 and 0, so the flash shows during the
    // zero half of the blink.
    const int flash = opacity < ONE ? FLASH_ALPHA : INVISIBLE;
    const int flashR = 255, flashG = m_bRedFlash ? 0 : 255, flashB = m_bRedFlash ? 0 : 255;

    int glow = INVISIBLE;
    if (targetSizeScale != sizeScale && sizePhase > ZERO && sizePhase < SIZE_PHASE_END)
    {
        const FIXED_FLOAT_16 distance =
            sizePhase > SIZE_PHASE_MIDDLE ? sizePhase - SIZE_PHASE_MIDDLE : SIZE_PHASE_MIDDLE - sizePhase;
        // Rises from 0 at the ends of the phase to 1 at 127.5. At phase 51 the distance is 76.5, t
        // is about 0.4 and glow becomes 63 - 255 = -192.
        const FIXED_FLOAT_16 t = (SIZE_PHASE_MIDDLE - distance) / SIZE_PHASE_MIDDLE;
        glow = (t * GLOW_RANGE).ToInt() - 255;
        glow = glow < INVISIBLE ? INVISIBLE : (glow > 0 ? 0 : glow);
    }
    const int skinPoint = skinBlink ? skinBlinkPosition.ToInt() : -1;
    const FIXED_FLOAT_16 bodyDrawScale = camera.m_nScale * bodyScale * sizeScale;
    const FIXED_FLOAT_16 headDrawScale = camera.m_nScale * headScale * sizeScale;

    TVector2D_16 samples[WORM_BODY_POINTS + 2];
    const int sampleCount = SampleBody(samples);
    // This cap and the k below must match SampleBody, because the skin band works out each
    // sample's body index from them again.
    const int n = bodyPoints.GetCount() > WORM_BODY_POINTS ? WORM_BODY_POINTS : bodyPoints.GetCount();
    int k = segmentCount > 0 ? n / segmentCount : n;
    if (k < 1)
        k = 1;
    // Frames count down from tail to head: 8 frames over 5 segments start at 7 with a step of 2,
    // giving 7, 5, 3 and 1 for the four pieces after the tail.
    FIXED_FLOAT_16 frame = segmentCount >= 2 ? FIXED_FLOAT_16::FromInt(bodyFrameCount - 1) : ZERO;
    const FIXED_FLOAT_16 frameStep =
        segmentCount >= 2 ? FIXED_FLOAT_16::FromInt(bodyFrameCount) / (segmentCount - 1) : ZERO;
    // Each piece sits at the sample nearer the tail and is turned towards the next one, so n
    // samples make n - 1 pieces. Going from tail to head lets later pieces cover earlier ones.
    for (int j = 1; j < sampleCount; j++)
    {
        const TVector2D_16 q = samples[j - 1], p = samples[j];
        IDibBitmap* sprite = nullptr;
        if (j == 1)
            sprite = tailSprites && tailSprites->frames && tailSprites->frameCount >= 1
                         ? tailSprites->frames[0]
                         : nullptr;
        else
        {
            sprite = BodyFrame(frame);
            frame -= frameStep;
        }
        if (!sprite)
            continue;
        PostFillAlpha piece;
        piece.sprite = sprite;
        piece.x = ToDrawUnits(CameraScreenX(camera, q.x));
        piece.y = ToDrawUnits(CameraScreenY(camera, q.y));
        piece.angle =
            FIXED_FLOAT::FromInt(WholeDegrees(fast_atan2((p.x - q.x).Raw(), (q.y - p.y).Raw()) + 90));
        piece.originX = bodyOriginX;
        piece.originY = bodyOriginY;
        piece.scale = bodyDrawScale;
        piece.alpha = 0;
        piece.r = piece.g = piece.b = 255;
        drawer->DrawRotatedBitmapWithSourceOriginWithBlendMode(sprite, target, piece.x, piece.y, piece.angle,
                                                               piece.originX, piece.originY, piece.scale,
                                                               DRAW_TYPE_PLAIN, 0, 255, 255, 255, 0);
        if (glow >= VISIBLE_FROM)
            AddOverlay(piece, glow, GLOW_R, GLOW_G, GLOW_B);
        int skin = INVISIBLE;
        // Body index of sample j, the end of this piece nearer the head.
        const int w = n - 1 - j * k;
        // The first band that matches wins, and it is the strongest. With k = 4 and the band at
        // point 34, the trail lies at 18 and 2, on the head side, since the band travels towards
        // the tail.
        if (skinBlink)
            for (int band = 0; band < 5 && skin == INVISIBLE; band++)
                if (Covers(w, k, skinPoint - 4 * band * k))
                    skin = SKIN_BAND_ALPHA[band];
        // Flash and skin band share one overlay and one colour; the alpha closer to zero wins.
        const int s = flash > skin ? flash : skin;
        if (s >= VISIBLE_FROM)
            AddOverlay(piece, s, flashR, flashG, flashB);
    }

    if (IDibBitmap* head = HeadFrame())
    {
        // Without samples the head still appears, at the worm's own position.
        const TVector2D_16 at = sampleCount > 0 ? samples[sampleCount - 1] : position;
        PostFillAlpha piece;
        piece.sprite = head;
        piece.x = ToDrawUnits(CameraScreenX(camera, at.x));
        piece.y = ToDrawUnits(CameraScreenY(camera, at.y));
        piece.angle =
            FIXED_FLOAT::FromInt(WholeDegrees(fast_atan2(rotation.x.Raw(), -rotation.y.Raw()) + 90));
        piece.originX = headOriginX;
        piece.originY = headOriginY;
        piece.scale = headDrawScale;
        piece.alpha = 0;
        piece.r = piece.g = piece.b = 255;
        drawer->DrawRotatedBitmapWithSourceOriginWithBlendMode(head, target, piece.x, piece.y, piece.angle,
                                                               piece.originX, piece.originY, piece.scale,
                                                               DRAW_TYPE_PLAIN, 0, 255, 255, 255, 0);
        if (glow >= VISIBLE_FROM)
            AddOverlay(piece, glow, GLOW_R, GLOW_G, GLOW_B);
        if (flash >= VISIBLE_FROM)
            AddOverlay(piece, flash, flashR, flashG, flashB);
    }

    // A second pass after all plain sprites, so that no neighbouring piece or head covers a tint.
    for (int i = 0; i < postFillAlphaList.GetCount(); i++)
    {
        const PostFillAlpha& o = postFillAlphaList[i];
        drawer->DrawRotatedBitmapWithSourceOriginWithBlendMode(o.sprite, target, o.x, o.y, o.angle, o.originX,
                                                               o.originY, o.scale, DRAW_TYPE_SOLID_COLOUR,
                                                               o.alpha, o.r, o.g, o.b, 0);
    }
}

// Draws the lists filled by StartDestroyedExplosion and moved by RunDestroyedProcess; the body
// points are no longer used.
void CWorm::DrawExploded(IDibBitmap* target)
{
    IGameServices* services = GetGameServices(game);
    IObjectDrawer* drawer = services ? services->GetObjectDrawer() : nullptr;
    if (!drawer)
        return;
    const TPlayCamera& camera = GetPlayCamera(game);
    const FIXED_FLOAT_16 scale = (camera.m_nScale / 2) * sizeScale;
    // The lists are meant to agree; a damaged one never reads past another.
    int count = pieceSprites.GetCount();
    if (piecePositions.GetCount() < count)
        count = piecePositions.GetCount();
    if (pieceAngles.GetCount() < count)
        count = pieceAngles.GetCount();
    for (int i = 0; i < count; i++)
    {
        IDibBitmap* sprite = pieceSprites[i];
        if (!sprite)
            continue;
        // StartDestroyedExplosion adds the head last. The test uses the full sprite count, so a
        // shortened loop does not take a body piece for the head.
        const bool head = i == pieceSprites.GetCount() - 1;
        drawer->DrawRotatedBitmapWithSourceOriginWithBlendMode(
            sprite, target, ToDrawUnits(CameraScreenX(camera, piecePositions[i].x)),
            ToDrawUnits(CameraScreenY(camera, piecePositions[i].y)), ToDrawUnits(pieceAngles[i]),
            head ? headOriginX : bodyOriginX, head ? headOriginY : bodyOriginY, scale, DRAW_TYPE_PLAIN, 0,
            255, 255, 255, 0);
    }
}
