// The level's drawing: the backdrop (ground picture, perspective road, far
// picture and sky layers, the picture behind the road), the objects by
// class, the worm, the destroyed objects, the effects, the boss's life bar
// and the front layers; and the projection routines the road is fitted with.
#include "BackgroundObject.h"
#include "Creature.h"
#include "DibBitmap.h"
#include "DynamicObject.h"
#include "GameBase.h"
#include "LevelManager.h"
#include "LevelWorm.h"
#include "MatrixStack.h"
#include "OGLES_globals.h"
#include "ObjectDrawer.h"
#include "QuandelParticleSystemManager2.h"

#include <cmath>
#include <cstring>

namespace
{

// The value of GetGameMode() that changes the layout: in this mode the ground, road, far, sky and
// after-road pictures are each repeated three times across, so their widths carry a factor of 3
// throughout this file.
const int GAME_MODE_DASH = 2;
const FIXED_FLOAT_16 HALF = FIXED_FLOAT_16::FromRaw(32768);
// Layer depths run from 0 to FULL_DEPTH like a percentage. At 50 the far picture sits midway
// between the centre of the road's far edge and the centre of the screen.
const FIXED_FLOAT_16 FAR_LAYER_DEPTH = FIXED_FLOAT_16::FromInt(50);
const FIXED_FLOAT_16 FULL_DEPTH = FIXED_FLOAT_16::FromInt(100);
// The near edge of the road rises toward the far edge by 2 pixels plus up
// to 13 zoomed ones, the full 13 once the near edge is 160 pixels down.
const FIXED_FLOAT_16 ROAD_RISE = FIXED_FLOAT_16::FromInt(2);
const int ROAD_TILT = 13;
const FIXED_FLOAT_16 ROAD_TILT_SPAN = FIXED_FLOAT_16::FromInt(160);
// tan 15 degrees: half the road camera's vertical field of view.
const float ROAD_VIEW_SLOPE = 0.26794896f;
// Besides being the clip planes, these two bound the window depth used here: FAKEGL_gluProject
// returns depths between 1 and 1000 instead of 0 and 1, and gluUnProject4 has to be given the same
// pair to reverse it.
const float ROAD_NEAR = 1.0f;
const float ROAD_FAR = 1000.0f;
// The road's scene unit is 256 pixels.
const float SCENE_UNIT = 256.0f;
const uint32_t FLAG_LOOSE_ITEM = 0x100;
const uint32_t FLAG_LIFE_BAR = 0x800;

// DrawBackground takes the first two entries and supplies the third effect itself, because that
// one depends on the location.
const char* const EFFECTS_BEHIND_ROAD[] = {"Effects\\animation_smoke.pfd",
                                           "Effects\\animation_boss_smoke.pfd", nullptr};
// The order is the drawing order, so later entries cover earlier ones. Inserting or removing a
// name before the null entry means GROUND_EFFECT_SLOT has to move with it.
const char* const EFFECTS_AFTER_OBJECTS[] = {
    "Effects\\animation_blood_center.pfd", "Effects\\animation_blood.pfd",
    "Effects\\animation_water_stream.pfd", "Effects\\animation_rocket.pfd",
    "Effects\\eff_jetpack_engine.pfd",     "Effects\\eff_blue_trace.pfd",
    "Effects\\eff_sphere_hit2.pfd",        "Effects\\eff_blue_hitground.pfd",
    "Effects\\eff_snow_wheels.pfd",        nullptr,
    "Effects\\eff_megabomb.pfd",           "Effects\\animation_fireball.pfd",
    "Effects\\animation_catch_star.pfd"};
// The slot of the location's own ground effect in the list above.
const int GROUND_EFFECT_SLOT = 9;

FIXED_FLOAT_16 Fixed(double value)
{
    // Rounds to the nearest 1/65536 instead of truncating, so 0.25 becomes raw 16384. The clamp is
    // applied to the 64-bit value before it is narrowed.
    return FIXED_FLOAT_16::FromRaw(FixedPointDetail::Saturate(int64_t(std::lround(value * 65536.0))));
}

float ToFloat(FIXED_FLOAT_16 value)
{
    // A float holds 24 significant bits, so raw values beyond that lose their lowest fraction
    // bits.
    return float(value.Raw()) / 65536.0f;
}

FIXED_FLOAT_16 Mul(FIXED_FLOAT_16 a, FIXED_FLOAT_16 b)
{
    // The product of two 16.16 values has 32 fraction bits, so it is formed in 64 bits and shifted
    // back by 16: 1.5 * 2 is 98304 * 131072 >> 16 = 196608, which is 3.0.
    return FIXED_FLOAT_16::FromRaw(FixedPointDetail::Saturate((int64_t(a.Raw()) * b.Raw()) >> 16));
}

// a * b / c in 64 bits; 0 for a zero divisor.
FIXED_FLOAT_16 MulDiv(FIXED_FLOAT_16 a, int64_t b, int64_t c)
{
    // b and c can have any scale as long as both share it, since it cancels out. The callers shift
    // both by 16 or pass both as raw values.
    if (c == 0)
        return FIXED_FLOAT_16();
    return FIXED_FLOAT_16::FromRaw(FixedPointDetail::Saturate(int64_t(a.Raw()) * b / c));
}

FIXED_FLOAT ToDrawPosition(FIXED_FLOAT_16 value)
{
    // Drops 8 of the 16 fraction bits for the drawer's coarser format: 10.5 is raw 688128 and
    // becomes 2688, which is 10.5 * 256.
    return FIXED_FLOAT::FromRaw(value.Raw() >> 8);
}

bool IsPolarLocation(CGameBase* game)
{
    IGameServices* services = GetGameServices(game);
    return services && services->GetLocationName().IsEqual("level4");
}

} // namespace

