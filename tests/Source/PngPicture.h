// A PNG the program wrote (a screenshot), read back as 8-bit RGB.
#pragma once
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

// Rows are packed without padding, so pixel (x, y) starts at byte (y * width + x) * 3.
struct TPicture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

inline bool ReadPicture(const std::string& path, TPicture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr))
        return false;
    // Set only once decoding has succeeded; after a failure rgb may already be resized, so go by
    // the return value.
    picture.width = int(image.width);
    picture.height = int(image.height);
    return true;
}
