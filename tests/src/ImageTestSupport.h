// Shared by the image, sprite and font tests: a game object whose images
// live in a scratch folder, and writers for the fixtures the tests build.
#pragma once
#include "CommonString.h"
#include "DibBitmap.h"
#include "GameBase.h"
#include "ImageFiles.h"
#include "SpriteSet.h"
#include "WinDibBitmap.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// The engine names images with backslashes; on disk the scratch folder
// simply holds files whose names contain them.
class CImageTestGame : public CGameBase
{
public:
    CImageTestGame()
    {
        std::string pattern = std::string(TEST_BUILD_DIR) + "/images-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        m_Folder = mkdtemp(name.data()) ? std::string(name.data()) + "/" : std::string();
        m_bUseResourcePacks = false;
        m_pManager = new CSpriteSetManager(this, 40);
    }
    ~CImageTestGame() override
    {
        delete m_pManager;
        std::error_code ignored;
        if (!m_Folder.empty())
            std::filesystem::remove_all(m_Folder, ignored);
    }

    void Pause() override {}
    bool CreateApplicationData() override { return false; }
    bool ReLoadFonts() override { return true; }
    CommonString GetImagesDirectory() override { return CommonString((m_Folder + "i_iphone\\").c_str()); }
    CommonString GetSoundsDirectory() override { return CommonString(); }
    CommonString GetSaveDirectory() override { return CommonString(m_Folder.c_str()); }
    CommonString GetCommonGamePackName() override { return CommonString(); }
    CommonString GetResolutionSpecificGamePackName() override { return CommonString(); }
    CommonString GetModuleDirectory() override { return CommonString(m_Folder.c_str()); }
    CSpriteSetManager* GetSpriteSetManager() override { return m_pManager; }

    // Full engine path of an image-directory name (1x) and of its 2x copy.
    std::string Image(const std::string& name) const { return m_Folder + "i_iphone\\" + name; }
    std::string Image2x(const std::string& name) const { return m_Folder + "i_iphone_2x\\" + name; }
    std::string Path(const std::string& name) const { return m_Folder + name; }

    void Set2xMode(bool on)
    {
        m_bDevicePixelSize = on;
        m_nDevicePixelWidth = on ? 640 : 320;
        m_nDevicePixelHeight = on ? 960 : 480;
    }

    std::string m_Folder;
    CSpriteSetManager* m_pManager;
};

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text)
{
    WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// An image of one colour and alpha, with pixel (x, y) set by `paint` when
// given.
inline imagefiles::RgbaImage SolidImage(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    imagefiles::RgbaImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.Set(x, y, r, g, b, a);
    return image;
}

// Every pixel gets a colour of its own: red = x, green = y, blue = x + y.
inline imagefiles::RgbaImage CoordinateImage(int w, int h)
{
    imagefiles::RgbaImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.Set(x, y, uint8_t(x), uint8_t(y), uint8_t(x + y), 255);
    return image;
}

inline void WritePngFile(const std::string& path, const imagefiles::RgbaImage& image,
                         imagefiles::PngKind kind = imagefiles::PngKind::Rgba, bool interlaced = false)
{
    std::vector<uint8_t> bytes;
    imagefiles::EncodePng(image, {kind, interlaced}, bytes);
    WriteFileBytes(path, bytes);
}

inline void WriteJpegFile(const std::string& path, const imagefiles::RgbaImage& image,
                          imagefiles::JpegKind kind = imagefiles::JpegKind::Rgb, bool progressive = false)
{
    std::vector<uint8_t> bytes;
    imagefiles::EncodeJpeg(image, {kind, 100, progressive}, bytes);
    WriteFileBytes(path, bytes);
}

inline CWinDibBitmap* Soft(IDibBitmap* bitmap)
{
    return dynamic_cast<CWinDibBitmap*>(bitmap);
}

inline uint16_t Rgb565(int r, int g, int b)
{
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