IObjectDrawer* CLevelManager::Drawer() const
{
    IGameServices* services = GetGameServices(game);
    return services ? services->GetObjectDrawer() : nullptr;
}

// Decides visibility for the frame and runs PreDraw, which therefore comes before Draw and is
// skipped for culled objects. The result stays in visibleThisFrame, which the later passes of
// DrawVehicles and DrawCreatures read instead of testing again.
bool CLevelManager::PrepareToDraw(CBaseObject* object, IDibBitmap* screen)
{
    // Cleared before the test so that an object culled now does not keep last frame's true.
    object->visibleThisFrame = false;
    if (object->cullTest && !object->IsVisibleOnScreenToDraw(screen))
        return false;
    object->visibleThisFrame = true;
    object->PreDraw(screen);
    return true;
}

// Draws the particle systems in list order. Indices are looked up by file name on each call, and a
// name whose index is negative or past the manager's count is skipped.
void CLevelManager::DrawEffects(const char* const* files, int count, IDibBitmap* screen)
{
    IGameServices* services = GetGameServices(game);
    if (services == nullptr)
        return;
    CQuandelParticleSystemManager2* manager = services->GetParticleSystemManager();
    for (int i = 0; i < count; i++)
    {
        const int index = services->GetParticleEffectIndex(files[i]);
        if (manager != nullptr && index >= 0 && index < manager->GetNumParticleSystems())
            manager->DrawAndMark(screen, index);
    }
}

// Draws an upright textured rectangle as two triangles sharing the diagonal from the first to the
// third corner. Positions are 16.16 screen pixels. u1 and v1 are 16.16 texture pixels measured
// from 0, so a u1 of three picture widths shows the picture three times when the texture repeats.
void CLevelManager::DrawQuad(IDibBitmap* screen, IDibBitmap* texture, FIXED_FLOAT_16 left, FIXED_FLOAT_16 top,
                             FIXED_FLOAT_16 right, FIXED_FLOAT_16 bottom, FIXED_FLOAT_16 u1,
                             FIXED_FLOAT_16 v1, int alpha, bool ignoreColours)
{
    IObjectDrawer* drawer = Drawer();
    if (drawer == nullptr)
        return;
    // Clamped before the cast, because a value such as 256 would otherwise wrap to 0 and make the
    // quad invisible.
    const unsigned char a = static_cast<unsigned char>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
    const QuandelVertex corner[4] = {
        {left.Raw(), top.Raw(), 0, 0, 0, 255, 255, 255, a},
        {right.Raw(), top.Raw(), 0, u1.Raw(), 0, 255, 255, 255, a},
        {right.Raw(), bottom.Raw(), 0, u1.Raw(), v1.Raw(), 255, 255, 255, a},
        {left.Raw(), bottom.Raw(), 0, 0, v1.Raw(), 255, 255, 255, a},
    };
    const QuandelVertex triangles[6] = {corner[0], corner[1], corner[2], corner[0], corner[2], corner[3]};
    drawer->DrawTexturedTriangles(screen, texture, triangles, 2, ignoreColours);
}

