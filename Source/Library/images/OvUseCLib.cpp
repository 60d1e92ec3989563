// PNG and JPEG pictures through libpng and libjpeg, both reading through the
// engine's stream operations and recovering from library errors by long jump.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "OvBaseImage.h"
#include "OvMemory.h"

namespace ovkit {

// ---------------------------------------------------------------- PNG
struct PNG_STREAM_READER {
    STREAM_SOURCE* source;
    // Bytes from the stream position at install to the end of the source. The callback lowers it
    // by each read, so it holds only while nothing else moves the stream.
    std::int64_t left;
};

// libpng accepts no short read, so the callback either fills the whole request or leaves through
// png_error. With 10 bytes left, a request for 12 fails before the stream is touched.
static void PngStreamReadCallback(png_structp png, png_bytep data, png_size_t length)
{
    auto* reader = static_cast<PNG_STREAM_READER*>(png_get_io_ptr(png));
    if (static_cast<std::int64_t>(length) > reader->left ||
        reader->source->ops.read(data, 1, length, reader->source->stream) != length) {
        // png_error does not return, so the count below is lowered only after a full read.
        png_error(png, "Read Error");
    }
    reader->left -= static_cast<std::int64_t>(length);
}

static int InstallPngStreamReader(png_structp png, PNG_STREAM_READER* reader, STREAM_SOURCE* source)
{
    reader->source = source;
    // Counts from the current position, not from the start: a size of 1000 with the stream at 200
    // leaves 800.
    reader->left = GetStreamSourceSize(source) - source->ops.tell(source->stream);
    png_set_read_fn(png, reader, PngStreamReadCallback);
    return 0;
}

namespace {

// Everything the error road must free lives here, outside the jumped-over frame.
struct PngLoad {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytepp rows = nullptr;
    void* pixels = nullptr;
    PNG_STREAM_READER reader{};

