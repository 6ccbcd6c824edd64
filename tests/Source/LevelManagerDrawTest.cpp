/*
 * Checks what CLevelManager draws and the projection maths behind the road. The LevelDrawing
 * fixture creates a level from a small layout held in memory, then each test adds pictures, layers
 * or probe objects, sets the camera or mode, and calls Draw or DrawBackground. Results come back
 * by two routes: probes, effects and the dash miles leave lines in game.drawLog, while backdrop
 * pictures leave calls and vertices in game.drawer. Both pile up until cleared, so a test that
 * draws more than once clears them or picks out the newest entry. The LevelProjection tests leave
 * the fixture aside and compare the matrix routines with hand-worked numbers.
 */
#include "ActorWithAI.h"
#include "BackgroundObject.h"
#include "Creature.h"
#include "LevelManager.h"
#include "LevelTestGame.h"
#include "WinDibBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using level_test::Box;
using level_test::CLevelTestGame;
using level_test::F;
using level_test::V;

namespace
{

typedef CRecordingObjectDrawer::TCall TCall;

// The fixture stores the layout under this key while record.layout_file says just "test", so the
// two have to change together.
const char* const LAYOUT_PATH = "levels_layouts\\test.trl";

// An object of the passes that writes what it is asked into the game's log;
// creatures are real creatures, since their pass draws their weapons.
template <class TBase> class TDrawProbe : public TBase
{
public:
    // The name is kept as a pointer, not copied, so it must outlive the probe; the tests pass
    // string literals.
    TDrawProbe(CLevelTestGame* game, const char* name, int kindType, uint32_t extraFlags)
        : TBase(game), m_pLog(&game->drawLog), m_szName(name)
    {
        // The base depends on the template parameter, so its members are found only through
        // this->.
        this->type = kindType;
        // Added to whatever flags the base constructor set, never replacing them.
        this->flags |= extraFlags;
        // Probes draw wherever they stand unless a test turns the cull test back on, so pass order
        // can be checked without placing them on the screen.
        this->cullTest = false;
    }
    // Leaves no line, so the log holds just the passes that follow it.
    void PreDraw(IDibBitmap*) override {}
    void Draw(IDibBitmap*) override { Log("draw"); }
    void DrawDamaged(IDibBitmap*) override { Log("damaged"); }
    void DrawAdditive(IDibBitmap*) override { Log("additive"); }
    void DrawLifeRect(IDibBitmap*) override { Log("life"); }
    bool CanNoticeObject(const CDynamicObject*) const override { return false; }
    void AnalizeSituation() override {}

private:
    // Writes lines such as "draw boss"; the tests compare them whole, so the wording and the
    // single space matter.
    void Log(const char* what) { m_pLog->push_back(std::string(what) + " " + m_szName); }
    std::vector<std::string>* m_pLog;
    const char* m_szName;
};

class CCreatureProbe : public TDrawProbe<CCreature>
{
public:
    using TDrawProbe<CCreature>::TDrawProbe;
    TVector2D_16 GetMusclePullVector() const override { return TVector2D_16(); }
};
typedef TDrawProbe<CActorWithAI> CDrawProbe;

// Takes its size at construction, so a test can hand over a picture in one expression. The tests
// work out expected proportions and texture coordinates from these sizes; the pixels are not
// filled here.
class CBitmap : public CWinDibBitmap
{
public:
    CBitmap(CGameBase* game, int width, int height) : CWinDibBitmap(game) { Create(width, height); }
};

class LevelDrawing : public ::testing::Test
{
protected:
    LevelDrawing()
    {
        // Comes before CreateLevel, so that code reaching the level through the game finds this
        // one while it is being built.
        game.level = &level;
        record.name = "draw";
        record.layout_file = "test";
        record.active_area[0] = -400;
        record.active_area[1] = 400;
        TrlLayout layout;
        layout.name = "draw";
        layout.x = -1000;
        layout.top = 600;
        // The height is negative because y runs up: from the top at 600 it reaches 600 - 1200 =
        // -600, the lower edge of the earth box.
        layout.width = 2000;
        layout.height = -1200;
        layout.polygons.push_back(Box("ID_EARTH", -1000, 0, 1000, -600));
        // This rock is the ground that carries the backdrop. It is 512 x 128 with its top on y 0
        // and its middle on x 0, the same size as the ground picture in GiveImages; the expected
        // screen positions below rest on these numbers.
        layout.polygons.push_back(Box("ID_ROCK", -256, 0, 256, -128));
        layout.polygons.push_back(Box("ID_SKY", -1000, 600, 1000, 0));
        game.files[LAYOUT_PATH] = WriteTrlLayout(layout);
        // EXPECT rather than ASSERT, since a fatal assertion returns from the function and does
        // not compile in a constructor.
        EXPECT_EQ(level.CreateLevel(record), 1);
        // Drops anything logged while the level was built, so a test sees just the lines of its
        // own drawing.
        game.drawLog.clear();
    }
    // The backdrop pictures, owned by the world once given.
    void GiveImages(bool ground, bool road, bool afterRoad, bool far)
    {
        // A slot whose flag is false is left as it is, which is how a test gets a missing picture.
        // The slots are expected to be empty: a picture already in one would be overwritten, not
        // deleted.
        if (ground)
            level.backgroundImages[LEVEL_IMAGE_GROUND] = new CBitmap(&game, 512, 128);
        if (afterRoad)
            level.backgroundImages[LEVEL_IMAGE_AFTER_ROAD] = new CBitmap(&game, 256, 64);
        if (road)
            level.backgroundImages[LEVEL_IMAGE_ROAD] = new CBitmap(&game, 512, 32);
        if (far)
            level.backgroundImages[LEVEL_IMAGE_FAR] = new CBitmap(&game, 512, 128);
    }
    void AddLayer(int depth, int y, bool pulse, float alpha)
    {
        // Layers take their index from the order of the calls, starting at 0, and the tests look
        // them up by that index.
        const int i = level.layerCount++;
        level.layerImages[i] = new CBitmap(&game, 128, 64);
        level.layerDepths[i] = depth;
        level.layerY[i] = y;
        level.layerPulse[i] = pulse;
        level.layerAlpha[i] = alpha;
    }
    std::vector<TCall>& Calls() { return game.drawer.calls; }
    // The calls that drew triangles with this texture.
    std::vector<const TCall*> TrianglesOf(const IDibBitmap* texture)
    {
        // The pointers lead into the drawer's own list, so they hold only until the next draw or
        // Clear.
        std::vector<const TCall*> found;
        for (const TCall& call : Calls())
            if (call.operation == CRecordingObjectDrawer::Op_TexturedTriangles && call.source == texture)
                found.push_back(&call);
        return found;
    }
    // All calls share one vertex array and a call knows just where its part starts. Positions and
    // texture coordinates are raw 16.16 fixed point: pixel 240 is stored as 240 * 65536.
    const QuandelVertex& Vertex(const TCall& call, int i)
    {
        return game.drawer.vertices[call.firstVertex + i];
    }