// Paints from back to front, so the order of the calls is the layering. DrawBackground has to come
// first for another reason too: it refreshes groundRect, which DrawSideMountains uses at the end.
void CLevelManager::Draw(IDibBitmap* screen)
{
    const int mode = GetGameMode();
    IObjectDrawer* drawer = Drawer();
    // A rebuilt context lost the repeat wrap the dash draws its backdrop with.
    if (mode == GAME_MODE_DASH && g_bUpdateTextureParametersAfterContextLoss && drawer != nullptr)
        for (IDibBitmap* image : backgroundImages)
            if (image != nullptr)
                drawer->SetTextureMapMode(Renderer_TextureMapRepeat, Renderer_TextureMapClamp, image);

    DrawBackground(screen);
    DrawVehicles(screen);
    DrawCreatures(screen);
    DrawProjectiles(screen);

    // A nonzero flag selects objects by that flag and the type is ignored; a zero flag selects by
    // type.
    struct TPass
    {
        int type;
        uint32_t flag;
    };
    const TPass passes[] = {{OBJECT_TYPE_FIREBALL, 0},
                            {OBJECT_TYPE_BONUS_TOKEN, 0},
                            {0, FLAG_LOOSE_ITEM},
                            {OBJECT_TYPE_DASH_ROCK, 0},
                            {OBJECT_TYPE_FIRE_HYDRANT, 0}};
    // The whole object list is walked once per pass, so all fireballs are under all bonus tokens
    // whatever their order in the list.
    for (const TPass& pass : passes)
        for (int i = 0; i < allObjects.GetCount(); i++)
        {
            CBaseObject* object = allObjects[i];
            const bool matches =
                pass.flag != 0 ? (object->flags & pass.flag) != 0 : object->type == pass.type;
            if (matches && PrepareToDraw(object, screen))
                object->Draw(screen);
        }

    // The worm bypasses PrepareToDraw: this call neither culls it nor runs PreDraw, and its
    // visibleThisFrame is left as it was.
    if (CBaseObject* wormObject = GetWormObject())
        wormObject->Draw(screen);
    DrawDestroyedObjects_Explosions(screen);
    if (IPlayWindow* window = GetPlayWindow(game))
        window->DrawDashGameMiles();

    // The shared table is constant, so the pointers are copied to a local array where the empty
    // slot can be filled with snow or earth for this location.
    const char* effects[sizeof(EFFECTS_AFTER_OBJECTS) / sizeof(EFFECTS_AFTER_OBJECTS[0])];
    std::memcpy(effects, EFFECTS_AFTER_OBJECTS, sizeof(effects));
    effects[GROUND_EFFECT_SLOT] =
        IsPolarLocation(game) ? "Effects\\animation_snow.pfd" : "Effects\\animation_earth.pfd";
    DrawEffects(effects, int(sizeof(effects) / sizeof(effects[0])), screen);

    // Life bars come after the effects so that smoke and fire do not cover them. The flag alone
    // decides; visibleThisFrame is not consulted.
    for (int i = 0; i < allObjects.GetCount(); i++)
        if (allObjects[i]->flags & FLAG_LIFE_BAR)
            allObjects[i]->DrawLifeRect(screen);
    DrawSideMountains(screen);
}

// Walks the backdrop objects in list order and recognises two of them by identifier. The rock
// entry stores groundRect and the sky entry builds the road from it, so the rock has to precede
// the sky in the list for the road to follow this frame's ground.
void CLevelManager::DrawBackground(IDibBitmap* screen)
{
    const TPlayCamera& camera = GetPlayCamera(game);
    const bool dash = GetGameMode() == GAME_MODE_DASH;
    IObjectDrawer* drawer = Drawer();
    IDibBitmap* ground = backgroundImages[LEVEL_IMAGE_GROUND];
    for (int i = 0; i < backgroundObjects.GetCount(); i++)
    {
        CBackgroundObject* object = backgroundObjects[i];
        if (!(object->flags & OBJECT_FLAG_BACKGROUND))
            continue;
        if (object->identifier.IsEqual("ID_ROCK"))
        {
            if (ground == nullptr || drawer == nullptr)
                continue;
            // Kept in the level because Draw3DRoad and DrawSideMountains place their pictures
            // relative to it. When the rock is skipped, the previous rectangle stays in force.
            groundRect = object->GetBoundingRect();
            const int width = BitmapWidth(ground), height = BitmapHeight(ground);
            if (dash)
            {
                drawer->SetBlendMode(Renderer_BlendOpaque, screen);
                // Stretches three copies of the picture over the bounding rectangle. The u range
                // of three widths depends on the repeat wrap that Draw restores after a context
                // loss.
                DrawQuad(screen, ground, CameraScreenX(camera, groundRect.x),
                         CameraScreenY(camera, groundRect.y),
                         CameraScreenX(camera, groundRect.x + groundRect.width),
                         CameraScreenY(camera, groundRect.y + groundRect.height),
                         FIXED_FLOAT_16::FromInt(3 * width), FIXED_FLOAT_16::FromInt(height), 255, true);
            }
            else
            {
                // DrawRotatedBitmap is given the centre of the picture, not a corner, so the
                // middle of the rectangle is projected. The angle is zero and the size comes from
                // the camera's zoom alone.
                const FIXED_FLOAT_16 cx = groundRect.x + FIXED_FLOAT_16::FromRaw(groundRect.width.Raw() / 2);
                const FIXED_FLOAT_16 cy = groundRect.y + FIXED_FLOAT_16::FromRaw(groundRect.height.Raw() / 2);
                drawer->DrawRotatedBitmap(ground, screen, ToDrawPosition(CameraScreenX(camera, cx)),
                                          ToDrawPosition(CameraScreenY(camera, cy)), FIXED_FLOAT(),
                                          camera.m_nScale, 0);
            }
        }
        else if (object->identifier.IsEqual("ID_SKY"))
        {
            IDibBitmap* afterRoad = backgroundImages[LEVEL_IMAGE_AFTER_ROAD];
            // The composite measures the road by the ground and road pictures:
            // without all three the sky draws itself.
            if (afterRoad == nullptr || ground == nullptr || backgroundImages[LEVEL_IMAGE_ROAD] == nullptr ||
                drawer == nullptr)
            {
                object->Draw(screen);
                continue;
            }
            // The eye and the worm's path are drawn before the road, so the road and the pictures
            // behind it can cover them.
            if (IPlayWindow* window = GetPlayWindow(game))
                window->DrawDinoEye(screen);
            wormPath.Draw(screen);
            // Has to run before the layers and the after-road quad below, because it computes the
            // afterRoad rectangle that they are all placed by.
            Draw3DRoad(screen);
            // The far picture is drawn opaque as the base, and the sky layers are then blended
            // over it.
            IDibBitmap* far = backgroundImages[LEVEL_IMAGE_FAR];
            if (far != nullptr)
            {
                drawer->SetBlendMode(Renderer_BlendOpaque, screen);
                DrawBGLayerWithZ(screen, far, FIXED_FLOAT_16(), FAR_LAYER_DEPTH, 255);
            }
            drawer->SetBlendMode(Renderer_BlendAlpha, screen);
            IGameServices* services = GetGameServices(game);
            // Sky layers take their scale from the far picture.
            if (far != nullptr && (services == nullptr || services->IsDeviceGLES2()))
                for (int layer = 0; layer < layerCount; layer++)
                    if (layerDepths[layer] >= 0 && layerImages[layer] != nullptr)
                        DrawBGLayerWithZ(screen, layerImages[layer], FIXED_FLOAT_16::FromInt(layerY[layer]),
                                         FIXED_FLOAT_16::FromInt(layerDepths[layer]),
                                         layerPulse[layer] ? int(layerAlpha[layer]) : 255);
            // Drawn last of the pictures, so it covers the lower part of the far picture and sky
            // layers where they overlap.
            DrawQuad(screen, afterRoad, afterRoadLeft, afterRoadTop, afterRoadRight, afterRoadBottom,
                     FIXED_FLOAT_16::FromInt(BitmapWidth(afterRoad) * (dash ? 3 : 1)),
                     FIXED_FLOAT_16::FromInt(BitmapHeight(afterRoad)), 255, true);
            const char* effects[] = {EFFECTS_BEHIND_ROAD[0], EFFECTS_BEHIND_ROAD[1],
                                     IsPolarLocation(game) ? "Effects\\animation_jump_trace_snow.pfd"
                                                           : "Effects\\animation_jump_trace.pfd"};
            DrawEffects(effects, 3, screen);
        }
    }
}

