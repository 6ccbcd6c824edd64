/*
 * Carries drawing requests down one of two paths that offer the same set of calls. The engine
 * drawer forwards rotated bitmaps to the rotator it was given, and blend modes, triangles, texture
 * modes and 2D/3D switches to free rendering functions, some of which also need the game. The
 * recording drawer draws nothing: each request becomes one entry in a list, in call order, and
 * triangle vertices go into a second list shared by all entries. State changes are logged among
 * the draws, so the order of entries shows which state was set before which draw.
 */
#include "ObjectDrawer.h"

#include "QuandelImageRotatorScaler.h"

// Either pointer is stored unchecked. A null rotator is allowed and turns off only the rotated
// bitmap calls; the other calls don't use it.
CEngineObjectDrawer::CEngineObjectDrawer(CGameBase* game, CQuandelImageRotatorScaler* rotator)
    : m_pGame(game), m_pRotator(rotator)
{
}

void CEngineObjectDrawer::DrawRotatedBitmap(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x,
                                            FIXED_FLOAT y, FIXED_FLOAT angle, FIXED_FLOAT_16 scale, int flags)
{
    // Without a rotator the request is dropped silently, and the caller gets no sign of it. The
    // other rotated variants keep the same rule.
    if (m_pRotator)
        m_pRotator->DrawRotatedBitmap(source, target, x, y, angle, scale, flags);
}

void CEngineObjectDrawer::DrawRotatedBitmapTransparent(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x,
                                                       FIXED_FLOAT y, FIXED_FLOAT angle, FIXED_FLOAT_16 scale,
                                                       int alpha, int flags)
{
    if (m_pRotator)
        m_pRotator->DrawRotatedBitmapTransparent(source, target, x, y, angle, scale, alpha, flags);
}

void CEngineObjectDrawer::DrawRotatedBitmapAlphaChannel(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x,
                                                        FIXED_FLOAT y, FIXED_FLOAT angle,
                                                        FIXED_FLOAT_16 scale, unsigned char r,
                                                        unsigned char g, unsigned char b, int alpha,
                                                        int flags)
{
    if (m_pRotator)
        m_pRotator->DrawRotatedBitmapAlphaChannel(source, target, x, y, angle, scale, r, g, b, alpha, flags);
}

void CEngineObjectDrawer::DrawRotatedBitmapAdditive(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x,
                                                    FIXED_FLOAT y, FIXED_FLOAT angle, FIXED_FLOAT_16 scale,
                                                    unsigned char r, unsigned char g, unsigned char b,
                                                    int alpha, int flags)
{
    if (m_pRotator)
        m_pRotator->DrawRotatedBitmapAdditive(source, target, x, y, angle, scale, r, g, b, alpha, flags);
}

void CEngineObjectDrawer::DrawRotatedBitmapWithSourceOriginWithBlendMode(
    IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x, FIXED_FLOAT y, FIXED_FLOAT angle,
    FIXED_FLOAT originX, FIXED_FLOAT originY, FIXED_FLOAT_16 scale, int blendMode, int alpha, int r, int g,
    int b, int flags)
{
    if (m_pRotator)
        m_pRotator->DrawRotatedBitmapWithSourceOriginWithBlendMode(
            source, target, x, y, angle, originX, originY, scale, blendMode, alpha, r, g, b, flags);
}

// Needs neither the rotator nor the game, so a blend mode is set even when rotated bitmaps are
// being dropped.
void CEngineObjectDrawer::SetBlendMode(int mode, IDibBitmap* target)
{
    Renderer_SetBlendMode(mode, target);
}

void CEngineObjectDrawer::DrawTexturedTriangles(IDibBitmap* target, IDibBitmap* texture,
                                                const QuandelVertex* vertices, int count, bool ignoreColours)
{
    DrawTexturedTriangles_AbsoluteUV(m_pGame, target, texture, vertices, count, ignoreColours);
}

void CEngineObjectDrawer::SetTextureMapMode(int modeS, int modeT, IDibBitmap* texture)
{
    Renderer_SetTextureMapMode(modeS, modeT, texture);
}

// The two modes are separate engine calls, so the flag picks one of them on every call; no current
// mode is remembered here to skip a repeated switch.
void CEngineObjectDrawer::SetRenderingMode3D(IDibBitmap* target, bool threeD)
{
    if (threeD)
        GLES_Set3DRenderingMode(m_pGame, target);
    else
        GLES_Set2DRenderingMode(m_pGame, target);
}

// Appends the entry with the fields most operations share and returns a reference to the stored
// entry, so that the caller can fill in what is special to its operation. Use the reference at
// once: the next recorded call may move the list's storage. Bitmaps are kept as pointers, so an
// entry tells which bitmap was used, not what its pixels were.
CRecordingObjectDrawer::TCall& CRecordingObjectDrawer::Record(TOperation operation, IDibBitmap* source,
                                                              IDibBitmap* target, FIXED_FLOAT x,
                                                              FIXED_FLOAT y, FIXED_FLOAT angle,
                                                              FIXED_FLOAT_16 scale, int alpha, int r, int g,
                                                              int b, int flags)
{
    TCall call;
    call.operation = operation;
    call.source = source;
    call.target = target;
    call.x = x;
    call.y = y;
    call.angle = angle;
    call.scale = scale;
    call.alpha = alpha;
    call.r = r;
    call.g = g;
    call.b = b;
    call.flags = flags;
    // Taken before the operation adds any vertices, so it is the index where its own would begin.
    // Operations without vertices get it too, and there it only marks the current end of the list.
    call.firstVertex = static_cast<int>(vertices.size());
    // The list holds a copy, so later changes must go through the returned reference; changing the
    // local would be lost.
    calls.push_back(call);
    return calls.back();
}

