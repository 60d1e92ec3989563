// Model textures: the built-in white, black and band pictures, the grey ramp,
// normal maps from height maps, and their rebuild after a device re-creation.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "OvGraphicsDevice.h"
#include "OvGraphicsLoad.h"
#include "OvModel.h"
#include "OvSystemBase.h"

namespace ovkit {

namespace {

// A run-length-encoded true-colour TGA, top row first, one run per band of a row.
template <std::size_t BANDS>
constexpr auto RunLengthTga(int width, int height, int bits, std::array<std::uint8_t, BANDS> greys)
{
    // The buffer has room for 8 rows of BANDS runs, each one count byte and up to four pixel
    // bytes, after an 18-byte header. Three-byte pixels use less, so the used length is returned
    // as well: the band picture fills 18 + 8 * 4 * 4 = 146 of 178 bytes.
    int const pixelBytes = bits / 8;
    std::array<std::uint8_t, 18 + 8 * BANDS * 5> tga{};
    tga[2] = 10;
    // The width is stored low byte first, so 256 becomes 0 and 1. Only the low byte of the height
    // is written, which limits it to 255.
    tga[12] = static_cast<std::uint8_t>(width & 0xFF);
    tga[13] = static_cast<std::uint8_t>(width >> 8);
    tga[14] = static_cast<std::uint8_t>(height);
    tga[16] = static_cast<std::uint8_t>(bits);
    // Bit 0x20 puts the first row at the top, and the low bits give the number of alpha bits per
    // pixel.
    tga[17] = static_cast<std::uint8_t>(0x20 | (bits == 32 ? 8 : 0));
    std::size_t at = 18;
    for (int row = 0; row < height; ++row) {
        for (std::uint8_t const grey : greys) {
            // The high bit marks a run and the low seven bits hold its length less one, so a band
            // can be at most 128 pixels wide. Four bands in 256 pixels give 0x80 | 63 = 0xBF. The
            // width must divide evenly by BANDS, or the rows come out short.
            tga[at++] = static_cast<std::uint8_t>(0x80 | (width / static_cast<int>(BANDS) - 1));
            for (int byte = 0; byte < pixelBytes; ++byte) {
                tga[at++] = byte == 3 ? 0xFF : grey;
            }
        }
    }
    return std::pair{tga, at};
}

constexpr auto WHITE_TGA = RunLengthTga<1>(8, 8, 32, {0xFF});
constexpr auto BLACK_TGA = RunLengthTga<1>(8, 8, 24, {0x00});
constexpr auto BANDS_TGA = RunLengthTga<4>(256, 8, 24, {0x00, 0x55, 0xAA, 0xFF});

struct BUILT_IN {
    std::uint8_t const* data;
    std::size_t size;
};
// The order here is the order of the first slots in DefaultTextures, because both are reached with
// the same index.
constexpr BUILT_IN BUILT_INS[3] = {{WHITE_TGA.first.data(), WHITE_TGA.second},
                                   {BLACK_TGA.first.data(), BLACK_TGA.second},
                                   {BANDS_TGA.first.data(), BANDS_TGA.second}};
// The ramp has no entry in BUILT_INS, as it is drawn pixel by pixel. The loops over the encoded
// pictures therefore stop at this index.
constexpr int GRAY_RAMP_INDEX = 3;

RESOURCE_HANDLE DefaultTextures[MODEL_DEFAULT_TEXTURE_COUNT] = {-1, -1, -1, -1};

// A screen-mode change deletes every graph: a built-in whose graph is gone is made again.
void ForgetDeletedDefaults()
{
    for (RESOURCE_HANDLE& handle : DefaultTextures) {
        if (handle != -1 && GetGraphRecord(handle, 0) == nullptr) {
            handle = -1;
        }
    }
}

GRAPH_LOAD_PARAM TextureLoadParams()
{
    GRAPH_LOAD_PARAM params;
    InitGraphLoadParams(&params);
    params.create.colorBitDepth = 32;
    params.create.alphaChannel = 1;
    // The model system rebuilds its textures itself.
    params.noRestoreData = 1;
    return params;
}

int NextPowerOfTwo(int value, int cap)
{
    // 100 becomes 128, and 1000 with a cap of 256 becomes 256. The final minimum matters when the
    // cap is no power of two: for a cap of 300 the loop reaches 512 and 300 is returned.
    int power = 1;
    while (power < value && power < cap) {
        power *= 2;
    }
    return std::min(power, cap);
}

// Scales the image in place into a new one of its format.
int ResizeImage(BASE_IMAGE* image, int width, int height)
{
    if (image->width == width && image->height == height) {
        return 0;
    }
    BASE_IMAGE scaled{};
    if (CreateBaseImageWithFormat(width, height, &image->format, &scaled) != 0) {
        return -1;
    }
    // The source image is untouched until the scaling has worked, so on failure the caller still
    // owns a valid image.
    if (StretchBlitBaseImage(0, 0, image->width, image->height, image, 0, 0, width, height, &scaled, 1) != 0) {
        ReleaseBaseImage(&scaled);
        return -1;
    }
    // The old pixels are released before the struct is overwritten. From then on the caller's
    // image owns the scaled pixels, so scaled itself must not be released.
    ReleaseBaseImage(image);
    *image = scaled;
    return 0;
}

// Powers of two within half the device's limits, then the half turn.
int FitTexture(BASE_IMAGE* image, int halfTurn)
{
    // A limit of 1 or less is taken as not known and replaced by 16384. With limits of 2048, a
    // 1500 by 100 picture becomes 1024 by 128; each side is fitted separately, so the proportions
    // can change.
    int const capWidth = D3D9.maxTextureWidth > 1 ? D3D9.maxTextureWidth / 2 : 1 << 14;
    int const capHeight = D3D9.maxTextureHeight > 1 ? D3D9.maxTextureHeight / 2 : 1 << 14;
    if (ResizeImage(image, NextPowerOfTwo(image->width, capWidth), NextPowerOfTwo(image->height, capHeight)) != 0) {
        return -1;
    }
    return halfTurn != 0 ? RotateBaseImageHalfTurn(image) : 0;
}

// Replaces a height picture by normals built from the slopes to the right and lower neighbours.
// The result needs an image of its own, because each pixel reads neighbours that must still hold
// heights.
int MakeNormalMap(BASE_IMAGE* heights, float bumpScale)
{
    BASE_IMAGE normals{};
    if (CreateXrgb8BaseImage(heights->width, heights->height, &normals) != 0) {
        return -1;
    }
    // The lower bound keeps s * s above zero, so a flat area has a normal to scale. Since nz grows
    // with the square of s and the slopes only with s, a larger value gives a flatter map.
    float const s = std::max(bumpScale, 1e-6f);
    auto heightAt = [heights](int x, int y) {
        int red = 0;
        int green = 0;
        int blue = 0;
        int alpha = 0;
        GetBaseImagePixel(heights, x, y, &red, &green, &blue, &alpha);
        // Only red counts as height, so the picture is expected to be grey.
        return static_cast<float>(red);
    };
    // Maps -1..1 to 0..255, cutting off the fraction. A flat spot gives 127, 127, 255; a rise from
    // 0 to 255 towards the right at scale 1 gives 37, 127, 217.
    auto channel = [](float value) { return static_cast<int>((value + 1.0f) * 127.5f); };
    for (int y = 0; y < heights->height; ++y) {
        for (int x = 0; x < heights->width; ++x) {
            float const h0 = heightAt(x, y);
            // At the right and bottom edges the neighbour is taken from the opposite side, so the
            // map continues without a seam when the texture is tiled.
            float const gx = (heightAt(x + 1 < heights->width ? x + 1 : 0, y) - h0) / 255.0f;
            float const gy = (heightAt(x, y + 1 < heights->height ? y + 1 : 0) - h0) / 255.0f;
            float nx = -s * gx;
            float ny = -s * gy;
            float nz = s * s;
            float const length = std::sqrt(nx * nx + ny * ny + nz * nz);
            if (length > 0.0f) {
                nx /= length;
                ny /= length;
                nz /= length;
            }
            SetBaseImagePixel(&normals, x, y, channel(nx), channel(ny), channel(nz), 0);
        }
    }
    ReleaseBaseImage(heights);
    *heights = normals;
    return 0;
}

// Loads a texture's pictures into its graph (a new graph while it has none).
void LoadModelTexture(GRAPH_LOAD_PARAM const* params, MODEL_TEXTURE* texture)
{
    BASE_IMAGE color{};
    BASE_IMAGE alpha{};
    if (MakeNormalMapImage(&color, &alpha, texture->colorData, texture->colorSize, texture->alphaData,
                           texture->alphaSize, texture->normalMap, texture->bumpScale, 0) != 0) {
        // MakeNormalMapImage has already released both images on failure, and the texture keeps
        // the graph it had.
        return;
    }
    // An existing graph is loaded again under the same handle, so whoever stored that handle can
    // go on using it.
    RESOURCE_HANDLE const graph =
        LoadGraphFromImagesCore(params, texture->graph != -1 ? 1 : 0, texture->graph, &color,
                                texture->alphaData != nullptr ? &alpha : nullptr, 1, 0, 0, 0);
    // The result is taken only for a new graph; a failed reload must not replace the old handle
    // with an error value.
    if (texture->graph == -1) {
        texture->graph = graph;
    }
    ReleaseBaseImage(&color);
    ReleaseBaseImage(&alpha);
}

void ForEachTexture(void (*work)(GRAPH_LOAD_PARAM const*, MODEL_TEXTURE*), GRAPH_LOAD_PARAM const* params)
{
    // This table is walked without a check of its own, so the caller must know it is initialised,
    // as RestoreModelTextures makes sure.
    HANDLE_TABLE& bases = HandleTables[HANDLE_TYPE_MODELBASE];
    for (HANDLE_LIST_NODE* node = bases.listHead.next; node != &bases.listTail; node = node->next) {
        auto* base = static_cast<MODEL_BASE_RECORD*>(node->record);
        for (int index = 0; index < base->textureCount; ++index) {
            work(params, &base->textures[index]);
        }
    }
    HANDLE_TABLE& models = HandleTables[HANDLE_TYPE_MODEL];
    // Bases can exist before the model table is set up, and its list ends cannot be walked until
    // then.
    if (models.initialised == 0) {
        return;
    }
    for (HANDLE_LIST_NODE* node = models.listHead.next; node != &models.listTail; node = node->next) {
        auto* model = static_cast<MODEL_RECORD*>(node->record);
        for (int index = 0; index < model->overrideCount; ++index) {
            if (model->overrides[index].inUse != 0) {
                work(params, &model->overrides[index]);
            }
        }
    }
}

}  // namespace

int MakeNormalMapImage(BASE_IMAGE* color, BASE_IMAGE* alpha, void const* colorData, int colorSize,
                       void const* alphaData, int alphaSize, int normalMap, float bumpScale, int halfTurn)
{
    *color = BASE_IMAGE{};
    *alpha = BASE_IMAGE{};
    // Without either picture there is no size to make one of.
    if (colorData == nullptr && alphaData == nullptr) {
        return -1;
    }
    // Leaves both outputs empty, so a caller has nothing to release after a failure.
    auto fail = [color, alpha] {
        ReleaseBaseImage(color);
        ReleaseBaseImage(alpha);
        *color = BASE_IMAGE{};
        *alpha = BASE_IMAGE{};
        return -1;
    };
    if ((colorData != nullptr && LoadBaseImageSimple(nullptr, colorData, colorSize, 1, color, 0) != 0) ||
        (alphaData != nullptr && LoadBaseImageSimple(nullptr, alphaData, alphaSize, 1, alpha, 0) != 0)) {
        return fail();
    }
    // With only an alpha picture, the colour is plain white in the alpha picture's size.
    if (colorData == nullptr) {
        if (CreateXrgb8BaseImage(alpha->width, alpha->height, color) != 0) {
            return fail();
        }
        for (int y = 0; y < color->height; ++y) {
            for (int x = 0; x < color->width; ++x) {
                SetBaseImagePixel(color, x, y, 255, 255, 255, 255);
            }
        }
    }
    // The normals are made before any scaling, so the slopes come from the heights at full
    // resolution.
    if (normalMap != 0 && MakeNormalMap(color, bumpScale) != 0) {
        return fail();
    }
    if ((colorData != nullptr && FitTexture(color, halfTurn) != 0) ||
        (alphaData != nullptr && FitTexture(alpha, halfTurn) != 0)) {
        return fail();
    }
    // Both pictures must end up the same size. If either side of the alpha picture is smaller, it
    // takes the colour's size, so 128 by 512 against 256 by 256 becomes 256 by 256. Otherwise the
    // colour takes the alpha picture's size.
    if (colorData != nullptr && alphaData != nullptr) {
        bool const alphaSmaller = alpha->width < color->width || alpha->height < color->height;
        int const result = alphaSmaller ? ResizeImage(alpha, color->width, color->height)
                                        : ResizeImage(color, alpha->width, alpha->height);
        if (result != 0) {
            return fail();
        }
    }
    return 0;
}

RESOURCE_HANDLE CreateGrayRampTexture(RESOURCE_HANDLE graph)
{
    BASE_IMAGE ramp{};
    if (CreateXrgb8BaseImage(256, 8, &ramp) != 0) {
        return -1;
    }
    // The picture is 256 wide so that each column's position is its grey level, from 0 at the left
    // to 255 at the right.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 256; ++x) {
            SetBaseImagePixel(&ramp, x, y, x, x, x, 255);
        }
    }
    GRAPH_LOAD_PARAM const params = TextureLoadParams();
    RESOURCE_HANDLE const made = LoadGraphFromImagesCore(&params, graph != -1 ? 1 : 0, graph, &ramp, nullptr, 1, 0, 0, 0);
    ReleaseBaseImage(&ramp);
    // A given graph is returned whatever the reload reported, while a new one is returned as made.
    return graph != -1 ? graph : made;
}