// Draws the road as a strip lying in perspective. The near edge is at scene depth 0, where a scene
// pixel equals a screen pixel. The far edge is found by choosing its screen row and window depth
// and projecting that point back into the scene. Projecting the far edge forward again gives the
// width on which the after-road picture stands.
void CLevelManager::Draw3DRoad(IDibBitmap* argument)
{
    IDibBitmap* screen = game->m_pScreenBitmap ? game->m_pScreenBitmap : argument;
    IDibBitmap* road = backgroundImages[LEVEL_IMAGE_ROAD];
    IDibBitmap* ground = backgroundImages[LEVEL_IMAGE_GROUND];
    IDibBitmap* afterRoad = backgroundImages[LEVEL_IMAGE_AFTER_ROAD];
    IObjectDrawer* drawer = Drawer();
    if (road == nullptr || ground == nullptr || afterRoad == nullptr || drawer == nullptr ||
        screen == nullptr)
        return;
    // The matrices and viewport depend only on the screen's size, so they are computed once. They
    // hold that size until roadMatricesReady is cleared. Only the depth of the projected origin is
    // used later.
    if (!roadMatricesReady)
    {
        roadMatricesReady = true;
        GLES_Set3DRenderingModeForCalculation(screen);
        FAKEGL_gluProject(0.0f, 0.0f, 0.0f, roadModelView, roadProjection, roadViewport, &roadOriginWindow[0],
                          &roadOriginWindow[1], &roadOriginWindow[2], false);
    }
    const TPlayCamera& camera = GetPlayCamera(game);
    const bool dash = GetGameMode() == GAME_MODE_DASH;
    const FIXED_FLOAT_16 zoom = camera.m_nScale;
    const int screenHeight = BitmapHeight(screen);

    // The ground picture is centred in groundRect, so its edge is half the picture's height from
    // the middle; the rectangle's own height may differ. Shifting before halving keeps the half
    // pixel of odd sizes: 101 gives 50.5.
    const FIXED_FLOAT_16 groundTop = groundRect.y + FIXED_FLOAT_16::FromRaw(groundRect.height.Raw() / 2) +
                                     FIXED_FLOAT_16::FromRaw(int(int64_t(BitmapHeight(ground)) << 16) / 2);
    const FIXED_FLOAT_16 t = CameraScreenY(camera, groundTop) + HALF;
    const int roadWidth = BitmapWidth(road) * (dash ? 3 : 1);
    const FIXED_FLOAT_16 xc = groundRect.x + FIXED_FLOAT_16::FromRaw(groundRect.width.Raw() / 2);
    const FIXED_FLOAT_16 halfRoad = FIXED_FLOAT_16::FromRaw(int(int64_t(roadWidth) << 16) / 2);
    const FIXED_FLOAT_16 xLeft = CameraScreenX(camera, xc - halfRoad);
    const FIXED_FLOAT_16 xRight = CameraScreenX(camera, xc + halfRoad);

    // The near edge's distance down the screen, limited to 0..160, sets how far the road is
    // tilted; above the screen's top the tilt is zero.
    const FIXED_FLOAT_16 u = t.Raw() < 0 ? FIXED_FLOAT_16() : t > ROAD_TILT_SPAN ? ROAD_TILT_SPAN : t;
    // Screen row of the far edge. With t = 80 and zoom 1, u / 160 is 0.5, so the rise is 2 + 13 *
    // 0.5 = 8.5 and k = 71.5. From t = 160 on, the rise at zoom 1 stays at 15.
    const FIXED_FLOAT_16 k =
        t - ROAD_RISE -
        Mul(Mul(zoom, FIXED_FLOAT_16::FromInt(ROAD_TILT)), FIXED_FLOAT_16::FromRaw(u.Raw() / 160));
    // Window depth of the far edge, measured from the depth of the scene's origin: at zoom 1 it
    // lies 140 beyond it, and a larger zoom pushes it farther away.
    const float zw = roadOriginWindow[2] + 40.0f * ToFloat(zoom) + 100.0f;
    const float windowDepth = ToFloat(Fixed(zw));

    float ox = 0.0f, oy = 0.0f, oz = 0.0f, ow = 0.0f;
    // The road's matrices are fixed and invertible; a failure keeps the last
    // frame's rectangle.
    if (!gluUnProject4(ToFloat(xLeft), float(screenHeight) - ToFloat(k), windowDepth, 1.0f, roadModelView,
                       roadProjection, roadViewport, ROAD_NEAR, ROAD_FAR, &ox, &oy, &oz, &ow))
        return;
    // The point comes back in scene units, and multiplying by 256 returns it to pixels. p is the
    // depth of the far edge and zf the scene height that makes it appear on row k; zf differs from
    // k because of the perspective.
    const FIXED_FLOAT_16 p = Fixed(double(oz) * SCENE_UNIT);
    const FIXED_FLOAT_16 zf = Fixed(double(oy) * SCENE_UNIT);
    float x1 = 0.0f, x3 = 0.0f, wy = 0.0f, wz = 0.0f;
    // Only the x results are used. They depend on x and depth but not on height, so passing k
    // instead of zf changes nothing.
    if (!FAKEGL_gluProject(ToFloat(xLeft), ToFloat(k), ToFloat(p), roadModelView, roadProjection,
                           roadViewport, &x1, &wy, &wz, false) ||
        !FAKEGL_gluProject(ToFloat(xRight), ToFloat(k), ToFloat(p), roadModelView, roadProjection,
                           roadViewport, &x3, &wy, &wz, false))
        return;
    // The picture behind the road stands on the far edge: its sides are the projected ends and its
    // bottom is row k.
    afterRoadLeft = Fixed(x1);
    afterRoadRight = afterRoadLeft + (Fixed(x3) - afterRoadLeft);
    afterRoadBottom = k;
    // Width over height in 16.16, so a picture taller than wide still has a
    // ratio.
    const int64_t ratio = (int64_t(BitmapWidth(afterRoad)) << 16) * (dash ? 3 : 1);
    // The height follows the picture's proportions: a far edge 512 pixels wide and a picture of
    // 1024 by 256 give 512 * 256 / 1024 = 128. In the dash three copies share the width, so the
    // ratio is tripled.
    afterRoadTop = k - MulDiv(afterRoadRight - afterRoadLeft, int64_t(BitmapHeight(afterRoad)) << 16, ratio);

    const int roadHeight = BitmapHeight(road) << 16;
    const int uRight = roadWidth << 16;
    // Both edges keep the same x values; the narrowing toward the distance comes from the depth p
    // in the projection. Texture row 0 is at the far edge and the last row at the near edge.
    const QuandelVertex farLeft = {xLeft.Raw(), zf.Raw(), p.Raw(), 0, 0, 255, 255, 255, 255};
    const QuandelVertex farRight = {xRight.Raw(), zf.Raw(), p.Raw(), uRight, 0, 255, 255, 255, 255};
    const QuandelVertex nearLeft = {xLeft.Raw(), t.Raw(), 0, 0, roadHeight, 255, 255, 255, 255};
    const QuandelVertex nearRight = {xRight.Raw(), t.Raw(), 0, uRight, roadHeight, 255, 255, 255, 255};
    const QuandelVertex triangles[6] = {farLeft, farRight, nearRight, farLeft, nearRight, nearLeft};
    // 3D mode is on just for these two triangles and is switched off again, because what follows
    // is placed in plain screen coordinates.
    drawer->SetRenderingMode3D(screen, true);
    drawer->SetBlendMode(Renderer_BlendOpaque, screen);
    drawer->DrawTexturedTriangles(screen, road, triangles, 2, false);
    drawer->SetRenderingMode3D(screen, false);
}

