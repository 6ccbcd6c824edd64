/*
 * Writes small JPEG and PNG files into the image folders of a scratch game, loads them through the
 * ImageLoad functions and checks the RGB565 plane, the alpha plane, the sizes and the log. Files
 * go to disk before the load, and the 2x mode is set first where a test needs it, since both
 * decide which candidate is taken. A successful load hands back a bitmap that the test deletes, or
 * the caller's own bitmap if one was passed in; a refused load returns null and leaves the
 * caller's bitmap alive. Solid colours and computed patterns make the expected words derivable by
 * hand.
 */
#include "ImageLoad.h"

#include "ImageTestSupport.h"
#include "LogCapture.h"
#include "MemFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// libjpeg's header uses FILE without including <cstdio> itself.
#include <jpeglib.h>

namespace
{

using imagefiles::JpegKind;
using imagefiles::PngKind;
using imagefiles::RgbaImage;

// Which of the candidate files was decoded: each is a solid colour of its own.
enum Source
{
    NONE,
    JPG_1X,
    JPG_2X,
    PNG_1X,
    PNG_2X
};

// Tells the source by the first pixel alone. The limits are loose because JPEG colours can come
// back slightly off; a missing bitmap, or one without a colour plane, counts as NONE.
Source Identify(IDibBitmap* bitmap)
{
    if (!bitmap || !bitmap->GetBits())
        return NONE;
    uint16_t p = bitmap->GetBits()[0];
    // Splits the word into 5 bits of red, 6 of green and 5 of blue: pure green 0x07E0 gives r = 0,
    // g = 63, b = 0 and so means JPG_2X.
    int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    if (r > 24 && g < 16 && b < 8)
        return JPG_1X;
    if (g > 48 && r < 8 && b < 8)
        return JPG_2X;
    if (b > 24 && r < 8 && g < 16)
        return PNG_1X;
    if (r > 24 && g > 48 && b > 24)
        return PNG_2X;
    return NONE;
}

struct CandidateFiles
{
    int jpg1x, jpg2x, png1x, png2x; // sizes of the 1x image written (0: absent); 2x files are double
};

// The colours here and the limits in Identify belong together and must change together. A size of
// 20 writes a 20x10 image as the 1x file and a 40x20 image as the 2x file, so both describe the
// same picture.
void WriteCandidates(CImageTestGame& game, const std::string& name, const CandidateFiles& f)
{
    if (f.jpg1x)
        WriteJpegFile(game.Image(name + ".jpg"), SolidImage(f.jpg1x, f.jpg1x / 2, 255, 0, 0));
    if (f.jpg2x)
        WriteJpegFile(game.Image2x(name + ".jpg"), SolidImage(2 * f.jpg2x, f.jpg2x, 0, 255, 0));
    if (f.png1x)
        WritePngFile(game.Image(name + ".png"), SolidImage(f.png1x, f.png1x / 2, 0, 0, 255));
    if (f.png2x)
        WritePngFile(game.Image2x(name + ".png"), SolidImage(2 * f.png2x, f.png2x, 255, 255, 255));
}

// Counts the files the loaders try to open: every lookup of a candidate.
class CLookupCountingGame : public CImageTestGame
{
public:
    // A memory file that reports its opens to the game that made it. It holds a reference to that
    // game's counter and so must not outlive the game.
    class CCountingFile : public CMemoryFile
    {
    public:
        explicit CCountingFile(int& count) : m_Count(count) {}
        int Open(CGameBase* game, const char* path, unsigned int mode) override
        {
            // Counted before the open is tried, so names that do not exist count too.
            ++m_Count;
            return CMemoryFile::Open(game, path, mode);
        }
        int& m_Count;
    };
    IMemFile* CreateMemoryFileObject() override { return new CCountingFile(m_nLookups); }
    int m_nLookups = 0;
};

TEST(ImageLoad, CandidateOrderOverModesAndFilesPresent)
{
    struct Case
    {
        const char* label;
        bool mode2x;
        CandidateFiles files;
        const char* suffix; // appended to the name passed in
        Source expected;
        int planeWidth, planeHeight;
        bool is2x;
        // The width in 1x units: a plane 40 pixels wide that is marked 2x reports 20, while an
        // unmarked plane reports its own width.
        int reportedWidth;
        int lookups; // one a candidate file tried, the JPEG's companion included
    };
    // In 1x mode the order is 1x JPEG, 2x JPEG, 1x PNG, 2x PNG; in 2x mode it is 2x PNG, 2x JPEG,
    // 1x JPEG, 1x PNG. A JPEG that is found adds two lookups for its absent companion. So the 1x
    // JPEG costs 1 + 2 = 3 in 1x mode and 3 + 2 = 5 in 2x mode, and the 1x PNG costs 3 and 4.
    const Case cases[] = {
        {"1x prefers the JPEG", false, {20, 0, 20, 0}, "", JPG_1X, 20, 10, false, 20, 3},
        {".png is dropped, JPEG first", false, {20, 0, 20, 0}, ".png", JPG_1X, 20, 10, false, 20, 3},
        {".jpg is dropped too", false, {0, 0, 20, 0}, ".jpg", PNG_1X, 20, 10, false, 20, 3},
        {"upper-case extension stays", false, {20, 0, 20, 0}, ".PNG", NONE, 0, 0, false, 0, 4},
        {"1x PNG when no JPEG", false, {0, 0, 20, 0}, "", PNG_1X, 20, 10, false, 20, 3},
        {"1x halves a lone 2x JPEG", false, {0, 20, 0, 0}, "", JPG_2X, 20, 10, false, 20, 4},
        {"1x halves a lone 2x PNG", false, {0, 0, 0, 20}, "", PNG_2X, 20, 10, false, 20, 4},
        {"1x keeps to 1x files", false, {20, 20, 20, 20}, "", JPG_1X, 20, 10, false, 20, 3},
        {"2x PNG beats every JPEG", true, {20, 20, 20, 20}, "", PNG_2X, 40, 20, true, 20, 1},
        {"2x JPEG before the 1x one", true, {20, 20, 20, 0}, "", JPG_2X, 40, 20, true, 20, 4},
        {"2x falls back to the 1x JPEG", true, {20, 0, 20, 0}, "", JPG_1X, 20, 10, false, 20, 5},
        {"2x falls back to the 1x PNG", true, {0, 0, 20, 0}, "", PNG_1X, 20, 10, false, 20, 4},
        {"nothing there", true, {0, 0, 0, 0}, "", NONE, 0, 0, false, 0, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CLookupCountingGame game;
        game.Set2xMode(c.mode2x);
        WriteCandidates(game, "menu", c.files);
        IDibBitmap* bitmap = ImageLoad(&game, (game.Image("menu") + c.suffix).c_str(), nullptr);
        // Compared ahead of the null check, so the cases that find nothing have their lookups
        // checked as well.
        EXPECT_EQ(game.m_nLookups, c.lookups);
        EXPECT_EQ(Identify(bitmap), c.expected);
        if (!bitmap)
        {
            EXPECT_EQ(c.expected, NONE);
            continue;
        }
        EXPECT_EQ(Soft(bitmap)->pixelWidth, c.planeWidth);
        EXPECT_EQ(Soft(bitmap)->pixelHeight, c.planeHeight);
        EXPECT_EQ(Soft(bitmap)->is2xImage != 0, c.is2x);
        EXPECT_EQ(Soft(bitmap)->width, c.reportedWidth);
        delete bitmap;
    }
}

// Names are cut only when at least five characters long, so test names
// relative to the scratch folder.
TEST(ImageLoad, ShortNamesKeepTheirExtension)
{
    CImageTestGame game;
    char previous[4096];
    ASSERT_TRUE(getcwd(previous, sizeof previous));
    // The working directory belongs to the whole process, so it is put back at the end for the
    // tests that follow.
    ASSERT_EQ(chdir(game.m_Folder.c_str()), 0);
    WritePngFile("a.png", SolidImage(4, 4, 0, 0, 255));
    WriteJpegFile("a.jpg", SolidImage(4, 4, 255, 0, 0));
    // "a.png" has five characters: it is cut to "a", and the red a.jpg wins. ".png" has four and
    // is kept whole, so the file found for it is ".png.png", which is blue.
    WritePngFile(".png.png", SolidImage(2, 2, 0, 0, 255));
    IDibBitmap* five = ImageLoad(&game, "a.png", nullptr);
    IDibBitmap* four = ImageLoad(&game, ".png", nullptr);
    EXPECT_EQ(Identify(five), JPG_1X);
    EXPECT_EQ(Identify(four), PNG_1X);
    delete five;
    delete four;
    ASSERT_EQ(chdir(previous), 0);
}

TEST(ImageLoad, TwoXFilesInOneXModeAreReducedWhileDecoding)
{
    CImageTestGame game;
    // Odd sizes part the two formats: the JPEG decoder rounds up, 201x101 to 101x51, while the PNG
    // path drops the last column and row and gives 100x50.
    WriteJpegFile(game.Image2x("even.jpg"), SolidImage(200, 100, 10, 20, 30));
    WriteJpegFile(game.Image2x("odd.jpg"), SolidImage(201, 101, 10, 20, 30));
    // Blocks with sums that do not divide evenly show the truncation.
    RgbaImage odd(201, 101);
    // In a 2x2 block red and alpha are 255 at two of the four pixels, green is 7 in the odd column
    // and blue is 15 in the odd row. All whole blocks therefore have the same sums.
    for (int y = 0; y < 101; ++y)
        for (int x = 0; x < 201; ++x)
            odd.Set(x, y, (x + y) % 2 ? 255 : 0, (x % 2) ? 7 : 0, y % 2 ? 15 : 0, (x + y) % 2 ? 255 : 0);
    WritePngFile(game.Image2x("odd.png"), odd);

    struct Case
    {
        const char* name;
        int w, h;
    };
    const Case cases[] = {{"even.jpg", 100, 50}, {"odd.jpg", 101, 51}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IDibBitmap* bitmap = ImageLoad_JPG(&game, game.Image(c.name).c_str(), nullptr);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(Soft(bitmap)->pixelWidth, c.w);
        EXPECT_EQ(Soft(bitmap)->pixelHeight, c.h);
        EXPECT_FALSE(Soft(bitmap)->is2xImage);
        delete bitmap;
    }
    IDibBitmap* png = ImageLoad_PNG(&game, game.Image("odd.png").c_str(), nullptr);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(Soft(png)->pixelWidth, 100);
    EXPECT_EQ(Soft(png)->pixelHeight, 50);
    EXPECT_FALSE(Soft(png)->is2xImage);
    // Each block: red sum 510, green sum 14, blue sum 30, alpha sum 510.
    const uint16_t expected = uint16_t((510 >> 5) << 11 | (14 >> 4) << 5 | (30 >> 5));
    // The sums shift down to 15, 0 and 0, which makes the word 0x7800; rounding to nearest would
    // give 16, 1 and 1. The second index, 99 + 49 * 100 = 4999, is the last pixel of the plane.
    EXPECT_EQ(png->GetBits()[0], expected);
    EXPECT_EQ(png->GetBits()[99 + 49 * 100], expected);
    ASSERT_NE(png->GetAlphaBits(), nullptr);
    EXPECT_EQ(png->GetAlphaBits()[0], 510 >> 2);
    delete png;
}

TEST(ImageLoad, PixelsBecomeTruncatedRgb565)
{
    CImageTestGame game;
    WriteJpegFile(game.Image("white.jpg"), SolidImage(8, 8, 255, 255, 255), JpegKind::Grey);
    WriteJpegFile(game.Image("dark.jpg"), SolidImage(8, 8, 4, 4, 4), JpegKind::Grey);
    WritePngFile(game.Image("colour.png"), SolidImage(3, 2, 0x87, 0x46, 0x2f), PngKind::Rgb);

    struct Case
    {
        const char* name;
        uint16_t pixel;
    };
    // A grey of 4 shows the cut: 4 >> 3 = 0 for red and blue, but 4 >> 2 = 1 for green, whose
    // lowest bit is 0x0020. Likewise 0x87, 0x46, 0x2f become 16, 17 and 5.
    const Case cases[] = {{"white", 0xFFFF}, {"dark", 0x0020}, {"colour", Rgb565(0x87, 0x46, 0x2f)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IDibBitmap* bitmap = ImageLoad(&game, game.Image(c.name).c_str(), nullptr);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->GetBits()[0], c.pixel);
        EXPECT_EQ(bitmap->GetAlphaBits(), nullptr);
        delete bitmap;
    }
}

TEST(ImageLoad, PngAlphaIsKeptOnlyWhenSomePixelIsNotOpaque)
{
    CImageTestGame game;
    RgbaImage palette(4, 1);
    palette.Set(0, 0, 255, 0, 0, 255);
    palette.Set(1, 0, 0, 255, 0, 0);
    palette.Set(2, 0, 0, 0, 255, 128);
    palette.Set(3, 0, 255, 0, 0, 255);
    WritePngFile(game.Image("palette.png"), palette, PngKind::Palette);
    // This file has an alpha channel, but with 255 throughout; the loader must judge the values
    // and not the file's format.
    WritePngFile(game.Image("opaque_rgba.png"), SolidImage(4, 4, 9, 9, 9, 255), PngKind::Rgba);
    RgbaImage almost = SolidImage(4, 4, 9, 9, 9, 255);
    // One pixel at 254, the last one, is enough to keep the plane. A loader that stopped looking
    // early, or took nearly opaque for opaque, would fail at index 3 + 3 * 4 = 15.
    almost.Set(3, 3, 9, 9, 9, 254);
    WritePngFile(game.Image("almost.png"), almost, PngKind::Rgba);
    RgbaImage grey(2, 1);
    grey.Set(0, 0, 200, 200, 200);
    grey.Set(1, 0, 100, 100, 100);
    WritePngFile(game.Image("grey.png"), grey, PngKind::Grey);

    IDibBitmap* p = ImageLoad(&game, game.Image("palette").c_str(), nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->GetAlphaBits(), nullptr);
    EXPECT_EQ(p->GetAlphaBits()[0], 255);
    EXPECT_EQ(p->GetAlphaBits()[1], 0);
    EXPECT_EQ(p->GetAlphaBits()[2], 128);
    EXPECT_EQ(p->GetBits()[2], Rgb565(0, 0, 255));
    delete p;

    IDibBitmap* opaque = ImageLoad(&game, game.Image("opaque_rgba").c_str(), nullptr);
    ASSERT_NE(opaque, nullptr);
    EXPECT_EQ(opaque->GetAlphaBits(), nullptr);
    delete opaque;

    IDibBitmap* kept = ImageLoad(&game, game.Image("almost").c_str(), nullptr);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->GetAlphaBits(), nullptr);
    EXPECT_EQ(kept->GetAlphaBits()[0], 255);
    EXPECT_EQ(kept->GetAlphaBits()[15], 254);
    delete kept;

    IDibBitmap* g = ImageLoad(&game, game.Image("grey").c_str(), nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetBits()[0], Rgb565(200, 200, 200));
    EXPECT_EQ(g->GetBits()[1], Rgb565(100, 100, 100));
    delete g;
}

TEST(ImageLoad, JpegCompanionGivesTheAlphaPlane)
{
    CImageTestGame game;
    // Transparent except for an opaque 8x8 square in the middle. Index 0 lies outside the square
    // and index 8 * 16 + 8 is pixel (8, 8) inside it; the checks allow 8 levels because the
    // companion is itself a lossy JPEG.
    RgbaImage badge = SolidImage(16, 16, 200, 100, 50, 0);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            badge.Set(x, y, 200, 100, 50, 255);
    WriteJpegFile(game.Image("badge.jpg"), badge);
    WriteJpegFile(game.Image("badge_a.jpg"), badge, JpegKind::Alpha);
    // A colour companion gives its red channel.
    WriteJpegFile(game.Image("red.jpg"), SolidImage(8, 8, 0, 0, 0));
    // Red 200 beside green and blue 10 tells the red channel from a brightness, which would be
    // about 67 and far outside the tolerance of 3.
    WriteJpegFile(game.Image("red_a.jpg"), SolidImage(8, 8, 200, 10, 10));

    IDibBitmap* bitmap = ImageLoad(&game, game.Image("badge").c_str(), nullptr);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bitmap->GetAlphaBits(), nullptr);
    EXPECT_LE(bitmap->GetAlphaBits()[0], 8);
    EXPECT_GE(bitmap->GetAlphaBits()[8 * 16 + 8], 247);
    delete bitmap;

