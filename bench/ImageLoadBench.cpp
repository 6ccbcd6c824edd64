// Load time of each demo image through the engine's loaders, beside the
// bare decoder on the same bytes in the same run: libjpeg-turbo's
// jpeg_read_scanlines loop (with 1/2 scaling for a 2x file read in 1x mode)
// and libpng's row loop. The engine's share is the conversion into the
// 565 and alpha planes plus the file layer.
//
// The images come from the art generator: build the demo_art target first.

#include "DibBitmap.h"
#include "GameBase.h"
#include "ImageLoad.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// libjpeg's header uses FILE without including <cstdio> itself.
#include <jpeglib.h>

#ifndef ART_DIR
#define ART_DIR "generated/art"
#endif

namespace
{

class BenchGame : public CGameBase
{
public:
    BenchGame() { m_bUseResourcePacks = false; }
    void Pause() override {}
    bool CreateApplicationData() override { return false; }
    bool ReLoadFonts() override { return true; }
    CommonString GetImagesDirectory() override { return CommonString(ART_DIR "/i_iphone/"); }
    CommonString GetSoundsDirectory() override { return CommonString(); }
    CommonString GetSaveDirectory() override { return CommonString(); }
    CommonString GetCommonGamePackName() override { return CommonString(); }
    CommonString GetResolutionSpecificGamePackName() override { return CommonString(); }
};

std::vector<unsigned char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bare decoder: every scanline into a freshly allocated image, as any
// user of the decoded pixels needs them.
bool DecodeJpegRows(const std::vector<unsigned char>& bytes, bool half)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), (unsigned long)bytes.size());
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (half)
    {
        info.scale_num = 1;
        info.scale_denom = 2;
    }
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * size_t(info.output_components);
    JSAMPLE* image = static_cast<JSAMPLE*>(std::malloc(stride * info.output_height));
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW rows[1] = {image + stride * info.output_scanline};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(image);
    std::free(image);
    return true;
}

// The ways of reaching a 565 plane from a colour JPEG, side by side with
// the bare decoder: the library's own RGB565 output, and RGB or RGBX output
// packed by a plain loop (the loader packs RGBX with vector code).
enum class Way565
{
    LibraryRgb565,
    RgbPlainLoop,
    RgbxPlainLoop
};

bool DecodeJpeg565(const std::vector<unsigned char>& bytes, bool half, Way565 way)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), (unsigned long)bytes.size());
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.num_components != 3)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (half)
    {
        info.scale_num = 1;
        info.scale_denom = 2;
    }
    info.out_color_space = way == Way565::LibraryRgb565  ? JCS_RGB565
                           : way == Way565::RgbPlainLoop ? JCS_RGB
                                                         : JCS_EXT_RGBX;
    info.dither_mode = JDITHER_NONE;
    jpeg_start_decompress(&info);
    const size_t w = info.output_width;
    uint16_t* plane = static_cast<uint16_t*>(std::malloc(w * info.output_height * 2));
    std::vector<JSAMPLE> row(w * 4);
    while (info.output_scanline < info.output_height)
    {
        uint16_t* out = plane + w * info.output_scanline;
        JSAMPROW rows[1] = {way == Way565::LibraryRgb565 ? reinterpret_cast<JSAMPROW>(out) : row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        if (way == Way565::LibraryRgb565)
            continue;
        const int step = way == Way565::RgbPlainLoop ? 3 : 4;
        const JSAMPLE* p = row.data();
        for (size_t x = 0; x < w; ++x, p += step)
            out[x] = uint16_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(plane);
    std::free(plane);
    return true;
}

struct PngSource
{
    const std::vector<unsigned char>* bytes;
    size_t at;
};

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length)
{
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->at + length > source->bytes->size())
        png_error(png, "short");
    std::copy(source->bytes->begin() + long(source->at), source->bytes->begin() + long(source->at + length),
              data);
    source->at += length;
}