    // The order of these members matters: the level takes the game's address, so the game is
    // constructed before it and destroyed after it.
    CLevelTestGame game;
    CLevelManager level{&game};
    CGameDataStorage::TLevelData record;
};

} // namespace

TEST_F(LevelDrawing, PassesRunInTheirOrder)
{
    GiveImages(true, true, true, true);
    AddLayer(-1, 0, false, 255.0f);
    struct TProbe
    {
        const char* name;
        int type;
        uint32_t flags;
    };
    // The hydrant, crate, token and fireball are added in this order but expected in the reverse
    // one, so the log proves the order of the passes and not that of insertion.
    const TProbe probes[] = {
        {"boss", OBJECT_TYPE_PLANE, 0x40 | 0x800}, {"tank", OBJECT_TYPE_TANK, 0x40},
        {"human", OBJECT_TYPE_HUMAN, 0x8},         {"rocket", OBJECT_TYPE_PROJECTILE, 0x400},
        {"hydrant", OBJECT_TYPE_FIRE_HYDRANT, 0},  {"crate", OBJECT_TYPE_ITEM, 0x100},
        {"token", OBJECT_TYPE_BONUS_TOKEN, 0},     {"fireball", OBJECT_TYPE_FIREBALL, 0},
    };
    for (const TProbe& probe : probes)
        if (probe.flags & OBJECT_FLAG_CREATURE)
            level.AddObject(new CCreatureProbe(&game, probe.name, probe.type, probe.flags));
        else
            level.AddObject(new CDrawProbe(&game, probe.name, probe.type, probe.flags));
    // Has the rocket's type and flags; additivePass alone moves it from the plain draw to the
    // additive one, hence "additive flare" with no "draw flare".
    CDrawProbe* flare = new CDrawProbe(&game, "flare", OBJECT_TYPE_PROJECTILE, 0x400);
    flare->additivePass = true;
    level.AddObject(flare);
    // Goes into the destroyed list alone, whose pass comes after the living objects.
    level.destroyedObjects.Add(new CDrawProbe(&game, "wreck", OBJECT_TYPE_CAR, 0x40));

    level.Draw(&game.screen);

    // The whole log is compared, so an extra, missing or repeated line fails too. The boss shows
    // up three times: its body, its damage once both the boss and tank bodies are drawn, and its
    // life bar after all the effects.
    const std::vector<std::string> expected = {
        "dino eye",
        "effect Effects\\animation_smoke.pfd",
        "effect Effects\\animation_boss_smoke.pfd",
        "effect Effects\\animation_jump_trace.pfd",
        "draw boss",
        "draw tank",
        "damaged boss",
        "damaged tank",
        "draw human",
        "draw rocket",
        "additive flare",
        "draw fireball",
        "draw token",
        "draw crate",
        "draw hydrant",
        "draw wreck",
        "dash miles",
        "effect Effects\\animation_blood_center.pfd",
        "effect Effects\\animation_blood.pfd",
        "effect Effects\\animation_water_stream.pfd",
        "effect Effects\\animation_rocket.pfd",
        "effect Effects\\eff_jetpack_engine.pfd",
        "effect Effects\\eff_blue_trace.pfd",
        "effect Effects\\eff_sphere_hit2.pfd",
        "effect Effects\\eff_blue_hitground.pfd",
        "effect Effects\\eff_snow_wheels.pfd",
        "effect Effects\\animation_earth.pfd",
        "effect Effects\\eff_megabomb.pfd",
        "effect Effects\\animation_fireball.pfd",
        "effect Effects\\animation_catch_star.pfd",
        "life boss",
    };
    EXPECT_EQ(game.drawLog, expected);

    // The backdrop: the ground picture, the road in 3-D, the far picture
    // opaque, the picture behind the road; the front layer comes last.
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls().front().operation, CRecordingObjectDrawer::Op_RotatedBitmap);
    EXPECT_EQ(Calls().front().source, level.backgroundImages[LEVEL_IMAGE_GROUND]);
    EXPECT_EQ(Calls().back().operation, CRecordingObjectDrawer::Op_RotatedBitmap);
    EXPECT_EQ(Calls().back().source, level.layerImages[0]);
    // Collects the slots drawn as textured triangles, one entry per call, so a picture drawn twice
    // would fail as well. The ground is absent because outside the dash it goes out as a rotated
    // bitmap, checked above.
    std::vector<int> order;
    for (const TCall& call : Calls())
        if (call.operation == CRecordingObjectDrawer::Op_TexturedTriangles)
            for (int slot = 0; slot < LEVEL_BACKGROUND_IMAGES; slot++)
                if (call.source == level.backgroundImages[slot])
                    order.push_back(slot);
    EXPECT_EQ(order, (std::vector<int>{LEVEL_IMAGE_ROAD, LEVEL_IMAGE_FAR, LEVEL_IMAGE_AFTER_ROAD}));
}

