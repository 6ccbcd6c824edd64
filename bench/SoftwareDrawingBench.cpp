// Software drawing on a 480 x 320 RGB565 screen-sized target, each case
// beside its peers in the same run: pixman doing the same composite (an
// r5g6b5 source through an a8 mask onto r5g6b5) and memcpy of the bytes a
// plain copy touches. A table of ns per pixel and ratios closes the run.
//
//   BitBlt opaque     a source without alpha plane: rows copied
//   BitBlt mid-alpha  alpha 128 everywhere: every pixel blended
//   BitBlt sparse     90% of the alpha under the skip threshold
//   FillAlpha         a colour painted through a mid alpha plane
//   rotator q2        the highest quality plain, faded and additive draws of
//                     a 128 x 128 sprite, per pixel of the target box

#include "DibBitmap.h"
#include "QuandelImageRotatorScaler.h"
#include "WinDibBitmap.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

const int kWidth = 480;
const int kHeight = 320;
// 480 x 320 = 153,600, the divisor for the full-screen cases.
const int kPixels = kWidth * kHeight;
const int kSprite = 128;

enum class AlphaKind
{
    None,
    Mid,
    Sparse,
    Sprite
};

// Makes a bitmap of repeatable colour noise and gives it the alpha plane asked for. Both planes
// are written as w * h consecutive values, so the code relies on rows without padding.
std::unique_ptr<CWinDibBitmap> MakeBitmap(int w, int h, AlphaKind kind)
{
    auto bitmap = std::make_unique<CWinDibBitmap>(nullptr);
    bitmap->Create(w, h);
    // The generator is seeded anew per bitmap, so bitmaps of equal size carry the same colours and
    // differ in alpha alone.
    std::mt19937 random(565);
    uint16_t* bits = bitmap->GetBits();
    for (int i = 0; i < w * h; i++)
        bits[i] = static_cast<uint16_t>(random());
    // Fetched before the switch; the None case destroys the plane, and the pointer is not used
    // after that.
    unsigned char* alpha = bitmap->GetAlphaBits();
    switch (kind)
    {
    case AlphaKind::None:
        bitmap->DestroyAlpha();
        break;
    case AlphaKind::Mid:
        std::memset(alpha, 128, static_cast<size_t>(w * h));
        break;
    case AlphaKind::Sparse:
        // About one pixel in ten becomes fully opaque and the others get alpha 0.
        for (int i = 0; i < w * h; i++)
            alpha[i] = random() % 10 == 0 ? 255 : 0;
        break;
    case AlphaKind::Sprite:
        // An opaque disc with a soft rim and a clear outside.
        for (int y = 0; y < h; y++)
        {
            for (int x = 0; x < w; x++)
            {
                // The added 0.5 measures from pixel centres: at w = 128, columns 63 and 64 lie at
                // -0.5 and +0.5, so the disc is symmetric. Dividing by half the width makes 1.0
                // the edge.
                double d = std::hypot(x - w / 2.0 + 0.5, y - h / 2.0 + 0.5) / (w / 2.0);
                // The rim falls from 255 at d = 0.8 to 0 at d = 1.0, so it joins the solid part
                // without a step. At d = 0.9 it gives 0.1 x 5 x 255, stored as 127.
                alpha[y * w + x] =
                    d < 0.8 ? 255 : (d < 1.0 ? static_cast<unsigned char>((1.0 - d) * 5 * 255) : 0);
            }
        }
        break;
    }
    return bitmap;
}

// The image refers to the bitmap's own memory, so the bitmap must outlive it and unref leaves the
// pixels alone. Pixman wants a row length in bytes divisible by 4; the sizes used here give 960,
// 480, 256 and 128.
pixman_image_t* Wrap(pixman_format_code_t format, int w, int h, void* bits, int bytesPerPixel)
{
    return pixman_image_create_bits(format, w, h, static_cast<uint32_t*>(bits), w * bytesPerPixel);
}

// The scenes, built once.
struct Scene
{
    // Shared by the drawing cases and not reset between them, so a case starts on whatever the
    // previous one left there.
    std::unique_ptr<CWinDibBitmap> target = MakeBitmap(kWidth, kHeight, AlphaKind::None);
    std::unique_ptr<CWinDibBitmap> opaque = MakeBitmap(kWidth, kHeight, AlphaKind::None);
    std::unique_ptr<CWinDibBitmap> mid = MakeBitmap(kWidth, kHeight, AlphaKind::Mid);
    std::unique_ptr<CWinDibBitmap> sparse = MakeBitmap(kWidth, kHeight, AlphaKind::Sparse);
    std::unique_ptr<CWinDibBitmap> sprite = MakeBitmap(kSprite, kSprite, AlphaKind::Sprite);
    // A separate buffer, so the memcpy case does not change the shared target.
    std::vector<uint16_t> copyTarget = std::vector<uint16_t>(kPixels);
    CQuandelImageRotatorScaler rotator{nullptr, 36000};

