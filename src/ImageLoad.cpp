#include "ImageLoad.h"

#include "CommonString.h"
#include "DibBitmap.h"
#include "EngineLog.h"
#include "GameBase.h"
#include "IFile.h"
#include "WinDibBitmap.h"

#include <png.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <csetjmp>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// libjpeg's headers use FILE without including <cstdio> themselves.
#include <jerror.h>
#include <jpeglib.h>

thread_local char szJPGLastError[256];

namespace
{

const int JPG_READ_BUFFER_SIZE = 4096;

// Why the file being loaded was refused. The loaders below only record it;
// the public entry that gives up says it once (ImageLoad tries a .jpg
// before the .png, and a missing .jpg is no fault).
struct ImageRefusal
{
    char file[256];
    char reason[256];
    bool missing; // the file is not there at all
};
thread_local ImageRefusal t_Refusal;
thread_local bool t_bMissingIsQuiet = false;

__attribute__((format(printf, 2, 3))) void Refuse(const char* fileName, const char* format, ...)
{
    std::snprintf(t_Refusal.file, sizeof t_Refusal.file, "%s", fileName ? fileName : "(stream)");
    va_list args;
    va_start(args, format);
    std::vsnprintf(t_Refusal.reason, sizeof t_Refusal.reason, format, args);
    va_end(args);
    t_Refusal.missing = false;
}

void SayRefusal()
{
    if (t_bMissingIsQuiet && t_Refusal.missing)
        return;
    EngineLog(LOG_ERROR, "ImageLoad", "%s: %s", t_Refusal.file, t_Refusal.reason);
}

// A file that did not open. No second lookup asks why: a damaged pack
// entry has said so itself and reads as absent.
void RefuseUnopened(CGameBase* game, const char* fileName)
{
    Refuse(fileName, "%s", game->m_bUseResourcePacks ? "not in the resource pack" : "no such file");
    t_Refusal.missing = true;
}

// The message libpng gave up with (its error callback cannot return it).
thread_local char t_szPngError[160];

bool Is2xImage(IDibBitmap* bitmap)
{
    CWinDibBitmap* soft = CWinDibBitmap::FromInterface(bitmap);
    return soft && soft->is2xImage;
}

void Set2xImage(IDibBitmap* bitmap, bool on)
{
    if (CWinDibBitmap* soft = CWinDibBitmap::FromInterface(bitmap))
        soft->is2xImage = on ? 1 : 0;
}

bool Is2xMode(const CGameBase* game)
{
    return game->m_bDevicePixelSize;
}

// Index of decoded pixel (x, y) of a w x h image in the bitmap's stored
// orientation.
inline size_t PlaneIndex(int mode, int x, int y, int w, int h)
{
    if (mode == 1)
        return size_t(w - 1 - x) * size_t(h) + size_t(y);
    if (mode == 2)
        return size_t(x) * size_t(h) + size_t(h - 1 - y);
    return size_t(y) * size_t(w) + size_t(x);
}

inline unsigned short Rgb565(unsigned r, unsigned g, unsigned b)
{
    return (unsigned short)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

bool SizeAllowed(unsigned w, unsigned h)
{
    return w >= 1 && h >= 1 && w <= unsigned(IMAGE_MAX_SIDE) && h <= unsigned(IMAGE_MAX_SIDE);
}

// Whether the bitmap's current planes were stored for a w x h image.
bool PlanesMatch(IDibBitmap* bitmap, int w, int h)
{
    CWinDibBitmap* soft = CWinDibBitmap::FromInterface(bitmap);
    if (!soft)
        return true;
    int mode = bitmap->GetOrientationMode();
    int sw = mode ? h : w, sh = mode ? w : h;
    return soft->pixelWidth == sw && soft->pixelHeight == sh;
}

void DeleteIfMade(IDibBitmap* bitmap, bool made)
{
    if (made)
        delete bitmap;
}

// The caller's bitmap is decoded into; without one a new one is made and `made` says it is ours to free.
bool TargetBitmap(CGameBase* game, IDibBitmap*& bitmap, bool& made)
{
    made = false;
    if (!bitmap)
    {
        bitmap = game->CreateBitmapObject();
        if (!bitmap)
            return false;
        made = true;
    }
    return true;
}

// The open file of the 1x or 2x image, or nullptr with a bitmap made here already freed again.
IMemFile* OpenImageForLoad(CGameBase* game, const char* fileName, IDibBitmap*& bitmap, bool& made)
{
    if (!TargetBitmap(game, bitmap, made))
    {
        Refuse(fileName, "no bitmap could be made");
        return nullptr;
    }
    IMemFile* file = game->CreateMemoryFileObject();
    if (!file)
    {
        Refuse(fileName, "no file object could be made");
        DeleteIfMade(bitmap, made);
        return nullptr;
    }
    if (!DidLoadOpenImageFile1x_2x(game, file, bitmap, fileName, made))
    {
        RefuseUnopened(game, fileName);
        delete file;
        return nullptr;
    }
    return file;
}

CommonString StripImageExtension(const char* name)
{
    size_t n = std::strlen(name);
    CommonString result(name);
    if (n >= 5 && (std::strcmp(name + n - 4, ".jpg") == 0 || std::strcmp(name + n - 4, ".png") == 0))
    {
        char* copy = static_cast<char*>(std::malloc(n - 3));
        if (copy)
        {
            std::memcpy(copy, name, n - 4);
            copy[n - 4] = 0;
            result.Attach(copy);
        }
    }
    return result;
}

CommonString Joined(const CommonString& a, const char* b)
{
    return a + CommonString(b);
}

// ---- JPEG -------------------------------------------------------------

struct QuandelJpegError
{
    jpeg_error_mgr pub;
    jmp_buf jump;
    char* message;
};

void Quandel_jpeg_error_exit(j_common_ptr info)
{
    QuandelJpegError* error = reinterpret_cast<QuandelJpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    longjmp(error->jump, 1);
}

// Warnings go to the same buffer instead of stderr: loaders never log.
void QuandelJpegOutputMessage(j_common_ptr info)
{
    QuandelJpegError* error = reinterpret_cast<QuandelJpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
}

} // namespace

// The JPEG library's source manager over an engine file.
struct CJpgStreamReader
{
    jpeg_source_mgr pub;
    IFile* file;
    JOCTET* buffer;
    bool startOfFile;