// The same transformations the engine asks for, one row at a time.
bool DecodePngRows(const std::vector<unsigned char>& bytes)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_bytep volatile image = nullptr;
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(image);
        return false;
    }
    PngSource source = {&bytes, 0};
    png_set_read_fn(png, &source, ReadFromMemory);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_filler(png, 255, PNG_FILLER_AFTER);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_read_update_info(png, info);
    const size_t stride = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    image = static_cast<png_bytep>(std::malloc(stride * height));
    for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(png, image + stride * y, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(image);
    std::free(image);
    return true;
}

struct DemoImage
{
    const char* name; // below the images directory, without extension
    const char* file; // the file the loader ends up decoding
    bool jpeg;
    bool half; // a 2x file decoded at half size in 1x mode
};

const DemoImage kImages[] = {
    {"demo/opaque", "i_iphone/demo/opaque.jpg", true, false},
    {"demo/badge", "i_iphone/demo/badge.jpg", true, false},
    {"demo/wide", "i_iphone/demo/wide.jpg", true, false},
    {"demo/ball", "i_iphone/demo/ball.png", false, false},
    {"demo/gem", "i_iphone/demo/gem.png", false, false},
    {"demo/strip10", "i_iphone/demo/strip10.png", false, false},
    {"demo/atlas", "i_iphone/demo/atlas.png", false, false},
};

void BM_Decoder(benchmark::State& state, const DemoImage* image)
{
    std::vector<unsigned char> bytes = ReadAll(std::string(ART_DIR "/") + image->file);
    // The engine's JPEG load also decodes the companion when there is one.
    std::string companion = std::string(ART_DIR "/") + image->file;
    companion.replace(companion.size() - 4, 4, "_a.jpg");
    std::vector<unsigned char> alpha = image->jpeg ? ReadAll(companion) : std::vector<unsigned char>();
    if (bytes.empty())
    {
        state.SkipWithError("demo art missing: build the demo_art target");
        return;
    }
    for (auto _ : state)
    {
        bool ok = image->jpeg ? DecodeJpegRows(bytes, image->half) : DecodePngRows(bytes);
        if (ok && !alpha.empty())
            ok = DecodeJpegRows(alpha, image->half);
        if (!ok)
        {
            state.SkipWithError("decode failed");
            return;
        }
    }
}

void BM_Decoder565(benchmark::State& state, const DemoImage* image, Way565 way)
{
    std::vector<unsigned char> bytes = ReadAll(std::string(ART_DIR "/") + image->file);
    if (bytes.empty())
    {
        state.SkipWithError("demo art missing: build the demo_art target");
        return;
    }
    for (auto _ : state)
    {
        if (!DecodeJpeg565(bytes, image->half, way))
        {
            state.SkipWithError("not a colour JPEG");
            return;
        }
    }
}

void BM_ImageLoad(benchmark::State& state, const DemoImage* image)
{
    BenchGame game;
    std::string name = std::string(ART_DIR "/i_iphone/") + image->name;
    for (auto _ : state)
    {
        IDibBitmap* bitmap = ImageLoad(&game, name.c_str(), nullptr);
        if (!bitmap)
        {
            state.SkipWithError("load failed: build the demo_art target");
            return;
        }
        delete bitmap;
    }
}

// Peer and engine next to each other, image by image.
int RegisterAll()
{
    for (const DemoImage& image : kImages)
    {
        benchmark::RegisterBenchmark((std::string("Decoder/") + image.name).c_str(), BM_Decoder, &image)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("ImageLoad/") + image.name).c_str(), BM_ImageLoad, &image)
            ->Unit(benchmark::kMicrosecond);
        if (!image.jpeg)
            continue;
        const struct
        {
            const char* name;
            Way565 way;
        } ways[] = {{"Rgb565Output/", Way565::LibraryRgb565},
                    {"RgbPlainLoop/", Way565::RgbPlainLoop},
                    {"RgbxPlainLoop/", Way565::RgbxPlainLoop}};
        for (const auto& way : ways)
            benchmark::RegisterBenchmark((std::string(way.name) + image.name).c_str(), BM_Decoder565, &image,
                                         way.way)
                ->Unit(benchmark::kMicrosecond);
    }
    return 0;
}

const int registered = RegisterAll();

} // namespace

BENCHMARK_MAIN();