// Fills roadModelView, roadProjection and roadViewport using a matrix stack of its own. The
// results are copied out before the stack is released.
void CLevelManager::GLES_Set3DRenderingModeForCalculation(IDibBitmap* screen)
{
    const float w = float(BitmapWidth(screen));
    const float h = float(BitmapHeight(screen));
    const float k = ROAD_VIEW_SLOPE;
    OpenGLES::OpenGLES2::MatrixStack stack;
    stack.init();
    stack.setMatrixMode(GL_PROJECTION);
    stack.loadIdentity();
    // The slope can serve directly as the half height of the frustum because ROAD_NEAR is 1. With
    // another near distance these four bounds would have to be multiplied by it.
    stack.frustum(-k * w / h, k * w / h, -k, k, ROAD_NEAR, ROAD_FAR);
    stack.setMatrixMode(GL_MODELVIEW);
    stack.loadIdentity();
    // The two half turns together flip y and z, so scene y runs down like screen rows and a larger
    // z is farther from the camera.
    stack.rotate(-180.0f, 0.0f, 0.0f, 1.0f);
    stack.rotate(-180.0f, 0.0f, 1.0f, 0.0f);
    stack.translate(-w / 2.0f / SCENE_UNIT, 0.0f, 0.0f);
    stack.translate(0.0f, -h / 2.0f / SCENE_UNIT, 0.0f);
    // Moves the scene back to the distance where depth 0 fills the view exactly, one scene pixel
    // per screen pixel. For a height of 480 that is 240 / 0.26795 / 256, about 3.5 units.
    stack.translate(0.0f, 0.0f, (h / 2.0f) / k / SCENE_UNIT);
    if (const auto* model = stack.getModelViewMatrix())
        std::memcpy(roadModelView, model->m, sizeof(roadModelView));
    if (const auto* projection = stack.getProjectionMatrix())
        std::memcpy(roadProjection, projection->m, sizeof(roadProjection));
    roadViewport[0] = 0;
    roadViewport[1] = 0;
    roadViewport[2] = BitmapWidth(screen);
    roadViewport[3] = BitmapHeight(screen);
    stack.release();
}