    // Runs after success and failure alike. The row table came from png_malloc and needs a live
    // png to be freed, so it goes before the read structure.
    void Free()
    {
        if (rows != nullptr) {
            png_free(png, rows);
            rows = nullptr;
        }
        if (png != nullptr) {
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        }
        // Still set only when decoding failed, because DecodePng clears it once the image has
        // taken the block.
        if (pixels != nullptr) {
            OV_FREE(pixels);
            pixels = nullptr;
        }
    }
};

// Text and other ancillary chunks are small; a larger claim is damage.
inline constexpr png_alloc_size_t PNG_CHUNK_LIMIT = 8 << 20;
// Bounds how many ancillary chunks libpng keeps, where the limit above bounds the size of one.
inline constexpr png_uint_32 PNG_CHUNK_CACHE_LIMIT = 1000;

// libpng requires that an error handler not return. The jump lands at the setjmp in DecodePng,
// which turns it into -1.
void PngQuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// libpng only warns about a chunk over the limit, then allocates and clears
// the whole claim before the read finds the file too short: stop there.
void PngQuietWarning(png_structp png, png_const_charp message)
{
    // A libpng warning carries no code, so it is known by its text. Other warnings are dropped and
    // decoding goes on.
    if (std::strstr(message, "chunk data is too large") != nullptr) {
        png_longjmp(png, 1);
    }
}

// Returns 0 with the image filled, or -1. The order of calls matters: limits before png_read_info,
// transformations before png_read_update_info, and row size and channels after it.
int DecodePng(PngLoad* load, STREAM_SOURCE* source, BASE_IMAGE* image)
{
    png_structp png = load->png;
    png_infop info = load->info;
    // Returns 0 when set and 1 when an error jumps back. The branch reads no local variable, since
    // those changed after setjmp would be indeterminate.
    if (setjmp(png_jmpbuf(png)) != 0) {
        return -1;
    }
    InstallPngStreamReader(png, &load->reader, source);
    png_set_user_limits(png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
    png_set_chunk_malloc_max(png, PNG_CHUNK_LIMIT);
    png_set_chunk_cache_max(png, PNG_CHUNK_CACHE_LIMIT);
    // No signature byte has been consumed, so the stream must stand at the start of the PNG
    // signature for libpng to check it.
    png_set_sig_bytes(png, 0);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colorType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    if (!IsImageSizeAllowed(width, height)) {
        return -1;
    }
    bool const transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Keeps the high byte of each 16-bit sample, so 0x12FF becomes 0x12.
    png_set_strip_16(png);
    // Samples of 1, 2 or 4 bits get a byte each. A palette picture that stays indexed then has one
    // index per byte, as its format below expects.
    if (depth < 8) {
        png_set_packing(png);
        png_set_packswap(png);
    }
    // A palette type has the colour bit set as well, so it does not count as grey.
    bool const grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
    // Expanding scales low-depth grey to 8 bits, so a 1-bit white becomes 255, and turns tRNS into
    // an alpha channel. A palette without tRNS stays indexed; 16-bit grey without it needs only
    // the stripping above.
    bool const expanded = (grey && depth <= 8) || transparency;
    if (expanded) {
        png_set_expand(png);
    }
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // Makes info describe the output instead of the file: a palette picture 100 wide with tRNS now
    // reports 4 channels and 400 bytes a row.
    png_read_update_info(png, info);

    std::size_t const rowBytes = png_get_rowbytes(png, info);
    int const channels = png_get_channels(png, info);
    long long const size = static_cast<long long>(rowBytes) * height;
    // OV_ALLOC takes an int, so the product is formed in 64 bits and refused above the int range
    // before the cast.
    if (size <= 0 || size > 0x7FFFFFFF) {
        return -1;
    }
    load->pixels = OV_ALLOC(static_cast<int>(size));
    if (load->pixels == nullptr) {
        return -1;
    }
    // png_malloc reports failure through the error jump, so there is no null test. The pixel block
    // is already in load by then and gets freed.
    load->rows = static_cast<png_bytepp>(png_malloc(png, sizeof(png_bytep) * height));
    for (png_uint_32 y = 0; y < height; ++y) {
        load->rows[y] = static_cast<png_bytep>(load->pixels) + static_cast<std::size_t>(y) * rowBytes;
    }
    // Interlaced pictures pass over the same rows several times, which is why the full row table
    // must exist first.
    png_read_image(png, load->rows);
    // Reads the chunks after the pixels. A file cut off there fails before the image has received
    // anything.
    png_read_end(png, info);

    COLOR_FORMAT& f = image->format;
    std::memset(&f, 0, sizeof f);
    if (colorType == PNG_COLOR_TYPE_PALETTE && !expanded) {
        SetupPaletteColorFormat(&f);
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) != 0 && palette != nullptr) {
            // png_set_bgr does not reorder palette entries, so red and blue are swapped here.
            // Entries are four bytes apart: entry 2 fills bytes 8 to 10, and byte 11 stays as the
            // setup left it.
            for (int i = 0; i < count && i < 256; ++i) {
                f.palette[i * 4] = palette[i].blue;
                f.palette[i * 4 + 1] = palette[i].green;
                f.palette[i * 4 + 2] = palette[i].red;
            }
        }
    } else if (!grey || colorType == PNG_COLOR_TYPE_PALETTE) {
        // A palette arrives here only when tRNS expanded it. Four channels mean alpha is present,
        // three mean plain colour.
        channels == 4 ? SetupArgb8ColorFormat(&f) : SetupRgb24ColorFormat(&f);
    } else if (channels == 1) {
        SetupGrayColorFormat(&f);
    } else {
        // Grey with alpha: the low byte is the grey, the alpha byte is spare.
        f.bytesPerPixel = 2;
        // A pixel value of 0x80C0 gives 0xC0 for red, green and blue alike, and 0x80 for alpha.
        f.bitsPerPixel = 16;
        f.redMask = f.greenMask = f.blueMask = 0xFF;
        f.redWidth = f.greenWidth = f.blueWidth = 8;
        f.spareMask = 0xFF00;
        f.spareShift = 8;
        f.spareWidth = 8;
    }
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->pitch = static_cast<int>(rowBytes);
    image->pixels = load->pixels;
    // The image owns the block from here on; without this line Free would release pixels the
    // caller is about to use.
    load->pixels = nullptr;
    return 0;
}

}  // namespace

