// Graphs carried from device textures to memory images, for a device rebuild
// that ends without a device: each store becomes the memory image a graph
// made in software mode would have, in the memory screen's colour type, and
// each graph a view of it. The pixels come back through the restore callback.
#include "OvGraphics.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsSettings.h"
#include "OvHandle.h"
#include "OvMemory.h"

namespace ovkit {

namespace {

// The key a memory-image store of the same graph gets.
void MakeMemImgKey(GRAPH_FORMAT_KEY* key)
{
    std::uint8_t* k = key->bytes;
    k[KEY_TEXTURE] = 0;
    k[KEY_MEMIMG] = 1;
    k[KEY_BIT_DEPTH] = static_cast<std::uint8_t>(GetScreenColorBits());
    for (int byte : {KEY_BLOCK_KIND, KEY_CHANNEL_COUNT, KEY_CHANNEL_BITS, KEY_FLOAT, KEY_CUBE, KEY_MANAGED,
                     KEY_MIP_LEVELS, KEY_COLOR_KEY, KEY_PALETTE, KEY_MULTISAMPLE_TYPE, KEY_MULTISAMPLE_QUALITY}) {
        k[byte] = 0;
    }
    k[KEY_DRAW_TARGET] = k[KEY_BLEND_GRAPH] != 0 ? 0 : 1;
}

// A store shared by several graphs moves with the first of them.
void MoveStore(GRAPH_ORIG* store)
{
    ReleaseGraphOrigTextures(store);
    MakeMemImgKey(&store->key);
    store->divisionCount = 0;
    store->formatIndex = 0;
    store->memImg = nullptr;
    if (CreateGraphStoreMemImg(store, store->key.bytes[KEY_ALPHA]) != 0) {
        if (store->memImg != nullptr) {
            ReleaseMemImg(store->memImg);
            OV_FREE(store->memImg);
            store->memImg = nullptr;
        }
        return;
    }
    // What the device held is gone: a graph without a picture to restore comes back black.
    FillMemImgPlain(store->memImg, nullptr, 0);
}

}  // namespace

int MoveGraphsToMemImgs()
{
    HANDLE_TABLE& table = HandleTables[HANDLE_TYPE_GRAPH];
    if (table.initialised == 0) {
        return 0;
    }
    int moved = 0;
    for (HANDLE_LIST_NODE* node = table.listHead.next; node != &table.listTail; node = node->next) {
        auto* record = static_cast<GRAPH_RECORD*>(node->record);
        GRAPH_ORIG* store = record->store;
        if (store == nullptr) {
            continue;
        }
        if (store->key.bytes[KEY_TEXTURE] != 0) {
            MoveStore(store);
            moved += 1;
        } else if (record->divisionCount == 0) {
            continue;  // made in memory already; a piece of a store moved before still has its texture pieces
        }
        record->divisionCount = 0;
        record->softImage = MEMIMG{};
        if (store->memImg != nullptr) {
            CreateSubMemImg(&record->softImage, store->memImg, record->storeX, record->storeY, record->width,
                            record->height);
        }
    }
    // The blend graph in force now reads its memory image.
    BLEND_GRAPH_SOURCE source{};
    if (moved > 0 && GraphicsBase.draw.blendGraph > 0 && GetBlendGraphSource(GraphicsBase.draw.blendGraph, &source) == 0) {
        SoftwarePath.blendImage = source.memImg;
    }
    return moved;
}

}  // namespace ovkit
