// The Ogg Vorbis glue of the sound converter: vorbisfile reads through the
// converter's stream operations.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "OvMemory.h"
#include "OvSoundConvert.h"

namespace ovkit {

// Decodes Ogg Vorbis into PCM blocks for a sound converter. Opening binds vorbisfile to the
// converter's stream through four callbacks, checks the format, and fills in the output format
// from which the size, read and seek functions take their block size. The converter's oggOpen flag
// guards those functions, so they fail with -1 unless a source is open. vorbisfile keeps the
// address of the converter's source member, so the converter must stay in place until the source
// is closed.
struct OGG_VORBIS_STATE {
    OggVorbis_File file;
    int channels;
    long rate;
};

namespace {

std::size_t OggReadCallback(void* buffer, std::size_t size, std::size_t count, void* source)
{
    auto* s = static_cast<STREAM_SOURCE*>(source);
    return s->ops.read(buffer, size, count, s->stream);
}

int OggSeekCallback(void* source, ogg_int64_t offset, int origin)
{
    auto* s = static_cast<STREAM_SOURCE*>(source);
    return s->ops.seek(s->stream, offset, origin);
}

// ov_clear calls this; doing nothing here leaves the stream open for its owner.
int OggCloseCallback(void*) { return 0; }

long OggTellCallback(void* source)
{
    auto* s = static_cast<STREAM_SOURCE*>(source);
    return static_cast<long>(s->ops.tell(s->stream));
}

// Holes in a damaged stream are skipped, but not without end.
constexpr int MaxHolesInARow = 64;

}  // namespace

int OpenOggVorbisSource(SOUND_CONVERTER* c)
{
    auto* state = static_cast<OGG_VORBIS_STATE*>(OV_CALLOC(sizeof(OGG_VORBIS_STATE)));
    if (state == nullptr) {
        return -1;
    }
    ov_callbacks const callbacks = {&OggReadCallback, &OggSeekCallback, &OggCloseCallback, &OggTellCallback};
    // A failed open leaves nothing for ov_clear to undo, so just the state block is freed.
    if (ov_open_callbacks(&c->source, &state->file, nullptr, 0, callbacks) != 0) {
        OV_FREE(state);
        return -1;
    }
    vorbis_info const* info = ov_info(&state->file, -1);
    if (info == nullptr || !PlayableChannels(info->channels) || info->rate <= 0 ||
        !PlayableRate(static_cast<std::uint32_t>(info->rate))) {
        ov_clear(&state->file);
        OV_FREE(state);
        return -1;
    }
    state->channels = info->channels;
    state->rate = info->rate;
    c->ogg = state;
    c->oggOpen = 1;
    int const bytes = c->oggBytesPerSample;
    WAVEFORMATEX& out = c->outputFormat;
    // For 2 channels at 44100 Hz and 2 bytes per sample, the block is 4 bytes and the rate below
    // comes to 176400 bytes per second.
    out = {platform::WAVE_FORMAT_PCM, static_cast<std::uint16_t>(info->channels),
        static_cast<std::uint32_t>(info->rate), 0, static_cast<std::uint16_t>(info->channels * bytes),
        static_cast<std::uint16_t>(8 * bytes), 0};
    out.nAvgBytesPerSec = out.nBlockAlign * out.nSamplesPerSec;
    c->bufferSize = 4096;
    // Needs oggOpen and nBlockAlign, both set above; the size is -1 when it is unknown or does not
    // fit an int.
    c->dataSize = GetOggTotalBytes(c);
    c->kind = SOUND_CONVERTER_OGG_VORBIS;
    return 0;
}

int GetOggTotalBytes(SOUND_CONVERTER* c)
{
    if (c->oggOpen == 0) {
        return -1;
    }
    ogg_int64_t const samples = ov_pcm_total(&c->ogg->file, -1);
    if (samples < 0) {
        return -1;
    }
    ogg_int64_t const bytes = samples * c->outputFormat.nBlockAlign;
    return bytes > 0x7FFFFFFF ? -1 : static_cast<int>(bytes);
}

int ReadOggVorbisBlock(SOUND_CONVERTER* c)
{
    if (c->oggOpen == 0) {
        return -1;
    }
    int const word = c->oggBytesPerSample;
    int const block = c->outputFormat.nBlockAlign;
    // Whole sample blocks are asked for: with 6 channels of 2 bytes the block is 12, so 4096
    // becomes 4092.
    int space = c->bufferSize - c->bufferSize % block;
    for (int holes = 0; holes < MaxHolesInARow;) {
        int section = 0;
        // The last flag picks the sign: PCM of one byte is unsigned, wider PCM is signed.
        long const got = ov_read(&c->ogg->file, reinterpret_cast<char*>(c->buffer), space, 0, word, word == 1 ? 0 : 1,
            &section);
        if (got == OV_HOLE) {
            ++holes;
            continue;
        }
        if (got <= 0) {
            return -1;  // the end, or damage that cannot be skipped
        }
        // A chained stream whose later part changes the format ends here.
        vorbis_info const* info = ov_info(&c->ogg->file, section);
        if (info == nullptr || info->channels != c->ogg->channels || info->rate != c->ogg->rate) {
            return -1;
        }
        c->bytesReady = static_cast<int>(got);
        return 0;
    }
    return -1;
}

int SeekOggVorbisSource(SOUND_CONVERTER* c, int sample)
{
    if (c->oggOpen == 0) {
        return -1;
    }
    // Bytes decoded before the seek no longer match the new position, so they are dropped first.
    c->bytesReady = 0;
    c->outputPosition = sample * c->outputFormat.nBlockAlign;
    if (ov_pcm_seek(&c->ogg->file, sample) != 0) {
        c->end = 1;
        return -1;
    }
    return 0;
}

int CloseOggVorbisSource(SOUND_CONVERTER* c)
{
    // Closing twice is harmless, because the flag and pointer are reset below.
    if (c->oggOpen != 0) {
        ov_clear(&c->ogg->file);
        OV_FREE(c->ogg);
    }
    c->ogg = nullptr;
    c->oggOpen = 0;
    return 0;
}

}  // namespace ovkit