TEST_F(LevelDrawing, PolarLevelsDrawSnowInsteadOfEarth)
{
    // The location name alone makes the switch; the pass order test leaves it unset and expects
    // the earth effect.
    game.locationName = "level4";
    level.Draw(&game.screen);
    bool snow = false, earth = false;
    for (const std::string& line : game.drawLog)
    {
        // Whole lines are compared, so eff_snow_wheels.pfd does not count as the snow.
        snow = snow || line == "effect Effects\\animation_snow.pfd";
        earth = earth || line == "effect Effects\\animation_earth.pfd";
    }
    EXPECT_TRUE(snow);
    EXPECT_FALSE(earth);
}

TEST_F(LevelDrawing, CulledObjectsOffScreenAreSkippedButPlainWrecksAlwaysDraw)
{
    // All three objects stand at x 5000, far outside the 480 pixel screen, with the cull test on.
    // The two cars differ just in flag 0x1000: with it a destroyed object is culled like a living
    // one, without it the object is drawn anyway.
    CCreatureProbe* far = new CCreatureProbe(&game, "far", OBJECT_TYPE_HUMAN, 0);
    far->cullTest = true;
    far->position = V(5000, 0);
    level.AddObject(far);
    CDrawProbe* burning = new CDrawProbe(&game, "burning", OBJECT_TYPE_CAR, 0x40 | 0x1000);
    burning->cullTest = true;
    burning->position = V(5000, 0);
    level.destroyedObjects.Add(burning);
    CDrawProbe* wreck = new CDrawProbe(&game, "wreck", OBJECT_TYPE_CAR, 0x40);
    wreck->cullTest = true;
    wreck->position = V(5000, 0);
    level.destroyedObjects.Add(wreck);
    level.Draw(&game.screen);
    for (const std::string& line : game.drawLog)
    {
        EXPECT_NE(line, "draw far");
        EXPECT_NE(line, "draw burning");
    }
    EXPECT_NE(std::find(game.drawLog.begin(), game.drawLog.end(), "draw wreck"), game.drawLog.end());
    // Draw also records the outcome of the cull test on the object itself.
    EXPECT_FALSE(far->visibleThisFrame);
}