void CRecordingObjectDrawer::DrawRotatedBitmap(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x,
                                               FIXED_FLOAT y, FIXED_FLOAT angle, FIXED_FLOAT_16 scale,
                                               int flags)
{
    // This operation has no alpha or colour arguments. The entry gets alpha 0 and white as
    // fillers, so alpha 0 here doesn't mean the bitmap was asked for invisible; read the fields by
    // operation.
    Record(Op_RotatedBitmap, source, target, x, y, angle, scale, 0, 255, 255, 255, flags);
}

void CRecordingObjectDrawer::DrawRotatedBitmapTransparent(IDibBitmap* source, IDibBitmap* target,
                                                          FIXED_FLOAT x, FIXED_FLOAT y, FIXED_FLOAT angle,
                                                          FIXED_FLOAT_16 scale, int alpha, int flags)
{
    Record(Op_RotatedBitmapTransparent, source, target, x, y, angle, scale, alpha, 255, 255, 255, flags);
}

void CRecordingObjectDrawer::DrawRotatedBitmapAlphaChannel(IDibBitmap* source, IDibBitmap* target,
                                                           FIXED_FLOAT x, FIXED_FLOAT y, FIXED_FLOAT angle,
                                                           FIXED_FLOAT_16 scale, unsigned char r,
                                                           unsigned char g, unsigned char b, int alpha,
                                                           int flags)
{
    Record(Op_RotatedBitmapAlphaChannel, source, target, x, y, angle, scale, alpha, r, g, b, flags);
}

void CRecordingObjectDrawer::DrawRotatedBitmapAdditive(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x,
                                                       FIXED_FLOAT y, FIXED_FLOAT angle, FIXED_FLOAT_16 scale,
                                                       unsigned char r, unsigned char g, unsigned char b,
                                                       int alpha, int flags)
{
    Record(Op_RotatedBitmapAdditive, source, target, x, y, angle, scale, alpha, r, g, b, flags);
}

void CRecordingObjectDrawer::DrawRotatedBitmapWithSourceOriginWithBlendMode(
    IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x, FIXED_FLOAT y, FIXED_FLOAT angle,
    FIXED_FLOAT originX, FIXED_FLOAT originY, FIXED_FLOAT_16 scale, int blendMode, int alpha, int r, int g,
    int b, int flags)
{
    TCall& call =
        Record(Op_RotatedBitmapWithSourceOrigin, source, target, x, y, angle, scale, alpha, r, g, b, flags);
    // The origin and blend mode aren't parameters of Record, so they are written into the stored
    // entry afterwards.
    call.originX = originX;
    call.originY = originY;
    call.blend = blendMode;
}

void CRecordingObjectDrawer::SetBlendMode(int mode, IDibBitmap* target)
{
    TCall& call = Record(Op_SetBlendMode, nullptr, target, FIXED_FLOAT(), FIXED_FLOAT(), FIXED_FLOAT(),
                         FIXED_FLOAT_16(), 0, 0, 0, 0, 0);
    call.blend = mode;
}

void CRecordingObjectDrawer::DrawTexturedTriangles(IDibBitmap* target, IDibBitmap* texture,
                                                   const QuandelVertex* triangles, int count,
                                                   bool ignoreColours)
{
    // The texture goes into the source field, although this method takes the target first and
    // Record takes the source first.
    TCall& call = Record(Op_TexturedTriangles, texture, target, FIXED_FLOAT(), FIXED_FLOAT(), FIXED_FLOAT(),
                         FIXED_FLOAT_16(), 0, 0, 0, 0, 0);
    call.count = count;
    call.ignoreColours = ignoreColours;
    // The count is in triangles, three vertices each. With 6 vertices already stored and a count
    // of 2, firstVertex is 6, vertices 6 to 11 are added and the next entry starts at 12. A null
    // array or a count below 1 adds no vertices, but the call is still logged with the count it
    // was given.
    if (triangles && count > 0)
        vertices.insert(vertices.end(), triangles, triangles + count * 3);
}

void CRecordingObjectDrawer::SetTextureMapMode(int modeS, int modeT, IDibBitmap* texture)
{
    // There is no target in this call; the texture whose mode changes is found in the source
    // field.
    TCall& call = Record(Op_SetTextureMapMode, texture, nullptr, FIXED_FLOAT(), FIXED_FLOAT(), FIXED_FLOAT(),
                         FIXED_FLOAT_16(), 0, 0, 0, 0, 0);
    call.modeS = modeS;
    call.modeT = modeT;
}

void CRecordingObjectDrawer::SetRenderingMode3D(IDibBitmap* target, bool threeD)
{
    TCall& call = Record(Op_SetRenderingMode3D, nullptr, target, FIXED_FLOAT(), FIXED_FLOAT(), FIXED_FLOAT(),
                         FIXED_FLOAT_16(), 0, 0, 0, 0, 0);
    // The blend field doubles as the mode flag here: 1 for 3D, 0 for 2D. Check the operation
    // before reading it as a blend mode.
    call.blend = threeD ? 1 : 0;
}