    static void InitSource(j_decompress_ptr info)
    {
        reinterpret_cast<CJpgStreamReader*>(info->src)->startOfFile = true;
    }

    static boolean FillInputBuffer(j_decompress_ptr info)
    {
        CJpgStreamReader* src = reinterpret_cast<CJpgStreamReader*>(info->src);
        int got = src->file->ReadData(src->buffer, JPG_READ_BUFFER_SIZE);
        if (got <= 0)
        {
            if (src->startOfFile)
                ERREXIT(info, JERR_INPUT_EMPTY);
            WARNMS(info, JWRN_JPEG_EOF);
            src->buffer[0] = 0xFF;
            src->buffer[1] = JPEG_EOI;
            got = 2;
        }
        src->pub.next_input_byte = src->buffer;
        src->pub.bytes_in_buffer = size_t(got);
        src->startOfFile = false;
        return TRUE;
    }

    static void SkipInputData(j_decompress_ptr info, long n)
    {
        CJpgStreamReader* src = reinterpret_cast<CJpgStreamReader*>(info->src);
        if (n <= 0)
            return;
        while (n > long(src->pub.bytes_in_buffer))
        {
            n -= long(src->pub.bytes_in_buffer);
            FillInputBuffer(info);
        }
        src->pub.next_input_byte += size_t(n);
        src->pub.bytes_in_buffer -= size_t(n);
    }

    static void TermSource(j_decompress_ptr) {}
};

namespace
{

enum JpegTarget
{
    JPEG_INTO_COLOUR,
    JPEG_INTO_ALPHA
};

// A row of RGBX pixels (red in the lowest byte of each little-endian word)
// into 565 words, truncated.
void PackRgbxRow(const JSAMPLE* p, unsigned short* out, int w)
{
    int x = 0;
#ifdef __SSE2__
    const __m128i redMask = _mm_set1_epi32(0xF8), greenMask = _mm_set1_epi32(0x7E0),
                  blueMask = _mm_set1_epi32(0x1F);
    auto pack = [&](__m128i v)
    {
        const __m128i word = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, redMask), 8),
                                                       _mm_and_si128(_mm_srli_epi32(v, 5), greenMask)),
                                          _mm_and_si128(_mm_srli_epi32(v, 19), blueMask));
        // The words are below 2^16: sign-extending their low halves lets
        // the signed pack keep them as they are.
        return _mm_srai_epi32(_mm_slli_epi32(word, 16), 16);
    };
    for (; x + 8 <= w; x += 8, p += 32)
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packs_epi32(pack(a), pack(b)));
    }
#endif
    for (; x < w; ++x, p += 4)
        out[x] = Rgb565(p[0], p[1], p[2]);
}