    IDibBitmap* red = ImageLoad(&game, game.Image("red").c_str(), nullptr);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(red->GetAlphaBits(), nullptr);
    EXPECT_NEAR(red->GetAlphaBits()[0], 200, 3);
    delete red;
}

// An earlier image's alpha never survives into a new image that brings none,
// and a companion of the wrong size is not taken.
TEST(ImageLoad, ReloadingIntoACallersBitmapDropsStaleAlpha)
{
    CImageTestGame game;
    WritePngFile(game.Image("soft.png"), SolidImage(8, 8, 1, 2, 3, 100));
    WritePngFile(game.Image("hard.png"), SolidImage(4, 4, 1, 2, 3, 255), PngKind::Rgb);
    WriteJpegFile(game.Image("plain.jpg"), SolidImage(6, 6, 1, 2, 3));
    WriteJpegFile(game.Image("wrong.jpg"), SolidImage(6, 6, 1, 2, 3));
    WriteJpegFile(game.Image("wrong_a.jpg"), SolidImage(12, 6, 255, 255, 255), JpegKind::Grey);
    // Of the earlier image's size, so only the companion rule drops its alpha.
    WriteJpegFile(game.Image("plain8.jpg"), SolidImage(8, 8, 1, 2, 3));
    WriteJpegFile(game.Image("wrong8.jpg"), SolidImage(8, 8, 1, 2, 3));
    WriteJpegFile(game.Image("wrong8_a.jpg"), SolidImage(16, 8, 255, 255, 255), JpegKind::Grey);

    // One bitmap goes through the whole list of loads, and the loader must hand back that same
    // object.
    IDibBitmap* bitmap = game.CreateBitmapObject();
    struct Case
    {
        const char* name;
        int width;
    };
    // "soft" comes before each of the other names so that there is an alpha plane to drop. Without
    // it a later case could pass merely because the case before had already removed the plane.
    const Case cases[] = {{"soft", 8},  {"hard", 4}, {"soft", 8},   {"plain", 6}, {"soft", 8},
                          {"wrong", 6}, {"soft", 8}, {"plain8", 8}, {"soft", 8},  {"wrong8", 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ImageLoad(&game, game.Image(c.name).c_str(), bitmap), bitmap);
        EXPECT_EQ(Soft(bitmap)->pixelWidth, c.width);
        EXPECT_EQ(bitmap->GetAlphaBits() != nullptr, std::strcmp(c.name, "soft") == 0);
    }
    delete bitmap;
}