    // The cases named rotator-q2 set no quality themselves; they rely on the rotator standing at 2
    // once this has run.
    Scene() { rotator.Initialize(); }
};

// RegisterAll makes the first call, so the scene exists before any case is timed, and it lives
// until exit, which keeps the bitmap pointers given to the cases valid.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// Stores the pixel count twice: plain as px, which RatioReporter reads back, and as an inverted
// rate for the console. The rate is in seconds per pixel, so 153,600 pixels in 0.3 ms show as
// about 1.95n.
void PerPixel(benchmark::State& state, double pixels)
{
    state.counters["px"] = pixels;
    state.counters["ns/px"] = benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

// --- the project's operations ---

void BitBlt(benchmark::State& state, CWinDibBitmap* source)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        source->BitBlt(scene.target.get(), 0, 0, 0, 0, 0, 0, 0);
        // Makes the compiler treat the written pixels as observed, so the drawing cannot be
        // dropped or moved out of the loop.
        benchmark::ClobberMemory();
    }
    // Counts the full screen, so the call above has to cover the whole target for the figure to
    // hold.
    PerPixel(state, kPixels);
}

void FillAlpha(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        // Paints the same colour, 200, 100, 50, that PixmanComposite uses for its solid source,
        // which keeps the two comparable.
        scene.mid->FillAlphaNoStretch(scene.target.get(), 200, 100, 50, 0, 0, 0, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    PerPixel(state, kPixels);
}

// The target box of a draw, in pixels (the rotator tests every one).
double BoxPixels(double degrees, double scale)
{
    double radians = degrees * M_PI / 180;
    double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
    double w = (kSprite * c + kSprite * s) * scale + 2, h = (kSprite * s + kSprite * c) * scale + 2;
    return w * h;
}

enum class RotatorForm
{
    Plain,
    Faded,
    Additive
};

void Rotator(benchmark::State& state, RotatorForm form, double degrees, double scale)
{
    Scene& scene = TheScene();
    FIXED_FLOAT x = FIXED_FLOAT::FromInt(kWidth / 2), y = FIXED_FLOAT::FromInt(kHeight / 2);
    // Angle and scale are converted to fixed point once, outside the loop, so the conversion is
    // not part of the timing.
    FIXED_FLOAT angle = FIXED_FLOAT::FromDouble(degrees);
    FIXED_FLOAT_16 s = FIXED_FLOAT_16::FromDouble(scale);
    for (auto _ : state)
    {
        // Chosen once per draw, a cost that is spread over thousands of pixels.
        switch (form)
        {
        case RotatorForm::Plain:
            scene.rotator.DrawRotatedBitmap(scene.sprite.get(), scene.target.get(), x, y, angle, s, 0);
            break;
        case RotatorForm::Faded:
            scene.rotator.DrawRotatedBitmapTransparent(scene.sprite.get(), scene.target.get(), x, y, angle, s,
                                                       -100, 0);
            break;
        case RotatorForm::Additive:
            scene.rotator.DrawRotatedBitmapAdditive(scene.sprite.get(), scene.target.get(), x, y, angle, s,
                                                    255, 200, 100, 0, 0);
            break;
        }
        benchmark::ClobberMemory();
    }
    PerPixel(state, BoxPixels(degrees, scale));
}

// --- peers ---

void Memcpy(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        // Two bytes a pixel, 307,200 in all, read from the same bitmap that the opaque BitBlt case
        // draws.
        std::memcpy(scene.copyTarget.data(), scene.opaque->GetBits(), kPixels * 2);
        benchmark::ClobberMemory();
    }
    PerPixel(state, kPixels);
}

