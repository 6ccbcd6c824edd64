#include "platform/PngFile.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <unistd.h>

bool PlatformWritePng(const char* path, const uint8_t* rgba, int width, int height)
{
    if (!path || !rgba || width <= 0 || height <= 0)
        return false;
    // Written beside and renamed over: whoever reads the picture meanwhile
    // (a contact sheet of a running test) finds the old one or the whole
    // new one, never half of it.
    const std::string part = std::string(path) + "." + std::to_string(getpid()) + ".part";
    FILE* file = std::fopen(part.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(rgba + size_t(y) * width * 4));
        png_write_end(png, nullptr);
    }
    else
    {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (std::fclose(file) != 0)
        ok = false;
    if (ok && std::rename(part.c_str(), path) != 0)
        ok = false;
    if (!ok)
        std::remove(part.c_str());
    return ok;
}