// The near edge is the ground picture's top; the far edge lies 2 pixels
// plus up to 13 zoomed ones above it, the full 13 from 160 pixels down.
TEST_F(LevelDrawing, TheRoadsFarEdgeRisesWithTheNearEdgesDepthAndTheZoom)
{
    GiveImages(true, true, true, false);
    struct Case
    {
        double nearEdge; // screen y of the near edge
        double zoom;
        double rise;
    };
    // The rise is 2 + 13 * zoom * depth, where depth is nearEdge / 160 held between 0 and 1. At 80
    // and zoom 1 that is 2 + 13 * 0.5 = 8.5; at 250 the depth stops at 1, so zoom 0.5 gives 8.5
    // again; at -20 it stops at 0 and leaves 2.
    const Case cases[] = {{0, 1, 2}, {80, 1, 8.5}, {160, 1, 15}, {250, 1, 15}, {250, 0.5, 8.5}, {-20, 1, 2}};
    for (const Case& c : cases)
    {
        // The ground rock's top lies on world y 0, the picture centred on it.
        game.levelWindow.camera.m_nScale = F(c.zoom);
        // The camera vector is the screen point where the world origin lands, so its y sets the
        // near edge directly and changing the zoom does not move it.
        game.levelWindow.camera.m_vCamera = V(240, c.nearEdge - 0.5);
        level.DrawBackground(&game.screen);
        // The picture behind the road stands on the road's far edge, so its bottom gives that
        // edge. Screen y grows downwards, hence near minus far.
        EXPECT_NEAR(c.nearEdge - level.afterRoadBottom.ToDouble(), c.rise, 0.01)
            << c.nearEdge << " " << c.zoom;
        // The picture behind the road keeps its proportions (256 x 64).
        const double width = (level.afterRoadRight - level.afterRoadLeft).ToDouble();
        // Without this a picture of no size would pass the proportion check below, as 0 equals 0 /
        // 4.
        EXPECT_GT(width, 0);
        EXPECT_NEAR((level.afterRoadBottom - level.afterRoadTop).ToDouble(), width / 4, 0.01);
    }
    // The road strip: far corners at the unprojected depth, near ones on
    // the screen plane, u across the road picture, v down it.
    const std::vector<const TCall*> road = TrianglesOf(level.backgroundImages[LEVEL_IMAGE_ROAD]);
    ASSERT_FALSE(road.empty());
    // The drawer was not cleared between the cases, so the last call belongs to the last case,
    // near edge -20 at zoom 1.
    const TCall& last = *road.back();
    // One quad as two triangles: vertices 0 and 1 are the far corners, and vertex 2 is a near one.
    EXPECT_EQ(last.count, 2);
    EXPECT_FALSE(last.ignoreColours);
    EXPECT_GT(Vertex(last, 0).z, 0);
    EXPECT_EQ(Vertex(last, 2).z, 0);
    EXPECT_EQ(Vertex(last, 1).u, F(512).Raw());
    EXPECT_EQ(Vertex(last, 2).v, F(32).Raw());
}