// Writes the first keep bytes, or all of them if there are fewer.
void WriteTruncated(const std::string& path, const std::vector<uint8_t>& bytes, size_t keep)
{
    WriteFileBytes(path,
                   std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(std::min(keep, bytes.size()))));
}

TEST(ImageLoad, DamagedOrUnsupportedFilesFailAndKeepTheCallersBitmap)
{
    CImageTestGame game;
    // The images are encoded in memory so that they can be cut at a chosen byte before they are
    // written.
    std::vector<uint8_t> png, jpeg;
    imagefiles::EncodePng(CoordinateImage(64, 64), {PngKind::Rgba, false}, png);
    imagefiles::EncodeJpeg(CoordinateImage(64, 64), {JpegKind::Rgb, 90, false}, jpeg);
    WriteTruncated(game.Image("short.png"), png, png.size() / 2);
    // Twenty bytes are the 8-byte PNG signature, the length and type of the first chunk and the
    // width; the file ends before the height.
    WriteTruncated(game.Image("header.png"), png, 20);
    WriteFileBytes(game.Image("empty.png"), {});
    WriteFileBytes(game.Image("empty.jpg"), {});
    WriteFileBytes(game.Image("garbage.jpg"), std::vector<uint8_t>(100, 0x42));
    WritePngFile(game.Image("interlaced.png"), CoordinateImage(8, 8), PngKind::Rgba, true);
    // One pixel over the limit in width and one pixel high: the size rule is tested without a
    // large image.
    WritePngFile(game.Image("huge.png"), SolidImage(IMAGE_MAX_SIDE + 1, 1, 0, 0, 0));
    WriteJpegFile(game.Image("huge.jpg"), SolidImage(IMAGE_MAX_SIDE + 1, 1, 0, 0, 0));
    WriteJpegFile(game.Image("cmyk.jpg"), SolidImage(8, 8, 10, 20, 30, 40), JpegKind::Cmyk);

    struct Case
    {
        const char* file;
        bool jpeg;
    };
    const Case cases[] = {{"short.png", false},      {"header.png", false}, {"empty.png", false},
                          {"interlaced.png", false}, {"huge.png", false},   {"missing.png", false},
                          {"empty.jpg", true},       {"garbage.jpg", true}, {"huge.jpg", true},
                          {"cmyk.jpg", true},        {"missing.jpg", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::string path = game.Image(c.file);
        // Made by the loader: deleted on failure (the leak check sees it).
        EXPECT_EQ(c.jpeg ? ImageLoad_JPG(&game, path.c_str(), nullptr)
                         : ImageLoad_PNG(&game, path.c_str(), nullptr),
                  nullptr);
        // The caller's own bitmap stays alive and usable.
        IDibBitmap* own = game.CreateBitmapObject();
        // The bitmap gets real contents first. Clearing it after the refused load writes to its
        // plane, which a memory checker would report had the loader freed the object.
        ASSERT_TRUE(own->Create(3, 3));
        EXPECT_EQ(c.jpeg ? ImageLoad_JPG(&game, path.c_str(), own) : ImageLoad_PNG(&game, path.c_str(), own),
                  nullptr);
        own->ClearBitmap(1, 2, 3);
        delete own;
    }
}

TEST(ImageLoad, JpegErrorsLeaveTheLibraryMessage)
{
    CImageTestGame game;
    WriteFileBytes(game.Image("empty.jpg"), {});
    // The message buffer is global and keeps its text between loads, so it is emptied to be sure
    // that what is found there comes from this load.
    szJPGLastError[0] = 0;
    EXPECT_EQ(ImageLoad_JPG(&game, game.Image("empty.jpg").c_str(), nullptr), nullptr);
    // Leaving out the first letter makes the match independent of its case.
    EXPECT_NE(std::strstr(szJPGLastError, "mpty"), nullptr) << szJPGLastError;
}

TEST(ImageLoad, JpegThatEndsEarlyStillDecodes)
{
    CImageTestGame game;
    std::vector<uint8_t> jpeg;
    imagefiles::EncodeJpeg(CoordinateImage(64, 64), {JpegKind::Rgb, 90, false}, jpeg);
    // Cut inside the scan data, after the start-of-scan marker.
    size_t scan = 0;
    // Finds the first 0xFF 0xDA pair. Zero can stand for "not found" because a JPEG begins with
    // 0xFF 0xD8, so the marker cannot be at index 0.
    for (size_t i = 0; i + 1 < jpeg.size() && !scan; ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            scan = i;
    ASSERT_GT(scan, 0u);
    // Keeps all headers and half of what follows the marker: with the marker at 600 in a file of
    // 1000 bytes, 800 remain. The decoder can start, runs out of data partway and must still
    // deliver the full 64-pixel width.
    WriteTruncated(game.Image("cut.jpg"), jpeg, scan + (jpeg.size() - scan) / 2);
    IDibBitmap* bitmap = ImageLoad_JPG(&game, game.Image("cut.jpg").c_str(), nullptr);
    ASSERT_NE(bitmap, nullptr) << szJPGLastError;
    EXPECT_EQ(Soft(bitmap)->pixelWidth, 64);
    delete bitmap;
}

TEST(ImageLoad, ProgressiveJpegAndStreamReading)
{
    CImageTestGame game;
    std::vector<uint8_t> jpeg;
    imagefiles::EncodeJpeg(SolidImage(24, 16, 255, 255, 255), {JpegKind::Grey, 100, true}, jpeg);
    // The stream reader starts where the file stands.
    std::vector<uint8_t> withPrefix = {'N', 'E', 'W', 'S'};
    // Four foreign bytes stand before the image and the file is moved past them. A reader that
    // went back to the start would meet "NEWS" instead of a JPEG and fail.
    withPrefix.insert(withPrefix.end(), jpeg.begin(), jpeg.end());
    WriteFileBytes(game.Path("news.bin"), withPrefix);
    CMemoryFile file;
    ASSERT_TRUE(file.Open(&game, game.Path("news.bin").c_str(), FILE_MODE_READ));
    ASSERT_TRUE(file.Seek(4, FILE_SEEK_START));
    IDibBitmap* bitmap = ImageLoad_JPG_FromStream(&game, &file, nullptr);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(Soft(bitmap)->pixelWidth, 24);
    EXPECT_EQ(bitmap->GetBits()[0], 0xFFFF);
    delete bitmap;
}

TEST(ImageLoad, AlphaLoadersFillOnlyTheAlphaPlane)
{
    CImageTestGame game;
    WriteJpegFile(game.Image("mask.jpg"), SolidImage(8, 4, 255, 255, 255), JpegKind::Grey);
    WritePngFile(game.Image("pmask.png"), SolidImage(6, 3, 0, 0, 0, 77));
    WritePngFile(game.Image("solid.png"), SolidImage(6, 3, 0, 0, 0), PngKind::Rgb);

    // With no bitmap passed in, the loader makes one that has an alpha plane and no colour plane,
    // so GetBits must be null.
    IDibBitmap* j = ImageLoad_Alpha(&game, game.Image("mask").c_str(), nullptr);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->GetBits(), nullptr);
    EXPECT_EQ(j->GetAlphaBits()[0], 255);
    delete j;

    IDibBitmap* p = ImageLoad_Alpha(&game, game.Image("pmask").c_str(), nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetBits(), nullptr);
    // Index 17 is the last of the 6 * 3 pixels, so the whole plane has to be filled, not just its
    // first row.
    EXPECT_EQ(p->GetAlphaBits()[17], 77);
    delete p;

    IDibBitmap* s = ImageLoad_Alpha(&game, game.Image("solid").c_str(), nullptr);
    ASSERT_NE(s, nullptr);
    // The PNG is black and has no alpha of its own, so 255 cannot come from its colour: an image
    // without alpha counts as opaque.
    EXPECT_EQ(s->GetAlphaBits()[0], 255);
    delete s;
}

TEST(ImageLoad, CanOpenImageFile2xOnlyIn2xModeWithTheCopy)
{
    CImageTestGame game;
    // Just the 2x copy is written. The function is asked with the 1x path, although no such file
    // exists, and must answer for the copy: no in 1x mode, yes in 2x mode.
    WritePngFile(game.Image2x("x.png"), SolidImage(2, 2, 0, 0, 0));
    EXPECT_FALSE(CanOpenImageFile2x(&game, game.Image("x.png").c_str()));
    game.Set2xMode(true);
    EXPECT_TRUE(CanOpenImageFile2x(&game, game.Image("x.png").c_str()));
    EXPECT_FALSE(CanOpenImageFile2x(&game, game.Image("y.png").c_str()));
    // Outside the image directory there is no 2x copy.
    EXPECT_FALSE(CanOpenImageFile2x(&game, game.Path("x.png").c_str()));
}

// A data author with a typo or a damaged file is told which file and why,
// in one line; a missing .jpg on the way to the .png, or a missing alpha
// companion, is no fault and says nothing.
TEST(ImageLoad, ARefusedImageIsNamedOnceWithItsReason)
{
    CImageTestGame game;
    WriteText(game.Image("broken.png"), "not a png at all");
    WriteText(game.Image("damaged.jpg"), "not a jpeg at all");
    WritePngFile(game.Image("fine.png"), SolidImage(4, 4, 0, 0, 255));
    WriteJpegFile(game.Image("opaque.jpg"), SolidImage(4, 4, 255, 0, 0));
    WriteJpegFile(game.Image("junk_companion.jpg"), SolidImage(4, 4, 255, 0, 0));
    WriteText(game.Image("junk_companion_a.jpg"), "junk");
    struct Case
    {
        const char* name;
        bool loads;
        std::string file; // named in the one line, empty for none
        const char* reason;
    };
    // "damaged.png" is asked for as a PNG, but the JPEG is tried first and exists, so that file is
    // the one named. A junk companion costs the image its alpha at most: the load succeeds and the
    // line is a warning. The %s in a reason is filled with the file's path below.
    const Case cases[] = {
        {"missing.png", false, game.Image("missing.png"), "ImageLoad: %s: no such file (as .jpg or .png)"},
        {"broken.png", false, game.Image("broken.png"), "ImageLoad: %s: not a PNG image this engine reads ("},
        {"damaged.png", false, game.Image("damaged.jpg"),
         "ImageLoad: %s: not a JPEG image this engine reads ("},
        {"fine.png", true, "", ""},
        {"opaque.png", true, "", ""},
        {"junk_companion.png", true, game.Image("junk_companion_a.jpg"),
         "ImageLoad (warning): %s: not a JPEG image this engine reads ("},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so the line count covers this one load.
        ScopedLogCapture log;
        IDibBitmap* bitmap = ImageLoad(&game, game.Image(c.name).c_str(), nullptr);
        EXPECT_EQ(bitmap != nullptr, c.loads);
        delete bitmap;
        if (c.file.empty())
        {
            EXPECT_EQ(log.All(), "");
            continue;
        }
        ASSERT_EQ(log.Lines().size(), 1u) << log.All();
        char expected[512];
        std::snprintf(expected, sizeof expected, c.reason, c.file.c_str());
        // Just the beginning is compared, because the text after the opening bracket is the reason
        // found while reading.
        EXPECT_THAT(log.Lines()[0], ::testing::StartsWith(expected));
    }
    // The single-format loaders name their file the same way.
    ScopedLogCapture log;
    EXPECT_EQ(ImageLoad_PNG(&game, game.Image("none.png").c_str(), nullptr), nullptr);
    EXPECT_EQ(log.All(), "ImageLoad: " + game.Image("none.png") + ": no such file\n");
}

// The library's own truncating RGB565 output of a file, at full or half
// size: what the loader's planes held before it packed RGB itself.
std::vector<uint16_t> LibraryRgb565(const std::vector<uint8_t>& bytes, bool half, int& w, int& h)
{
    // The standard error handler ends the process on a fatal error, so this helper may be given
    // valid files only. The calls have to keep this order: the output settings count if made after
    // the header is read and before decompression starts.
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB565;
    // Dithering would add a pattern to the low bits; without it the library simply cuts each
    // channel.
    info.dither_mode = JDITHER_NONE;
    if (half)
    {
        info.scale_num = 1;
        info.scale_denom = 2;
    }
    jpeg_start_decompress(&info);
    // The output size is known once decompression has started; halving rounds up, so 203x67 gives
    // 102x34.
    w = static_cast<int>(info.output_width);
    h = static_cast<int>(info.output_height);
    std::vector<uint16_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
    while (info.output_scanline < info.output_height)
    {
        // Rows lie one after another, w words each with no padding. Reading a row advances
        // output_scanline, which both ends the loop and picks the next target.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(out.data() + static_cast<size_t>(info.output_scanline) * w);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

// Colour JPEGs of sizes that leave tails of every length, baseline and
// progressive, at full size and halved from a 2x file: the loader's words
// are the library's own RGB565 output, word for word.
TEST(ImageLoad, ColourJpegsGiveTheLibrarysTruncated565Words)
{
    struct Case
    {
        int w, h;
        bool progressive, twoX;
    };
    // Widths such as 37, 9 and 1100 leave remainders for code that packs several pixels at a time,
    // while 64 leaves none for groups of up to 64.
    const Case cases[] = {{64, 64, false, false}, {37, 21, false, false}, {1100, 30, false, false},
                          {9, 300, true, false},  {203, 67, false, true}, {64, 48, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.twoX ? " 2x" : ""));
        CImageTestGame game;
        RgbaImage image(c.w, c.h);
        // The products wrap at 256, so neighbouring pixels jump in value and the three channels
        // differ. A swapped channel or a shifted row would change the words.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                image.Set(x, y, uint8_t(x * 7 + y), uint8_t(y * 5 ^ x), uint8_t((x * y) >> 2), 255);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(imagefiles::EncodeJpeg(image, {JpegKind::Rgb, 85, c.progressive}, bytes));
        WriteFileBytes(c.twoX ? game.Image2x("c.jpg") : game.Image("c.jpg"), bytes);
        std::unique_ptr<IDibBitmap> bitmap(ImageLoad_JPG(&game, game.Image("c.jpg").c_str(), nullptr));
        ASSERT_NE(bitmap, nullptr);
        int w = 0, h = 0;
        const std::vector<uint16_t> expected = LibraryRgb565(bytes, c.twoX, w, h);
        CWinDibBitmap* soft = dynamic_cast<CWinDibBitmap*>(bitmap.get());
        ASSERT_EQ(soft->pixelWidth, w);
        ASSERT_EQ(soft->pixelHeight, h);
        // The sizes were asserted equal first, so this range ends exactly where the plane does.
        EXPECT_EQ(std::vector<uint16_t>(soft->GetBits(), soft->GetBits() + expected.size()), expected);
    }
}

// A companion that is refused leaves the image as it was: a 1x image in 2x
// mode whose 2x companion does not fit keeps drawing at its own size.
TEST(ImageLoad, RefusedTwoXCompanionLeavesNoTwoXMark)
{
    CImageTestGame game;
    game.Set2xMode(true);
    WriteJpegFile(game.Image("ray.jpg"), SolidImage(8, 8, 1, 2, 3));
    // In 2x mode the companion is found as a 16x16 file marked 2x, but the image came from an 8x8
    // 1x file.
    WriteJpegFile(game.Image2x("ray_a.jpg"), SolidImage(16, 16, 255, 255, 255), JpegKind::Grey);
    WritePngFile(game.Image("beam.png"), SolidImage(8, 8, 1, 2, 3), PngKind::Rgb);
    WritePngFile(game.Image2x("beam_a.png"), SolidImage(16, 16, 0, 0, 0, 100));

    ScopedLogCapture log;
    IDibBitmap* ray = ImageLoad(&game, game.Image("ray").c_str(), nullptr);
    ASSERT_NE(ray, nullptr);
    EXPECT_EQ(ray->GetAlphaBits(), nullptr);
    EXPECT_FALSE(Soft(ray)->is2xImage);
    // If the mark of the refused companion stayed on the bitmap, the 8-pixel plane would report a
    // width of 4.
    EXPECT_EQ(Soft(ray)->width, 8);
    EXPECT_NE(log.All().find("ray_a.jpg: alpha image of 16x16 does not match"), std::string::npos)
        << log.All();
    delete ray;

    IDibBitmap* beam = ImageLoad_PNG(&game, game.Image("beam.png").c_str(), nullptr);
    ASSERT_NE(beam, nullptr);
    // Null here means that the alpha was refused; beam is the caller's bitmap, survives the call
    // and is deleted below.
    EXPECT_EQ(ImageLoad_Alpha(&game, game.Image("beam_a").c_str(), beam), nullptr);
    EXPECT_FALSE(Soft(beam)->is2xImage);
    EXPECT_EQ(Soft(beam)->width, 8);
    delete beam;
}

// A JPEG whose header claims more than the largest side is refused before
// the decoder starts: a progressive file would buffer the whole claimed
// image first. The reader has then taken only its first block of the file.
TEST(ImageLoad, JpegSizeIsRefusedFromItsHeaderBeforeDecoding)
{
    CImageTestGame game;
    // Noise compresses badly, which keeps the file above 16384 bytes, so that a reader stopping
    // within the first 4096 is clearly told from one that read on. The fixed seed gives the same
    // image on each run.
    RgbaImage noise(160, 160);
    uint32_t seed = 12345;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x)
        {
            seed = seed * 1103515245u + 12345u;
            noise.Set(x, y, uint8_t(seed >> 8), uint8_t(seed >> 16), uint8_t(seed >> 24), 255);
        }
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(imagefiles::EncodeJpeg(noise, {JpegKind::Rgb, 95, true}, jpeg));
    ASSERT_GT(jpeg.size(), 16384u);
    size_t frame = 0; // the progressive frame header
    for (size_t i = 0; i + 1 < jpeg.size() && !frame; ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2)
            frame = i;
    ASSERT_GT(frame, 0u);

    struct Case
    {
        unsigned width, height;
        const char* said;
    };
    // The smaller claim first: wrong code fails there without paying for
    // the larger one.
    const Case cases[] = {{IMAGE_MAX_SIDE + 1, 16, "8193x16"}, {20000, 20000, "20000x20000"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.said);
        std::vector<uint8_t> claimed = jpeg;
        // After the two marker bytes come two of length and one of precision, so height is at
        // offsets 5 and 6 and width at 7 and 8, high byte first. For 20000, which is 0x4E20, the
        // bytes are 0x4E and 0x20; 8193 gives 0x20 and 0x01.
        claimed[frame + 5] = uint8_t(c.height >> 8);
        claimed[frame + 6] = uint8_t(c.height);
        claimed[frame + 7] = uint8_t(c.width >> 8);
        claimed[frame + 8] = uint8_t(c.width);
        // The same bytes are written twice: the stream loader shows how far the file was read, and
        // the loader by path shows the log line with the file's name.
        WriteFileBytes(game.Path("claim.bin"), claimed);
        WriteFileBytes(game.Image("claim.jpg"), claimed);

        ScopedLogCapture log;
        CMemoryFile file;
        ASSERT_TRUE(file.Open(&game, game.Path("claim.bin").c_str(), FILE_MODE_READ));
        ASSERT_EQ(ImageLoad_JPG_FromStream(&game, &file, nullptr), nullptr);
        // The position counts the bytes taken so far. At most 4096 of the more than 16384 means
        // the refusal came from the header and not after the scans were buffered.
        ASSERT_LE(file.GetCurPos(), 4096);
        EXPECT_EQ(ImageLoad_JPG(&game, game.Image("claim.jpg").c_str(), nullptr), nullptr);
        EXPECT_NE(log.All().find(std::string("claim.jpg: JPEG of ") + c.said), std::string::npos)
            << log.All();
    }
}

} // namespace