// Places a picture behind the road using the afterRoad rectangle from Draw3DRoad. It is as wide as
// the road's far edge and keeps its proportions. y lifts it, measured in pixels of the far
// picture, and depth shifts it sideways for parallax.
void CLevelManager::DrawBGLayerWithZ(IDibBitmap* screen, IDibBitmap* image, FIXED_FLOAT_16 y,
                                     FIXED_FLOAT_16 depth, int opacity)
{
    IDibBitmap* far = backgroundImages[LEVEL_IMAGE_FAR];
    if (image == nullptr || far == nullptr)
        return;
    const bool dash = GetGameMode() == GAME_MODE_DASH;
    // Full depth pins the layer to the centre of the screen, so in the dash it does not shift with
    // the road.
    if (dash)
        depth = FULL_DEPTH;
    const int width = BitmapWidth(image), height = BitmapHeight(image);
    const FIXED_FLOAT_16 s = afterRoadRight - afterRoadLeft;
    const FIXED_FLOAT_16 layerHeight =
        MulDiv(s, int64_t(height) << 16, (int64_t(width) << 16) * (dash ? 3 : 1));
    // The sum is taken in 64 bits because two large 16.16 coordinates could overflow 32.
    const FIXED_FLOAT_16 m =
        FIXED_FLOAT_16::FromRaw(int((int64_t(afterRoadLeft.Raw()) + afterRoadRight.Raw()) / 2));
    const int screenWidth = BitmapWidth(screen);
    const FIXED_FLOAT_16 halfScreen = FIXED_FLOAT_16::FromRaw(int(int64_t(screenWidth) << 16) / 2);
    // Depth 0 keeps the layer centred on the road and 100 centres it on the screen. With m = 200,
    // a screen 480 wide and depth 50, the centre is 200 + (240 - 200) * 50 / 100 = 220.
    const FIXED_FLOAT_16 centre = m + MulDiv(halfScreen - m, depth.Raw(), FULL_DEPTH.Raw());
    // s over the far picture's width is the scale of that picture on screen. If s is 512 and the
    // width 1024, a y of 40 lifts the layer by 20 pixels.
    const FIXED_FLOAT_16 bottom = afterRoadBottom - Mul(y, MulDiv(s, 1, BitmapWidth(far)));
    const FIXED_FLOAT_16 top = bottom - layerHeight;
    // Half the width either side of the centre, the road's far edge wide.
    const FIXED_FLOAT_16 halfWidth = FIXED_FLOAT_16::FromRaw(s.Raw() / 2);
    // Below 255 the vertex colours are needed, since they carry the opacity.
    DrawQuad(screen, image, centre - halfWidth, top, centre + halfWidth, bottom,
             FIXED_FLOAT_16::FromInt(width * (dash ? 3 : 1)), FIXED_FLOAT_16::FromInt(height), opacity,
             opacity >= 255);
}