TEST_F(LevelDrawing, SkyLayersMoveFromTheRoadToTheScreenCentreWithDepth)
{
    GiveImages(true, true, true, true);
    AddLayer(0, 0, false, 255.0f);
    AddLayer(100, 10, false, 255.0f);
    AddLayer(50, 0, true, 128.0f);
    game.levelWindow.camera.m_vCamera = V(100, 200); // the road lies left of the centre
    level.Draw(&game.screen);
    // Read after Draw, which works out these edges: m is the middle of the picture behind the road
    // and s its width on screen.
    const double m = (level.afterRoadLeft.ToDouble() + level.afterRoadRight.ToDouble()) / 2;
    const double s = (level.afterRoadRight - level.afterRoadLeft).ToDouble();
    struct Case
    {
        int layer;
        double centre;
        double bottom;
        bool ignoreColours;
        int alpha;
    };
    // A layer's centre is m + (240 - m) * depth / 100: depth 0 stays over the road, 100 reaches
    // the screen centre, 50 lies half way. With m at 140, depth 50 would stand at 140 + 50 = 190.
    // A layer y of 10 lifts the bottom by 10 * s / 512. The pulsing layer at alpha 128 must go
    // through the vertex colours, while the steady ones at 255 ignore them.
    const Case cases[] = {{0, m, level.afterRoadBottom.ToDouble(), true, 255},
                          {1, 240, level.afterRoadBottom.ToDouble() - 10 * s / 512, true, 255},
                          {2, m + (240 - m) / 2, level.afterRoadBottom.ToDouble(), false, 128}};
    for (const Case& c : cases)
    {
        const std::vector<const TCall*> drawn = TrianglesOf(level.layerImages[c.layer]);
        ASSERT_EQ(drawn.size(), 1u) << c.layer;
        const TCall& call = *drawn[0];
        // Dividing by 65536 turns the raw fixed point back into pixels.
        const double left = Vertex(call, 0).x / 65536.0, right = Vertex(call, 1).x / 65536.0;
        EXPECT_NEAR((left + right) / 2, c.centre, 0.01) << c.layer;
        EXPECT_NEAR(right - left, s, 0.01) << c.layer;
        EXPECT_NEAR(Vertex(call, 2).y / 65536.0, c.bottom, 0.01) << c.layer;
        // 128 x 64: half as high as wide.
        EXPECT_NEAR((Vertex(call, 2).y - Vertex(call, 0).y) / 65536.0, s / 2, 0.01) << c.layer;
        EXPECT_EQ(call.ignoreColours, c.ignoreColours) << c.layer;
        EXPECT_EQ(Vertex(call, 0).alpha, c.alpha) << c.layer;
    }

    // In the dash every sky layer stands at the screen centre.
    game.drawer.Clear();
    // Layer 0 is the telling one here: its depth of 0 would otherwise keep it over the road, left
    // of the centre.
    game.levelWindow.gameMode = 2;
    level.Draw(&game.screen);
    // The drawer was cleared first, or at(0) would find the call from the earlier draw. If nothing
    // was drawn, at throws instead of reading past the end.
    const TCall& dashed = *TrianglesOf(level.layerImages[0]).at(0);
    EXPECT_NEAR((Vertex(dashed, 0).x + Vertex(dashed, 1).x) / 2 / 65536.0, 240, 0.01);

    // Older devices draw no sky layer.
    game.drawer.Clear();
    game.gles2 = false;
    level.Draw(&game.screen);
    EXPECT_TRUE(TrianglesOf(level.layerImages[0]).empty());
}