// With solid set, the source's colours are ignored and its alpha plane alone is used, so source
// must be valid in both modes.
void PixmanComposite(benchmark::State& state, pixman_op_t op, CWinDibBitmap* source, bool solid)
{
    Scene& scene = TheScene();
    pixman_image_t* dst = Wrap(PIXMAN_r5g6b5, kWidth, kHeight, scene.target->GetBits(), 2);
    pixman_image_t* src;
    if (solid)
    {
        // Pixman colours have 16 bits a channel. Multiplying by 257 repeats the byte, so 255
        // becomes 65535 and 200 becomes 51400.
        pixman_color_t colour = {200 * 257, 100 * 257, 50 * 257, 0xFFFF};
        src = pixman_image_create_solid_fill(&colour);
    }
    else
    {
        src = Wrap(PIXMAN_r5g6b5, kWidth, kHeight, source->GetBits(), 2);
    }
    // A bitmap without an alpha plane gives a null mask, which pixman takes as no mask.
    pixman_image_t* mask =
        source->GetAlphaBits() ? Wrap(PIXMAN_a8, kWidth, kHeight, source->GetAlphaBits(), 1) : nullptr;
    for (auto _ : state)
    {
        pixman_image_composite(op, src, mask, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(dst);
    pixman_image_unref(src);
    // The mask may be null here, and unref must not be called on null.
    if (mask)
        pixman_image_unref(mask);
    PerPixel(state, kPixels);
}

// A turned and scaled sprite through its own turned mask, bilinear, over
// the same box the rotator covers.
void PixmanRotated(benchmark::State& state, double degrees, double scale)
{
    Scene& scene = TheScene();
    pixman_image_t* dst = Wrap(PIXMAN_r5g6b5, kWidth, kHeight, scene.target->GetBits(), 2);
    pixman_image_t* src = Wrap(PIXMAN_r5g6b5, kSprite, kSprite, scene.sprite->GetBits(), 2);
    pixman_image_t* mask = Wrap(PIXMAN_a8, kSprite, kSprite, scene.sprite->GetAlphaBits(), 1);
    // Destination to source: move to the sprite's centre, turn back, scale
    // down, move to the box centre.
    double radians = degrees * M_PI / 180;
    double boxSide = std::sqrt(BoxPixels(degrees, scale));
    pixman_f_transform_t f;
    // The calls add their steps in the order written. At 45 degrees the box centre, about (91.5,
    // 91.5), moves to (0, 0), stays there through the turn and the scaling, and ends at (64, 64),
    // the middle of the sprite.
    pixman_f_transform_init_translate(&f, -boxSide / 2, -boxSide / 2);
    pixman_f_transform_rotate(&f, nullptr, std::cos(-radians), std::sin(-radians));
    // The reciprocal is used because the mapping runs from target to sprite: at scale 2 one target
    // pixel advances half a sprite pixel.
    pixman_f_transform_scale(&f, nullptr, 1 / scale, 1 / scale);
    pixman_f_transform_translate(&f, nullptr, kSprite / 2.0, kSprite / 2.0);
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    // Colour and mask need the same transform and filter, or the alpha would slide off its
    // colours. Samples outside the sprite are transparent by pixman's default, so the box corners
    // leave the target unchanged.
    for (pixman_image_t* image : {src, mask})
    {
        pixman_image_set_transform(image, &t);
        pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    // Cut to whole pixels: at 45 degrees side is 183, with left 149 and top 69, which lies inside
    // the target.
    int side = static_cast<int>(boxSide);
    int left = kWidth / 2 - side / 2, top = kHeight / 2 - side / 2;
    for (auto _ : state)
    {
        pixman_image_composite(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, left, top, side, side);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(dst);
    pixman_image_unref(src);
    pixman_image_unref(mask);
    // Uses the truncated side, the area really composited, rather than the fractional box of
    // BoxPixels.
    PerPixel(state, static_cast<double>(side) * side);
}

// Remembers ns per pixel of every case so that the run can end with ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Prints as the base class does, then keeps one figure per case name. A name seen again
    // replaces its earlier figure.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            auto px = run.counters.find("px");
            // Failed runs, runs without px and runs of zero iterations are left out; the last
            // would divide by zero below.
            if (run.error_occurred || px == run.counters.end() || run.iterations == 0)
                continue;
            // The accumulated time is in seconds over the whole run: 0.6 s for 2000 iterations of
            // 153,600 pixels gives about 1.95 ns.
            nsPerPixel[run.benchmark_name()] =
                run.real_accumulated_time * 1e9 / run.iterations / px->second.value;
        }
    }

    // Call after the benchmarks have run. The names below must match those in RegisterAll letter
    // for letter, because Ratio passes over a name it does not find without a message.
    void PrintRatios() const
    {
        std::printf("\n%-34s %9s\n", "case", "ns/px");
        for (const auto& entry : nsPerPixel)
            std::printf("%-34s %9.3f\n", entry.first.c_str(), entry.second);
        std::printf("\n");
        Ratio("BitBlt/opaque", "memcpy");
        Ratio("BitBlt/opaque", "pixman/SRC");
        Ratio("BitBlt/mid-alpha", "pixman/OVER-mid-alpha");
        Ratio("BitBlt/sparse", "pixman/OVER-sparse");
        Ratio("FillAlphaNoStretch/mid-alpha", "pixman/OVER-solid-mid-alpha");
        // The sprite draws are set against the full-screen mid-alpha blend, by cost per pixel.
        for (const char* rotator :
             {"rotator-q2/plain/0deg", "rotator-q2/plain/45deg", "rotator-q2/plain/scale0.5",
              "rotator-q2/plain/scale2", "rotator-q2/faded/45deg", "rotator-q2/additive/45deg"})
            Ratio(rotator, "BitBlt/mid-alpha");
        Ratio("rotator-q2/plain/45deg", "pixman/rotated-45deg");
        Ratio("rotator-q1/plain/45deg", "rotator-q2/plain/45deg");
        Ratio("rotator-q0/plain/45deg", "rotator-q2/plain/45deg");
    }

private:
    // Prints a's cost over b's, so 2.00 means a takes twice as long per pixel. A case excluded by
    // a filter is missing from the map, and its line is dropped.
    void Ratio(const std::string& a, const std::string& b) const
    {
        auto x = nsPerPixel.find(a), y = nsPerPixel.find(b);
        if (x == nsPerPixel.end() || y == nsPerPixel.end() || y->second <= 0)
            return;
        std::printf("%-30s / %-30s = %6.2f\n", a.c_str(), b.c_str(), x->second / y->second);
    }

    // Ordered by name, so the table comes out alphabetically and not in running order.
    std::map<std::string, double> nsPerPixel;
};

// Registers the cases without running them. The bitmap pointers stay good because the scene is
// static.
void RegisterAll()
{
    Scene& scene = TheScene();
    benchmark::RegisterBenchmark("memcpy", Memcpy);
    benchmark::RegisterBenchmark("BitBlt/opaque", BitBlt, scene.opaque.get());
    benchmark::RegisterBenchmark("pixman/SRC", PixmanComposite, PIXMAN_OP_SRC, scene.opaque.get(), false);
    benchmark::RegisterBenchmark("BitBlt/mid-alpha", BitBlt, scene.mid.get());
    benchmark::RegisterBenchmark("pixman/OVER-mid-alpha", PixmanComposite, PIXMAN_OP_OVER, scene.mid.get(),
                                 false);
    benchmark::RegisterBenchmark("BitBlt/sparse", BitBlt, scene.sparse.get());
    benchmark::RegisterBenchmark("pixman/OVER-sparse", PixmanComposite, PIXMAN_OP_OVER, scene.sparse.get(),
                                 false);
    benchmark::RegisterBenchmark("FillAlphaNoStretch/mid-alpha", FillAlpha);
    // The mid-alpha bitmap supplies just the mask here; the final true replaces its colours with
    // the solid fill.
    benchmark::RegisterBenchmark("pixman/OVER-solid-mid-alpha", PixmanComposite, PIXMAN_OP_OVER,
                                 scene.mid.get(), true);
    struct RotatorCase
    {
        const char* name;
        RotatorForm form;
        double degrees, scale;
    };
    const RotatorCase cases[] = {
        {"plain/0deg", RotatorForm::Plain, 0, 1},        {"plain/45deg", RotatorForm::Plain, 45, 1},
        {"plain/scale0.5", RotatorForm::Plain, 30, 0.5}, {"plain/scale2", RotatorForm::Plain, 30, 2},
        {"faded/45deg", RotatorForm::Faded, 45, 1},      {"additive/45deg", RotatorForm::Additive, 45, 1},
    };
    // Form, angle and scale are passed by value into the registered case, so the local table may
    // go away before the cases run.
    for (const RotatorCase& c : cases)
        benchmark::RegisterBenchmark((std::string("rotator-q2/") + c.name).c_str(), Rotator, c.form,
                                     c.degrees, c.scale);
    benchmark::RegisterBenchmark("pixman/rotated-45deg", PixmanRotated, 45.0, 1.0);
    // These repeat the plain 45-degree draw at the lower qualities, under the names that
    // PrintRatios compares with q2.
    for (int quality : {1, 0})
    {
        benchmark::RegisterBenchmark(
            (std::string("rotator-q") + std::to_string(quality) + "/plain/45deg").c_str(),
            [quality](benchmark::State& state)
            {
                // Set when the case runs, not when it is registered. The rotator is shared, so the
                // quality goes back to 2 afterwards; otherwise later or repeated q2 cases would be
                // timed at the wrong setting.
                TheScene().rotator.SetQuality(quality);
                Rotator(state, RotatorForm::Plain, 45, 1);
                TheScene().rotator.SetQuality(2);
            });
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Comes first so the library can take its own flags, such as a filter, out of the arguments
    // before cases run.
    benchmark::Initialize(&argc, argv);
    RegisterAll();
    RatioReporter reporter;
    // The reporter is passed in so that it gathers the figures during the run; PrintRatios has
    // nothing to show until this returns.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
