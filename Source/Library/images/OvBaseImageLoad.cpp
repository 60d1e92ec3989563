// The load parameters, the loader walk, the load front ends, the picture with
// its alpha picture, and the conversions to and from Windows bitmaps.
#include <climits>
#include <cstring>

#include "Gdi/Dib.h"
#include "OvBaseImage.h"
#include "OvLog.h"
#include "OvMemory.h"

namespace ovkit {

// Probe order matters: RunImageLoaders takes the first entry that returns 0, so a loader that
// accepts a stream hides every loader after it. The nullptr at the end stops the walk and must
// stay last.
IMAGE_LOADER const IMAGE_LOADER_LIST[] = {
    LoadBmpImage, LoadJpegImage, LoadPngImage, LoadBgraImage, LoadTgaImage, LoadDdsImage, nullptr,
};

namespace {

// Process-wide defaults that InitImageLoadParam copies into a parameter block. A change made
// through the setters reaches only blocks filled afterwards; a block that already exists keeps its
// values.
struct ImageLoadSettings {
    IMAGE_LOADER userLoaders[IMAGE_USER_LOADER_MAX];
    int userLoaderCount;
    int premultipliedAlpha;
    std::uint32_t transparentColor;
    int transparentColorFlag;
};
ImageLoadSettings Settings{};

// Clears the stream pointer after closing, so a second call does nothing. LoadBaseImageUseParam
// relies on this, because it closes memory streams early and still calls this on its later exits.
int CloseSource(STREAM_SOURCE& source)
{
    if (source.stream != nullptr) {
        source.ops.close(source.stream);
        source.stream = nullptr;
    }
    return 0;
}

// Colour key to alpha on an image without alpha: A8R8G8B8 with the key's pixels cleared.
int ApplyTransparentColor(BASE_IMAGE* image, std::uint32_t color)
{
    // The loop below steps four bytes per pixel, so the picture has to be in the 32-bit layout
    // first.
    if (ConvertBaseImageToArgb8(image) != 0) {
        return -1;
    }
    // The key is compared as a whole 32-bit value, so only pixels with a top byte of 0xFF can
    // match. A colour of 0x00FF00 becomes the key 0xFF00FF00.
    std::uint32_t const key = (color & 0xFFFFFF) | 0xFF000000u;
    for (int y = 0; y < image->height; ++y) {
        auto* row = static_cast<std::uint8_t*>(image->pixels) + static_cast<std::ptrdiff_t>(y) * image->pitch;
        for (int x = 0; x < image->width; ++x) {
            std::uint32_t v;
            std::memcpy(&v, row + x * 4, 4);
            if (v == key) {
                // Colour is cleared together with alpha, which is what a fully transparent pixel
                // must hold in premultiplied form.
                std::memset(row + x * 4, 0, 4);
            }
        }
    }
    return 0;
}

void LogDibFailure() { WriteLog("ＤＩＢの作成に失敗しました3\n"); }
void LogRgb24AllocFailure() { WriteLog("２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n"); }

}  // namespace

// ---------------------------------------------------------------- settings and parameters
int SetImageLoadPremultipliedAlpha(int flag)
{
    Settings.premultipliedAlpha = flag != 0 ? 1 : 0;
    return 0;
}

int SetImageLoadTransparentColor(std::uint32_t color)
{
    Settings.transparentColor = color & 0xFFFFFF;
    return 0;
}

int SetImageLoadTransparentColorFlag(int flag)
{
    // Stored as given, not reduced to 0 or 1. LoadBaseImageUseParam compares it with 1, so no
    // other value turns the colour key on.
    Settings.transparentColorFlag = flag;
    return 0;
}

int CopyUserImageLoaders(IMAGE_LOAD_PARAM* param)
{
    std::memcpy(param->userLoaders, Settings.userLoaders, sizeof param->userLoaders);
    param->userLoaderCount = Settings.userLoaderCount;
    return 0;
}

int InitImageLoadParam(IMAGE_LOAD_PARAM* param)
{
    // The whole block is filled from the current settings and stream tables, so the load that
    // follows reads nothing but the block.
    CopyUserImageLoaders(param);
    param->streamFunctions = *GetStreamFunctionTable();
    param->fileStreamOps = *GetFileStreamOps();
    param->memoryStreamOps = *GetMemoryStreamOps();
    param->premultipliedAlpha = Settings.premultipliedAlpha;
    param->transparentColorFlag = Settings.transparentColorFlag;
    param->transparentColor = Settings.transparentColor;
    return 0;
}

// ---------------------------------------------------------------- the walk
int RunImageLoaders(IMAGE_LOAD_PARAM const* param, STREAM_SOURCE* source, BASE_IMAGE* image)
{
    std::memset(image, 0, sizeof *image);
    // The count is capped at the array size so that a larger value in the block can't make the
    // loop read past userLoaders.
    int const users = param->userLoaderCount < IMAGE_USER_LOADER_MAX ? param->userLoaderCount : IMAGE_USER_LOADER_MAX;
    for (int i = 0; i < users; ++i) {
        if (param->userLoaders[i] == nullptr) {
            continue;
        }
        // An earlier loader may have read part of the stream, so each attempt starts again from
        // the beginning.
        source->ops.seek(source->stream, 0, STREAM_SEEK_SET);
        // Removes whatever a failed attempt left in the image. This also drops the pixel pointer,
        // so a loader that fails must have freed its own pixels before returning.
        std::memset(image, 0, sizeof *image);
        if (param->userLoaders[i](source, image) == 0) {
            return 0;
        }
    }
    for (IMAGE_LOADER const* loader = IMAGE_LOADER_LIST; *loader != nullptr; ++loader) {
        source->ops.seek(source->stream, 0, STREAM_SEEK_SET);
        std::memset(image, 0, sizeof *image);
        if ((*loader)(source, image) == 0) {
            return 0;
        }
    }
    // On failure the caller gets an empty image instead of the last loader's leftovers.
    std::memset(image, 0, sizeof *image);
    return -1;
}

// ---------------------------------------------------------------- front ends
int LoadBaseImageUseParam(IMAGE_LOAD_PARAM const* param, char const* fileName, void const* memory, int memorySize,
                          int fromMemory, int bitmapOutput, int mirror, BASE_IMAGE* imageOut,
                          platform::BITMAPINFO** bitmapInfoOut, void** bitmapPixelsOut)
{
    STREAM_SOURCE source{};
    if (fromMemory != 0) {
        if (memory == nullptr || memorySize < 0) {
            return -1;
        }
        // The stream and the ops that drive it must come from the same source kind, since the
        // loaders reach the data only through this pair.
        source.ops = param->memoryStreamOps;
        source.stream = CreateMemoryStream(memory, static_cast<std::size_t>(memorySize));
    } else {
        if (fileName == nullptr || param->streamFunctions.open == nullptr) {
            return -1;
        }
        source.ops = param->fileStreamOps;
        source.stream = reinterpret_cast<void*>(param->streamFunctions.open(fileName, 0, 1, 0));
    }
    if (source.stream == nullptr) {
        return -1;
    }

    BASE_IMAGE image{};
    if (RunImageLoaders(param, &source, &image) != 0) {
        CloseSource(source);
        return -1;
    }
    // Nothing reads the source after the walk, so a memory stream ends here, while a file stream
    // stays open until one of the exits below.
    if (fromMemory != 0) {
        CloseSource(source);
    }
    // Shared error exit once pixels exist. It captures by reference, so it releases the image as
    // it stands at the time of the call, including after an in-place conversion.
    auto fail = [&]() {
        ReleaseBaseImage(&image);
        CloseSource(source);
        return -1;
    };

    if (mirror == 1) {
        // Compressed blocks pack several pixels together, so they are unpacked before pixels are
        // swapped within a row.
        if (DecodeBlockCompressedBaseImage(&image) != 0) {
            return fail();
        }
        MirrorBaseImageHorizontal(&image);
    }
    if (param->premultipliedAlpha != 0) {
        // A format with a nonzero kind counts as having alpha without looking at its mask.
        bool const hasAlpha = image.format.kind != 0 || image.format.alphaMask != 0;
        // The colour key applies only to a picture without alpha and with the flag at exactly 1.
        // For example, a plain 24-bit picture is keyed with flag 1 and goes to
        // PremultiplyBaseImageAlpha with flag 0. With premultipliedAlpha at 0 neither step runs.
        if (hasAlpha || param->transparentColorFlag != 1) {
            if (PremultiplyBaseImageAlpha(&image) != 0) {
                return fail();
            }
        } else if (ApplyTransparentColor(&image, param->transparentColor) != 0) {
            return fail();
        }
    }

    if (bitmapOutput == 0) {
        *imageOut = image;
        CloseSource(source);
        return 0;
    }

    // A picture that wasn't mirrored can still be block compressed here, and the bitmap conversion
    // needs plain pixels.
    if (DecodeBlockCompressedBaseImage(&image) != 0) {
        return fail();
    }
    // Room for the header and 256 colours, 40 + 256 * 4 = 1064 bytes, because
    // BaseImageToRgb24Pixels clears that full size whatever the depth.
    auto* info = static_cast<platform::BITMAPINFO*>(
        OV_CALLOC(static_cast<int>(sizeof(platform::BITMAPINFOHEADER) + 256 * sizeof(platform::RGBQUAD))));
    if (info == nullptr) {
        return fail();
    }
    void* pixels = nullptr;
    int const result = BaseImageToRgb24Pixels(&image, info, &pixels, 0, 0);
    if (result == -1) {
        OV_FREE(info);
        return fail();
    }
    // A result of 1 means pixels is a new buffer and the decoded one is finished with. A result of
    // 0 means pixels is the decoded buffer itself, so freeing it here would leave the caller a
    // dangling pointer.
    if (result == 1) {
        OV_FREE(image.pixels);
    }
    image.pixels = nullptr;
    // Each output is optional. One that is requested passes to the caller to free, and one that
    // isn't is freed here.
    if (bitmapInfoOut != nullptr) {
        *bitmapInfoOut = info;
    } else {
        OV_FREE(info);
    }
    if (bitmapPixelsOut != nullptr) {
        *bitmapPixelsOut = pixels;
    } else {
        OV_FREE(pixels);
    }
    CloseSource(source);
    return 0;
}

int LoadBaseImage(char const* fileName, void const* memory, int memorySize, int fromMemory, int bitmapOutput,
                  int mirror, BASE_IMAGE* imageOut, platform::BITMAPINFO** bitmapInfoOut, void** bitmapPixelsOut)
{
    IMAGE_LOAD_PARAM param;
    InitImageLoadParam(&param);
    return LoadBaseImageUseParam(&param, fileName, memory, memorySize, fromMemory, bitmapOutput, mirror, imageOut,
                                 bitmapInfoOut, bitmapPixelsOut);
}

int LoadBaseImageSimple(char const* fileName, void const* memory, int memorySize, int fromMemory,
                        BASE_IMAGE* imageOut, int mirror)
{
    return LoadBaseImage(fileName, memory, memorySize, fromMemory, 0, mirror, imageOut, nullptr, nullptr);
}

// Returns -1 when the main picture fails, 1 when it loaded but no alpha picture did, and 0 when
// both loaded. On 1 the caller still owns imageOut and alphaOut has not been written. Both loads
// share param and mirror, so the two pictures get the same treatment.
int LoadBaseImageWithAlphaUseParam(IMAGE_LOAD_PARAM const* param, char const* fileName, void const* memory,
                                   int memorySize, int fromMemory, void const* alphaMemory, int alphaMemorySize,
                                   int alphaFromMemory, BASE_IMAGE* imageOut, BASE_IMAGE* alphaOut, int mirror)
{
    if (LoadBaseImageUseParam(param, fileName, memory, memorySize, fromMemory, 0, mirror, imageOut, nullptr,
                              nullptr) != 0) {
        return -1;
    }
    if (alphaFromMemory == 1) {
        return LoadBaseImageUseParam(param, nullptr, alphaMemory, alphaMemorySize, 1, 0, mirror, alphaOut, nullptr,
                                     nullptr) == 0
                   ? 0
                   : 1;
    }
    // fileName can matter even when the main picture came from memory: it is then used only to
    // build the name of the alpha file.
    if (alphaFromMemory == 0 && fileName != nullptr) {
        char alphaName[FILE_PATH_MAX];
        if (MakeAlphaImageFileName(alphaName, fileName) != 0) {
            return 1;
        }
        return LoadBaseImageUseParam(param, alphaName, nullptr, 0, 0, 0, mirror, alphaOut, nullptr, nullptr) == 0 ? 0
                                                                                                               : 1;
    }
    return 1;
}

int LoadBaseImageWithAlpha(char const* fileName, void const* memory, int memorySize, int fromMemory,
                           void const* alphaMemory, int alphaMemorySize, int alphaFromMemory, BASE_IMAGE* imageOut,
                           BASE_IMAGE* alphaOut, int mirror)
{
    IMAGE_LOAD_PARAM param;
    InitImageLoadParam(&param);
    return LoadBaseImageWithAlphaUseParam(&param, fileName, memory, memorySize, fromMemory, alphaMemory,
                                          alphaMemorySize, alphaFromMemory, imageOut, alphaOut, mirror);
}

// ---------------------------------------------------------------- Windows bitmaps
int DrawBitmapAsRgb24(platform::BITMAPINFO const* info, void const* bits, int width, int height, BASE_IMAGE* image)
{
    platform::BITMAPINFO section{};
    section.bmiHeader.biSize = sizeof(platform::BITMAPINFOHEADER);
    section.bmiHeader.biWidth = width;
    // A negative height makes the section top-down, matching the row order of the image filled in
    // below.
    section.bmiHeader.biHeight = -height;
    section.bmiHeader.biPlanes = 1;
    section.bmiHeader.biBitCount = 24;
    section.bmiHeader.biCompression = platform::BI_RGB;
    void* sectionBits = nullptr;
    platform::HBITMAP bitmap =
        platform::CreateDIBSection(nullptr, &section, platform::DIB_RGB_COLORS, &sectionBits, nullptr, 0);
    if (bitmap == nullptr) {
        LogDibFailure();
        return -1;
    }
    // GDI converts the source depth, palette and row order into the section. It returns the number
    // of lines set, so any other count than height is a failure.
    if (platform::SetDIBits(nullptr, bitmap, 0, static_cast<platform::UINT>(height), bits, info,
                            platform::DIB_RGB_COLORS) != height) {
        platform::DeleteObject(bitmap);
        LogDibFailure();
        return -1;
    }
    // Rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes, and (15 + 3) & ~3
    // = 16.
    int const rowBytes = (width * 3 + 3) & ~3;
    long long const size = static_cast<long long>(rowBytes) * height;
    // The size is worked out in 64 bits, and one too large for the int allocator takes the same
    // path as a failed allocation.
    void* pixels = size <= INT_MAX ? OV_ALLOC(static_cast<int>(size)) : nullptr;
    if (pixels == nullptr) {
        platform::DeleteObject(bitmap);
        LogRgb24AllocFailure();
        return -1;
    }
    // The section's memory goes away with the bitmap, so the pixels are copied out before
    // DeleteObject.
    std::memcpy(pixels, sectionBits, static_cast<std::size_t>(size));
    platform::DeleteObject(bitmap);
    std::memset(image, 0, sizeof *image);
    SetupRgb24ColorFormat(&image->format);
    image->width = width;
    image->height = height;
    image->pitch = rowBytes;
    image->pixels = pixels;
    return 0;
}

// The result tells who owns the pixels: 1 means a new buffer that the caller must free, -1 means
// failure, and otherwise copy is handed back and the image points into bits.
int BitmapToBaseImage(platform::BITMAPINFO const* info, void const* bits, BASE_IMAGE* imageOut, int copy)
{
    std::memset(imageOut, 0, sizeof *imageOut);
    platform::BITMAPINFOHEADER const& h = info->bmiHeader;
    // INT_MIN is refused because negating it below would overflow an int.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT_MIN) {
        return -1;
    }
    int const width = h.biWidth;
    int const height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    int const bpp = h.biBitCount;
    // Only top-down bitmaps of these depths already have the image's row order and can be used as
    // they are. Bottom-up and palette bitmaps go through GDI at the end.
    if (h.biHeight < 0 && (bpp == 16 || bpp == 24 || bpp == 32)) {
        COLOR_FORMAT& f = imageOut->format;
        if (h.biCompression == platform::BI_BITFIELDS) {
            std::uint32_t masks[3];
            // With BI_BITFIELDS the three channel masks stand where the colour table would begin.
            std::memcpy(masks, platform::DibColorTable(info), sizeof masks);
            SetupColorFormatFromMasks(&f, bpp, masks[0], masks[1], masks[2], 0, 0, 0, 0);
            UpdateColorFormatUnusedMask(&f);
        } else if (h.biCompression == platform::BI_RGB && bpp == 16) {
            // A 16-bit BI_RGB bitmap is 5-5-5 with the top bit unused.
            SetupColorFormatFromMasks(&f, 16, 0x7C00, 0x3E0, 0x1F, 0, 0, 0, 0);
        } else if (h.biCompression == platform::BI_RGB && bpp == 24) {
            SetupRgb24ColorFormat(&f);
        } else {
            return -1;
        }
        // For example, a 16-bit row 3 pixels wide is 6 bytes and takes a pitch of 8.
        long long const pitch = (static_cast<long long>(width) * (bpp / 8) + 3) & ~3LL;
        if (pitch * height > INT_MAX) {
            return -1;
        }
        imageOut->width = width;
        imageOut->height = height;
        imageOut->pitch = static_cast<int>(pitch);
        if (copy == 1) {
            void* pixels = OV_ALLOC(static_cast<int>(pitch * height));
            if (pixels == nullptr) {
                std::memset(imageOut, 0, sizeof *imageOut);
                return -1;
            }
            std::memcpy(pixels, bits, static_cast<std::size_t>(pitch * height));
            imageOut->pixels = pixels;
            return 1;
        }
        // The image borrows the caller's memory, so bits must outlive it and must not be freed
        // through the image.
        imageOut->pixels = const_cast<void*>(bits);
        return copy;
    }
    // This path allocates even when copy is 0, so it reports 1 and the caller has to free the
    // pixels.
    return DrawBitmapAsRgb24(info, bits, width, height, imageOut) == 0 ? 1 : -1;
}