// A level naming the picture behind the road without the ground or road
// pictures, or sky layers without a far picture, read absent pictures.
TEST_F(LevelDrawing, MissingPicturesSkipTheirStepsWithoutCrashing)
{
    struct Case
    {
        bool ground, road, afterRoad, far;
        bool composite;
    };
    // The composite needs the ground, the road and the picture behind it all together; the far
    // picture is not needed for it, as the fourth case shows.
    const Case cases[] = {{false, false, true, false, false},
                          {true, false, true, true, false},
                          {false, true, true, true, false},
                          {true, true, true, false, true},
                          {true, true, false, true, false}};
    for (const Case& c : cases)
    {
        // Each case needs a level with empty picture slots and no layers, since GiveImages skips
        // absent pictures and the check below looks at layer 0.
        level.ClearLevel();
        game.files[LAYOUT_PATH] = game.files[LAYOUT_PATH];
        ASSERT_EQ(level.CreateLevel(record), 1);
        game.drawer.Clear();
        game.drawLog.clear();
        GiveImages(c.ground, c.road, c.afterRoad, c.far);
        AddLayer(20, 0, false, 255.0f);
        level.Draw(&game.screen);
        const bool roadDrawn =
            std::find(game.drawLog.begin(), game.drawLog.end(), "dino eye") != game.drawLog.end();
        // The "dino eye" line serves as the sign that the road composite was drawn.
        EXPECT_EQ(roadDrawn, c.composite);
        // Without the far picture the sky layer has no scale.
        EXPECT_EQ(TrianglesOf(level.layerImages[0]).size(), c.composite && c.far ? 1u : 0u);
    }
}

TEST_F(LevelDrawing, APictureTallerThanWideStillGetsItsProportions)
{
    // The picture behind the road is left out here so that the tall 64 x 256 one can take its
    // empty slot.
    GiveImages(true, true, false, true);
    level.backgroundImages[LEVEL_IMAGE_AFTER_ROAD] = new CBitmap(&game, 64, 256);
    level.DrawBackground(&game.screen);
    const double width = (level.afterRoadRight - level.afterRoadLeft).ToDouble();
    // Rounding in the width counts four times in the expected height, which the wider tolerance
    // leaves room for.
    EXPECT_NEAR((level.afterRoadBottom - level.afterRoadTop).ToDouble(), width * 4, 0.05);
}

// ---------------------------------------------------------------- projection

TEST(LevelProjection, DepthRunsFromOneOnTheNearPlaneToAThousandOnTheFar)
{
    // With no camera transform in the way, the points below are eye coordinates and the projection
    // is tested alone.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CLevelTestGame game;
    CLevelManager level(&game);
    // Fills roadProjection, roadModelView and roadViewport, so it has to run before any of them is
    // used.
    level.GLES_Set3DRenderingModeForCalculation(&game.screen);
    const int viewport[4] = {0, 0, 480, 320};
    float x = 0, y = 0, z = 0;
    // The final argument says how the point is given: true takes it as it is, false as 1/256
    // units, so that -256 means -1.
    ASSERT_EQ(FAKEGL_gluProject(0, 0, -1, identity, level.roadProjection, viewport, &x, &y, &z, true), 1);
    // The returned z runs over 1 to 1000, not the usual 0 to 1 of window depth. gluUnProject4 is
    // given the same two limits below to undo it.
    EXPECT_NEAR(z, 1.0f, 1e-3f);
    EXPECT_NEAR(x, 240.0f, 1e-3f);
    ASSERT_EQ(FAKEGL_gluProject(0, 0, -1000, identity, level.roadProjection, viewport, &x, &y, &z, true), 1);
    EXPECT_NEAR(z, 1000.0f, 0.5f);
    // Scaled inputs: the same point given in 1/256 units.
    ASSERT_EQ(FAKEGL_gluProject(0, 0, -256, identity, level.roadProjection, viewport, &x, &y, &z, false), 1);
    EXPECT_NEAR(z, 1.0f, 1e-3f);
    // The road camera sees the plane z = 0 as the screen: a pixel point in
    // 1/256 units projects back onto its pixel.
    ASSERT_EQ(FAKEGL_gluProject(100, 50, 0, level.roadModelView, level.roadProjection, level.roadViewport, &x,
                                &y, &z, false),
              1);
    // The x comes back unchanged but y is flipped on the 320 pixel screen: 320 - 50 = 270.
    EXPECT_NEAR(x, 100.0f, 0.01f);
    // Window y runs up the screen.
    EXPECT_NEAR(y, 270.0f, 0.01f);
    // And unprojecting its window point gives the point again.
    float ox = 0, oy = 0, oz = 0, ow = 0;
    ASSERT_EQ(gluUnProject4(x, y, z, 1.0f, level.roadModelView, level.roadProjection, level.roadViewport,
                            1.0f, 1000.0f, &ox, &oy, &oz, &ow),
              1);
    // The unprojected point is in whole units, so 100 pixels come back as 100 / 256 = 0.390625 and
    // are multiplied up again.
    EXPECT_NEAR(ox * 256, 100.0f, 0.05f);
    EXPECT_NEAR(oy * 256, 50.0f, 0.05f);
    EXPECT_NEAR(oz * 256, 0.0f, 0.05f);
}

