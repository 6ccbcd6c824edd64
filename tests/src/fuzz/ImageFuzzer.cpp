// Reads arbitrary bytes as the image files the loaders open: PNG and JPEG
// into colour and alpha planes, 1x files and 2x files reduced in 1x mode.
// Planes must match the sizes the bitmap reports and stay within the cap.
#include "DibBitmap.h"
#include "GameBase.h"
#include "ImageLoad.h"
#include "WinDibBitmap.h"
#include "src/fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

class CFuzzGame : public CGameBase
{
public:
    CFuzzGame() { m_bUseResourcePacks = false; }
    void Pause() override {}
    bool CreateApplicationData() override { return false; }
    bool ReLoadFonts() override { return true; }
    CommonString GetImagesDirectory() override { return CommonString((FuzzFolder() + "i_iphone\\").c_str()); }
    CommonString GetSoundsDirectory() override { return CommonString(); }
    CommonString GetSaveDirectory() override { return CommonString(); }
    CommonString GetCommonGamePackName() override { return CommonString(); }
    CommonString GetResolutionSpecificGamePackName() override { return CommonString(); }
};

void Check(IDibBitmap* bitmap)
{
    if (!bitmap)
        return;
    CWinDibBitmap* soft = CWinDibBitmap::FromInterface(bitmap);
    if (!soft || soft->pixelWidth < 1 || soft->pixelHeight < 1 || soft->pixelWidth > IMAGE_MAX_SIDE ||
        soft->pixelHeight > IMAGE_MAX_SIDE)
        abort();
    // Touch the last pixel of each plane the bitmap claims to have.
    const size_t last = size_t(soft->pixelWidth) * size_t(soft->pixelHeight) - 1;
    volatile unsigned sink = 0;
    if (bitmap->GetBits())
        sink = sink + bitmap->GetBits()[last];
    if (bitmap->GetAlphaBits())
        sink = sink + bitmap->GetAlphaBits()[last];
    delete bitmap;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzGame game;
    const std::string one = FuzzFolder() + "i_iphone\\x", two = FuzzFolder() + "i_iphone_2x\\x";
    for (const char* ext : {".png", ".jpg", "_a.jpg"})
    {
        WriteFuzzFile(one + ext, data, size);
        WriteFuzzFile(two + ext, data, size);
    }
    game.m_bDevicePixelSize = size > 0 && (data[0] & 1);
    Check(ImageLoad(&game, one.c_str(), nullptr));
    Check(ImageLoad_Alpha(&game, one.c_str(), nullptr));
    Check(ImageLoad_PNG_Alpha(&game, (one + ".png").c_str(), nullptr));
    // A 2x file alone, reduced while decoding in 1x mode.
    std::remove((one + ".png").c_str());
    std::remove((one + ".jpg").c_str());
    game.m_bDevicePixelSize = false;
    Check(ImageLoad(&game, one.c_str(), nullptr));
    return 0;
}