// One decoded grey, RGB or RGBX scanline into a plane stored turned, or into
// an alpha plane. Kept out of the decoder's function: locals that live
// across its setjmp are not kept in registers. Colour comes as RGBX, packed
// here: faster than the library's own RGB565 output, whose colour
// conversion has no vector code, and the same truncated words.
void ConvertJpegRow(const JSAMPLE* p, int components, bool intoAlpha, unsigned char* plane, int mode, int y,
                    int w, int h)
{
    if (intoAlpha)
    {
        if (mode == 0 && components == 1)
        {
            std::memcpy(plane + size_t(y) * size_t(w), p, size_t(w));
            return;
        }
        for (int x = 0; x < w; ++x, p += components)
            plane[PlaneIndex(mode, x, y, w, h)] = p[0];
        return;
    }
    unsigned short* colour = reinterpret_cast<unsigned short*>(plane);
    if (mode == 0 && components == 4)
    {
        PackRgbxRow(p, colour + size_t(y) * size_t(w), w);
        return;
    }
    for (int x = 0; x < w; ++x, p += components)
        colour[PlaneIndex(mode, x, y, w, h)] =
            components == 1 ? Rgb565(p[0], p[0], p[0]) : Rgb565(p[0], p[1], p[2]);
}

// Decodes the open file into one plane of the bitmap. Only plain data
// lives across the jump.
IDibBitmap* DecodeJpeg(CGameBase* game, IFile* file, IDibBitmap* bitmap, bool made, JpegTarget target,
                       const char* name)
{
    jpeg_decompress_struct info;
    QuandelJpegError error;
    CJpgStreamReader source;
    JOCTET* volatile readBuffer = static_cast<JOCTET*>(std::malloc(JPG_READ_BUFFER_SIZE));
    unsigned char* volatile plane = nullptr;
    if (!readBuffer)
    {
        Refuse(name, "out of memory");
        DeleteIfMade(bitmap, made);
        return nullptr;
    }

    info.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = Quandel_jpeg_error_exit;
    error.pub.output_message = QuandelJpegOutputMessage;
    error.message = szJPGLastError;
    // A refusal worded before the jump keeps its words.
    volatile bool refusedBeforeJump = false;
    if (setjmp(error.jump))
    {
        if (!refusedBeforeJump)
            Refuse(name, "not a JPEG image this engine reads (%s)", szJPGLastError);
        jpeg_destroy_decompress(&info);
        std::free(readBuffer);
        std::free(plane);
        DeleteIfMade(bitmap, made);
        return nullptr;
    }
    jpeg_CreateDecompress(&info, 62, sizeof(info));
    source.pub.init_source = CJpgStreamReader::InitSource;
    source.pub.fill_input_buffer = CJpgStreamReader::FillInputBuffer;
    source.pub.skip_input_data = CJpgStreamReader::SkipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = CJpgStreamReader::TermSource;
    source.pub.bytes_in_buffer = 0;
    source.pub.next_input_byte = nullptr;
    source.file = file;
    source.buffer = readBuffer;
    source.startOfFile = true;
    info.src = &source.pub;

    jpeg_read_header(&info, TRUE);
    // Only grey and YCbCr/RGB files can be converted; CMYK would leave the
    // plane undefined.
    if (info.num_components != 1 && info.num_components != 3)
    {
        std::snprintf(szJPGLastError, sizeof szJPGLastError, "Unsupported JPEG: %d components",
                      info.num_components);
        longjmp(error.jump, 1);
    }
    const int mode = bitmap->GetOrientationMode();
    if (target == JPEG_INTO_COLOUR && info.num_components == 3)
        info.out_color_space = JCS_EXT_RGBX;
    if (game && !Is2xMode(game) && Is2xImage(bitmap))
    {
        info.scale_num = 1;
        info.scale_denom = 2;
        Set2xImage(bitmap, false);
    }
    // The header's size decides before the decoder starts: a progressive
    // file buffers its whole image at the start, so a small file claiming a
    // huge size would cost that memory before any later check.
    jpeg_calc_output_dimensions(&info);
    if (!SizeAllowed(info.output_width, info.output_height))
    {
        std::snprintf(szJPGLastError, sizeof szJPGLastError, "Unsupported JPEG: %ux%u", info.output_width,
                      info.output_height);
        Refuse(name, "JPEG of %ux%u pixels is larger than %d a side", info.output_width, info.output_height,
               IMAGE_MAX_SIDE);
        refusedBeforeJump = true;
        longjmp(error.jump, 1);
    }
    jpeg_start_decompress(&info);
    const int w = int(info.output_width), h = int(info.output_height);
    const int components = info.output_components;
    if ((components != 1 && components != 3 && components != 4) ||
        !SizeAllowed(info.output_width, info.output_height))
    {
        std::snprintf(szJPGLastError, sizeof szJPGLastError, "Unsupported JPEG: %dx%d, %d components", w, h,
                      components);
        longjmp(error.jump, 1);
    }
    const size_t pixels = size_t(w) * size_t(h);
    if (target == JPEG_INTO_COLOUR)
    {
        // An alpha plane stored for another size is useless with this image.
        if (bitmap->GetAlphaBits() && !PlanesMatch(bitmap, w, h))
            bitmap->DestroyAlpha();
        bitmap->DestroyBits();
        plane = static_cast<unsigned char*>(std::malloc(pixels * 2));
    }
    else
    {
        // A companion of another size than the colour plane is refused.
        if (bitmap->GetBits() && !PlanesMatch(bitmap, w, h))
        {
            std::snprintf(szJPGLastError, sizeof szJPGLastError,
                          "Alpha image size differs from the colour image");
            Refuse(name, "alpha image of %dx%d does not match its colour image", w, h);
            refusedBeforeJump = true;
            longjmp(error.jump, 1);
        }
        bitmap->DestroyAlpha();
        plane = static_cast<unsigned char*>(std::malloc(pixels));
    }
    if (!plane)
    {
        std::snprintf(szJPGLastError, sizeof szJPGLastError, "Out of memory");
        longjmp(error.jump, 1);
    }
    {
        // Each row is converted one row late: read back at once, the bytes
        // the library has just stored stall the loads of the conversion.
        JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                    JDIMENSION(w * components), 2);
        int y = 0;
        for (; info.output_scanline < info.output_height && y < h; ++y)
        {
            jpeg_read_scanlines(&info, rows + (y & 1), 1);
            if (y > 0)
                ConvertJpegRow(rows[(y - 1) & 1], components, target == JPEG_INTO_ALPHA, plane, mode, y - 1,
                               w, h);
        }
        if (y > 0)
            ConvertJpegRow(rows[(y - 1) & 1], components, target == JPEG_INTO_ALPHA, plane, mode, y - 1, w,
                           h);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::free(readBuffer);

    int accepted =
        target == JPEG_INTO_COLOUR ? bitmap->SetBits(plane, w, h) : bitmap->SetAlphaBits(plane, w, h);
    if (!accepted)
    {
        Refuse(name, "the %dx%d picture could not be stored", w, h);
        std::free(plane);
        DeleteIfMade(bitmap, made);
        return nullptr;
    }
    return bitmap;
}

