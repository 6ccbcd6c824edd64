/*
 * Checks how the save and module folders are chosen and that missing folders are created, inside a
 * fresh directory under /tmp. The chosen folders and the environment variables belong to the whole
 * process, so the fixture clears them to keep one test's choice out of the next.
 */
#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace
{

class FoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/folders_test_XXXXXX";
        // mkdtemp fills in the six X characters in place, hence a writable array that is copied to
        // root only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        unsetenv("TUNNELREX_SAVE_DIR");
        unsetenv("TUNNELREX_DATA");
    }
    void TearDown() override
    {
        PlatformFolders_SetModuleDirectory("");
        PlatformFolders_SetSaveDirectory("");
        unsetenv("XDG_DATA_HOME");
        std::string command = "rm -rf '" + root + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static bool IsDirectory(const std::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    std::string root;
};

TEST_F(FoldersTest, SaveFolderIsMadeAndEndsInASlash)
{
    PlatformFolders_SetSaveDirectory(root + "/a/b");
    EXPECT_EQ(PlatformFolders_SaveDirectory(), root + "/a/b/");
    EXPECT_TRUE(IsDirectory(root + "/a/b"));

    // With the explicit folder emptied, the environment variable decides; once that is unset,
    // XDG_DATA_HOME does, with tunnelrex added. Its value below already ends in a slash, which
    // must not be doubled.
    PlatformFolders_SetSaveDirectory("");
    setenv("TUNNELREX_SAVE_DIR", (root + "/env").c_str(), 1);
    EXPECT_EQ(PlatformFolders_SaveDirectory(), root + "/env/");
    unsetenv("TUNNELREX_SAVE_DIR");

    setenv("XDG_DATA_HOME", (root + "/xdg/").c_str(), 1);
    EXPECT_EQ(PlatformFolders_SaveDirectory(), root + "/xdg/tunnelrex/");
    EXPECT_TRUE(IsDirectory(root + "/xdg/tunnelrex"));
}

TEST_F(FoldersTest, ModuleFolderComesFromTheSwitchElseBesideTheProgram)
{
    PlatformFolders_SetModuleDirectory(root);
    EXPECT_EQ(PlatformFolders_ModuleDirectory(), root + "/");
    PlatformFolders_SetModuleDirectory("");
    std::string beside = PlatformFolders_ModuleDirectory();
    // Needed before the substr: for a shorter string, size() - 6 would wrap around.
    ASSERT_GE(beside.size(), 6u);
    EXPECT_EQ(beside.substr(beside.size() - 6), "/data/");
}

TEST_F(FoldersTest, MakeDirectoriesFailsUnderAFile)
{
    std::string file = root + "/file";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_FALSE(PlatformMakeDirectories(file + "/sub/"));
    EXPECT_TRUE(PlatformMakeDirectories(root + "/x/y/z/"));
}

} // namespace
