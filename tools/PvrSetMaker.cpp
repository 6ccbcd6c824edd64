// Writes the demo pack's tiled PVR sets: a 4 bpp background of 1000 x 500
// (256-texel tiles with a 2-texel border, 4 x 2 tiles), a translucent 2 bpp
// layer and the desert level's far picture (3424 x 240). Usage:
// pvr_set_maker OUTPUT_DIR (the files go to OUTPUT_DIR/i_iphone/).

#include "PVRTCEncoder.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// A sky over rolling dunes, made by formula.
std::vector<uint8_t> Landscape(int w, int h)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            const double ridge = h * 0.6 + std::sin(x * 0.012) * h * 0.08 + std::sin(x * 0.031) * h * 0.03;
            if (y < ridge)
            {
                p[0] = static_cast<uint8_t>(90 + y * 100 / h);
                p[1] = static_cast<uint8_t>(150 + y * 80 / h);
                p[2] = 235;
            }
            else
            {
                p[0] = static_cast<uint8_t>(210 - (y - ridge) * 60 / h);
                p[1] = static_cast<uint8_t>(170 - (y - ridge) * 60 / h);
                p[2] = 100;
            }
            p[3] = 255;
        }
    return rgba;
}

// Soft white clouds fading to transparent.
std::vector<uint8_t> Clouds(int w, int h)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            const double v = 0.5 + 0.25 * std::sin(x * 0.02) + 0.25 * std::sin(y * 0.05 + x * 0.01);
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(v * 255.0 * (1.0 - static_cast<double>(y) / h));
        }
    return rgba;
}

bool WriteSet(const std::string& dir, const std::string& name, const std::vector<uint8_t>& rgba, int w, int h,
              int subTextureSize, int borderSize, bool is2bpp, bool withAlpha)
{
    for (const TPvrSetFile& file :
         PVRMakeTiledSet(name, rgba.data(), w, h, subTextureSize, borderSize, is2bpp, withAlpha))
        if (!WriteFile(dir + "/" + file.name, file.bytes))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: pvr_set_maker OUTPUT_DIR\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/i_iphone";
    mkdir(argv[1], 0755);
    mkdir(dir.c_str(), 0755);
    const bool ok =
        WriteSet(dir, "bg_pvr_demo", Landscape(1000, 500), 1000, 500, 256, 2, false, false) &&
        WriteSet(dir, "clouds_pvr_demo", Clouds(600, 200), 600, 200, 128, 2, true, true) &&
        // The desert level's far picture, as wide as its road: the
        // backdrop is as wide as the road's far edge.
        WriteSet(dir, "level1_far_pvr", Landscape(3424, 240), 3424, 240, 256, 2, false, false) &&
        // Its form for renderers without OpenGL ES 2, which ask for "_fast".
        WriteSet(dir, "level1_far_pvr_fast", Landscape(3424, 240), 3424, 240, 256, 2, false, false);
    if (!ok)
    {
        fprintf(stderr, "pvr_set_maker: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