// Draws the layers whose depth is exactly -1. They are fixed to groundRect and scaled by the full
// camera zoom, so they move with the ground and show no parallax.
void CLevelManager::DrawSideMountains(IDibBitmap* screen)
{
    IObjectDrawer* drawer = Drawer();
    if (drawer == nullptr)
        return;
    const TPlayCamera& camera = GetPlayCamera(game);
    for (int i = 0; i < layerCount; i++)
    {
        IDibBitmap* image = layerImages[i];
        if (layerDepths[i] != -1 || image == nullptr)
            continue;
        // layerX and layerY offset the picture's corner from that of groundRect; half the
        // picture's size is added because the drawer is given the centre.
        const FIXED_FLOAT_16 x = groundRect.x +
                                 FIXED_FLOAT_16::FromRaw(int(int64_t(BitmapWidth(image)) << 16) / 2) +
                                 FIXED_FLOAT_16::FromInt(layerX[i]);
        const FIXED_FLOAT_16 y = groundRect.y +
                                 FIXED_FLOAT_16::FromRaw(int(int64_t(BitmapHeight(image)) << 16) / 2) +
                                 FIXED_FLOAT_16::FromInt(layerY[i]);
        drawer->DrawRotatedBitmap(image, screen, ToDrawPosition(CameraScreenX(camera, x)),
                                  ToDrawPosition(CameraScreenY(camera, y)), FIXED_FLOAT(), camera.m_nScale,
                                  0);
    }
}

// Returns a reference to one shared instance, created on the first call, so a hook can be
// installed by assigning to the result. DrawVehicles skips the weapon call while the pointer is
// null.
TLevelDrawHooks& LevelDrawHooks()
{
    static TLevelDrawHooks s_Hooks = {nullptr};
    return s_Hooks;
}

// Separate loops draw all bodies, then all damage, then all weapons, so no vehicle's body covers
// another's weapons. The first loop sets visibleThisFrame, and culled vehicles drop out of the
// other two.
void CLevelManager::DrawVehicles(IDibBitmap* screen)
{
    for (int i = 0; i < allObjects.GetCount(); i++)
        if ((allObjects[i]->flags & OBJECT_FLAG_VEHICLE) && PrepareToDraw(allObjects[i], screen))
            allObjects[i]->Draw(screen);
    for (int i = 0; i < allObjects.GetCount(); i++)
    {
        CBaseObject* object = allObjects[i];
        if ((object->flags & OBJECT_FLAG_VEHICLE) && (object->visibleThisFrame || !object->cullTest))
            object->DrawDamaged(screen);
    }
    for (int i = 0; i < allObjects.GetCount(); i++)
    {
        CBaseObject* object = allObjects[i];
        if ((object->flags & OBJECT_FLAG_VEHICLE) && (object->visibleThisFrame || !object->cullTest) &&
            LevelDrawHooks().drawVehicleWeapons)
            LevelDrawHooks().drawVehicleWeapons(object, screen);
    }
}

void CLevelManager::DrawCreatures(IDibBitmap* screen)
{
    for (int i = 0; i < allObjects.GetCount(); i++)
        if ((allObjects[i]->flags & OBJECT_FLAG_CREATURE) && PrepareToDraw(allObjects[i], screen))
            allObjects[i]->Draw(screen);
    for (int i = 0; i < allObjects.GetCount(); i++)
    {
        CBaseObject* object = allObjects[i];
        // The cast is unchecked, so OBJECT_FLAG_CREATURE may be set only on objects that really
        // are CCreature. Weapons wait for this second loop so that they lie over all the bodies.
        if ((object->flags & OBJECT_FLAG_CREATURE) && (object->visibleThisFrame || !object->cullTest))
            static_cast<CCreature*>(object)->DrawWeapons(screen);
    }
}

// Additive projectiles come in a second loop so that their light is added over the ordinary ones.
// additivePass is tested before PrepareToDraw, so PreDraw runs in just one of the two loops for an
// object.
void CLevelManager::DrawProjectiles(IDibBitmap* screen)
{
    for (int i = 0; i < allObjects.GetCount(); i++)
    {
        CBaseObject* object = allObjects[i];
        if ((object->flags & OBJECT_FLAG_PROJECTILE) && !object->additivePass &&
            PrepareToDraw(object, screen))
            object->Draw(screen);
    }
    for (int i = 0; i < allObjects.GetCount(); i++)
    {
        CBaseObject* object = allObjects[i];
        if ((object->flags & OBJECT_FLAG_PROJECTILE) && object->additivePass && PrepareToDraw(object, screen))
            object->DrawAdditive(screen);
    }
}

void CLevelManager::DrawDestroyedObjects_Explosions(IDibBitmap* screen)
{
    for (int i = 0; i < destroyedObjects.GetCount(); i++)
    {
        CBaseObject* object = destroyedObjects[i];
        // Without this flag a destroyed object is drawn directly, with no cull test and no
        // PreDraw; with it, the object is treated like a live one.
        if (!(object->flags & OBJECT_FLAG_RUNS_WHEN_DESTROYED))
            object->Draw(screen);
        else if (PrepareToDraw(object, screen))
            object->Draw(screen);
    }
}

// ---------------------------------------------------------------------------
// Projection routines

