/*
 * Turns an 8-bit RGBA image into PNG or JPEG bytes in memory through libpng and libjpeg, and can
 * save them to disk. An encoder clears the output, refuses an image with no area, converts the
 * pixels to the layout of the chosen kind and feeds them to the library row by row. Library errors
 * jump back to a setjmp point, where the encoder frees its state and returns false.
 */
#include "ImageFiles.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

// libjpeg's header uses FILE without including <cstdio> itself.
#include <jpeglib.h>

namespace imagefiles
{

// Drops writes outside the image. The test has to come before At, which computes an address
// without checking it. The pixel is replaced, not blended.
void RgbaImage::Set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    uint8_t* p = At(x, y);
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

namespace
{

void PngWriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A vector has nothing to flush, but a null callback would make libpng install its own flush,
// which treats the io pointer as a FILE.
void PngFlushNothing(png_structp) {}

// Rows in the layout the chosen colour type stores; palette indexes for
// the palette kind. False when the palette would need more than 256 entries.
bool BuildPngRows(const RgbaImage& image, PngKind kind, std::vector<uint8_t>& rows, int& channels,
                  std::vector<png_color>& palette, std::vector<png_byte>& alphas)
{
    channels = kind == PngKind::Rgba ? 4 : kind == PngKind::Rgb ? 3 : 1;
    // Rows are packed without padding; EncodePng relies on that when it steps by its stride.
    rows.resize(size_t(image.width) * size_t(image.height) * size_t(channels));
    std::map<uint32_t, int> indexOf;
    size_t o = 0;
    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const uint8_t* p = image.At(x, y);
            switch (kind)
            {
            case PngKind::Rgba:
                std::memcpy(&rows[o], p, 4);
                break;
            case PngKind::Rgb:
                std::memcpy(&rows[o], p, 3);
                break;
            case PngKind::Grey:
                rows[o] = p[0];
                break;
            case PngKind::Palette:
            {
                // Alpha is part of the key, so one RGB value with two alphas takes two entries.
                // The pixel 1, 2, 3, 4 gives the key 0x01020304.
                uint32_t key = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
                auto it = indexOf.find(key);
                int index;
                if (it == indexOf.end())
                {
                    // Indexes must fit one byte: the 256th distinct colour gets index 255, and the
                    // next new one ends the build.
                    if (palette.size() == 256)
                        return false;
                    index = int(palette.size());
                    indexOf[key] = index;
                    palette.push_back(png_color{p[0], p[1], p[2]});
                    alphas.push_back(p[3]);
                }
                else
                {
                    index = it->second;
                }
                rows[o] = png_byte(index);
                break;
            }
            }
            o += size_t(channels);
        }
    }
    return true;
}

struct JpegErrorJump
{
    // Must stay the first member: info->err holds the address of manager, and JpegErrorExit casts
    // it back to the whole struct.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// Replaces libjpeg's default handler, which ends the process. libjpeg expects error_exit not to
// return, so control jumps to the setjmp in EncodeJpeg.
void JpegErrorExit(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegErrorJump*>(info->err)->jump, 1);
}

} // namespace

bool EncodePng(const RgbaImage& image, const PngOptions& options, std::vector<uint8_t>& out)
{
    out.clear();
    if (image.width <= 0 || image.height <= 0)
        return false;
    std::vector<uint8_t> rows;
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    int channels = 0;
    if (!BuildPngRows(image, options.kind, rows, channels, palette, alphas))
        return false;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        // The write callback may already have appended part of the file.
        out.clear();
        return false;
    }
    png_set_write_fn(png, &out, PngWriteToVector, PngFlushNothing);
    int colourType = options.kind == PngKind::Rgba   ? PNG_COLOR_TYPE_RGBA
                     : options.kind == PngKind::Rgb  ? PNG_COLOR_TYPE_RGB
                     : options.kind == PngKind::Grey ? PNG_COLOR_TYPE_GRAY
                                                     : PNG_COLOR_TYPE_PALETTE;
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, colourType,
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (options.kind == PngKind::Palette)
    {
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        // alphas runs parallel to palette, so entry i of tRNS is the alpha of entry i of PLTE.
        png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    }
    png_write_info(png, info);
    // Adam7 takes seven passes. Each one is given every full row of the image, and libpng picks
    // the pixels that belong to the pass.
    int passes = options.interlaced ? png_set_interlace_handling(png) : 1;
    size_t stride = size_t(image.width) * size_t(channels);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < image.height; ++y)
            png_write_row(png, &rows[size_t(y) * stride]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool EncodeJpeg(const RgbaImage& image, const JpegOptions& options, std::vector<uint8_t>& out)
{
    out.clear();
    if (image.width <= 0 || image.height <= 0)
        return false;
    jpeg_compress_struct info;
    JpegErrorJump error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump))
    {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    int components = options.kind == JpegKind::Rgb ? 3 : options.kind == JpegKind::Cmyk ? 4 : 1;
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = components;
    info.in_color_space = components == 3 ? JCS_RGB : components == 4 ? JCS_CMYK : JCS_GRAYSCALE;
    // The defaults are derived from in_color_space, so the input fields come first; quality and
    // progression adjust those defaults and come after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(image.width) * size_t(components));
    while (info.next_scanline < info.image_height)
    {
        int y = int(info.next_scanline);
        for (int x = 0; x < image.width; ++x)
        {
            const uint8_t* p = image.At(x, y);
            uint8_t* o = &row[size_t(x) * size_t(components)];
            switch (options.kind)
            {
            case JpegKind::Rgb:
                std::memcpy(o, p, 3);
                break;
            case JpegKind::Grey:
                o[0] = p[0];
                break;
            case JpegKind::Alpha:
                o[0] = p[3];
                break;
            case JpegKind::Cmyk:
                std::memcpy(o, p, 4);
                break;
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_finish_compress stores the final address and length in buffer and size, so they are
    // read after it. The library allocated the memory with malloc and leaves freeing it to the
    // caller.
    out.assign(buffer, buffer + size);
    std::free(buffer);
    return true;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::error_code ignored;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent, so there is nothing to create. The error code is
    // ignored because a missing folder makes the open below fail.
    if (!parent.empty())
        std::filesystem::create_directories(parent, ignored);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

bool WritePng(const std::string& path, const RgbaImage& image, const PngOptions& options)
{
    std::vector<uint8_t> bytes;
    // The encoder runs first, so an image that cannot be encoded leaves an existing file
    // untouched.
    return EncodePng(image, options, bytes) && WriteFileBytes(path, bytes);
}

bool WriteJpeg(const std::string& path, const RgbaImage& image, const JpegOptions& options)
{
    std::vector<uint8_t> bytes;
    return EncodeJpeg(image, options, bytes) && WriteFileBytes(path, bytes);
}

} // namespace imagefiles