// Returns 0 with pixels from OV_ALLOC owned by the image, or -1. A failed decode leaves the image
// all zero.
int LoadPngImage(STREAM_SOURCE* source, BASE_IMAGE* image)
{
    PngLoad load;
    // The installed library's own version: the structure must match it.
    load.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngQuietError, PngQuietWarning);
    if (load.png == nullptr) {
        return -1;
    }
    load.info = png_create_info_struct(load.png);
    if (load.info == nullptr) {
        load.Free();
        return -1;
    }
    int const result = DecodePng(&load, source, image);
    load.Free();
    if (result != 0) {
        std::memset(image, 0, sizeof *image);
    }
    return result;
}

// ---------------------------------------------------------------- JPEG
struct JPEG_ERROR_MANAGER {
    // Must stay the first member: libjpeg holds a pointer to this part, and JpegErrorExit casts it
    // back to the whole structure.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

struct JPEG_STREAM_SOURCE {
    // Must also come first, as the callbacks cast info->src back to this type.
    jpeg_source_mgr pub;
    STREAM_SOURCE* source;
    JOCTET* buffer;
    std::int64_t size;
    // Set until the first bytes arrive, so that an empty source can be told from one that ends
    // early.
    int startOfFile;
};

inline constexpr int JPEG_SOURCE_BUFFER = 4096;

// libjpeg does not expect this handler to return; the jump ends the decode at the setjmp in
// DecodeJpeg.
static void JpegErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<JPEG_ERROR_MANAGER*>(info->err)->jump, 1);
}

// A GUI program has no console: the library's messages go nowhere.
static void JpegQuietMessage(j_common_ptr) {}

static void JpegSourceInit(j_decompress_ptr info) { reinterpret_cast<JPEG_STREAM_SOURCE*>(info->src)->startOfFile = 1; }

