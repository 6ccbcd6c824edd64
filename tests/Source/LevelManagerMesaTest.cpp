// The first frame of each demo level, built from the demo pack and drawn by
// the GL renderer on Mesa (headless EGL): the backdrop composite with its
// perspective road, far picture, sky and front layers. Each frame is saved
// to the build folder for looking.
#include "GameDataStorage.h"
#include "LevelManager.h"
#include "LevelTestGame.h"
#include "LogCapture.h"
#include "PackMesaGame.h"
#include "QuandelImageRotatorScaler.h"
#include "iPhoneZipFileReader.h"
#include "src/GLImageTestSupport.h"
#include "src/GLLayerState.h"
#include "src/MesaFrameSupport.h"
#include "src/MesaFrameTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace
{

// Holds what the renderer needs from a game while the world is drawn: the window and the location
// name live here, and level is borrowed from the test. GetWorldServices returns null until the
// test assigns level, so the data store loads its lists with no world present.
class CLevelMesaGame : public CPackMesaGame
{
public:
    CLevelMesaGame() { window.log = &windowLog; }

    IWorldServices* GetWorldServices() override { return level; }
    IPlayWindow* GetPlayWindow() override { return &window; }
    CommonString GetLocationName() override { return CommonString(location.c_str()); }

    level_test::CLevelTestWindow window;
    std::vector<std::string> windowLog;
    CLevelManager* level = nullptr;
    std::string location;
};

class LevelMesa : public MesaFrameTest
{
};

} // namespace

TEST_F(LevelMesa, EachDemoLevelsFirstFrameShowsItsBackdrop)
{
    // The id picks the record and the location name; the mode goes to the window before the level
    // exists, so loading and drawing both see it.
    struct Case
    {
        const char* id;
        int mode;
    };
    const Case cases[] = {
        {"level1", 0}, {"dash_game", 2}, {"crates_game", 3}, {"countdown_game", 5}, {"survival1", 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        CLevelMesaGame game;
        ASSERT_TRUE(game.opened);
        ASSERT_NE(game.m_pScreen, nullptr);
        CGameDataStorage store(&game);
        ScopedLogCapture log;
        ASSERT_EQ(store.LoadLevelsList("levels"), 1) << log.All();
        ASSERT_EQ(store.LoadLevelsInfo(), 1) << log.All();
        ASSERT_EQ(store.LoadMiniGameLevelsList("minigames"), 1) << log.All();
        ASSERT_EQ(store.LoadMiniGameLevelsInfo(), 1) << log.All();
        ASSERT_EQ(store.LoadSurvivalLevelsList("survival_levels"), 1) << log.All();
        ASSERT_EQ(store.LoadSurvivalLevelsInfo(), 1) << log.All();
        const CGameDataStorage::TLevelData* record = store.GetLevelInfo(c.id);
        ASSERT_NE(record, nullptr);

        // The location, mode and camera are set before the level manager is constructed, so
        // nothing it does can see the previous or default values.
        game.location = c.id;
        game.window.gameMode = c.mode;
        // The surface line 200 pixels down the screen.
        game.window.camera.m_vCamera = level_test::V(240, 200);
        CLevelManager level(&game);
        // The level is declared after the game and is therefore destroyed first, while the game it
        // points to still exists.
        game.level = &level;
        // No worm class in these runs: the level is built without one.
        CGameDataStorage::TLevelData withoutWorm;
        // Leaving objects out is what keeps the worm away. The spawn points and forced bounds are
        // not copied either, so a new record field that affects the picture must be added here by
        // hand.
        withoutWorm.name = record->name;
        withoutWorm.layout_file = record->layout_file;
        withoutWorm.layout_bg = record->layout_bg;
        withoutWorm.layout_bg_after_road = record->layout_bg_after_road;
        withoutWorm.layout_bg_road = record->layout_bg_road;
        withoutWorm.layout_bg_far = record->layout_bg_far;
        withoutWorm.active_area[0] = record->active_area[0];
        withoutWorm.active_area[1] = record->active_area[1];
        withoutWorm.max_objects = record->max_objects;
        withoutWorm.layer_count = record->layer_count;
        // Only the first layer_count entries of each layer array are copied, and the seven arrays
        // must stay in step, since one index describes one layer.
        for (int i = 0; i < record->layer_count; i++)
        {
            withoutWorm.layer_image[i] = record->layer_image[i];
            withoutWorm.layer_z[i] = record->layer_z[i];
            withoutWorm.layer_x[i] = record->layer_x[i];
            withoutWorm.layer_y[i] = record->layer_y[i];
            withoutWorm.layer_pulse[i] = record->layer_pulse[i];
            withoutWorm.layer_alpha[i] = record->layer_alpha[i];
            withoutWorm.layer_alpha_step[i] = record->layer_alpha_step[i];
        }
        ASSERT_EQ(level.CreateLevel(withoutWorm), 1) << log.All();
        // The count is one more than the steps that load something: four background slots, then
        // one step per layer. With two layers it is 7, and steps 0 to 5 do the loading.
        for (int step = 0; step < level.GetNumLocationsBitmaps() - 1; step++)
            ASSERT_EQ(level.LoadLocationBitmapByStep(step), 1) << step << " " << log.All();
        ASSERT_TRUE(level.imagesLoaded);
        // RunLevel returns 0 until the images are loaded, so it has to follow the whole step loop.
        ASSERT_EQ(level.RunLevel(false), 1);
        for (IDibBitmap* image : level.backgroundImages)
            EXPECT_NE(image, nullptr);

        game.m_pScreen->HWBeginScene();
        game.m_pScreen->ClearBitmap(0, 0, 0);
        level.Draw(game.m_pScreen.get());
        const std::vector<uint16_t> frame = LandscapeFrame(game.m_pScreen.get());
        SaveForLooking(frame, (std::string("level_first_frame_") + c.id + ".png").c_str());

        // The ground picture lies below the surface line, the road and the
        // pictures behind it above, and the backdrop has many colours.
        std::set<uint16_t> colours(frame.begin(), frame.end());
        // The set keeps one copy of each 16-bit pixel value, so an empty or nearly flat frame
        // fails here even if the three sampled pixels happen to be lit.
        EXPECT_GT(colours.size(), 20u);
        // Pixels are stored row by row, so row 230, column 240 is 230 * width + 240. With the
        // surface at row 200, the samples lie 30 rows below it, then 5 and 50 rows above it. The
        // frame was cleared to 0, so 0 means nothing was drawn there.
        EXPECT_NE(frame[size_t(230) * kMesaFrameW + 240], 0) << "ground";
        EXPECT_NE(frame[size_t(195) * kMesaFrameW + 240], 0) << "road";
        EXPECT_NE(frame[size_t(150) * kMesaFrameW + 240], 0) << "behind the road";
        EXPECT_EQ(game.windowLog.front(), "dino eye");
    }
}
