// Sound-file conversion: a converter recognises a sound file on a stream by
// trying its decoders in a fixed order, then hands out integer PCM in file
// order, jumps to a sample, tells its total size or decodes everything at once.
#pragma once

#include <cstdint>

#include "Audio/Audio.h"
#include "Media/Media.h"
#include "OvFile.h"

namespace ovkit {

using platform::WAVEFORMATEX;

// Bits of the disabled-converter mask, in the order the decoders are tried.
inline constexpr int SOUND_DECODER_WAVE_PCM = 1;
inline constexpr int SOUND_DECODER_WAVE_ACM = 2;
inline constexpr int SOUND_DECODER_OGG_VORBIS = 4;
inline constexpr int SOUND_DECODER_MP3_ACM = 8;
inline constexpr int SOUND_DECODER_DIRECTSHOW = 16;

// Decoder kinds of a ready converter.
inline constexpr int SOUND_CONVERTER_WAVE_PCM = 0;
inline constexpr int SOUND_CONVERTER_ACM = 1;
inline constexpr int SOUND_CONVERTER_OGG_VORBIS = 2;
inline constexpr int SOUND_CONVERTER_MEMORY_PCM = 3;

struct OGG_VORBIS_STATE;

// The most channels a sound file may have (the output mixes up to eight).
inline constexpr int SOUND_MAX_CHANNELS = 8;
bool PlayableRate(std::uint32_t rate);
bool PlayableChannels(int channels);

struct SOUND_CONVERTER {
    std::int32_t ready;
    std::int32_t end;
    std::int32_t kind;
    STREAM_SOURCE source;
    std::int32_t fmtPosition;
    std::int32_t fmtSize;
    std::int32_t dataStart;
    std::int32_t dataSize;
    WAVEFORMATEX outputFormat;

    // WAVE PCM: the file's own format; a read buffer for IEEE float files.
    WAVEFORMATEX fileFormat;
    unsigned char* floatBuffer;
    std::int32_t floatBufferSize;

    // The compression manager (WAVE ACM and MP3 ACM): the source format, a
    // main stream and a second one kept near the loop start, the compressed
    // data held whole, and the MP3 scan's sample count (-1 for WAVE).
    platform::WAVEFORMATEX* acmSourceFormat;
    platform::HACMSTREAM acmStream;
    platform::HACMSTREAM acmLoopStream;
    unsigned char* acmData;
    std::int32_t acmDataSize;
    std::int32_t acmReadOffset;
    std::int32_t acmTotalSamples;
    std::int32_t acmLoopReadOffset;
    std::int32_t acmLoopOutputPosition;
    unsigned char* acmLoopBuffer;
    std::int32_t acmLoopBufferSize;

    // Ogg Vorbis.
    std::int32_t oggOpen;
    OGG_VORBIS_STATE* ogg;
    std::int32_t oggBytesPerSample;
    std::int32_t variant;

    // DirectShow: the whole sound decoded to PCM in one block (sizes in 64
    // bits; the block is freed and null after a failed growth).
    unsigned char* pcmBlock;
    std::int64_t pcmCapacity;
    std::int64_t pcmSize;
    std::int64_t pcmReadPosition;

    // The conversion buffer and the output position.
    unsigned char* buffer;
    std::int32_t bufferSize;
    std::int32_t bytesReady;
    std::int32_t readOffset;
    std::int32_t outputPosition;
    std::int32_t loopStart;
};

int InitializeSoundConversion();
int TerminateSoundConversion();

int SetupSoundConverter(SOUND_CONVERTER* converter, STREAM_SOURCE const* source, int disabledMask,
    int outputBytesPerSample, int variant);
int ReleaseSoundConverter(SOUND_CONVERTER* converter);
int GetConverterFormat(SOUND_CONVERTER* converter, WAVEFORMATEX* format);
int SetConverterLoopStart(SOUND_CONVERTER* converter, int sample);
int ConvertNextBlock(SOUND_CONVERTER* converter, void* destination, int bytes);
int SeekConverter(SOUND_CONVERTER* converter, int sample);
int GetConvertedTotalBytes(SOUND_CONVERTER* converter);
// The PCM block is an engine allocation (OV_FREE).
int ConvertWholeSound(SOUND_CONVERTER* converter, WAVEFORMATEX* format, void** pcm, int* size);

// Decoders. Open: 0 accepted (the output format, data range and block size
// filled), -1 not this format or broken, with everything it made freed.
// Read: 0 with bytes ready, -1 at the end.
int OpenWavePcmSource(SOUND_CONVERTER* converter);
int ReadWavePcmBlock(SOUND_CONVERTER* converter);
int SeekWavePcmSource(SOUND_CONVERTER* converter, int sample);
int OpenWaveAcmSource(SOUND_CONVERTER* converter);
int OpenMp3AcmSource(SOUND_CONVERTER* converter);
int ReadAcmBlock(SOUND_CONVERTER* converter);
int SeekAcmSource(SOUND_CONVERTER* converter, int sample);
int ReleaseConverterSource(SOUND_CONVERTER* converter);
int OpenOggVorbisSource(SOUND_CONVERTER* converter);
int ReadOggVorbisBlock(SOUND_CONVERTER* converter);
int SeekOggVorbisSource(SOUND_CONVERTER* converter, int sample);
int CloseOggVorbisSource(SOUND_CONVERTER* converter);
int GetOggTotalBytes(SOUND_CONVERTER* converter);
// The last decoder: the platform's filters decode the whole file into the PCM block.
int DecodeMp3WithDirectShow(SOUND_CONVERTER* converter);
int ReadMemoryBlock(SOUND_CONVERTER* converter);
int SeekMemoryPcm(SOUND_CONVERTER* converter, int sample);
int ReleaseMemoryPcm(SOUND_CONVERTER* converter);

// One MPEG audio frame header.
struct MPEG_FRAME_HEADER {
    std::int32_t mpeg2;  // 1 for the lower sampling frequencies
    std::int32_t layer;  // 0 layer I, 1 layer II, 2 layer III
    std::int32_t bitrate;  // kbit/s
    std::int32_t sampleRate;
    std::int32_t padding;
    std::int32_t channels;
    std::int32_t frameBytes;
    std::int32_t frameSamples;
};
// 0, -1 for a header with reserved or free-format fields, -2 when the bytes
// are no frame header.
int ParseMpegAudioFrameHeader(unsigned char const bytes[4], MPEG_FRAME_HEADER* header);

}  // namespace ovkit