IDibBitmap* LoadJpegFile(CGameBase* game, const char* fileName, IDibBitmap* bitmap, JpegTarget target)
{
    if (!game || !fileName)
        return nullptr;
    bool made = false;
    IMemFile* file = OpenImageForLoad(game, fileName, bitmap, made);
    if (!file)
        return nullptr;
    IDibBitmap* result = DecodeJpeg(game, file, bitmap, made, target, fileName);
    delete file;
    return result;
}

// ---- PNG --------------------------------------------------------------

void PngReadFunc(png_structp png, png_bytep data, png_size_t length)
{
    IFile* file = static_cast<IFile*>(png_get_io_ptr(png));
    // A short read would hand libpng bytes that were never read.
    if (length > 0x7fffffff || file->ReadData(data, int(length)) != int(length))
        png_error(png, "Read past the end of the file");
}

void PngErrorQuiet(png_structp png, png_const_charp message)
{
    std::snprintf(t_szPngError, sizeof t_szPngError, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void PngWarningQuiet(png_structp, png_const_charp) {}

enum PngTarget
{
    PNG_INTO_BOTH,
    PNG_INTO_ALPHA
};

struct PngPlanes
{
    unsigned char* colour;
    unsigned char* alpha;
    int width;
    int height;
    bool hasAlpha; // some alpha differs from 255
};

// Decodes the open file; on success the caller owns the planes. `reduce`
// averages 2x2 blocks (a 2x file read in 1x mode).
bool DecodePng(IFile* file, bool reduce, PngTarget target, PngPlanes& out)
{
    std::snprintf(t_szPngError, sizeof t_szPngError, "out of memory");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorQuiet, PngWarningQuiet);
    if (!png)
        return false;
    png_infop pngInfo = png_create_info_struct(png);
    if (!pngInfo)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    unsigned char* volatile colour = nullptr;
    unsigned char* volatile alpha = nullptr;
    png_bytep volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &pngInfo, nullptr);
        std::free(colour);
        std::free(alpha);
        std::free(rows);
        return false;
    }
    png_set_read_fn(png, file, PngReadFunc);
    png_set_user_limits(png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
    png_read_info(png, pngInfo);
    png_uint_32 W = 0, H = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, pngInfo, &W, &H, &depth, &colourType, &interlace, nullptr, nullptr);
    if (interlace != PNG_INTERLACE_NONE || !SizeAllowed(W, H) || (reduce && (W < 2 || H < 2)))
    {
        std::snprintf(t_szPngError, sizeof t_szPngError, "%ux%u%s", (unsigned)W, (unsigned)H,
                      interlace != PNG_INTERLACE_NONE ? ", interlaced" : "");
        png_longjmp(png, 1);
    }

    png_set_expand(png);
    png_set_strip_16(png);
    png_set_filler(png, 255, PNG_FILLER_AFTER);
    png_set_palette_to_rgb(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_tRNS_to_alpha(png);
    png_read_update_info(png, pngInfo);
    size_t rowBytes = png_get_rowbytes(png, pngInfo);
    if (rowBytes < size_t(W) * 4)
    {
        std::snprintf(t_szPngError, sizeof t_szPngError, "unexpected row size");
        png_longjmp(png, 1);
    }

    const int w = reduce ? int(W / 2) : int(W), h = reduce ? int(H / 2) : int(H);
    const size_t pixels = size_t(w) * size_t(h);
    if (target == PNG_INTO_BOTH && !(colour = static_cast<unsigned char*>(std::malloc(pixels * 2))))
        png_longjmp(png, 1);
    if (!(alpha = static_cast<unsigned char*>(std::malloc(pixels))))
        png_longjmp(png, 1);
    if (!(rows = static_cast<png_bytep>(std::malloc(rowBytes * (reduce ? 2 : 1)))))
        png_longjmp(png, 1);

    unsigned short* colour565 = reinterpret_cast<unsigned short*>(colour);
    bool anyAlpha = false;
    for (int y = 0; y < h; ++y)
    {
        png_read_row(png, rows, nullptr);
        if (reduce)
            png_read_row(png, rows + rowBytes, nullptr);
        for (int x = 0; x < w; ++x)
        {
            unsigned b, g, r, a;
            if (reduce)
            {
                const png_byte* p = rows + size_t(x) * 8;
                const png_byte* q = p + rowBytes;
                b = p[0] + p[4] + q[0] + q[4];
                g = p[1] + p[5] + q[1] + q[5];
                r = p[2] + p[6] + q[2] + q[6];
                a = (p[3] + p[7] + q[3] + q[7]) >> 2;
                if (colour565)
                    colour565[size_t(y) * size_t(w) + size_t(x)] =
                        (unsigned short)((r >> 5) << 11 | (g >> 4) << 5 | (b >> 5));
            }
            else
            {
                const png_byte* p = rows + size_t(x) * 4;
                b = p[0];
                g = p[1];
                r = p[2];
                a = p[3];
                if (colour565)
                    colour565[size_t(y) * size_t(w) + size_t(x)] = Rgb565(r, g, b);
            }
            alpha[size_t(y) * size_t(w) + size_t(x)] = (unsigned char)a;
            anyAlpha |= a != 255;
        }
    }
    // An odd last row of a reduced image is never read; skip it so the
    // end of the image data is where libpng expects it.
    for (png_uint_32 y = png_uint_32(reduce ? h * 2 : h); y < H; ++y)
        png_read_row(png, rows, nullptr);
    std::free(rows);
    rows = nullptr;
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &pngInfo, nullptr);
    out.colour = colour;
    out.alpha = alpha;
    out.width = w;
    out.height = h;
    out.hasAlpha = anyAlpha;
    return true;
}