int SetupModelDefaultTextures()
{
    // Stale handles are cleared first, so the checks for -1 below also refill slots whose graph
    // was deleted. Slots with a living graph are left alone, which makes repeated calls cheap.
    ForgetDeletedDefaults();
    GRAPH_LOAD_PARAM const params = TextureLoadParams();
    for (int index = 0; index < GRAY_RAMP_INDEX; ++index) {
        if (DefaultTextures[index] == -1) {
            DefaultTextures[index] = LoadGraphFromMemoryCore(&params, 0, -1, BUILT_INS[index].data,
                                                             static_cast<int>(BUILT_INS[index].size), nullptr, 0,
                                                             1, 0, 0);
        }
    }
    if (DefaultTextures[GRAY_RAMP_INDEX] == -1) {
        DefaultTextures[GRAY_RAMP_INDEX] = CreateGrayRampTexture(-1);
    }
    return 0;
}

RESOURCE_HANDLE GetModelDefaultTexture(int index)
{
    // The answer is -1 for an index out of range and also for a slot that has not been set up.
    return index >= 0 && index < MODEL_DEFAULT_TEXTURE_COUNT ? DefaultTextures[index] : -1;
}

int ForgetModelDefaultTextures()
{
    // Only the handles are dropped here; no graph is deleted.
    std::fill(std::begin(DefaultTextures), std::end(DefaultTextures), -1);
    return 0;
}

