/*
 * Checks how a CBaseObject places itself on the screen, animates, draws, holds sprite references
 * and saves its state. The drawing tests follow the order of a frame: IsVisibleOnScreenToDraw
 * stores the screen position, PreDraw picks the bitmap and works out angle, scale and overlay
 * strength, and the draw calls pass these to a recording drawer whose call list is then inspected.
 * The saving tests write a record into memory and read its bytes back into a second object. Sprite
 * sets, camera and drawer all come from the one game held by the fixture.
 */
#include "BaseObject.h"

#include "LogCapture.h"
#include "WorldTestGame.h"
#include "serializer.h"

#include <gtest/gtest.h>

using namespace world_test;
using Recorder = CRecordingObjectDrawer;

namespace
{

// gtest builds a new fixture for each TEST_F, so sets, camera settings and recorded calls do not
// carry over between tests. Inside one test they do, which is why the case loops set the camera or
// clear the drawer again on each pass.
class BaseObjectTest : public ::testing::Test
{
protected:
    // Gives the object a loaded set of `frames` frames as its set 0.
    void GiveSprite(CBaseObject& object, int frames = 1)
    {
        // The frame count is part of the name, so sets of different lengths can live side by side
        // in one game: 4 frames give "object_set_4".
        CommonString name;
        name.Format("object_set_%d", frames);
        // The case loops come here repeatedly with the same game, so a set made on an earlier pass
        // is reused.
        if (!game.sprites.GetSpriteSetNamed(name.GetDataConst()))
            game.AddLoadedSet(name.GetDataConst(), frames);
        // A failed ASSERT returns from this helper only; the calling test carries on, with an
        // object that has no set.
        ASSERT_EQ(object.AddSpriteSet(name), 1);
    }