// The bitmap's stored orientation for planes decoded in rows of w.
void ReorderPlane(unsigned char*& plane, int bytesPerPixel, int w, int h, int mode)
{
    if (mode == 0 || !plane)
        return;
    unsigned char* turned =
        static_cast<unsigned char*>(std::malloc(size_t(w) * size_t(h) * size_t(bytesPerPixel)));
    if (!turned)
    {
        std::free(plane);
        plane = nullptr;
        return;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(turned + PlaneIndex(mode, x, y, w, h) * size_t(bytesPerPixel),
                        plane + (size_t(y) * size_t(w) + size_t(x)) * size_t(bytesPerPixel),
                        size_t(bytesPerPixel));
    std::free(plane);
    plane = turned;
}

IDibBitmap* DecodePngFile(CGameBase* game, const char* fileName, IMemFile* file, IDibBitmap* bitmap,
                          bool made, PngTarget target);

IDibBitmap* LoadPngFile(CGameBase* game, const char* fileName, IDibBitmap* bitmap, PngTarget target)
{
    if (!game || !fileName)
        return nullptr;
    bool made = false;
    IMemFile* file = OpenImageForLoad(game, fileName, bitmap, made);
    if (!file)
        return nullptr;
    return DecodePngFile(game, fileName, file, bitmap, made, target);
}

// Decodes and then closes the open file of the 1x or 2x image.
IDibBitmap* DecodePngFile(CGameBase* game, const char* fileName, IMemFile* file, IDibBitmap* bitmap,
                          bool made, PngTarget target)
{
    const bool reduce = !Is2xMode(game) && Is2xImage(bitmap);
    PngPlanes planes = {};
    bool decoded = DecodePng(file, reduce, target, planes);
    delete file;
    if (!decoded)
    {
        Refuse(fileName, "not a PNG image this engine reads (%s)", t_szPngError);
        DeleteIfMade(bitmap, made);
        return nullptr;
    }
    if (reduce)
        Set2xImage(bitmap, false);
    const int mode = bitmap->GetOrientationMode();
    ReorderPlane(planes.colour, 2, planes.width, planes.height, mode);
    ReorderPlane(planes.alpha, 1, planes.width, planes.height, mode);
    if ((target == PNG_INTO_BOTH && !planes.colour) || !planes.alpha)
    {
        Refuse(fileName, "out of memory");
        std::free(planes.colour);
        std::free(planes.alpha);
        DeleteIfMade(bitmap, made);
        return nullptr;
    }

    if (target == PNG_INTO_ALPHA)
    {
        if (bitmap->GetBits() && !PlanesMatch(bitmap, planes.width, planes.height))
        {
            Refuse(fileName, "alpha image of %dx%d does not match its colour image", planes.width,
                   planes.height);
            std::free(planes.alpha);
            DeleteIfMade(bitmap, made);
            return nullptr;
        }
        bitmap->DestroyAlpha();
        if (!bitmap->SetAlphaBits(planes.alpha, planes.width, planes.height))
        {
            Refuse(fileName, "the %dx%d alpha plane could not be stored", planes.width, planes.height);
            std::free(planes.alpha);
            DeleteIfMade(bitmap, made);
            return nullptr;
        }
        return bitmap;
    }

    game->m_bUploadOnSetBits = false;
    // The alpha plane of an earlier image never outlives its colour plane.
    bitmap->DestroyAlpha();
    if (!bitmap->SetBits(planes.colour, planes.width, planes.height))
    {
        Refuse(fileName, "the %dx%d picture could not be stored", planes.width, planes.height);
        std::free(planes.colour);
        std::free(planes.alpha);
        DeleteIfMade(bitmap, made);
        game->m_bUploadOnSetBits = true;
        return nullptr;
    }
    if (planes.hasAlpha)
    {
        if (!bitmap->SetAlphaBits(planes.alpha, planes.width, planes.height))
        {
            Refuse(fileName, "the %dx%d alpha plane could not be stored", planes.width, planes.height);
            std::free(planes.alpha);
            DeleteIfMade(bitmap, made);
            game->m_bUploadOnSetBits = true;
            return nullptr;
        }
    }
    else
    {
        std::free(planes.alpha);
    }
    game->m_bUploadOnSetBits = true;
    if (!bitmap->HWUpdateTexture())
    {
        Refuse(fileName, "its texture could not be made");
        DeleteIfMade(bitmap, made);
        return nullptr;
    }
    return bitmap;
}

bool OpenPath(CGameBase* game, IMemFile* file, const CommonString& path, unsigned mode)
{
    return path.Length() > 0 && file->Open(game, path.GetDataConst(), mode);
}

// Opening a 2x file marks the caller's bitmap; a refused file must not leave
// that mark on the image the bitmap already holds (a 1x image marked 2x
// draws at half size).
template <class TLoad> IDibBitmap* Keeping2xMarkOnFailure(IDibBitmap* bitmap, TLoad load)
{
    const bool was2x = Is2xImage(bitmap);
    IDibBitmap* result = load();
    if (!result && bitmap)
        Set2xImage(bitmap, was2x);
    return result;
}

// The PNG at this one path (a 2x copy when twoX), opened once and decoded;
// `missing` says no file was there.
IDibBitmap* LoadPngAt(CGameBase* game, const CommonString& path, IDibBitmap* bitmap, bool twoX, bool& missing)
{
    IMemFile* file = game->CreateMemoryFileObject();
    missing = !file || !OpenPath(game, file, path, FILE_MODE_READ);
    bool made = false;
    if (missing || !TargetBitmap(game, bitmap, made))
    {
        if (missing)
            RefuseUnopened(game, path.GetDataConst());
        else
            Refuse(path.GetDataConst(), "no bitmap could be made");
        delete file;
        return nullptr;
    }
    // A bitmap made here is gone when the decode fails.
    return Keeping2xMarkOnFailure(made ? nullptr : bitmap,
                                  [&]
                                  {
                                      Set2xImage(bitmap, twoX);
                                      return DecodePngFile(game, path.GetDataConst(), file, bitmap, made,
                                                           PNG_INTO_BOTH);
                                  });
}

} // namespace