// Reads up to one buffer and never asks the library to suspend. A source of 5000 bytes comes as
// 4096, then 904, then the made-up end marker.
static boolean JpegSourceFill(j_decompress_ptr info)
{
    auto* src = reinterpret_cast<JPEG_STREAM_SOURCE*>(info->src);
    std::int64_t const left = src->size - src->source->ops.tell(src->source->stream);
    std::size_t const wanted = left < JPEG_SOURCE_BUFFER ? static_cast<std::size_t>(left > 0 ? left : 0)
                                                         : static_cast<std::size_t>(JPEG_SOURCE_BUFFER);
    std::size_t const got = wanted == 0 ? 0 : src->source->ops.read(src->buffer, 1, wanted, src->source->stream);
    if (got == 0) {
        if (src->startOfFile != 0) {
            ERREXIT(info, JERR_INPUT_EMPTY);
        }
        // A source that ends early is only a warning. The false end-of-image marker lets the
        // library finish, so a cut picture still loads with whatever rows it could decode.
        WARNMS(info, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        src->pub.next_input_byte = src->buffer;
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = got;
    src->startOfFile = 0;
    return TRUE;
}

static void JpegSourceSkip(j_decompress_ptr info, long count)
{
    auto* src = reinterpret_cast<JPEG_STREAM_SOURCE*>(info->src);
    if (count <= 0) {
        return;
    }
    // Skips by using up whole buffers: with 10 bytes buffered, a skip of 5000 still has 4990 to go
    // after the first. Past the end each fill supplies two marker bytes, so the loop still
    // finishes.
    while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        JpegSourceFill(info);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<std::size_t>(count);
}

// The buffer belongs to the library's pool, so nothing is freed. The stream stays where the last
// fill ended, which can be beyond the picture.
static void JpegSourceTerm(j_decompress_ptr) {}

static void SetJpegStreamSource(j_decompress_ptr info, STREAM_SOURCE* source)
{
    // Both blocks come from the permanent pool and last until jpeg_destroy_decompress, so they
    // need no release of their own.
    if (info->src == nullptr) {
        auto* src = static_cast<JPEG_STREAM_SOURCE*>((*info->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JPEG_STREAM_SOURCE)));
        src->buffer = static_cast<JOCTET*>(
            (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, JPEG_SOURCE_BUFFER));
        info->src = &src->pub;
    }
    auto* src = reinterpret_cast<JPEG_STREAM_SOURCE*>(info->src);
    src->pub.init_source = JpegSourceInit;
    src->pub.fill_input_buffer = JpegSourceFill;
    src->pub.skip_input_data = JpegSourceSkip;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = JpegSourceTerm;
    // An empty buffer makes the library call JpegSourceFill for its first byte.
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    src->source = source;
    src->size = GetStreamSourceSize(source);
}

namespace {

// Held by LoadJpegImage, so that the library state and pixels can still be released after a jump
// out of DecodeJpeg.
struct JpegLoad {
    jpeg_decompress_struct info{};
    JPEG_ERROR_MANAGER error{};
    void* pixels = nullptr;
};

int DecodeJpeg(JpegLoad* load, STREAM_SOURCE* source, BASE_IMAGE* image)
{
    jpeg_decompress_struct* info = &load->info;
    if (setjmp(load->error.jump) != 0) {
        return -1;
    }
    SetJpegStreamSource(info, source);
    jpeg_read_header(info, TRUE);
#ifdef JCS_EXTENSIONS
    // The library writes blue, green, red itself: the same bytes as reversing each pixel.
    if (info->out_color_space == JCS_RGB) {
        // jpeg_read_header picks the default output colour and jpeg_start_decompress acts on it,
        // so the change has to fall between the two.
        info->out_color_space = JCS_EXT_BGR;
    }
#endif
    // Tested before jpeg_start_decompress, which allocates working memory according to the picture
    // size.
    if (!IsImageSizeAllowed(info->image_width, info->image_height)) {
        return -1;
    }
    jpeg_start_decompress(info);
    int const components = info->output_components;
    // Only grey and three-channel colour have a format here; four-component output such as CMYK is
    // refused.
    if (components != 1 && components != 3) {
        return -1;
    }
    int const width = static_cast<int>(info->output_width);
    int const height = static_cast<int>(info->output_height);
    int const pitch = width * components;
    load->pixels = OV_ALLOC(pitch * height);
    if (load->pixels == nullptr) {
        return -1;
    }
    auto* out = static_cast<JSAMPLE*>(load->pixels);
    // False once the library writes blue first itself; true only for output still in red, green,
    // blue order.
    bool const reverse = components == 3 && info->out_color_space == JCS_RGB;
    JSAMPARRAY row = reverse ? (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                          static_cast<JDIMENSION>(pitch), 1)
                             : nullptr;
    // jpeg_read_scanlines advances output_scanline, so the loop needs no counter of its own.
    while (info->output_scanline < info->output_height) {
        JSAMPLE* target = out + static_cast<std::ptrdiff_t>(info->output_scanline) * pitch;
        if (!reverse) {
            JSAMPROW rows[1] = {target};
            jpeg_read_scanlines(info, rows, 1);
            continue;
        }
        jpeg_read_scanlines(info, row, 1);
        for (int x = 0; x < width; ++x) {
            target[x * 3] = row[0][x * 3 + 2];
            target[x * 3 + 1] = row[0][x * 3 + 1];
            target[x * 3 + 2] = row[0][x * 3];
        }
    }
    // Can still jump on an error, so the pixels are handed over only afterwards.
    jpeg_finish_decompress(info);
    std::memset(&image->format, 0, sizeof image->format);
    components == 1 ? SetupGrayColorFormat(&image->format) : SetupRgb24ColorFormat(&image->format);
    image->width = width;
    image->height = height;
    image->pitch = pitch;
    image->pixels = load->pixels;
    load->pixels = nullptr;
    return 0;
}

}  // namespace

int LoadJpegImage(STREAM_SOURCE* source, BASE_IMAGE* image)
{
    JpegLoad load;
    // The error manager must be in place before jpeg_CreateDecompress, which keeps this pointer.
    // The two handlers are replaced after jpeg_std_error fills in its defaults, whose error exit
    // would end the process.
    load.info.err = jpeg_std_error(&load.error.pub);
    load.error.pub.error_exit = JpegErrorExit;
    load.error.pub.output_message = JpegQuietMessage;
    // The installed library's own interface version and structure size.
    jpeg_CreateDecompress(&load.info, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    int const result = DecodeJpeg(&load, source, image);
    // Frees the library's pools, and with them the source structure, its buffer and the swap row.
    // It is valid after an error jump too.
    jpeg_destroy_decompress(&load.info);
    if (load.pixels != nullptr) {
        OV_FREE(load.pixels);
    }
    if (result != 0) {
        std::memset(image, 0, sizeof *image);
    }
    return result;
}

}  // namespace ovkit
