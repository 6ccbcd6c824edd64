// Writing a picture as a PNG file (screenshots).
#pragma once

#include <cstdint>

// rgba: width x height pixels, rows top first. Answers whether the whole file
// was written.
bool PlatformWritePng(const char* path, const uint8_t* rgba, int width, int height);