CImageLoadMissingIsQuiet::CImageLoadMissingIsQuiet() : m_bWasQuiet(t_bMissingIsQuiet)
{
    t_bMissingIsQuiet = true;
}

CImageLoadMissingIsQuiet::~CImageLoadMissingIsQuiet()
{
    t_bMissingIsQuiet = m_bWasQuiet;
}

bool DidLoadOpenImageFile1x_2x(CGameBase* game, IMemFile* file, IDibBitmap* bitmap, const char* fileName,
                               bool deleteOnFailure)
{
    CommonString name(fileName);
    CommonString path2x = game->GetImagePathFor2XImage(name);
    if (Is2xMode(game))
    {
        if (OpenPath(game, file, path2x, FILE_MODE_READ))
        {
            Set2xImage(bitmap, true);
            return true;
        }
        if (OpenPath(game, file, name, FILE_MODE_READ))
            return true;
    }
    else
    {
        if (OpenPath(game, file, name, FILE_MODE_READ))
            return true;
        if (OpenPath(game, file, path2x, FILE_MODE_READ))
        {
            Set2xImage(bitmap, true);
            return true;
        }
    }
    if (deleteOnFailure)
        delete bitmap;
    return false;
}

bool CanOpenImageFile2x(CGameBase* game, const char* fileName)
{
    if (!game || !fileName || !Is2xMode(game))
        return false;
    IMemFile* file = game->CreateMemoryFileObject();
    if (!file)
        return false;
    bool exists = OpenPath(game, file, game->GetImagePathFor2XImage(CommonString(fileName)),
                           FILE_MODE_READ | FILE_MODE_EXISTS);
    delete file;
    return exists;
}

