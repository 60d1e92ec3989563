// Stream sounds: one looping ring of a second, kept 0.375 to 0.875 second
// ahead of the play cursor from up to three sources played in turn, each with
// its own loop count and loop start. Stream sounds of one format may share the
// ring of the first ("linked"), one playing at a time. Everything runs under
// the sound-handle lock.
#include <algorithm>
#include <cstring>

#include "OvLog.h"
#include "OvMemory.h"
#include "OvSound.h"
#include "OvSystemBase.h"

namespace ovkit {
namespace {

// The functions below take this lock again while they hold it (play calls stop, prime calls
// refill), so it has to be re-entrant.
TRACKED_CRITICAL_SECTION* SoundLock() { return &HandleTables[HANDLE_TYPE_SOUND].lock; }

// Without sound output no record is found, so the callers leave through their null checks.
SOUND_RECORD* StreamRecord(RESOURCE_HANDLE handle, bool insideJob = false)
{
    if (!HasSoundOutput()) {
        return nullptr;
    }
    return GetRecordOf<SOUND_RECORD>(handle, HANDLE_TYPE_SOUND, !insideJob);
}

// The handle whose ring this one plays through (itself unless linked).
SOUND_RECORD* LinkOwner(SOUND_RECORD* r)
{
    // The link is kept as a handle rather than a pointer, so an owner that is gone resolves to
    // null. One step is enough, because AddSreamSound refuses to link to a sound that is itself
    // linked.
    return r->stream.link == -1 ? r : GetRecordOf<SOUND_RECORD>(r->stream.link, HANDLE_TYPE_SOUND, false);
}

// The ring, once resolved (null when its owner is gone or has none).
SOUND_BUFFER* Ring(SOUND_RECORD* r)
{
    SOUND_RECORD* owner = LinkOwner(r);
    return owner != nullptr && owner->copies[0].valid != 0 ? &owner->copies[0] : nullptr;
}

int Block(SOUND_RECORD* r) { return r->format.nBlockAlign; }
int Average(SOUND_RECORD* r) { return static_cast<int>(r->format.nAvgBytesPerSec); }
// Sizes and positions are kept at whole sample blocks, so that channels do not swap and samples
// are not split. With blocks of 4 bytes, 1001 becomes 1000 here and 1004 in Raised.
int Truncated(SOUND_RECORD* r, int bytes) { return bytes - bytes % Block(r); }
int Raised(SOUND_RECORD* r, int bytes) { return (bytes + Block(r) - 1) / Block(r) * Block(r); }
int Cyclic(SOUND_RECORD* r, int value)
{
    int const ring = r->stream.ringSize;
    // C++ keeps the sign of the dividend, hence the correction: in a ring of 176400, -400 becomes
    // 176000. The ring size must not be 0.
    value %= ring;
    return value < 0 ? value + ring : value;
}

// Clearing `filling` is what makes the next PrimeStreamSoundBuffer rewrite the ring. The converter
// is not moved here; priming seeks it to `consumed`, now 0.
void ResetToStart(STREAM_SOUND_STATE& s)
{
    s.consumed = 0;
    s.played = 0;
    s.switchPending = 0;
    s.passes = 0;
    s.currentSource = 0;
    s.filling = 0;
}

// Silence: 127 for 8-bit data, as the platform's own silent buffers have it.
void WritePadded(SOUND_RECORD* r, unsigned char* to, int bytes)
{
    std::memset(to, r->format.wBitsPerSample == 8 ? 127 : 0, static_cast<std::size_t>(bytes));
}

// The ring is full when the cursor lies outside the window [valid-from, write].
bool RingFull(SOUND_RECORD* r, int cursor)
{
    // Valid-from lies three quarters of a second behind the write position, so a cursor outside
    // the window still has more than that ahead of it. At 176400 bytes a second with write at
    // 150000, valid-from is 17700: a cursor at 10000 means full, one at 20000 leaves room.
    int const w = r->stream.writePosition;
    int const v = r->stream.validFrom;
    if (v < w) {
        return cursor < v || cursor > w;
    }
    if (w < v) {
        return w < cursor && cursor < v;
    }
    return false;
}

// The play cursor in the ring, in bytes (the buffer reports its end as the length).
int ReadCursor(SOUND_RECORD* r)
{
    int cursor = 0;
    // Callers must know that the ring exists; they get it through GetStreamSoundBuffer first.
    GetSoundBufferPosition(Ring(r), &cursor, nullptr);
    return Cyclic(r, cursor);
}

// Adds the way the cursor went since the last call to `played`; a negative cursor means "read it
// now". Only the distance within one lap can be seen, so this has to run at least once per turn of
// the ring. From 170000 to 4000 in a ring of 176400 counts as 10400.
void UpdatePlayed(SOUND_RECORD* r, int cursor)
{
    STREAM_SOUND_STATE& s = r->stream;
    if (cursor < 0) {
        cursor = ReadCursor(r);
    }
    int const last = s.lastCursor;
    if (cursor == last) {
        return;
    }
    if (s.switchPending != 0) {
        int const at = s.switchPosition;
        // The interval excludes the last cursor and includes the new one, so a jump point is met
        // once. When the cursor wrapped, the interval is the two ends of the ring instead of its
        // middle.
        bool const passed = last < cursor ? (last < at && at <= cursor) : (at > last || at <= cursor);
        if (passed) {
            // From the jump on, the count runs from where the source resumed. With the jump at
            // 100000, a resume point of 20000 and the cursor at 101000, played becomes 21000.
            s.played = Cyclic(r, cursor - at) + s.switchResume;
            s.switchPending = 0;
            s.lastCursor = cursor;
            return;
        }
    }
    s.played += Cyclic(r, cursor - last);
    s.lastCursor = cursor;
}

// The current source ended: loop it, move on, go round, or end.
int TrackStreamSourceSwitch(SOUND_RECORD* r, int nextWrite, int cursor)
{
    STREAM_SOUND_STATE& s = r->stream;
    STREAM_SOUND_FILE& source = s.sources[s.currentSource];
    // Counted before the early exits below, so a call that has to wait may count again. That does
    // not change the branch taken next time, since passes only moves further beyond loopCount.
    ++s.passes;
    if (source.loopCount == STREAM_LOOP_ENDLESS) {
        // There is room for one recorded jump. A second one before the cursor passed the first
        // would overwrite it and spoil the played position.
        if (s.switchPending != 0) {
            return -1;  // the jump before has not been played yet
        }
        // loopStart is in samples, consumed in bytes: 44100 samples of 4 bytes give 176400. The
        // jump is noted at the ring position where the looped data will land, because the listener
        // gets there later than the decoder.
        s.consumed = source.loopStart * Block(r);
        s.switchResume = s.consumed;
        s.switchPending = 1;
        s.switchPosition = nextWrite;
        SeekConverter(&source.converter, source.loopStart);
        return 0;
    }
    // loopCount is the number of repeats: with 2, passes 1 and 2 start again and pass 3 moves on,
    // three plays in all. No jump is recorded, so the played position runs on through the repeats.
    if (s.passes <= source.loopCount) {
        s.consumed = 0;
        SeekConverter(&source.converter, 0);
        return 0;
    }
    // Going round from the last source needs the jump record too, so this waits before
    // currentSource is changed.
    if (s.currentSource == s.sourceCount - 1 && s.lastPlayType == 3 && s.switchPending != 0) {
        return -1;
    }
    s.passes = 0;
    ++s.currentSource;
    if (s.currentSource < s.sourceCount) {
        s.consumed = 0;
        SeekConverter(&s.sources[s.currentSource].converter, 0);
        return 0;
    }
    // Remembered beyond this turn: PlayStreamSoundHandle starts over if the looping mode changes
    // after the end was reached.
    s.reachedEnd = 1;
    if (s.lastPlayType == 3) {
        s.currentSource = 0;
        s.switchResume = 0;
        s.switchPending = 1;
        s.switchPosition = nextWrite;
        s.consumed = 0;
        SeekConverter(&s.sources[0].converter, 0);
        return 0;
    }
    // currentSource now lies one past the last source, so FillRing must test `ended` before it
    // uses it. The end position and the cursor of this moment let StreamSoundRefill tell when the
    // last data has been heard.
    s.ended = 1;
    s.endPosition = nextWrite;
    s.endCursor = cursor;
    return 0;
}

// Fills `bytes` of the ring at `at` (-800: from 0): decoded data, then silence
// once the data has ended. Returns the bytes written.
int FillRing(SOUND_RECORD* r, int at, int bytes, int cursor)
{
    STREAM_SOUND_STATE& s = r->stream;
    int const start = at == STREAM_PRIMED ? 0 : at;
    void* parts[2] = {};
    std::uint32_t sizes[2] = {};
    SOUND_BUFFER* ring = Ring(r);
    // A range that crosses the end of the ring comes back as two parts, the second starting at the
    // ring's beginning.
    if (bytes <= 0 || LockSoundBuffer(ring, start, bytes, &parts[0], &sizes[0], &parts[1], &sizes[1]) != 0) {
        return 0;
    }
    int written = 0;
    bool stopped = false;
    for (int part = 0; part < 2 && !stopped; ++part) {
        auto* to = static_cast<unsigned char*>(parts[part]);
        int left = static_cast<int>(sizes[part]);
        int failedSwitches = 0;
        while (left > 0 && to != nullptr) {
            // Silence counts as written, so the write position keeps moving ahead of the cursor
            // while the last data plays out.
            if (s.ended != 0) {
                WritePadded(r, to, left);
                written += left;
                break;
            }
            int const got = ConvertNextBlock(&s.sources[s.currentSource].converter, to, left);
            if (got > 0) {
                s.consumed += got;
                to += got;
                left -= got;
                written += got;
                failedSwitches = 0;
                continue;
            }
            // Counted over both parts, so it stays right after the wrap; it is where the next
            // decoded byte will land.
            int const nextWrite = Cyclic(r, start + written);
            // A jump waits until the one before it was played (the next refill
            // goes on from here); sources that give nothing end the turn too.
            if (TrackStreamSourceSwitch(r, nextWrite, cursor) != 0 || ++failedSwitches > 2 * STREAM_SOURCE_MAX) {
                stopped = true;
                break;
            }
        }
    }
    // Both parts are unlocked at full size even if filling stopped early. Only `written` moves the
    // write position, so the next refill goes on over the rest.
    UnlockSoundBuffer(ring, parts[0], sizes[0], parts[1], sizes[1]);
    return written;
}

void Advance(SOUND_RECORD* r, int written)
{
    STREAM_SOUND_STATE& s = r->stream;
    // After priming, the cursor starts at 0 and the window is the whole primed stretch, for
    // example 0 to 132300.
    if (s.writePosition == STREAM_PRIMED) {
        s.writePosition = Cyclic(r, written);
        s.validFrom = 0;
        return;
    }
    s.writePosition = Cyclic(r, s.writePosition + written);
    // Writing 22048 bytes from 132300 gives a write position of 154348 and valid-from 22048: the
    // next refill waits until the cursor has got that far.
    s.validFrom = Cyclic(r, s.writePosition - Raised(r, Average(r) * 3 / 4));
}

SOUND_RECORD* NewStreamRecord(RESOURCE_HANDLE handle, bool insideJob) { return StreamRecord(handle, insideJob); }

// The ring no longer holds this handle's data: it primes again when it next
// plays, from where it was heard when that is known (one source).
void LoseRing(SOUND_RECORD* r)
{
    STREAM_SOUND_STATE& s = r->stream;
    s.filling = 0;
    // With several sources `played` runs across all of them and does not say which one was heard,
    // so only a single source is taken back.
    if (s.sourceCount == 1 && s.played >= 0 && s.played / Block(r) < s.totalSamples) {
        // `consumed` is ahead of the listener by whatever the ring still held. That data is lost
        // with the ring, so decoding has to go back to what was heard.
        s.consumed = Truncated(r, s.played);
        s.passes = 0;
        s.switchPending = 0;
        s.ended = 0;
    }
}

// The ring of `owner` takes `handle`'s data from now on.
void ClaimRing(SOUND_RECORD* owner, RESOURCE_HANDLE handle, SOUND_RECORD* r)
{
    // ringUser tells whose data lies in the ring, currentPlayer whose turn it is. They differ
    // because a stopped linked sound gives up its turn while its data stays, which lets it go on
    // without priming.
    RESOURCE_HANDLE const previous = owner->stream.ringUser;
    if (previous == handle) {
        return;
    }
    if (previous != -1) {
        if (auto* former = GetRecordOf<SOUND_RECORD>(previous, HANDLE_TYPE_SOUND, false); former != nullptr) {
            LoseRing(former);
        }
    }
    r->stream.filling = 0;
    owner->stream.ringUser = handle;
}

}  // namespace

// ---------------------------------------------------------------- images
int BuildWaveFileImage(void** image, int* size, WAVEFORMATEX const* format, int formatSize, void const* pcm,
    int pcmSize)
{
    // The 28 bytes are the RIFF header (12) and the headers of the two chunks (8 each). A format
    // of 18 bytes and 1000 bytes of PCM make 1046, and the RIFF size field holds 1038.
    int const total = formatSize + pcmSize + 28;
    auto* b = static_cast<unsigned char*>(OV_ALLOC(total));
    if (b == nullptr) {
        WriteLog("仮WAVEファイルイメージ用のメモリ確保に失敗しました\n");
        return -1;
    }
    auto put32 = [](unsigned char* p, std::uint32_t v) { std::memcpy(p, &v, 4); };
    std::memcpy(b, "RIFF", 4);
    put32(b + 4, static_cast<std::uint32_t>(total - 8));
    std::memcpy(b + 8, "WAVEfmt ", 8);
    put32(b + 16, static_cast<std::uint32_t>(formatSize));
    std::memcpy(b + 20, format, static_cast<std::size_t>(std::min<int>(formatSize, sizeof(WAVEFORMATEX))));
    std::memcpy(b + 20 + formatSize, "data", 4);
    put32(b + 24 + formatSize, static_cast<std::uint32_t>(pcmSize));
    // The PCM is copied, so the caller still has to free its own block, and later the image with
    // OV_FREE.
    std::memcpy(b + 28 + formatSize, pcm, static_cast<std::size_t>(pcmSize));
    *image = b;
    *size = total;
    return 0;
}

// ---------------------------------------------------------------- adding sources
int AddSreamSound(SOUND_LOAD_PARAM const* param, STREAM_SOURCE const* given, int loopCount, RESOURCE_HANDLE handle,
    int dataKind, int* taken, RESOURCE_HANDLE link, int insideJob)
{
    SOUND_RECORD* r = NewStreamRecord(handle, insideJob != 0);
    if (r == nullptr) {
        return -1;
    }
    STREAM_SOUND_STATE& s = r->stream;
    if (s.sourceCount > 0) {
        if (r->isStream == 0) {
            WriteLog("ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound\n");
            return -1;
        }
        std::uint32_t status = 0;
        SOUND_BUFFER* ring = nullptr;
        // Asked without taking over: if another handle has the ring, status stays 0 and the source
        // may be added.
        if (GetStreamSoundBuffer(handle, r, &ring, 0) == 0) {
            GetSoundBufferStatus(ring, &status);
        }
        if ((status & 1) != 0) {
            WriteLog("既に再生中のストリームサウンドデータにデータを追加しようとしました\n");
            return -1;
        }
        if (s.sourceCount >= STREAM_SOURCE_MAX) {
            WriteLog("ストリーム風サウンドの制御データ領域がいっぱいです\n");
            return -1;
        }
    }
    // The slot is only claimed when sourceCount goes up at the end, so a failure on the way leaves
    // it free for the next try.
    STREAM_SOUND_FILE& source = s.sources[s.sourceCount];
    source = {};
    source.dataKind = dataKind;
    source.endSample = -1;
    given->ops.seek(given->stream, 0, STREAM_SEEK_SET);
    *taken = 1;
    // Kind 3 goes on reading from the caller's stream, so `taken` tells the caller to keep it
    // open. The other kinds read it whole into memory, and the caller may close it.
    if (dataKind == 3) {
        source.source = *given;
        *taken = 0;
    } else {
        void* image = nullptr;
        std::int64_t const length = (given->ops.seek(given->stream, 0, STREAM_SEEK_END), given->ops.tell(given->stream));
        given->ops.seek(given->stream, 0, STREAM_SEEK_SET);
        if (length > 0 && length < 0x7FFFFFFF) {
            image = OV_ALLOC(static_cast<int>(length));
        }
        if (image == nullptr) {
            WriteLog("音声データの読み込みに失敗しました\n");
            return -1;
        }
        // Read in units of one byte, so the result is the number of bytes that really arrived.
        int const size = static_cast<int>(given->ops.read(image, 1, static_cast<std::size_t>(length), given->stream));
        if (dataKind == 0) {
            // Decoded whole now, kept as a WAVE image of its PCM.
            MEMORY_STREAM* memory = CreateMemoryStream(image, static_cast<std::size_t>(size));
            STREAM_SOURCE temporary{*GetMemoryStreamOps(), memory};
            SOUND_CONVERTER converter{};
            WAVEFORMATEX format{};
            void* pcm = nullptr;
            int pcmSize = 0;
            bool const ok = memory != nullptr &&
                            SetupSoundConverter(&converter, &temporary, param->disabledConverters,
                                param->outputBytesPerSample, param->oggVariant) == 0 &&
                            ConvertWholeSound(&converter, &format, &pcm, &pcmSize) == 0;
            ReleaseSoundConverter(&converter);
            if (memory != nullptr) {
                MemoryStreamClose(memory);
            }
            // Freed only after the converter and the memory stream that read from it are closed.
            OV_FREE(image);
            image = nullptr;
            if (!ok || BuildWaveFileImage(&image, &source.imageSize, &format, 18, pcm, pcmSize) != 0) {
                if (pcm != nullptr) {
                    OV_FREE(pcm);
                }
                WriteLog("音声データの変換に失敗しました\n");
                return -1;
            }
            OV_FREE(pcm);
        } else {
            // Other kinds keep the bytes as they came and decode them while the sound plays.
            source.imageSize = size;
        }
        source.image = image;
        MEMORY_STREAM* memory = CreateMemoryStream(image, static_cast<std::size_t>(source.imageSize));
        if (memory == nullptr) {
            OV_FREE(image);
            source.image = nullptr;
            WriteLog("音声データのオープンに失敗しました\n");
            return -1;
        }
        source.source = {*GetMemoryStreamOps(), memory};
    }
    if (SetupSoundConverter(&source.converter, &source.source, param->disabledConverters, param->outputBytesPerSample,
            param->oggVariant) != 0) {
        if (source.image != nullptr) {
            MemoryStreamClose(source.source.stream);
            OV_FREE(source.image);
        }
        source = {};
        WriteLog("音声データのオープンに失敗しました\n");
        return -1;
    }
    WAVEFORMATEX format{};
    GetConverterFormat(&source.converter, &format);
    if (s.sourceCount == 0) {
        r->format = format;
        // A link that does not qualify is no error: the sound gets a ring of its own. The owner
        // must not be linked itself, and the formats must match byte for byte, because the ring
        // has one format.
        SOUND_RECORD* owner = link != -1 ? StreamRecord(link) : nullptr;
        if (owner != nullptr && owner != r && owner->isStream != 0 && owner->stream.link == -1 &&
            owner->copies[0].valid != 0 && std::memcmp(&owner->format, &format, sizeof(WAVEFORMATEX)) == 0) {
            // Plays through the ring of `link`.
            OV_LOCK(SoundLock());
            r->isStream = 1;
            r->copyCount = 1;
            InsertHandleList(&SoundSystem.streamHead, &s.node, handle, r);
            s.link = link;
            // Keeps the owner's ring alive: ReleaseStreamSound puts off its deletion while this
            // count is above 0.
            ++owner->stream.linkedCount;
            OV_UNLOCK(SoundLock());
            s.ringSize = owner->stream.ringSize;
        } else {
            // One second of data in whole blocks, for example 176400 bytes for 44100 Hz 16-bit
            // stereo. The remainder keeps the rate below 16 MiB; a size of 0 is refused below.
            s.ringSize = Raised(r, static_cast<int>(format.nAvgBytesPerSec % (1u << 24)));
            platform::DSBUFFERDESC description{};
            description.dwSize = platform::DSBUFFERDESC_SIZE;
            description.dwFlags = platform::DSBCAPS_GLOBALFOCUS | platform::DSBCAPS_GETCURRENTPOSITION2 |
                                  platform::DSBCAPS_CTRLVOLUME | platform::DSBCAPS_CTRLPAN |
                                  platform::DSBCAPS_CTRLFREQUENCY | platform::DSBCAPS_STATIC;
            description.dwBufferBytes = static_cast<platform::DWORD>(s.ringSize);
            description.lpwfxFormat = &format;
            // A ring that cannot be created is logged, yet the source is still added. While
            // copies[0] is not valid, playing returns -1.
            if (s.ringSize <= 0 || CreateSoundBufferFromFormat(&r->copies[0], &description, nullptr, r->is3D) != 0) {
                WriteLog("ストリーム風サウンドバッファの作成に失敗しました\n");
            } else {
                OV_LOCK(SoundLock());
                r->copyCount = 1;
                r->isStream = 1;
                InsertHandleList(&SoundSystem.streamHead, &s.node, handle, r);
                OV_UNLOCK(SoundLock());
            }
            s.link = -1;
        }
        r->isStream = 1;
        r->frequency = static_cast<int>(format.nSamplesPerSec);
        s.linkedCount = 0;
        s.currentPlayer = -1;
        s.deletePending = 0;
        s.ringUser = -1;
    } else if (std::memcmp(&format, &r->format, sizeof(WAVEFORMATEX)) != 0) {
        ReleaseSoundConverter(&source.converter);
        if (source.image != nullptr) {
            MemoryStreamClose(source.source.stream);
            OV_FREE(source.image);
        }
        source = {};
        WriteLog("フォーマットの違う音声データは同時に使うことは出来ません\n");
        return -1;
    }
    source.loopCount = static_cast<std::uint8_t>(loopCount);
    // Past the last failure exit, so the count covers only sources that are fully set up. The
    // total is then summed anew in samples, one pass of each source, without its repeats.
    ++s.sourceCount;
    s.totalSamples = 0;
    for (int i = 0; i < s.sourceCount; ++i) {
        s.totalSamples += GetConvertedTotalBytes(&s.sources[i].converter) / Block(r);
    }
    return 0;
}

int AddStreamSoundFromMemory(SOUND_LOAD_PARAM const* param, void const* image, int size, int loopCount,
    RESOURCE_HANDLE handle, int dataKind, RESOURCE_HANDLE link, int insideJob)
{
    MEMORY_STREAM* memory = CreateMemoryStream(image, static_cast<std::size_t>(size));
    if (memory == nullptr) {
        WriteLog("ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \n");
        return -1;
    }
    STREAM_SOURCE source{*GetMemoryStreamOps(), memory};
    int taken = 0;
    // The memory stream made here is closed right after the call, so kind 3, which would go on
    // reading from it, becomes a kind that copies the data.
    int const result =
        AddSreamSound(param, &source, loopCount, handle, dataKind == 3 ? 2 : dataKind, &taken, link, insideJob);
    MemoryStreamClose(memory);
    if (result != 0) {
        WriteLog("ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n");
        return -1;
    }
    SOUND_RECORD* r = StreamRecord(handle, insideJob != 0);
    r->stream.ownStream[r->stream.sourceCount - 1] = 1;
    return 0;
}

int AddStreamSoundFromFile(SOUND_LOAD_PARAM const* param, char const* fileName, int loopCount, RESOURCE_HANDLE handle,
    int dataKind, RESOURCE_HANDLE link, int insideJob)
{
    STREAM_HANDLE const file = StreamOpen(fileName, 0, 1, 0);
    if (file == 0) {
        WriteLogFormat("右記のＷＡＶファイルのロードに失敗しました：%s \n", fileName);
        return -1;
    }
    STREAM_SOURCE source{*GetFileStreamOps(), reinterpret_cast<void*>(file)};
    int taken = 0;
    if (AddSreamSound(param, &source, loopCount, handle, dataKind, &taken, link, insideJob) != 0) {
        StreamClose(file);
        WriteLogFormat("右記のＷＡＶファイルのセットアップに失敗しました：%s \n", fileName);
        return -1;
    }
    // If the data was not taken, the source goes on reading the file. ownStream then makes
    // ReleaseStreamSound close it.
    if (taken == 1) {
        StreamClose(file);
    }
    SOUND_RECORD* r = StreamRecord(handle, insideJob != 0);
    r->stream.ownStream[r->stream.sourceCount - 1] = 1;
    return 0;
}

// Returns 1 if the sound has to stay for the handles linked to it, and 0 once its resources are
// released.
int ReleaseStreamSound(RESOURCE_HANDLE handle, SOUND_RECORD* r)
{
    STREAM_SOUND_STATE& s = r->stream;
    // Others still play through this ring: it stays until the last of them goes.
    if (s.linkedCount > 0) {
        s.deletePending = 1;
        return 1;
    }
    RESOURCE_HANDLE ownerToDelete = -1;
    if (s.link != -1) {
        if (SOUND_RECORD* owner = LinkOwner(r); owner != nullptr) {
            // The owner must not keep a handle that is about to go, neither as the player nor as
            // the one whose data fills the ring.
            if (owner->stream.currentPlayer == handle) {
                owner->stream.currentPlayer = -1;
            }
            if (owner->stream.ringUser == handle) {
                owner->stream.ringUser = -1;
            }
            // The last linked sound also ends an owner whose deletion was put off. The owner is
            // only noted here and deleted at the very end, when this record no longer needs
            // anything.
            if (--owner->stream.linkedCount == 0 && owner->stream.deletePending != 0) {
                ownerToDelete = s.link;
            }
        }
        s.link = -1;
    }
    // A sound whose ring could not be created was not put on the list and has no neighbours to
    // unlink.
    if (s.node.next != nullptr) {
        UnlinkHandleList(&s.node);
        s.node = {};
    }
    for (int i = 0; i < s.sourceCount; ++i) {
        STREAM_SOUND_FILE& source = s.sources[i];
        ReleaseSoundConverter(&source.converter);
        if (source.image != nullptr) {
            MemoryStreamClose(source.source.stream);
            OV_FREE(source.image);
        } else if (source.dataKind == 3 && s.ownStream[i] != 0) {
            source.source.ops.close(source.source.stream);
        }
        source = {};
    }
    s.sourceCount = 0;
    // A linked sound has no buffer in its own record, so the owner's ring is not touched.
    if (r->copies[0].valid != 0) {
        ReleaseSoundBuffer(&r->copies[0]);
    }
    if (ownerToDelete != -1) {
        DeleteHandle(ownerToDelete);
    }
    return 0;
}

// ---------------------------------------------------------------- the shared ring
int GetStreamSoundBuffer(RESOURCE_HANDLE handle, SOUND_RECORD* r, SOUND_BUFFER** buffer, int takeOver)
{
    SOUND_RECORD* owner = LinkOwner(r);
    if (owner == nullptr || owner->copies[0].valid == 0) {
        return -1;
    }
    RESOURCE_HANDLE const player = owner->stream.currentPlayer;
    if (player != -1 && player != handle) {
        if (takeOver == 0) {
            return -1;
        }
        // This does not recurse further: the handle stopped is the current player, so its own
        // request passes the check above.
        StopStreamSound(player);  // the former player resolves the ring as its own
    }
    // Any successful call takes the turn, including one that only wanted to read the status.
    owner->stream.currentPlayer = handle;
    *buffer = &owner->copies[0];
    return 0;
}

SOUND_BUFFER* StreamSettingsBuffer(RESOURCE_HANDLE handle, SOUND_RECORD* r)
{
    // Unlike GetStreamSoundBuffer this does not take the turn. Null while another handle has it,
    // so that new settings do not change the other's sound.
    SOUND_RECORD* owner = LinkOwner(r);
    if (owner == nullptr || owner->copies[0].valid == 0) {
        return nullptr;
    }
    RESOURCE_HANDLE const player = owner->stream.currentPlayer;
    return player == -1 || player == handle ? &owner->copies[0] : nullptr;
}

// ---------------------------------------------------------------- the ring
int PrimeStreamSoundBuffer(RESOURCE_HANDLE handle, int insideJob)
{
    OV_LOCK(SoundLock());
    SOUND_RECORD* r = StreamRecord(handle, insideJob != 0);
    if (r == nullptr || r->isStream == 0 || r->stream.sourceCount == 0) {
        OV_UNLOCK(SoundLock());
        return -1;
    }
    STREAM_SOUND_STATE& s = r->stream;
    SOUND_BUFFER* ring = nullptr;
    std::uint32_t status = 0;
    // A ring that another handle plays, or none (the sound is silent), is left alone.
    if (GetStreamSoundBuffer(handle, r, &ring, 0) != 0 || GetSoundBufferStatus(ring, &status) != 0 ||
        ((status & 1) != 0 && insideJob == 0)) {
        OV_UNLOCK(SoundLock());
        return 0;
    }
    // Comes before the test of `filling`, because it clears that flag when the ring holds another
    // handle's data.
    ClaimRing(LinkOwner(r), handle, r);
    // The ring still holds this sound's data, as after a plain stop: it goes on from the cursor
    // without decoding anything again.
    if (s.filling != 0) {
        OV_UNLOCK(SoundLock());
        return 0;
    }
    SetSoundBufferPosition(ring, 0);
    // The marker makes the refill start at 0 and lets it write although the buffer is stopped.
    // `filling` must be set before that call, or it would return without writing.
    s.writePosition = STREAM_PRIMED;
    s.validFrom = -1;
    s.lastCursor = 0;
    s.ended = 0;
    SeekConverter(&s.sources[s.currentSource].converter, s.consumed / Block(r));
    s.filling = 1;
    int const result = StreamSoundRefill(handle, insideJob);
    OV_UNLOCK(SoundLock());
    return result;
}

// Returns -1 for a full ring as well as for a missing record, and 0 otherwise, even when there was
// nothing to do.
int StreamSoundRefill(RESOURCE_HANDLE handle, int insideJob)
{
    OV_LOCK(SoundLock());
    SOUND_RECORD* r = StreamRecord(handle, insideJob != 0);
    if (r == nullptr) {
        OV_UNLOCK(SoundLock());
        return -1;
    }
    SOUND_BUFFER* buffer = nullptr;
    if (r->isStream == 0 || r->stream.filling == 0 || GetStreamSoundBuffer(handle, r, &buffer, 0) != 0) {
        OV_UNLOCK(SoundLock());
        return 0;
    }
    STREAM_SOUND_STATE& s = r->stream;
    // Comes before the filling, so that a jump the cursor has passed is cleared and a new one can
    // be recorded.
    UpdatePlayed(r, -1);
    int const cursor = ReadCursor(r);
    int result = 0;
    int written = 0;
    if (s.ended != 0) {
        int const a = s.endCursor;
        int const b = s.endPosition;
        // The rest still plays while the cursor is between the place it had when the data ended
        // and the end of the data. With 100000 and 150000, a cursor at 120000 is still inside,
        // while 150400, or 2000 after a wrap, means over. The second half handles an end that lies
        // beyond the wrap.
        bool const over = (a < b && (cursor < a || cursor > b)) || (b < a && b < cursor && cursor < a);
        if (over) {
            StopSoundBuffer(buffer);
            s.ended = 0;
            // Clears `filling` too, so the stream is skipped by further refills and starts from
            // the beginning when played again.
            ResetToStart(s);
        } else if (RingFull(r, cursor)) {
            result = -1;
        } else {
            // Adds an eighth of a second of silence, so that the cursor does not run into old data
            // before the end is noticed.
            written = FillRing(r, s.writePosition, Truncated(r, Average(r) / 8), cursor);
            Advance(r, written);
        }
        OV_UNLOCK(SoundLock());
        return result;
    }
    std::uint32_t status = 0;
    GetSoundBufferStatus(buffer, &status);
    int amount = 0;
    if ((status & 1) == 0) {
        if (s.writePosition != STREAM_PRIMED) {
            OV_UNLOCK(SoundLock());
            return 0;  // a stopped stream is not touched
        }
        // Priming writes three quarters of a second: 132300 of 176400 bytes.
        amount = Truncated(r, Average(r) * 192 / 256);
    } else {
        if (RingFull(r, cursor)) {
            OV_UNLOCK(SoundLock());
            return -1;
        }
        // The lead in 512ths of a second: 88200 bytes at 176400 a second are 256. The product is
        // 64 bits wide because a ring of 4 MiB times 512 already exceeds an int.
        int const lead = static_cast<int>(static_cast<std::int64_t>(Cyclic(r, s.writePosition - cursor)) * 512 /
                                          Average(r));
        // Below 192 (0.375 s) the gap is filled in one go: a lead of 100 asks for 92 * 176400 /
        // 512 = 31696 bytes. Otherwise an eighth of a second is added.
        amount = lead < 192 ? Truncated(r, static_cast<int>(static_cast<std::int64_t>(192 - lead) * Average(r) / 512))
                            : Truncated(r, Average(r) / 8);
    }
    written = FillRing(r, s.writePosition, amount, cursor);
    Advance(r, written);
    OV_UNLOCK(SoundLock());
    return 0;
}

// Must run well within the lead of the rings, or the cursor reaches old data. The lock is held for
// the whole walk so that the list cannot change under it; a refill's -1 is ignored, since a full
// ring is normal.
int ProcessAllStreamSounds()
{
    if (SoundSystem.initialised == 0) {
        return -1;
    }
    OV_LOCK(SoundLock());
    for (HANDLE_LIST_NODE* node = SoundSystem.streamHead.next; node != nullptr && node != &SoundSystem.streamTail;
         node = node->next) {
        auto* r = static_cast<SOUND_RECORD*>(node->record);
        if (r->stream.filling != 0) {
            StreamSoundRefill(node->handle, 0);
        }
    }
    OV_UNLOCK(SoundLock());
    return 0;
}

// ---------------------------------------------------------------- play, stop, position
int StopStreamSound(RESOURCE_HANDLE handle)
{
    OV_LOCK(SoundLock());
    SOUND_RECORD* r = StreamRecord(handle);
    if (r == nullptr) {
        OV_UNLOCK(SoundLock());
        return -1;
    }
    SOUND_BUFFER* ring = nullptr;
    // When another handle has the ring, this sound is not playing, and the other is left alone.
    if (GetStreamSoundBuffer(handle, r, &ring, 0) != 0) {
        OV_UNLOCK(SoundLock());
        return 0;
    }
    // The cursor is counted up to now, so the position is current when the sound stops. `filling`
    // stays set, which lets a later play resume from the same ring.
    if (r->stream.filling != 0) {
        UpdatePlayed(r, -1);
    }
    SOUND_RECORD* owner = LinkOwner(r);
    // A linked sound frees the ring for the others. The pause flags below are the owner's, because
    // the buffer is the owner's copy 0.
    if (r->stream.link != -1) {
        owner->stream.currentPlayer = -1;
    }
    std::uint32_t status = 0;
    if (GetSoundBufferStatus(ring, &status) != 0) {
        OV_UNLOCK(SoundLock());
        return -1;
    }
    if ((status & 1) != 0) {
        StopSoundBuffer(ring);
        owner->paused[0] = 0;
        owner->wasPlaying[0] = 0;
    }
    OV_UNLOCK(SoundLock());
    return 0;
}

int PlayStreamSoundHandle(RESOURCE_HANDLE handle, int playType, int restart)
{
    OV_LOCK(SoundLock());
    SOUND_RECORD* r = StreamRecord(handle);
    SOUND_BUFFER* ring = nullptr;
    if (r == nullptr || GetStreamSoundBuffer(handle, r, &ring, 1) != 0) {
        OV_UNLOCK(SoundLock());
        return -1;
    }
    STREAM_SOUND_STATE& s = r->stream;
    std::uint32_t status = 0;
    GetSoundBufferStatus(ring, &status);
    if (restart == 0 && (status & 1) != 0) {
        OV_UNLOCK(SoundLock());
        return -1;  // a stream that plays cannot start again without restart
    }
    StopStreamSound(handle);
    // Bit 2 is what tells looping (3) from playing once (1). If it changed after the data had
    // reached its end, the ring was filled for the other mode, so the sound starts over.
    if (((playType ^ s.lastPlayType) & 2) != 0 && s.reachedEnd != 0) {
        s.reachedEnd = 0;
        ResetToStart(s);
    }
    if (restart == 1) {
        s.reachedEnd = 0;
        // If nothing was heard yet, a ring primed in advance is kept instead of being decoded
        // again.
        if (s.played != 0) {
            ResetToStart(s);
        }
    }
    // Set before priming, because the filling reads it to decide whether the end of the sources
    // goes round.
    s.lastPlayType = playType;
    PrimeStreamSoundBuffer(handle, 0);
    // Each handle that plays a shared ring brings its own settings.
    SetSoundBufferVolume(ring, r->volume);
    SetSoundBufferPan(ring, r->pan);
    SetSoundBufferFrequency(ring, r->frequency);
    if (r->is3D != 0) {
        Update3DSoundHandle(handle, 1);
    }
    // The ring itself loops in every mode; a sound that plays once is stopped by
    // StreamSoundRefill.
    int const played = PlaySoundBuffer(ring, 1);
    OV_UNLOCK(SoundLock());
    if (played != 0) {
        return -1;
    }
    if (playType == 0) {
        // The waiting is done after the lock was given up, since holding it would keep other
        // threads from refilling the ring. A non-zero result from the message pump ends the wait
        // early.
        while (PumpMessagesUnlocked() == 0 && CheckStreamSoundPlaying(handle) == 1) {
            platform::Sleep(1);
        }
    }
    return 0;
}

int CheckStreamSoundPlaying(RESOURCE_HANDLE handle)
{
    OV_LOCK(SoundLock());
    SOUND_RECORD* r = StreamRecord(handle);
    SOUND_BUFFER* ring = nullptr;
    int playing = 0;
    if (r != nullptr && GetStreamSoundBuffer(handle, r, &ring, 0) == 0) {
        SOUND_RECORD* owner = LinkOwner(r);
        std::uint32_t status = 0;
        // A paused buffer reports itself as stopped, so the state from before the pause is given
        // instead.
        if (owner->paused[0] != 0) {
            playing = owner->wasPlaying[0] != 0 ? 1 : 0;
        } else if (GetSoundBufferStatus(ring, &status) == 0) {
            playing = (status & 1) != 0 ? 1 : 0;
        }
    }
    OV_UNLOCK(SoundLock());
    return playing;
}

int SetStreamSoundPosition(int bytes, RESOURCE_HANDLE handle)
{
    OV_LOCK(SoundLock());
    SOUND_RECORD* r = StreamRecord(handle);
    int result = -1;
    // Only a single source can be positioned, since bytes would not tell which of several is
    // meant. The end itself is allowed.
    if (r != nullptr && r->stream.sourceCount <= 1 && bytes >= 0 && bytes / Block(r) <= r->stream.totalSamples) {
        STREAM_SOUND_STATE& s = r->stream;
        s.passes = 0;
        s.switchPending = 0;
        s.currentSource = 0;
        s.played = Truncated(r, bytes);
        s.consumed = s.played;
        // The ring's data no longer fits the position. Nothing is decoded here; the next play
        // primes from `consumed`.
        s.filling = 0;
        result = 0;
    }
    OV_UNLOCK(SoundLock());
    return result;
}

int GetStreamSoundPosition(RESOURCE_HANDLE handle)
{
    OV_LOCK(SoundLock());
    SOUND_RECORD* r = StreamRecord(handle);
    int result = -1;
    if (r != nullptr) {
        SOUND_BUFFER* ring = nullptr;
        // Without `filling` the last cursor does not belong to this sound's data, so the stored
        // position is returned as it is.
        if (r->stream.filling != 0 && GetStreamSoundBuffer(handle, r, &ring, 0) == 0) {
            UpdatePlayed(r, -1);
        }
        result = r->stream.played;
    }
    OV_UNLOCK(SoundLock());
    return result;
}

int GetStreamSoundTime(RESOURCE_HANDLE handle)
{
    int const played = GetStreamSoundPosition(handle);
    // The lock was released in between, so the sound may be gone by now and is looked up again.
    SOUND_RECORD* r = StreamRecord(handle);
    if (played < 0 || r == nullptr) {
        return -1;
    }
    int const rate = static_cast<int>(r->format.nSamplesPerSec);
    // Limited to the total length, because the played position also counts repeats and the silence
    // after the end.
    return std::min(SamplesToMilliseconds(played / Block(r), rate), SamplesToMilliseconds(r->stream.totalSamples, rate));
}

}  // namespace ovkit
