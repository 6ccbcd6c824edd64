// Lays screenshots out in a grid, each scaled to half size with its name
// under it, in one PNG a person can open to see the whole game at a glance.
// Usage: contact_sheet OUT.png SHOT.png... (the names are the file names
// without their folder and extension).
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Works in two passes, because a cell must fit the largest scaled shot: the first loads each PNG
// and tracks the maximum size, the second draws onto a sheet sized from it. Shots and names share
// an index, which also fixes the grid position. One unreadable input ends the run before the
// output is written.
const int kColumns = 4;
const double kScale = 0.5;
const int kGap = 12;
const int kLabel = 22;

// The folder goes first, so a dot in a folder name can't be taken for the extension; only the last
// dot cuts: "out/v1.2/menu.old.png" gives "menu.old".
std::string ShotName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s OUT.png SHOT.png...\n", argv[0]);
        return 2;
    }
    std::vector<cairo_surface_t*> shots;
    std::vector<std::string> names;
    int cellW = 0, cellH = 0;
    for (int i = 2; i < argc; i++)
    {
        cairo_surface_t* shot = cairo_image_surface_create_from_png(argv[i]);
        // Cairo reports a failed load through the status of a non-null surface, so that one needs
        // destroying too.
        if (cairo_surface_status(shot) != CAIRO_STATUS_SUCCESS)
        {
            std::fprintf(stderr, "%s: not a readable PNG\n", argv[i]);
            cairo_surface_destroy(shot);
            for (cairo_surface_t* s : shots)
                cairo_surface_destroy(s);
            return 1;
        }
        cellW = std::max(cellW, int(cairo_image_surface_get_width(shot) * kScale));
        cellH = std::max(cellH, int(cairo_image_surface_get_height(shot) * kScale));
        shots.push_back(shot);
        names.push_back(ShotName(argv[i]));
    }
    const int count = int(shots.size());
    const int columns = std::min(kColumns, count);
    // Rounds up: 5 shots in 4 columns give (5 + 3) / 4 = 2 rows. The argument check keeps columns
    // at least 1.
    const int rows = (count + columns - 1) / columns;
    const int width = kGap + columns * (cellW + kGap);
    const int height = kGap + rows * (cellH + kLabel + kGap);
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.13, 0.13, 0.15);
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 13);
    for (int i = 0; i < count; i++)
    {
        const double x = kGap + (i % columns) * (cellW + kGap);
        const double y = kGap + (i / columns) * (cellH + kLabel + kGap);
        // Save and restore confine the half scale to the image; the label is placed in unscaled
        // sheet pixels.
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, kScale, kScale);
        cairo_set_source_surface(cr, shots[size_t(i)], 0, 0);
        // The filter belongs to the pattern made by the call above, so it must be set anew for
        // each shot.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_set_source_rgb(cr, 0.92, 0.92, 0.92);
        // Measured from cellH, not the shot's own height, so labels in a row line up.
        cairo_move_to(cr, x, y + cellH + 16);
        cairo_show_text(cr, names[size_t(i)].c_str());
    }
    cairo_destroy(cr);
    const bool written = cairo_surface_write_to_png(sheet, argv[1]) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(sheet);
    for (cairo_surface_t* s : shots)
        cairo_surface_destroy(s);
    if (!written)
    {
        std::fprintf(stderr, "%s: not written\n", argv[1]);
        return 1;
    }
    return 0;
}