namespace
{

// The public loaders say why they gave up; the ones ImageLoad builds on
// only record it.
IDibBitmap* Said(IDibBitmap* loaded)
{
    if (!loaded)
        SayRefusal();
    return loaded;
}

} // namespace

IDibBitmap* ImageLoad_JPG(CGameBase* game, const char* fileName, IDibBitmap* bitmap)
{
    if (!game || !fileName)
        return nullptr;
    return Said(Keeping2xMarkOnFailure(bitmap, [&]
                                       { return LoadJpegFile(game, fileName, bitmap, JPEG_INTO_COLOUR); }));
}

IDibBitmap* ImageLoad_JPG_Alpha(CGameBase* game, const char* fileName, IDibBitmap* bitmap)
{
    if (!game || !fileName)
        return nullptr;
    return Said(Keeping2xMarkOnFailure(bitmap, [&]
                                       { return LoadJpegFile(game, fileName, bitmap, JPEG_INTO_ALPHA); }));
}

IDibBitmap* ImageLoad_JPG_FromStream(CGameBase* game, IFile* file, IDibBitmap* bitmap)
{
    if (!game || !file)
        return nullptr;
    bool made = false;
    if (!TargetBitmap(game, bitmap, made))
        return nullptr;
    return Said(DecodeJpeg(nullptr, file, bitmap, made, JPEG_INTO_COLOUR, "JPEG stream"));
}

IDibBitmap* ImageLoad_PNG(CGameBase* game, const char* fileName, IDibBitmap* bitmap)
{
    if (!game || !fileName)
        return nullptr;
    return Said(
        Keeping2xMarkOnFailure(bitmap, [&] { return LoadPngFile(game, fileName, bitmap, PNG_INTO_BOTH); }));
}