int BaseImageToRgb24Pixels(BASE_IMAGE const* image, platform::BITMAPINFO* info, void** pixelsOut, int forceCopy,
                           int force24)
{
    // info must have room for the header and 256 colours, even when the result is 24-bit and has
    // no table.
    std::memset(info, 0, sizeof(platform::BITMAPINFOHEADER) + 256 * sizeof(platform::RGBQUAD));
    platform::BITMAPINFOHEADER& h = info->bmiHeader;
    h.biSize = sizeof(platform::BITMAPINFOHEADER);
    h.biWidth = image->width;
    h.biHeight = -image->height;
    h.biPlanes = 1;
    h.biCompression = platform::BI_RGB;
    COLOR_FORMAT const& f = image->format;
    // Copies row by row from the image's pitch to the bitmap's stride. The buffer starts zeroed,
    // so the padding after rowBytes is zero in every row.
    auto copyRows = [&](int stride, int rowBytes) -> int {
        long long const size = static_cast<long long>(stride) * image->height;
        void* pixels = size <= INT_MAX ? OV_CALLOC(static_cast<int>(size)) : nullptr;
        if (pixels == nullptr) {
            return -1;
        }
        for (int y = 0; y < image->height; ++y) {
            std::memcpy(static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * stride,
                        static_cast<std::uint8_t const*>(image->pixels) + static_cast<std::ptrdiff_t>(y) * image->pitch,
                        static_cast<std::size_t>(rowBytes));
        }
        *pixelsOut = pixels;
        return 1;
    };
    if (f.kind == 0 && f.bytesPerPixel == 1 && force24 == 0) {
        h.biBitCount = 8;
        std::memcpy(platform::DibColorTable(info), f.palette, sizeof f.palette);
        int const stride = (image->width + 3) & ~3;
        // Pixels can be shared only when the image's pitch already equals the DIB stride. An 8-bit
        // picture 5 wide needs a stride of 8, so a pitch of 5 forces a copy even with forceCopy at
        // 0.
        if (forceCopy == 1 || stride != image->pitch) {
            return copyRows(stride, image->width);
        }
        *pixelsOut = image->pixels;
        // forceCopy isn't 1 here, so a caller that passes 0 gets 0 back and knows the pixels are
        // still the image's own.
        return forceCopy;
    }
    h.biBitCount = 24;
    int const stride = (image->width * 3 + 3) & ~3;
    // Three bytes per pixel isn't enough: the masks must also match, or the channels would come
    // out in the wrong order.
    bool const rgb24 = f.kind == 0 && f.bytesPerPixel == 3 && f.redMask == 0xFF0000 && f.greenMask == 0xFF00 &&
                       f.blueMask == 0xFF;
    // A forced copy of a picture already in this layout also goes through the converter, which
    // writes straight to the padded stride.
    if (!rgb24 || forceCopy == 1) {
        long long const size = static_cast<long long>(stride) * image->height;
        void* pixels = size <= INT_MAX ? OV_CALLOC(static_cast<int>(size)) : nullptr;
        if (pixels == nullptr) {
            return -1;
        }
        COLOR_FORMAT target{};
        SetupRgb24ColorFormat(&target);
        platform::RECT const rect{0, 0, image->width, image->height};
        if (ConvertPixelBlock(pixels, stride, &target, image->pixels, image->pitch, &f, nullptr, 0, nullptr, 0, 0,
                              &rect, 0, 0, 0, 0, 0, 0, 0, 0) < 0) {
            OV_FREE(pixels);
            return -1;
        }
        *pixelsOut = pixels;
        return 1;
    }
    // The layout is right but the row spacing isn't, so the rows are copied without conversion.
    if (image->pitch != stride) {
        return copyRows(stride, image->width * 3);
    }
    *pixelsOut = image->pixels;
    return forceCopy;
}

}  // namespace ovkit
