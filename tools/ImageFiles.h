// PNG and JPEG writers shared by the art generator, the font maker and the
// tests that need image fixtures. Pixels are always handed in as 8-bit RGBA
// rows (straight alpha); each writer keeps what its format can hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagefiles
{

struct RgbaImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 4, rows top to bottom

    RgbaImage() = default;
    RgbaImage(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4, 0) {}
    uint8_t* At(int x, int y) { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
};

enum class PngKind
{
    Rgba,    // colour type RGBA
    Rgb,     // colour type RGB, alpha dropped
    Grey,    // colour type grey (the red channel), alpha dropped
    Palette, // palette with a tRNS chunk; fails with more than 256 colours
};

struct PngOptions
{
    PngKind kind = PngKind::Rgba;
    bool interlaced = false;
};

enum class JpegKind
{
    Rgb,   // three components
    Grey,  // one component: the red channel
    Cmyk,  // four components, for decoder tests only
    Alpha, // one component: the alpha channel (an "_a.jpg" companion)
};

struct JpegOptions
{
    JpegKind kind = JpegKind::Rgb;
    int quality = 92;
    bool progressive = false;
};

// Each returns false and leaves `out` empty when the image cannot be encoded.
bool EncodePng(const RgbaImage& image, const PngOptions& options, std::vector<uint8_t>& out);
bool EncodeJpeg(const RgbaImage& image, const JpegOptions& options, std::vector<uint8_t>& out);

// Writes the bytes, creating missing parent directories.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

bool WritePng(const std::string& path, const RgbaImage& image, const PngOptions& options);
bool WriteJpeg(const std::string& path, const RgbaImage& image, const JpegOptions& options);

} // namespace imagefiles