IDibBitmap* ImageLoad_PNG_Alpha(CGameBase* game, const char* fileName, IDibBitmap* bitmap)
{
    if (!game || !fileName)
        return nullptr;
    return Said(
        Keeping2xMarkOnFailure(bitmap, [&] { return LoadPngFile(game, fileName, bitmap, PNG_INTO_ALPHA); }));
}

namespace
{

// After a .jpg and then a .png were tried under one name: a damaged .jpg
// beside a missing .png is the one to name; two missing files are one fact.
void SayRefusalOfPair(const char* name, const ImageRefusal& jpg)
{
    if (t_Refusal.missing && jpg.missing)
    {
        const ImageRefusal png = t_Refusal;
        Refuse(name, "%s (as .jpg or .png)", png.reason);
        t_Refusal.missing = true;
    }
    else if (t_Refusal.missing && jpg.file[0])
        t_Refusal = jpg;
    SayRefusal();
}

} // namespace

IDibBitmap* ImageLoad(CGameBase* game, const char* name, IDibBitmap* bitmap)
{
    if (!game || !name)
        return nullptr;
    CommonString base = StripImageExtension(name);
    // In 2x mode the 2x PNG comes first: one lookup finds and opens it.
    bool missing = false;
    if (Is2xMode(game))
    {
        IDibBitmap* loaded =
            LoadPngAt(game, game->GetImagePathFor2XImage(Joined(base, ".png")), bitmap, true, missing);
        if (!missing)
        {
            if (!loaded)
                SayRefusal();
            return loaded;
        }
    }
    ImageRefusal jpg = {};
    jpg.missing = true;
    {
        game->m_bUploadOnSetBits = false;
        const bool made = !bitmap;
        // Every attempt keeps the 2x mark of a caller's bitmap when it fails,
        // as the single-format loaders do.
        const CommonString jpgName = Joined(base, ".jpg");
        IDibBitmap* loaded = Keeping2xMarkOnFailure(
            bitmap, [&] { return LoadJpegFile(game, jpgName.GetDataConst(), bitmap, JPEG_INTO_COLOUR); });
        if (loaded)
        {
            // A missing or broken companion leaves the image opaque.
            CommonString companion = Joined(base, "_a.jpg");
            if (!Keeping2xMarkOnFailure(
                    loaded,
                    [&] { return LoadJpegFile(game, companion.GetDataConst(), loaded, JPEG_INTO_ALPHA); }))
            {
                if (!t_Refusal.missing)
                    EngineLog(LOG_WARNING, "ImageLoad", "%s: %s; the picture stays opaque", t_Refusal.file,
                              t_Refusal.reason);
                loaded->DestroyAlpha();
            }
            game->m_bUploadOnSetBits = true;
            if (loaded->HWUpdateTexture())
                return loaded;
            EngineLog(LOG_ERROR, "ImageLoad", "%s: its texture could not be made", jpgName.GetDataConst());
            DeleteIfMade(loaded, made);
            return nullptr;
        }
        jpg = t_Refusal;
        game->m_bUploadOnSetBits = true;
    }
    // Then only the 1x PNG is left to look for.
    const CommonString pngName = Joined(base, ".png");
    IDibBitmap* loaded =
        Is2xMode(game)
            ? LoadPngAt(game, pngName, bitmap, false, missing)
            : Keeping2xMarkOnFailure(
                  bitmap, [&] { return LoadPngFile(game, pngName.GetDataConst(), bitmap, PNG_INTO_BOTH); });
    if (!loaded)
        SayRefusalOfPair(name, jpg);
    return loaded;
}

IDibBitmap* ImageLoad_Alpha(CGameBase* game, const char* name, IDibBitmap* bitmap)
{
    if (!game || !name)
        return nullptr;
    CommonString base = StripImageExtension(name);
    const CommonString jpgName = Joined(base, ".jpg");
    if (IDibBitmap* loaded = Keeping2xMarkOnFailure(
            bitmap, [&] { return LoadJpegFile(game, jpgName.GetDataConst(), bitmap, JPEG_INTO_ALPHA); }))
        return loaded;
    ImageRefusal jpg = t_Refusal;
    const CommonString pngName = Joined(base, ".png");
    IDibBitmap* loaded = Keeping2xMarkOnFailure(
        bitmap, [&] { return LoadPngFile(game, pngName.GetDataConst(), bitmap, PNG_INTO_ALPHA); });
    if (!loaded)
        SayRefusalOfPair(name, jpg);
    return loaded;
}