TEST(LevelProjection, MatrixRoutinesAgreeWithReferenceMatrices)
{
    // Column-order a and b; r = the GL product b x a as matrices (GLU's
    // convention: row i of r is the sum of a[i][k] times row k of b).
    const float a[16] = {1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    const float b[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
    // First row: 1 * (2, 0, 0, 0) + 2 * (0, 3, 0, 0) = (2, 6, 0, 0). With the arguments swapped it
    // would be (2, 4, 0, 0), so the test also pins their order.
    const float expected[16] = {2, 6, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 6, 12, 20, 1};
    float r[16];
    __gluMultMatricesd(a, b, r);
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(r[i], expected[i]) << i;

    // A zero first pivot takes the next row with an entry in its column.
    const float swapped[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    // Exchanging the first two rows undoes itself, so that part equals its own inverse; the 2 on
    // the diagonal becomes 0.5.
    const float swappedInverse[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    float inverse[16];
    ASSERT_EQ(__gluInvertMatrixd(swapped, inverse), 1);
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(inverse[i], swappedInverse[i]) << i;
    ASSERT_EQ(__gluInvertMatrixd(a, inverse), 1);
    __gluMultMatricesd(a, inverse, r);
    // A matrix times its inverse is the identity; in a flat 4 x 4 array the diagonal lies at 0, 5,
    // 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(r[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5f) << i;

    // The second row is twice the first, so no inverse exists and the routine must return 0.
    const float singular[16] = {1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (float& value : inverse)
        value = 7;
    EXPECT_EQ(__gluInvertMatrixd(singular, inverse), 0);
    const int viewport[4] = {0, 0, 10, 10};
    float x = 3, y = 3, z = 3, w = 3;
    // The product of two singular matrices is singular too, so the unprojection fails, returns 0
    // and leaves x at the 3 set above.
    EXPECT_EQ(gluUnProject4(1, 1, 1, 1, singular, singular, viewport, 1, 1000, &x, &y, &z, &w), 0);
    EXPECT_EQ(x, 3);
}

// The dash repeats its ground picture three times across the ground rock,
// opaque, with the picture behind the road repeated as often.
TEST_F(LevelDrawing, TheDashDrawsItsGroundThreeTimesAcross)
{
    GiveImages(true, true, true, true);
    game.levelWindow.gameMode = 2;
    level.Draw(&game.screen);
    const std::vector<const TCall*> ground = TrianglesOf(level.backgroundImages[LEVEL_IMAGE_GROUND]);
    ASSERT_EQ(ground.size(), 1u);
    EXPECT_TRUE(ground[0]->ignoreColours);
    // A single quad does the repeating: u runs to 3 * 512 = 1536 across a 512 wide picture, while
    // v covers its height just once.
    EXPECT_EQ(Vertex(*ground[0], 1).u, F(3 * 512).Raw());
    EXPECT_EQ(Vertex(*ground[0], 2).v, F(128).Raw());
    // Over the rock's screen rectangle: x -256 .. 256, y 0 .. -128.
    EXPECT_EQ(Vertex(*ground[0], 0).x, F(240 - 256).Raw());
    EXPECT_EQ(Vertex(*ground[0], 2).y, F(160 + 128).Raw());
    // Finds the call right before the ground's. Comparing addresses works because TrianglesOf
    // points into the very list walked here.
    const TCall* before = nullptr;
    for (const TCall& call : Calls())
    {
        if (&call == ground[0])
            break;
        before = &call;
    }
    ASSERT_NE(before, nullptr);
    // The opaque blend has to be set immediately before the ground; any other call in between
    // fails the test.
    EXPECT_EQ(before->operation, CRecordingObjectDrawer::Op_SetBlendMode);
    EXPECT_EQ(before->blend, Renderer_BlendOpaque);
    const TCall& afterRoad = *TrianglesOf(level.backgroundImages[LEVEL_IMAGE_AFTER_ROAD]).at(0);
    EXPECT_EQ(Vertex(afterRoad, 1).u, F(3 * 256).Raw());
}