void __gluMultMatricesd(const float a[16], const float b[16], float r[16])
{
    // The product is built in a local array, so r may be the same matrix as a or b. With matrices
    // in column order the result applies a first and then b, which is why gluUnProject4 passes the
    // model matrix before the projection.
    float product[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            product[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] +
                                 a[i * 4 + 2] * b[2 * 4 + j] + a[i * 4 + 3] * b[3 * 4 + j];
    std::memcpy(r, product, sizeof(product));
}

// Gauss-Jordan elimination: the steps that turn work into the identity turn result into the
// inverse. Returns 0 for a singular matrix and leaves inverse untouched. Since the output is
// written only at the end, it may be the same array as m.
int __gluInvertMatrixd(const float m[16], float inverse[16])
{
    float work[4][4];
    float result[4][4];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
        {
            work[i][j] = m[i * 4 + j];
            result[i][j] = i == j ? 1.0f : 0.0f;
        }
    for (int column = 0; column < 4; column++)
    {
        // Rows are swapped only when the pivot is exactly zero, taking the first row below with a
        // nonzero entry. If there is none, the matrix has no inverse.
        if (work[column][column] == 0.0f)
        {
            int row = column + 1;
            while (row < 4 && work[row][column] == 0.0f)
                row++;
            if (row == 4)
                return 0;
            for (int k = 0; k < 4; k++)
            {
                std::swap(work[row][k], work[column][k]);
                std::swap(result[row][k], result[column][k]);
            }
        }
        // Saved first, because the loop overwrites the pivot's own cell; dividing by the live cell
        // would use 1 for the remaining columns. The factor below is saved for the same reason.
        const float pivot = work[column][column];
        for (int k = 0; k < 4; k++)
        {
            work[column][k] /= pivot;
            result[column][k] /= pivot;
        }
        for (int row = 0; row < 4; row++)
        {
            if (row == column)
                continue;
            const float factor = work[row][column];
            for (int k = 0; k < 4; k++)
            {
                work[row][k] -= factor * work[column][k];
                result[row][k] -= factor * result[column][k];
            }
        }
    }
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            inverse[i * 4 + j] = result[i][j];
    return 1;
}

namespace
{

// out = m x in, m in column order.
void TransformPoint(const float m[16], const float in[4], float out[4])
{
    // out is written while in is still being read, so the two must be different arrays.
    for (int i = 0; i < 4; i++)
        out[i] = in[0] * m[0 * 4 + i] + in[1] * m[1 * 4 + i] + in[2] * m[2 * 4 + i] + in[3] * m[3 * 4 + i];
}

} // namespace

// Reverses FAKEGL_gluProject, except that the result stays in scene units and is not multiplied
// back to pixels. winy counts upward from the viewport's bottom, so the caller subtracts its row
// from the screen height. On failure it returns 0 and the outputs keep their values.
int gluUnProject4(float winx, float winy, float winz, float clipw, const float model[16],
                  const float projection[16], const int viewport[4], float nearValue, float farValue,
                  float* objx, float* objy, float* objz, float* objw)
{
    float combined[16];
    float inverse[16];
    __gluMultMatricesd(model, projection, combined);
    if (!__gluInvertMatrixd(combined, inverse))
        return 0;
    // Maps window coordinates to -1..1: in a viewport 480 wide starting at 0, winx 360 gives 0.5.
    // The viewport's sizes must be nonzero, and nearValue and farValue must differ.
    float in[4] = {(winx - float(viewport[0])) / float(viewport[2]) * 2.0f - 1.0f,
                   (winy - float(viewport[1])) / float(viewport[3]) * 2.0f - 1.0f,
                   (winz - nearValue) / (farValue - nearValue) * 2.0f - 1.0f, clipw};
    float out[4];
    TransformPoint(inverse, in, out);
    if (out[3] == 0.0f)
        return 0;
    *objx = out[0] / out[3];
    *objy = out[1] / out[3];
    *objz = out[2] / out[3];
    *objw = out[3];
    return 1;
}

// Projects a scene point to window coordinates, with winy counting upward. Unless unscaled is set,
// the input is in pixels and is divided by 256 first. Returns 0 with the outputs untouched when
// the point has no perspective divisor.
int FAKEGL_gluProject(float objx, float objy, float objz, const float model[16], const float projection[16],
                      const int viewport[4], float* winx, float* winy, float* winz, bool unscaled)
{
    if (!unscaled)
    {
        objx /= SCENE_UNIT;
        objy /= SCENE_UNIT;
        objz /= SCENE_UNIT;
    }
    const float in[4] = {objx, objy, objz, 1.0f};
    float eye[4];
    float clip[4];
    TransformPoint(model, in, eye);
    TransformPoint(projection, eye, clip);
    if (clip[3] == 0.0f)
        return 0;
    // After the divide, -1..1 spans the viewport, and depth is spread over ROAD_NEAR..ROAD_FAR: a
    // z of 0 gives 0.5 * 999 + 1 = 500.5.
    const float x = clip[0] / clip[3], y = clip[1] / clip[3], z = clip[2] / clip[3];
    *winx = float(viewport[0]) + float(viewport[2]) * (x * 0.5f + 0.5f);
    *winy = float(viewport[1]) + float(viewport[3]) * (y * 0.5f + 0.5f);
    *winz = (z * 0.5f + 0.5f) * (ROAD_FAR - ROAD_NEAR) + ROAD_NEAR;
    return 1;
}