int RestoreModelTextures()
{
    if (HandleTables[HANDLE_TYPE_MODELBASE].initialised == 0) {
        return -1;
    }
    // Must come before the reloads, which would otherwise aim at graphs that are gone. Slots
    // cleared by it are not refilled here but by the next SetupModelDefaultTextures.
    ForgetDeletedDefaults();
    GRAPH_LOAD_PARAM const params = TextureLoadParams();
    for (int index = 0; index < GRAY_RAMP_INDEX; ++index) {
        if (DefaultTextures[index] != -1) {
            LoadGraphFromMemoryCore(&params, 1, DefaultTextures[index], BUILT_INS[index].data,
                                    static_cast<int>(BUILT_INS[index].size), nullptr, 0, 1, 0, 0);
        }
    }
    if (DefaultTextures[GRAY_RAMP_INDEX] != -1) {
        CreateGrayRampTexture(DefaultTextures[GRAY_RAMP_INDEX]);
    }
    ForEachTexture(&LoadModelTexture, &params);
    return 0;
}

// The test side's texture loads go the same way as the rebuild.
int LoadModelTextureNow(MODEL_TEXTURE* texture)
{
    GRAPH_LOAD_PARAM const params = TextureLoadParams();
    LoadModelTexture(&params, texture);
    // Success means that the texture has a graph. One that had a graph before the call therefore
    // reports 0 even if its pictures could not be loaded again.
    return texture->graph != -1 ? 0 : -1;
}

}  // namespace ovkit