    // As a fixture member the game outlives the objects a test body builds on its address.
    CWorldTestGame game;
};

TEST_F(BaseObjectTest, FreshObjectHasDefaultsAndDrawsNothing)
{
    CBaseObject object(&game);
    EXPECT_TRUE(object.identifier.IsEqual("ID_NONE"));
    EXPECT_EQ(object.scale, F(1));
    EXPECT_EQ(object.opacity, F(255));
    EXPECT_EQ(object.namedSets.GetCount(), 0);
    EXPECT_EQ(object.flags, 0u);
    EXPECT_FALSE(object.cullTest);
    // There is no sprite set to pick from, so PreDraw has to leave the bitmap null, and the three
    // draw calls below must then do nothing.
    object.PreDraw(&game.screen);
    EXPECT_EQ(object.currentBitmap, nullptr);
    object.Draw(&game.screen);
    object.DrawDamaged(&game.screen);
    object.DrawAdditive(&game.screen);
    EXPECT_TRUE(game.drawer.calls.empty());
}

TEST_F(BaseObjectTest, CullingComputesTheScreenPositionAndTheFiftyPixelMargin)
{
    struct Case
    {
        const char* name;
        TVector2D_16 position;
        TVector2D_16 drawOffset;
        // Selects how drawOffset is applied. With position (10, 10), offset (4, 6) and zoom 2, a
        // pixel offset gives 240 + 20 + 4 = 264 and 160 - 20 + 6 = 146. A world offset gives 240 +
        // 2 x 14 = 268 and 160 - 2 x 16 = 128.
        bool offsetInWorldUnits;
        FIXED_FLOAT_16 zoom;
        uint32_t flags;
        // Checked for culled objects too. In the zoom 2 overflow case the sum is 240 + 65396 =
        // 65636, which would wrap to 100, well inside the screen; the position is expected to stop
        // at the largest raw value instead.
        FIXED_FLOAT_16 screenX, screenY;
        bool visible;
    };
    const FIXED_FLOAT_16 justPast = FIXED_FLOAT_16::FromRaw(-50 * 65536 - 7); // -50.0001
    // The screen is 480 by 320 and the world origin falls on its middle, (240, 160). With the
    // margin, x may run from -50 to 530 and y from -50 to 370, both ends included.
    const Case cases[] = {
        {"centre", V(0, 0), V(0, 0), false, F(1), 0, F(240), F(160), true},
        {"y up on the screen", V(10, 20), V(0, 0), false, F(1), 0, F(250), F(140), true},
        {"left margin included", V(-290, 0), V(0, 0), false, F(1), 0, F(-50), F(160), true},
        {"just past the left margin", TVector2D_16(justPast - F(240), F(0)), V(0, 0), false, F(1), 0,
         justPast, F(160), false},
        {"right margin included", V(290, 0), V(0, 0), false, F(1), 0, F(530), F(160), true},
        {"bottom margin included", V(0, -210), V(0, 0), false, F(1), 0, F(240), F(370), true},
        {"past the bottom", V(0, -211), V(0, 0), false, F(1), 0, F(240), F(371), false},
        {"never culled far away", V(20000, 0), V(0, 0), false, F(1), OBJECT_FLAG_NEVER_CULLED, F(20240),
         F(160), true},
        // 240 + 2 x 32698 pixels is past 32768: it must not wrap onto the screen.
        {"past the 16.16 range at zoom 2", V(32698, 0), V(0, 0), false, F(2), 0,
         FIXED_FLOAT_16::FromRaw(INT32_MAX), F(160), false},
        {"pixel offset is not zoomed and points down", V(10, 10), V(4, 6), false, F(2), 0, F(264), F(146),
         true},
        {"world offset is zoomed and points up", V(10, 10), V(4, 6), true, F(2), 0, F(268), F(128), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The camera belongs to the shared game, so even the zoom 1 cases must set it.
        game.window.camera.m_nScale = c.zoom;
        CBaseObject object(&game);
        object.position = c.position;
        object.drawOffset = c.drawOffset;
        object.offsetInWorldUnits = c.offsetInWorldUnits;
        object.flags = c.flags;
        // This call fills screenX and screenY, so it has to come before the two checks on them.
        EXPECT_EQ(object.IsVisibleOnScreenToDraw(&game.screen), c.visible);
        EXPECT_EQ(object.screenX, c.screenX);
        EXPECT_EQ(object.screenY, c.screenY);
    }
}

TEST_F(BaseObjectTest, CameraCentreTurnsTheZoomAboutIt)
{
    // The zoom centre keeps its place on the screen: world (100, 50) falls on (340, 110) whatever
    // the zoom, and other points move towards or away from it.
    game.window.camera.m_vZoomCentre = V(100, 50);
    game.window.camera.m_nScale = F(0.5);
    CBaseObject object(&game);
    object.position = V(300, 150);
    // Called for the position it stores; the answer does not matter here.
    object.IsVisibleOnScreenToDraw(&game.screen);
    // 240 + 100 + 0.5 (300 - 100), 160 - 50 - 0.5 (150 - 50).
    EXPECT_EQ(object.screenX, F(440));
    EXPECT_EQ(object.screenY, F(60));
}

TEST_F(BaseObjectTest, WithoutAGameplayWindowWorldUnitsArePixels)
{
    // With no window there is no camera and no centring: x stays 30, and y only changes sign, from
    // -40 to 40.
    game.hasWindow = false;
    CBaseObject object(&game);
    GiveSprite(object);
    object.position = V(30, -40);
    object.scale = F(2);
    EXPECT_TRUE(object.IsVisibleOnScreenToDraw(&game.screen));
    EXPECT_EQ(object.screenX, F(30));
    EXPECT_EQ(object.screenY, F(40));
    object.PreDraw(&game.screen);
    // The zoom counts as 1, so the object's own scale is passed on unchanged.
    EXPECT_EQ(object.drawScale, F(2));
    object.Draw(&game.screen);
    EXPECT_EQ(game.drawer.calls.size(), 1u);
}

TEST_F(BaseObjectTest, DrawPreparationNormalisesTheAngleOnceAndScalesByTheZoom)
{
    struct Case
    {
        double angle;
        double scale;
        double zoom;
        // At most one full turn is added or taken away: -30 becomes 330, 360 becomes 0, but 800
        // becomes 440 and not 80.
        double drawAngle;
        // The object's scale times the camera's zoom: 1.5 x 2 = 3, and 2 x 0.5 = 1.
        double drawScale;
    };
    const Case cases[] = {
        {-30, 1, 1, 330, 1}, {400, 1, 1, 40, 1},  {800, 1, 1, 440, 1},     {0, 1, 2, 0, 2},
        {360, 2, 0.5, 0, 1}, {90, 1.5, 2, 90, 3}, {359.5, 1, 1, 359.5, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.angle);
        // Without this the call from the previous case would still be listed, and both the count
        // and calls[0] below would be wrong.
        game.drawer.Clear();
        game.window.camera.m_nScale = F(c.zoom);
        CBaseObject object(&game);
        GiveSprite(object);
        object.angle = F(c.angle);
        object.scale = F(c.scale);
        object.drawFlags = 1;
        object.IsVisibleOnScreenToDraw(&game.screen);
        object.PreDraw(&game.screen);
        ASSERT_NE(object.currentBitmap, nullptr);
        EXPECT_EQ(object.drawAngle, F(c.drawAngle));
        EXPECT_EQ(object.drawScale, F(c.drawScale));
        object.Draw(&game.screen);
        ASSERT_EQ(game.drawer.calls.size(), 1u);
        const Recorder::TCall& call = game.drawer.calls[0];
        EXPECT_EQ(call.operation, Recorder::Op_RotatedBitmap);
        EXPECT_EQ(call.source, object.currentBitmap);
        EXPECT_EQ(call.target, &game.screen);
        // Recorded positions are 24.8 fixed point, so pixel 240 is stored as 240 x 256.
        EXPECT_EQ(call.x.Raw(), 240 * 256);
        EXPECT_EQ(call.y.Raw(), 160 * 256);
        // The angle drops from 16.16 to 24.8 by losing its low 8 bits: 359.5 is 23560192 before
        // the shift and 92032 after. The scale below keeps its 16.16 form.
        EXPECT_EQ(call.angle.Raw(), F(c.drawAngle).Raw() >> 8);
        EXPECT_EQ(call.scale, F(c.drawScale));
        EXPECT_EQ(call.flags, 1);
    }
}

TEST_F(BaseObjectTest, DamageOverlayIsAHalfStrengthWhiteSilhouetteOnlyBelowOpacityOne)
{
    struct Case
    {
        FIXED_FLOAT_16 opacity;
        // Strength runs from -255, where nothing is drawn, up to 0 for full strength, so -128 is
        // about half.
        int overlayAlpha;
        bool drawn;
    };
    // Raw 65535 is the largest value below 1 and 65536 is 1 itself, so these cases sit on both
    // sides of the limit. Read as unsigned, the raw value of -1 is 4294901760, far above it.
    const Case cases[] = {
        {F(0), -128, true},
        {FIXED_FLOAT_16::FromRaw(65535), -128, true},
        {F(1), -255, false},
        {F(255), -255, false},
        // Taken as unsigned: a negative opacity is no dark phase.
        {F(-1), -255, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.opacity.Raw());
        game.drawer.Clear();
        CBaseObject object(&game);
        GiveSprite(object);
        object.opacity = c.opacity;
        object.IsVisibleOnScreenToDraw(&game.screen);
        object.PreDraw(&game.screen);
        EXPECT_EQ(object.overlayAlpha, c.overlayAlpha);
        object.DrawDamaged(&game.screen);
        ASSERT_EQ(game.drawer.calls.size(), c.drawn ? 1u : 0u);
        // Nothing was recorded, so calls[0] below would read past the end of an empty list.
        if (!c.drawn)
            continue;
        const Recorder::TCall& call = game.drawer.calls[0];
        EXPECT_EQ(call.operation, Recorder::Op_RotatedBitmapAlphaChannel);
        EXPECT_EQ(call.r, 255);
        EXPECT_EQ(call.g, 255);
        EXPECT_EQ(call.b, 255);
        EXPECT_EQ(call.alpha, -128);
    }
}

TEST_F(BaseObjectTest, AdditiveDrawIsWhiteAtFullStrength)
{
    CBaseObject object(&game);
    GiveSprite(object);
    object.IsVisibleOnScreenToDraw(&game.screen);
    object.PreDraw(&game.screen);
    object.DrawAdditive(&game.screen);
    ASSERT_EQ(game.drawer.calls.size(), 1u);
    EXPECT_EQ(game.drawer.calls[0].operation, Recorder::Op_RotatedBitmapAdditive);
    // The same strength scale as the damage overlay, where 0 is the full end.
    EXPECT_EQ(game.drawer.calls[0].alpha, 0);
    EXPECT_EQ(game.drawer.calls[0].r, 255);
}

TEST_F(BaseObjectTest, AnObjectFarOffTheScreenNeverReachesTheDrawer)
{
    // Never culled by the level, but a level is far wider than any screen:
    // 24.8 positions this large would wrap in the GL path's 16.16.
    CBaseObject object(&game);
    GiveSprite(object);
    object.flags |= OBJECT_FLAG_NEVER_CULLED;
    // At 600 the centre lands on pixel 840, which is 360 past the right edge. The flag makes the
    // visibility test answer true for all three positions, so the draw calls themselves have to
    // drop the object.
    for (double x : {40000.0, -40000.0, 600.0})
    {
        object.position = V(x, 0);
        EXPECT_TRUE(object.IsVisibleOnScreenToDraw(&game.screen));
        object.PreDraw(&game.screen);
        object.Draw(&game.screen);
        object.DrawAdditive(&game.screen);
    }
    EXPECT_TRUE(game.drawer.calls.empty());
    // A big sprite whose centre is off the screen still reaches into it.
    game.AddLoadedSet("big", 1, 400, 400);
    CBaseObject big(&game);
    ASSERT_EQ(big.AddSpriteSet(CommonString("big")), 1);
    // The centre lands on 240 + 400 = 640. The sprite is 400 wide and spans 440 to 840, so its
    // left 40 pixels are on the 480 wide screen.
    big.position = V(400, 0);
    // The answer is left unchecked, since 640 is past the 530 culling margin; the call is needed
    // for the stored position that Draw uses.
    big.IsVisibleOnScreenToDraw(&game.screen);
    big.PreDraw(&game.screen);
    big.Draw(&game.screen);
    EXPECT_EQ(game.drawer.calls.size(), 1u);
}

TEST_F(BaseObjectTest, AnimationOfOneSecondOverTenFramesAdvancesEveryThreePointThreeTicks)
{
    CBaseObject object(&game);
    GiveSprite(object, 10);
    object.animating = true;
    object.animationLength = F(1);
    // 70 ticks cover two whole loops of 33 and the first four ticks of a third, so the wrap is
    // crossed twice.
    for (int tick = 1; tick <= 70; tick++)
    {
        object.RunProcess();
        // One second is 33 ticks. Tick 3 gives 30 / 33 = 0 and tick 4 gives 40 / 33 = 1; tick 32
        // gives 320 / 33 = 9, the last frame, and tick 33 starts again at 0. The index therefore
        // stays below 10.
        const int loopTick = tick % 33;
        SCOPED_TRACE(tick);
        EXPECT_EQ(object.animationTick, loopTick);
        EXPECT_EQ(object.currentFrame, loopTick * 10 / 33);
    }
    object.PreDraw(&game.screen);
    EXPECT_EQ(object.currentBitmap, object.GetSprite(0, object.currentFrame));
}

TEST_F(BaseObjectTest, AnimationWithoutLengthOrWithABadSetIndexShowsFrameZero)
{
    struct Case
    {
        const char* name;
        FIXED_FLOAT_16 length;
        int set;
    };
    // Raw 7 is positive in 16.16 but becomes 0 once its low 8 bits are dropped, so it has to be
    // treated like length 0.
    const Case cases[] = {
        {"length 0", F(0), 0},
        {"length below one 8-bit tick", FIXED_FLOAT_16::FromRaw(7), 0},
        {"negative length", F(-1), 0},
        {"set index past the named sets", F(1), 3},
        {"negative set index", F(1), -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CBaseObject object(&game);
        GiveSprite(object, 4);
        object.animating = true;
        object.animationLength = c.length;
        object.currentSpriteSet = c.set;
        // Starting at frame 2 shows that RunProcess itself resets the frame, as a value left
        // untouched would still read 2.
        object.currentFrame = 2;
        for (int i = 0; i < 5; i++)
            object.RunProcess();
        EXPECT_EQ(object.currentFrame, 0);
    }
}

TEST_F(BaseObjectTest, GetSpriteFallsBackToTheSetsToLoad)
{
    CBaseObject object(&game);
    GiveSprite(object, 5);
    EXPECT_NE(object.GetSprite(0, 4), nullptr);
    EXPECT_EQ(object.GetSprite(0, 5), nullptr);
    EXPECT_EQ(object.GetSprite(-1, 0), nullptr);
    EXPECT_EQ(object.GetSprite(0, -1), nullptr);
    CSpriteSet* six = game.AddLoadedSet("six", 6);
    // Both lists now have a set at index 0, one with 5 frames and one with 6. Frame 4 exists in
    // both and must come from the named set; frame 5 exists only in the set to load; frame 6 is in
    // neither and gives null.
    object.setsToLoad.Add(six);
    EXPECT_EQ(object.GetSprite(0, 5), six->frames[5]);
    EXPECT_EQ(object.GetSprite(0, 4), object.namedSets[0]->frames[4]);
    EXPECT_EQ(object.GetSprite(0, 6), nullptr);
}

TEST_F(BaseObjectTest, AddSpriteSetTakesOnlySetsWithLoadedFrames)
{
    game.AddLoadedSet("loaded", 2);
    // This set claims three frames but none has been loaded, and the next one has no frames to
    // load. Both can be found by name, yet AddSpriteSet must answer 0 and leave namedSets alone.
    game.sprites.AddSpriteSetMulti("defined_only", "x%d", nullptr, 3, 0, false, false);
    game.sprites.AddSpriteSetMulti("no_frames", "x%d", nullptr, 0, 0, false, false);
    CBaseObject object(&game);
    EXPECT_EQ(object.AddSpriteSet(CommonString("missing")), 0);
    EXPECT_EQ(object.AddSpriteSet(CommonString("defined_only")), 0);
    EXPECT_EQ(object.AddSpriteSet(CommonString("no_frames")), 0);
    EXPECT_EQ(object.namedSets.GetCount(), 0);
    EXPECT_EQ(object.AddSpriteSet(CommonString("loaded")), 1);
    EXPECT_EQ(object.namedSets.GetCount(), 1);
}

TEST_F(BaseObjectTest, SpriteReferencesReleasedAreExactlyThoseTaken)
{
    // Another object holds a second reference on each loaded set.
    CSpriteSet* first = game.AddLoadedSet("first", 1);
    CSpriteSet* last = game.AddLoadedSet("last", 1);
    first->refCount = 2;
    last->refCount = 2;
    // Declared outside the block so that it outlives the object whose setsToLoad points at it.
    CSpriteSet undefined; // AddReference answers 0
    {
        CBaseObject object(&game);
        object.setsToLoad.Add(first);
        object.setsToLoad.Add(&undefined);
        object.setsToLoad.Add(last);
        // Loading stops at the first set that gives no reference. The undefined set sits in the
        // middle, so first goes from 2 to 3 while last is never reached and stays at 2.
        EXPECT_EQ(object.LoadSprites(), 0);
        // The flag is set even after a partial load, as there is a reference on first to give
        // back.
        EXPECT_TRUE(object.spritesLoaded);
        EXPECT_EQ(first->refCount, 3);
        EXPECT_EQ(last->refCount, 2);
        // Only the reference really taken is returned. Releasing the whole list would drop last to
        // 1 and take away a reference that belongs to the other object.
        object.ReleaseSprites();
        EXPECT_FALSE(object.spritesLoaded);
        EXPECT_EQ(first->refCount, 2);
        EXPECT_EQ(last->refCount, 2);
        // A level cleared twice releases nothing the second time.
        object.ReleaseSprites();
        object.RemoveSprites();
        EXPECT_EQ(first->refCount, 2);
        EXPECT_EQ(undefined.refCount, 0);
    }
    {
        CBaseObject object(&game);
        object.setsToLoad.Add(first);
        object.setsToLoad.Add(last);
        EXPECT_EQ(object.LoadSprites(), 1);
        // Loading again takes no second reference.
        EXPECT_EQ(object.LoadSprites(), 1);
        EXPECT_EQ(first->refCount, 3);
        EXPECT_EQ(last->refCount, 3);
    }
    // The destructor gave back what the object held, and no more.
    EXPECT_EQ(first->refCount, 2);
    EXPECT_EQ(last->refCount, 2);
    // The other object's two references remain, so the frames must still be there.
    EXPECT_NE(first->frames, nullptr);
}

TEST_F(BaseObjectTest, SavedRecordRoundTripsWithSequentialPointerIds)
{
    CBaseObject a(&game), b(&game);
    GiveSprite(a);
    a.flags = OBJECT_FLAG_VEHICLE | OBJECT_FLAG_FLYING;
    a.identifier = "ID_TEST";
    a.drawingLevel = 7;
    a.position = V(1.5, -2.25);
    a.removed = true;
    a.drawOffset = V(3, 4);
    a.offsetInWorldUnits = true;
    a.angle = F(12.5);
    a.scale = F(2);
    a.opacity = F(100);
    a.blinkCounter = F(3);
    a.animating = true;
    a.animationLength = F(0.5);
    a.animationTick = 9;
    a.currentFrame = 1;
    a.bitmapChosenByObject = true;
    a.drawFlags = 1;
    // Ids are handed out from 1 in the order of the Assign calls, which leaves 0 free to stand for
    // a null pointer.
    CPointerIdAssigner ids;
    ids.Assign(&a);
    ids.Assign(&b);
    EXPECT_EQ(a.GetPointerId(), 1u);
    EXPECT_EQ(b.GetPointerId(), 2u);
    EXPECT_EQ(PointerIdOf(nullptr), 0u);

    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(a.Serialize(out.get(), true), 1);
    const std::vector<uint8_t> bytes = WrittenBytes(*out);
    // 12 four-byte fields, 4 bools, two vectors and the identifier.
    EXPECT_EQ(bytes.size(), 12u * 4 + 4 + 2 * 8 + 4 + 7);

    // This object gets no id from the assigner, so the 1 checked below must have come out of the
    // record.
    CBaseObject c(&game);
    GiveSprite(c);
    std::unique_ptr<CMemoryFile> in = ReadableFile(bytes);
    ASSERT_EQ(c.Serialize(in.get(), false), 1);
    EXPECT_EQ(c.GetPointerId(), 1u);
    EXPECT_EQ(c.flags, a.flags);
    EXPECT_TRUE(c.identifier.IsEqual("ID_TEST"));
    EXPECT_EQ(c.drawingLevel, 7);
    EXPECT_EQ(c.position, a.position);
    EXPECT_TRUE(c.removed);
    EXPECT_EQ(c.drawOffset, a.drawOffset);
    EXPECT_TRUE(c.offsetInWorldUnits);
    EXPECT_EQ(c.angle, a.angle);
    EXPECT_EQ(c.scale, a.scale);
    EXPECT_EQ(c.opacity, a.opacity);
    EXPECT_EQ(c.blinkCounter, a.blinkCounter);
    EXPECT_TRUE(c.animating);
    EXPECT_EQ(c.animationLength, a.animationLength);
    EXPECT_EQ(c.animationTick, 9);
    EXPECT_EQ(c.currentFrame, 1);
    EXPECT_TRUE(c.bitmapChosenByObject);
    EXPECT_EQ(c.drawFlags, 1);
}

TEST_F(BaseObjectTest, SavedRecordKeepsTheClassBitsOfTheObjectItself)
{
    CBaseObject saved(&game);
    saved.flags = OBJECT_FLAG_AI | OBJECT_FLAG_ACTOR | OBJECT_FLAG_DYNAMIC | OBJECT_FLAG_NEVER_CULLED;
    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(saved.Serialize(out.get(), true), 1);
    std::unique_ptr<CMemoryFile> in = ReadableFile(WrittenBytes(*out));
    CBaseObject read(&game);
    // The reader's own class bits differ from the saved ones on purpose. AI, ACTOR and DYNAMIC
    // from the record must be dropped, SHAPE and BACKGROUND must survive, and NEVER_CULLED, which
    // is state and not class, must be taken over.
    read.flags = OBJECT_FLAG_SHAPE | OBJECT_FLAG_BACKGROUND;
    ASSERT_EQ(read.Serialize(in.get(), false), 1);
    EXPECT_EQ(read.flags, uint32_t(OBJECT_FLAG_SHAPE | OBJECT_FLAG_BACKGROUND | OBJECT_FLAG_NEVER_CULLED));
}

TEST_F(BaseObjectTest, SavedRecordWithASpriteSetIndexBeyondTheSetsIsRefused)
{
    // The reader has one set, so 0 is its only valid index; 1 is the first value past the end.
    // Writing accepts all three, and the check happens on reading.
    for (int index : {-1, 1, 5})
    {
        SCOPED_TRACE(index);
        CBaseObject saved(&game);
        saved.currentSpriteSet = index;
        std::unique_ptr<CMemoryFile> out = WritableFile();
        ASSERT_EQ(saved.Serialize(out.get(), true), 1);
        std::unique_ptr<CMemoryFile> in = ReadableFile(WrittenBytes(*out));
        CBaseObject read(&game);
        GiveSprite(read);
        ScopedLogCapture log;
        EXPECT_EQ(read.Serialize(in.get(), false), 0);
        EXPECT_NE(log.All().find("sprite set"), std::string::npos);
    }
}

TEST_F(BaseObjectTest, TruncatedSavedRecordFails)
{
    CBaseObject saved(&game);
    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(saved.Serialize(out.get(), true), 1);
    const std::vector<uint8_t> bytes = WrittenBytes(*out);
    // Steps of 3 cut at field boundaries as well as inside four-byte fields. They begin with an
    // empty file and end at 78 of the 79 bytes, so a record lacking just its last byte is covered.
    for (size_t cut = 0; cut < bytes.size(); cut += 3)
    {
        SCOPED_TRACE(cut);
        std::unique_ptr<CMemoryFile> in =
            ReadableFile(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        CBaseObject read(&game);
        EXPECT_EQ(read.Serialize(in.get(), false), 0);
    }
}

TEST_F(BaseObjectTest, TypePairIsWrittenWhateverTheDirection)
{
    CBaseObject object(&game);
    object.type = OBJECT_TYPE_CAR;
    object.variant = 3;
    std::unique_ptr<CMemoryFile> out = WritableFile();
    EXPECT_EQ(object.SerializeType(out.get()), 1);
    // Two 32-bit numbers with the low byte first: the type, 18 for a car, then the variant.
    // SerializeType takes no direction argument and just writes.
    const std::vector<uint8_t> expected = {18, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(WrittenBytes(*out), expected);
}

} // namespace
