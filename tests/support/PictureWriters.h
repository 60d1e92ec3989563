// Picture files made with libpng's and libjpeg's own writers, and libjpeg's own
// decoding, for the picture tests and the benchmarks that measure the engine's
// readers against these libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// libjpeg's header wants size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>

#include "SupportFailure.h"

namespace vun2test {

// ---------------------------------------------------------------- PNG
struct PngSpec {
    int width = 0, height = 0, colorType = PNG_COLOR_TYPE_RGB, depth = 8;
    bool interlace = false;
    std::vector<int> samples;  // width x height x channels, in the file's order
    // Written as a PLTE chunk only when not empty; `samples` then holds indices into it.
    std::vector<png_color> palette;
    // Alpha for the palette's entries from the first on; when given, `transparentColor` is
    // ignored.
    std::vector<std::uint8_t> paletteAlpha;
    bool transparentColor = false;
    png_color_16 transparent{};
    // Text chunks: compression (PNG_TEXT_COMPRESSION_NONE, _zTXt, PNG_ITXT_...) and text.
    std::vector<std::pair<int, std::string>> texts;
};

inline std::vector<std::uint8_t> MakePng(PngSpec const& spec)
{
    using Bytes = std::vector<std::uint8_t>;
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No error handlers were given, so libpng's own print the message and jump back here; the
    // caller then gets an empty vector besides the reported failure.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        SupportFailure("png writer failed");
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.colorType,
                 spec.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) {
        png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    }
    if (!spec.paletteAlpha.empty()) {
        png_set_tRNS(png, info, spec.paletteAlpha.data(), static_cast<int>(spec.paletteAlpha.size()), nullptr);
    } else if (spec.transparentColor) {
        png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16*>(&spec.transparent));
    }
    // These entries only point into `spec`, which is enough because `png_set_text` makes its own
    // copies. The two language fields matter only to the iTXt kinds.
    std::vector<png_text> texts(spec.texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i].compression = spec.texts[i].first;
        texts[i].key = const_cast<char*>("Comment");
        texts[i].text = const_cast<char*>(spec.texts[i].second.c_str());
        texts[i].lang = const_cast<char*>("");
        texts[i].lang_key = const_cast<char*>("");
    }
    if (!texts.empty()) {
        png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
    }
    png_write_info(png, info);
    // The channel count comes from the amount of samples: 24 samples for a 4 x 2 picture make 3
    // channels. Width and height must therefore be above zero, and `samples` must cover the whole
    // picture.
    int const channels = spec.samples.size() / (spec.width * spec.height);
    // Rounded up to whole bytes: 5 grey pixels of 1 bit take (5 + 7) / 8 = 1 byte, and 3 RGB
    // pixels of 16 bits take 18.
    std::size_t const rowBytes = (static_cast<std::size_t>(spec.width) * channels * spec.depth + 7) / 8;
    // Zeroed because samples under 8 bits are ORed in. All rows stay in memory, and `rows` must
    // not be resized once `pointers` refers to them.
    std::vector<Bytes> rows(spec.height, Bytes(rowBytes, 0));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < spec.height; ++y) {
        for (int i = 0; i < spec.width * channels; ++i) {
            int const v = spec.samples[static_cast<std::size_t>(y) * spec.width * channels + i];
            if (spec.depth == 16) {
                // PNG stores 16-bit samples with the high byte first.
                rows[y][i * 2] = static_cast<std::uint8_t>(v >> 8);
                rows[y][i * 2 + 1] = static_cast<std::uint8_t>(v);
            } else if (spec.depth == 8) {
                rows[y][i] = static_cast<std::uint8_t>(v);
            } else {
                int const bit = i * spec.depth;
                // Small samples are packed from the high bits down: at depth 2, sample 5 starts at
                // bit 10, so it goes into byte 1 shifted left by 8 - 2 - 2 = 4. A value must fit
                // its depth, or it spills into its neighbours' bits.
                rows[y][bit / 8] |= static_cast<std::uint8_t>(v << (8 - spec.depth - bit % 8));
            }
        }
        pointers.push_back(rows[y].data());
    }
    // Takes the whole picture at once, since with Adam7 libpng goes over the rows several times,
    // once for each pass.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ---------------------------------------------------------------- JPEG
// `pixels`: rows of grey (one component) or red, green, blue (three).
inline std::vector<std::uint8_t> EncodeJpeg(int width, int height, int components, std::uint8_t const* pixels,
                                            int quality = 90, bool progressive = false)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error manager must be in place before the compressor is created. The standard one ends
    // the process on a fatal error, so there is no failure to return from here.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer itself and replaces it as the file grows; `buffer` and `size`
    // are final only after `jpeg_finish_compress`, and the caller must free the memory.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults follow from the input colour space, so that is set before; they would overwrite
    // the quality and progression, so those come after.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // `next_scanline` advances with each row written. Rows lie without padding: at width 4
        // with 3 components, row 2 starts at byte 24. The cast is there because libjpeg takes
        // non-const rows, though it only reads them.
        JSAMPROW rows[1] = {const_cast<std::uint8_t*>(pixels) +
                            static_cast<std::size_t>(c.next_scanline) * width * components};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

// libjpeg's own decoding of a file in memory: the header is read on
// construction, the rows (grey or red, green, blue) by ReadInto.
class JpegAlone {
public:
    // libjpeg keeps a pointer to `file` and reads on from it in ReadInto, so the bytes must stay
    // alive and unchanged until then.
    JpegAlone(std::uint8_t const* file, std::size_t size)
    {
        d_.err = jpeg_std_error(&err_);
        jpeg_create_decompress(&d_);
        jpeg_mem_src(&d_, file, size);
        jpeg_read_header(&d_, TRUE);
        // Decompression is started here already because it settles the output size and component
        // count that the getters return.
        jpeg_start_decompress(&d_);
    }
    ~JpegAlone() { jpeg_destroy_decompress(&d_); }
    // A copy would still point to the first object's `err_`, and libjpeg's inner state points back
    // to the `d_` it was created with, so the object must stay where it is.
    JpegAlone(JpegAlone const&) = delete;
    JpegAlone& operator=(JpegAlone const&) = delete;

    int Width() const { return static_cast<int>(d_.output_width); }
    int Height() const { return static_cast<int>(d_.output_height); }
    int Components() const { return d_.output_components; }
    std::size_t Size() const { return static_cast<std::size_t>(Width()) * Height() * Components(); }

    // Decodes the whole picture into `out`, which holds Size() bytes.
    void ReadInto(std::uint8_t* out)
    {
        // Works once per object: the rows continue from `output_scanline`, and finishing ends the
        // decompression. Rows are laid down without padding, which is why Size() bytes are exactly
        // enough.
        while (d_.output_scanline < d_.output_height) {
            JSAMPROW rows[1] = {out + static_cast<std::size_t>(d_.output_scanline) * d_.output_width * d_.output_components};
            jpeg_read_scanlines(&d_, rows, 1);
        }
        jpeg_finish_decompress(&d_);
    }

private:
    jpeg_decompress_struct d_{};
    jpeg_error_mgr err_{};
};

}  // namespace vun2test
