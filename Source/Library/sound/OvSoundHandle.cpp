// Sound handles: a file decoded whole into up to ten buffer copies that share
// one PCM block, played in turn so that a sound can overlap itself.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "OvASyncLoad.h"
#include "OvFile.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "OvSound.h"
#include "OvString.h"
#include "OvSystemBase.h"

namespace ovkit {
namespace {

// The lookup behind the operations on a handle. It also gives null while there is no sound output,
// so those operations answer -1 then, whatever the handle is.
SOUND_RECORD* SoundRecord(RESOURCE_HANDLE handle)
{
    if (!HasSoundOutput()) {
        return nullptr;
    }
    return GetRecordOf<SOUND_RECORD>(handle, HANDLE_TYPE_SOUND);
}

}  // namespace

// On success the caller owns the block and must free it with OV_FREE; the size is the number of
// bytes really read, which can be less than the file length. On failure neither output is written.
int ReadWholeFileToMemory(char const* fileName, void** block, int* size)
{
    STREAM_HANDLE const stream = StreamOpen(fileName, 0, 1, 0);
    if (stream == 0) {
        WriteLogFormat("右記のファイルのオープンに失敗しました：%s\n", fileName);
        return -1;
    }
    StreamSeek(stream, 0, STREAM_SEEK_END);
    std::int64_t const length = StreamTell(stream);
    StreamSeek(stream, 0, STREAM_SEEK_SET);
    // An empty file and one of 0x7FFFFFFF bytes or more take the same path as a failed allocation,
    // including its log message.
    void* memory = length > 0 && length < 0x7FFFFFFF ? OV_ALLOC(static_cast<int>(length)) : nullptr;
    if (memory == nullptr) {
        WriteLogFormat("右記のファイルのロードに必要なメモリの確保に失敗しました：%s\n", fileName);
        StreamClose(stream);
        return -1;
    }
    std::size_t const got = StreamRead(memory, 1, static_cast<std::size_t>(length), stream);
    StreamClose(stream);
    *block = memory;
    *size = static_cast<int>(got);
    return 0;
}

// The copies of a normal sound: the first made fresh, the rest duplicates of it.
int CreateSoundCopies(SOUND_RECORD* record, WAVEFORMATEX* format, int bytes, int copies)
{
    platform::DSBUFFERDESC description{};
    description.dwSize = 36;
    description.dwFlags = platform::DSBCAPS_GETCURRENTPOSITION2 | platform::DSBCAPS_CTRLVOLUME |
                          platform::DSBCAPS_CTRLPAN | platform::DSBCAPS_CTRLFREQUENCY | platform::DSBCAPS_STATIC;
    description.dwBufferBytes = static_cast<platform::DWORD>(bytes);
    description.lpwfxFormat = format;
    int made = 0;
    // Failing to make the first copy fails the whole call, since the others are duplicated from
    // it. A later failure merely ends the loop with fewer copies.
    for (int i = 0; i < copies; ++i) {
        if (i == 0) {
            if (CreateSoundBufferFromFormat(&record->copies[0], &description, nullptr, record->is3D) != 0) {
                // The second attempt does without frequency control and the exact play position,
                // for a device that refuses a buffer with them.
                description.dwFlags = platform::DSBCAPS_CTRLVOLUME | platform::DSBCAPS_CTRLPAN | platform::DSBCAPS_STATIC;
                if (CreateSoundBufferFromFormat(&record->copies[0], &description, nullptr, record->is3D) != 0) {
                    WriteLog("DirectSoundBuffer の作成に失敗しました\n");
                    return -1;
                }
            }
        } else if (CreateSoundBufferFromFormat(&record->copies[i], nullptr, &record->copies[0], record->is3D) != 0) {
            break;  // the handle keeps the copies made so far
        }
        ++made;
    }
    // Playing takes turns over this count, so it holds the copies really made rather than those
    // asked for.
    record->copyCount = made;
    record->isStream = 0;
    record->emitter.x3d.ChannelCount = std::min<std::uint32_t>(format->nChannels, SOUND_EMITTER_CHANNEL_MAX);
    std::fill(std::begin(record->emitter.azimuths), std::end(record->emitter.azimuths), 0.0f);
    return 0;
}

namespace {

// Writes the settings kept in the record to one copy. PlaySoundHandle does this ahead of each
// start, so a copy starts with the current values whatever it held before.
int ApplySettings(SOUND_RECORD* record, SOUND_BUFFER* copy)
{
    SetSoundBufferVolume(copy, record->volume);
    SetSoundBufferPan(copy, record->pan);
    SetSoundBufferFrequency(copy, record->frequency);
    return 0;
}

}  // namespace

// The product needs 64 bits: 60,000 ms at 44,100 Hz is 2,646,000,000 before the division, beyond
// an int, and 2,646,000 samples after it.
int MillisecondsToSamples(int rate, int milliseconds)
{
    return static_cast<int>(static_cast<std::int64_t>(rate) * milliseconds / 1000);
}

// Rounds down, so 22,051 samples at 44,100 Hz are 500 ms. A rate of 0, as in a format not filled
// in yet, gives -1 instead of a division by zero.
int SamplesToMilliseconds(int samples, int rate)
{
    return rate == 0 ? -1 : static_cast<int>(static_cast<std::int64_t>(samples) * 1000 / rate);
}

// The cast here and in ReleaseSoundRecord requires the handle header to sit at the very start of
// SOUND_RECORD. Volume 0 means no attenuation, and frequency 0 means the sound's own rate, as
// GetSoundHandleFrequency reads it.
int InitSoundRecordCallback(HANDLE_HEADER* header)
{
    auto* record = reinterpret_cast<SOUND_RECORD*>(header);
    record->volume = 0;
    record->pan = 0;
    record->frequency = 0;
    SetEmitterDefaults(&record->emitter);
    return 0;
}

// Takes the record off the 3D list first, so that a walk over that list cannot meet a
// half-released sound. A stream sound then goes its own way; for a normal one the buffers are
// released before the PCM block they share.
int ReleaseSoundRecord(HANDLE_HEADER* header)
{
    auto* record = reinterpret_cast<SOUND_RECORD*>(header);
    // A null next pointer means the node is in no list, so there is nothing to unlink.
    if (record->is3D != 0 && record->node3D.next != nullptr) {
        UnlinkHandleList(&record->node3D);
        record->node3D = {};
    }
    if (record->isStream != 0) {
        StopStreamSound(header->handle);
        return ReleaseStreamSound(header->handle, record);
    }
    StopSoundHandle(header->handle);
    for (SOUND_BUFFER& copy : record->copies) {
        if (copy.valid != 0) {
            ReleaseSoundBuffer(&copy);
        }
    }
    // The block goes with its last user. The loader sets the count to 1, and the pointer is null
    // for a record that never got that far.
    if (record->references != nullptr && --*record->references == 0) {
        OV_FREE(record->pcm);
        OV_FREE(record->references);
    }
    record->pcm = nullptr;
    record->references = nullptr;
    record->copyCount = 0;
    return 0;
}

// Copies the defaults as they are now; changing the copy leaves the system's defaults alone, and
// later changes to them do not reach it.
int InitSoundLoadParam(SOUND_LOAD_PARAM* param)
{
    *param = SoundSystem.loadDefaults;
    return 0;
}

// Makes a handle without any sound data in it; the load functions fill it. If loading fails,
// deleting the handle is the caller's task.
RESOURCE_HANDLE CreateSoundHandle(int is3D)
{
    if (!HasSoundOutput()) {
        return -1;
    }
    RESOURCE_HANDLE const handle = NewHandle(HANDLE_TYPE_SOUND, -1);
    if (handle == -1) {
        return -1;
    }
    auto* record = reinterpret_cast<SOUND_RECORD*>(GetHandleRecord(handle));
    record->is3D = is3D;
    if (is3D != 0) {
        // The record carries its own list node, so linking needs no allocation; ReleaseSoundRecord
        // unlinks the same node.
        InsertHandleList(&SoundSystem.sound3DHead, &record->node3D, handle, record);
    }
    return handle;
}

// A nonzero dataKind goes straight to streaming. Otherwise the image is decoded whole and copied
// into buffers, with streaming as the fallback. More copies than SOUND_COPY_MAX are refused, not
// reduced; LoadSoundFileIntoHandle reduces the number before it calls. After a failure the handle
// still exists, possibly half filled, and the caller has to delete it.
int LoadSoundToHandleFromMemory(RESOURCE_HANDLE handle, SOUND_LOAD_PARAM const* param, void const* image, int size,
    int copies, RESOURCE_HANDLE link, int insideJob)
{
    if (copies > SOUND_COPY_MAX) {
        return -1;
    }
    if (param->dataKind != 0) {
        if (AddStreamSoundFromMemory(param, image, size, 0, handle, param->dataKind, link, insideJob) != 0) {
            return -1;
        }
        return PrimeStreamSoundBuffer(handle, insideJob);
    }
    auto* record = GetRecordOf<SOUND_RECORD>(handle, HANDLE_TYPE_SOUND, false);
    if (record == nullptr) {
        return -1;
    }
    MEMORY_STREAM* memory = CreateMemoryStream(image, static_cast<std::size_t>(size));
    if (memory == nullptr) {
        return -1;
    }
    STREAM_SOURCE source{*GetMemoryStreamOps(), memory};
    SOUND_CONVERTER converter{};
    if (SetupSoundConverter(&converter, &source, param->disabledConverters, param->outputBytesPerSample,
            param->oggVariant) != 0) {
        WriteLog("音声ファイルのＰＣＭへの変換に失敗しました\n");
        MemoryStreamClose(memory);
        return -1;
    }
    WAVEFORMATEX format{};
    void* pcm = nullptr;
    int bytes = 0;
    int const converted = ConvertWholeSound(&converter, &format, &pcm, &bytes);
    // The converter reads through the memory stream, so it is released before that stream is
    // closed.
    ReleaseSoundConverter(&converter);
    MemoryStreamClose(memory);
    if (converted != 0) {
        WriteLog("音声ファイルを格納するメモリ領域の確保に失敗しました\n");
        return -1;
    }
    // Long sounds, or sounds whose copies cannot be made, are streamed from the file image.
    if (static_cast<unsigned>(bytes) / format.nAvgBytesPerSec > 180 ||
        CreateSoundCopies(record, &format, bytes, record->is3D != 0 ? 1 : std::max(copies, 1)) != 0) {
        // Undoes the whole load before the handle becomes a stream. The length test divides in
        // whole seconds: at 176,400 bytes per second a sound stays in memory until it reaches 181
        // full seconds, 31,928,400 bytes.
        OV_FREE(pcm);
        for (SOUND_BUFFER& copy : record->copies) {
            if (copy.valid != 0) {
                ReleaseSoundBuffer(&copy);
            }
        }
        record->copyCount = 0;
        // The caller's parameter is const, so the changed kind goes into a copy.
        SOUND_LOAD_PARAM stream = *param;
        stream.dataKind = 2;
        if (AddStreamSoundFromMemory(&stream, image, size, 0, handle, 2, link, 1) != 0) {
            return -1;
        }
        return PrimeStreamSoundBuffer(handle, 1);
    }
    record->frequency = static_cast<int>(format.nSamplesPerSec);
    auto* references = static_cast<std::int32_t*>(OV_ALLOC(sizeof(std::int32_t)));
    if (references == nullptr) {
        WriteLog("サウンドデータの参照数を保存するメモリ領域の確保に失敗しました\n");
        OV_FREE(pcm);
        return -1;
    }
    // From here on the record owns the block and the count. That is why the failures below free
    // nothing: ReleaseSoundRecord does it when the handle is deleted.
    record->format = format;
    record->pcm = pcm;
    record->pcmSize = bytes;
    record->references = references;
    *references = 1;
    // The copies share one block: writing the first fills them all.
    void* first = nullptr;
    void* second = nullptr;
    std::uint32_t firstSize = 0;
    std::uint32_t secondSize = 0;
    if (LockSoundBuffer(&record->copies[0], 0, bytes, &first, &firstSize, &second, &secondSize) != 0) {
        WriteLog("サウンドデータの転送に失敗しました_1\n");
        return -1;
    }
    // A lock that starts at 0 and spans the buffer does not wrap round its end, so the data goes
    // into the first part and the second stays unused.
    std::memcpy(first, pcm, firstSize);
    if (UnlockSoundBuffer(&record->copies[0], first, firstSize, second, secondSize) != 0) {
        WriteLog("サウンドデータの転送に失敗しました_2\n");
        return -1;
    }
    return 0;
}

namespace {

// Reads and decodes the file into the handle, or sets it up as a stream sound.
int LoadSoundFileIntoHandle(RESOURCE_HANDLE handle, SOUND_LOAD_PARAM const* param, char const* path, int copies,
    RESOURCE_HANDLE link, int insideJob)
{
    // These two kinds are streamed from the file, which is then never read whole. Another nonzero
    // kind is read into memory and streamed from there by LoadSoundToHandleFromMemory.
    if (param->dataKind == 2 || param->dataKind == 3) {
        if (AddStreamSoundFromFile(param, path, 0, handle, param->dataKind, link, insideJob) != 0) {
            return -1;
        }
        return PrimeStreamSoundBuffer(handle, insideJob);
    }
    void* image = nullptr;
    int size = 0;
    if (ReadWholeFileToMemory(path, &image, &size) != 0) {
        WriteLogFormat("右記の音声ファイルのロードに失敗しました_1：%s\n", path);
        return -1;
    }
    // The copy count is cut to the maximum here, because the callee would refuse a larger one.
    int const result =
        LoadSoundToHandleFromMemory(handle, param, image, size, std::min(copies, SOUND_COPY_MAX), -1, insideJob);
    if (result != 0) {
        WriteLogFormat("右記の音声ファイルのロードに失敗しました_2：%s\n", path);
    }
    OV_FREE(image);
    return result;
}

// The job of an asynchronous load: the parameter's five words, the handle, the
// path, the copy count and the link, packed in that order.
void LoadSoundAsyncJob(ASYNC_LOAD_JOB* job)
{
    // Each unpack call moves the offset on, so the order of the reads must mirror the writes in
    // PackLoadJob. A field added to one has to be added to the other at the same place.
    int offset = 0;
    SOUND_LOAD_PARAM param{};
    std::memcpy(&param, UnpackJobBytes(job->parameters, &offset), sizeof param);
    RESOURCE_HANDLE const handle = UnpackJobInt(job->parameters, &offset);
    char const* path = UnpackJobString(job->parameters, &offset);
    int const copies = UnpackJobInt(job->parameters, &offset);
    RESOURCE_HANDLE const link = UnpackJobInt(job->parameters, &offset);
    int const result = LoadSoundFileIntoHandle(handle, &param, path, copies, link, 1);
    // The load count is dropped whether or not the load worked. The caller got the handle long
    // before, so a failure reaches it as a handle that no longer exists.
    RemoveHandleLoadCount(handle);
    if (result != 0) {
        DeleteHandle(handle);
    }
}

// Called twice for each job: with a null block to learn the size, then with the job's own block to
// write it. Both calls must get the same arguments, or the size reserved will not fit what is
// written.
int PackLoadJob(void* block, SOUND_LOAD_PARAM const* param, RESOURCE_HANDLE handle, char const* path, int copies,
    RESOURCE_HANDLE link)
{
    int offset = 0;
    PackJobBytes(block, &offset, param, static_cast<int>(sizeof *param));
    PackJobInt(block, &offset, handle);
    PackJobString(block, &offset, path);
    PackJobInt(block, &offset, copies);
    PackJobInt(block, &offset, link);
    return offset;
}

}  // namespace

// Each failure after the handle is made deletes it, so the caller gets either a usable handle or
// -1. An asynchronous load returns the handle before the sound is there. Inside a job the load
// runs directly instead of queueing another one.
RESOURCE_HANDLE LoadSoundFileWithParam(SOUND_LOAD_PARAM const* param, char const* fileName, int copies,
    RESOURCE_HANDLE link, int async, int insideJob)
{
    RESOURCE_HANDLE const handle = CreateSoundHandle(param->is3D);
    if (handle == -1) {
        return -1;
    }
    char path[FILE_PATH_MAX];
    // Built before the choice between the two ways of loading, so both open the same path.
    MakeFullPathForward(fileName, path, nullptr);
    if (async != 0 && insideJob == 0) {
        ASYNC_LOAD_JOB* job = NewAsyncJob(PackLoadJob(nullptr, param, handle, path, copies, link));
        if (job == nullptr) {
            DeleteHandle(handle);
            return -1;
        }
        job->callback = &LoadSoundAsyncJob;
        PackLoadJob(job->parameters, param, handle, path, copies, link);
        if (QueueHandleLoadJob(job, handle) < 0) {
            DeleteHandle(handle);
            return -1;
        }
        return handle;
    }
    if (LoadSoundFileIntoHandle(handle, param, path, copies, link, insideJob) != 0) {
        DeleteHandle(handle);
        return -1;
    }
    return handle;
}

// Fills in the default parameters and the current asynchronous setting. It passes 0 for insideJob,
// so the load may be queued.
RESOURCE_HANDLE LoadSoundFileUseDefaults(char const* fileName, int copies, RESOURCE_HANDLE link)
{
    if (!HasSoundOutput()) {
        return -1;
    }
    SOUND_LOAD_PARAM param{};
    InitSoundLoadParam(&param);
    return LoadSoundFileWithParam(&param, fileName, copies, link, QueryAsyncLoadSetting(), 0);
}

// ---------------------------------------------------------------- public operations
RESOURCE_HANDLE LoadSoundFile(char const* fileName, int copies, RESOURCE_HANDLE link)
{
    return LoadSoundFileUseDefaults(fileName, copies, link);
}

// Optional, hence the null test before each call. It is called after a successful start, and
// before the wait when the play type is 0. A copy that was already playing and is left alone does
// not trigger it.
void (*SoundStartedHook)(RESOURCE_HANDLE handle) = nullptr;

// Play type 0 waits for the end, 3 loops, and other values start a normal sound once and return.
// With restart 1 the sound starts at its beginning; with 0 it takes over the position of the copy
// played last. Stream sounds hand all of this to PlayStreamSoundHandle.
int PlaySoundHandle(RESOURCE_HANDLE handle, int playType, int restart)
{
    if (NeedsInactiveWait()) {
        WaitWhileInactive();
    }
    SOUND_RECORD* record = SoundRecord(handle);
    if (record == nullptr || record->copyCount <= 0) {
        return -1;
    }
    if (record->isStream != 0) {
        int const played = PlayStreamSoundHandle(handle, playType, restart);
        if (played == 0 && SoundStartedHook != nullptr) {
            SoundStartedHook(handle);
        }
        return played;
    }
    // The next copy in turn; one that still plays without restart answers 0.
    int position = 0;
    // Read before the turn moves on, so this is the position of the previous copy. With a single
    // copy both are the same buffer, and a stopped sound goes on where it was.
    GetSoundBufferPosition(&record->copies[record->lastPlayed], &position, nullptr);
    // The turn wraps round: with three copies, 2 is followed by (2 + 1) % 3 = 0.
    record->lastPlayed = (record->lastPlayed + 1) % record->copyCount;
    SOUND_BUFFER* copy = &record->copies[record->lastPlayed];
    if (copy->valid == 0) {
        return -1;
    }
    std::uint32_t status = 0;
    GetSoundBufferStatus(copy, &status);
    // Bit 0 of the status is the playing flag.
    if ((status & 1) != 0) {
        if (restart == 0) {
            return 0;
        }
        StopSoundBuffer(copy);
    }
    // A copy that played to its end starts again from its start.
    if (restart == 1 || position >= copy->length * copy->format.nBlockAlign) {
        // The copy's length is in frames and the position in bytes, hence the factor in the test:
        // 44,100 frames of 4 bytes end at byte 176,400.
        position = 0;
    }
    SetSoundBufferPosition(copy, position);
    ApplySettings(record, copy);
    // The settings just written cover what the 3D evaluation sets: evaluate again.
    if (record->is3D != 0) {
        Update3DSoundHandle(handle, 1);
    }
    if (PlaySoundBuffer(copy, playType == 3 ? 1 : 0) != 0) {
        return -1;
    }
    if (SoundStartedHook != nullptr) {
        SoundStartedHook(handle);
    }
    if (playType == 0) {
        // Pumping messages keeps the window alive during the wait. The loop ends when the pump
        // reports a nonzero result or when the check gives anything but 1, so a handle deleted
        // meanwhile, which gives -1, ends it too.
        while (PumpMessagesUnlocked() == 0 && CheckSoundHandlePlaying(handle) == 1) {
            platform::Sleep(1);
        }
    }
    return 0;
}

int StopSoundHandle(RESOURCE_HANDLE handle)
{
    SOUND_RECORD* record = SoundRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    if (record->isStream != 0) {
        return StopStreamSound(handle);
    }
    for (int i = 0; i < record->copyCount; ++i) {
        // Both pause marks are cleared even for a silent copy. Otherwise a sound stopped during
        // the pause would start again when SetSoundHandlesPaused lifts it.
        record->paused[i] = 0;
        record->wasPlaying[i] = 0;
        std::uint32_t status = 0;
        if (GetSoundBufferStatus(&record->copies[i], &status) != 0) {
            return -1;
        }
        if ((status & 1) != 0) {
            StopSoundBuffer(&record->copies[i]);
        }
    }
    return 0;
}

// Gives 1 while at least one copy plays, 0 when none does and -1 for a bad handle. A caller must
// compare with 1, as PlaySoundHandle does, since -1 is nonzero as well.
int CheckSoundHandlePlaying(RESOURCE_HANDLE handle)
{
    SOUND_RECORD* record = SoundRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    if (record->isStream != 0) {
        return CheckStreamSoundPlaying(handle);
    }
    for (int i = 0; i < record->copyCount; ++i) {
        // Held by the pause: a copy that was playing counts as playing; one
        // that was not says nothing about the others.
        if (record->paused[i] != 0) {
            if (record->wasPlaying[i] != 0) {
                return 1;
            }
            continue;
        }
        std::uint32_t status = 0;
        GetSoundBufferStatus(&record->copies[i], &status);
        if ((status & 1) != 0) {
            return 1;
        }
    }
    return 0;
}

namespace {

// A setting goes to every copy, or to a stream's ring while no other handle plays it.
template <typename Apply>
void ForEachCopy(RESOURCE_HANDLE handle, SOUND_RECORD* record, Apply apply)
{
    if (record->isStream != 0) {
        // Without a ring to write to, the setting is not lost: the setters still store it in the
        // record.
        if (SOUND_BUFFER* ring = StreamSettingsBuffer(handle, record); ring != nullptr) {
            apply(ring);
        }
        return;
    }
    for (int i = 0; i < record->copyCount; ++i) {
        apply(&record->copies[i]);
    }
}

// The copy the getters read: the last played, or the stream's ring (null while another handle plays it).
SOUND_BUFFER* LastPlayedCopy(RESOURCE_HANDLE handle, SOUND_RECORD* record)
{
    return record->isStream != 0 ? StreamSettingsBuffer(handle, record) : &record->copies[record->lastPlayed];
}

// The record keeps the value in hundredths of a decibel, from which ApplySettings takes it at the
// next start.
int SetVolumeOnCopies(RESOURCE_HANDLE handle, SOUND_RECORD* record, int volume)
{
    ForEachCopy(handle, record, [volume](SOUND_BUFFER* copy) { SetSoundBufferVolume(copy, volume); });
    record->volume = volume;
    return 0;
}

}  // namespace

// Maps 0 to 255 onto hundredths of a decibel by log10(volume / 255) * 5000. 255 gives 0 and 128
// about -1,497. For 1 the formula gives about -12,033, which is raised to the floor of -10,000.
// Zero and negative volumes take the floor directly, as they have no logarithm.
int ChangeSoundHandleVolume(int volume, RESOURCE_HANDLE handle)
{
    SOUND_RECORD* record = SoundRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    volume = std::min(volume, 255);
    int hundredths = -10000;
    if (volume > 0) {
        hundredths = std::max(DoubleToInt(std::log10(volume / 255.0) * 50 * 100), -10000);
    }
    return SetVolumeOnCopies(handle, record, hundredths);
}

// The scale runs from 0, silent, to 10,000, full, and is shifted down by 10,000 for the buffers:
// 7,000 becomes -3,000, which is -30 dB. Values outside it are held at its ends.
int SetSoundHandleVolumeDb(int volume, RESOURCE_HANDLE handle)
{
    SOUND_RECORD* record = SoundRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    return SetVolumeOnCopies(handle, record, volume > 10000 ? 0 : volume < 0 ? -10000 : volume - 10000);
}

// Undoes the shift of SetSoundHandleVolumeDb, so the result can be passed back to it unchanged.
// The value in the record is the answer when there is no buffer to ask.
int GetSoundHandleVolumeDb(RESOURCE_HANDLE handle)
{
    SOUND_RECORD* record = SoundRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    int volume = record->volume;
    SOUND_BUFFER* copy = LastPlayedCopy(handle, record);
    if (copy != nullptr && GetSoundBufferVolume(copy, &volume) != 0) {
        return -1;
    }
    return volume + 10000;
}

int SetSoundHandlePan(int pan, RESOURCE_HANDLE handle)
{
    SOUND_RECORD* record = SoundRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    // Keeps the pan in the range DirectSound uses, from -10,000 for the left side only to 10,000
    // for the right side only.
    pan = std::clamp(pan, -10000, 10000);
    ForEachCopy(handle, record, [pan](SOUND_BUFFER* copy) { SetSoundBufferPan(copy, pan); });
    record->pan = pan;
    return 0;
}

int GetSoundHandlePan(RESOURCE_HANDLE handle)
{
    SOUND_RECORD* record = SoundRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    // Starts from the stored pan, which remains the answer for a stream without a buffer to ask.
    int pan = record->pan;
    SOUND_BUFFER* copy = LastPlayedCopy(handle, record);
    if (copy != nullptr && GetSoundBufferPan(copy, &pan) != 0) {
        return -1;
    }
    return pan;
}

int SetSoundHandleFrequency(int hz, RESOURCE_HANDLE handle)
{
    SOUND_RECORD* record = SoundRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    // Both -1 and 0 ask for the sound's own rate and are stored as 0.
    hz = hz == -1 ? 0 : hz;
    ForEachCopy(handle, record, [hz](SOUND_BUFFER* copy) { SetSoundBufferFrequency(copy, hz); });
    record->frequency = hz;
    return 0;
}

int GetSoundHandleFrequency(RESOURCE_HANDLE handle)
{
    SOUND_RECORD* record = SoundRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    // The stored 0 is turned into the real rate here, so the caller never sees the marker itself
    // when there is no buffer to ask.
    int hz = record->frequency != 0 ? record->frequency : static_cast<int>(record->format.nSamplesPerSec);
    SOUND_BUFFER* copy = LastPlayedCopy(handle, record);
    if (copy != nullptr && GetSoundBufferFrequency(copy, &hz) != 0) {
        return -1;
    }
    return hz;
}

// For a normal sound this moves the copy played last. PlaySoundHandle reads that very position
// before it takes the next copy, so a position set here is where a play with restart 0 begins;
// restart 1 overrides it.
int SetSoundCurrentPosition(int bytes, RESOURCE_HANDLE handle)
{
    SOUND_RECORD* record = SoundRecord(handle);
    if (record == nullptr || bytes < 0) {
        return -1;
    }
    if (record->isStream != 0) {
        return SetStreamSoundPosition(bytes, handle);
    }
    return SetSoundBufferPosition(&record->copies[record->lastPlayed], bytes);
}

int GetSoundCurrentPosition(RESOURCE_HANDLE handle)
{
    SOUND_RECORD* record = SoundRecord(handle);
    int play = 0;
    if (record != nullptr && record->isStream != 0) {
        return GetStreamSoundPosition(handle);
    }
    if (record == nullptr || GetSoundBufferPosition(&record->copies[record->lastPlayed], &play, nullptr) != 0) {
        return -1;
    }
    return play;
}

// Turns frames into the byte position: sample 1,000 with 4-byte frames is byte 4,000. A negative
// sample is refused before the conversion.
int SetSoundCurrentSamplePosition(int samples, RESOURCE_HANDLE handle)
{
    SOUND_RECORD* record = SoundRecord(handle);
    if (record == nullptr || samples < 0) {
        return -1;
    }
    return SetSoundCurrentPosition(samples * record->format.nBlockAlign, handle);
}

int GetSoundCurrentSamplePosition(RESOURCE_HANDLE handle)
{
    SOUND_RECORD* record = SoundRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    int const bytes = GetSoundCurrentPosition(handle);
    // A failure is passed on before the division, because -1 / 4 would come out as 0 and look like
    // the start of the sound.
    return bytes < 0 ? -1 : bytes / record->format.nBlockAlign;
}

// A stream sound keeps its own time. For a normal one bytes become samples and then milliseconds:
// byte 88,200 with 4-byte frames is sample 22,050, or 500 ms at 44,100 Hz.
int GetSoundCurrentTime(RESOURCE_HANDLE handle)
{
    SOUND_RECORD* record = SoundRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    if (record->isStream != 0) {
        return GetStreamSoundTime(handle);
    }
    return SamplesToMilliseconds(GetSoundCurrentSamplePosition(handle), static_cast<int>(record->format.nSamplesPerSec));
}

// A stream holds no whole PCM block to measure, so its total comes from the stream data; for a
// normal sound it follows from the block size.
int GetSoundTotalSamples(RESOURCE_HANDLE handle)
{
    SOUND_RECORD* record = SoundRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    if (record->isStream != 0) {
        return record->stream.totalSamples;
    }
    return record->pcmSize / record->format.nBlockAlign;
}

// Works for both sorts of sound through GetSoundTotalSamples: 132,300 samples at 44,100 Hz are
// 3,000 ms.
int GetSoundTotalTime(RESOURCE_HANDLE handle)
{
    SOUND_RECORD* record = SoundRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    return SamplesToMilliseconds(GetSoundTotalSamples(handle), static_cast<int>(record->format.nSamplesPerSec));
}

// ---------------------------------------------------------------- loop points
namespace {

// A normal sound becomes a stream sound under the same handle value, keeping
// its volume, position, frequency and pan.
int ConvertSoundToStreamHandle(RESOURCE_HANDLE handle)
{
    SOUND_RECORD* record = SoundRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    // A sound that already streams is a success with nothing to do, so loop points can be set on
    // it repeatedly.
    if (record->isStream != 0) {
        return 0;
    }
    void* image = nullptr;
    int size = 0;
    // The decoded PCM is wrapped as a wave file in a new block, because the record's own PCM goes
    // when the handle is deleted below.
    if (BuildWaveFileImage(&image, &size, &record->format, 18, record->pcm, record->pcmSize) != 0) {
        return -1;
    }
    // All settings are read before the handle is deleted. Volume, position and pan come from the
    // getters that match the setters used afterwards; the frequency comes from the record, so that
    // a 0 for the sound's own rate stays a 0.
    int const volume = GetSoundHandleVolumeDb(handle);
    int const position = GetSoundCurrentPosition(handle);
    int const frequency = record->frequency;
    int const pan = GetSoundHandlePan(handle);
    StopSoundHandle(handle);
    // From here on record points at a deleted entry and must not be used. Asking NewHandle for the
    // same value keeps the handles held by the program valid.
    DeleteHandle(handle);
    bool made = NewHandle(HANDLE_TYPE_SOUND, handle) == handle;
    if (made) {
        SOUND_LOAD_PARAM param{};
        InitSoundLoadParam(&param);
        made = AddStreamSoundFromMemory(&param, image, size, 0, handle, 0, -1, 0) == 0;
    }
    OV_FREE(image);
    if (!made) {
        WriteLog("ストリームサウンドハンドルの作成に失敗しました\n");
        return -1;
    }
    // The setters look the handle up again, so they write to the new record and its stream.
    SetSoundHandleVolumeDb(volume, handle);
    SetSoundCurrentPosition(position, handle);
    SetSoundHandleFrequency(frequency, handle);
    SetSoundHandlePan(pan, handle);
    return 0;
}

}  // namespace

// Loop points exist for stream sounds only, so a normal sound is converted first. -1 removes the
// loop without converting anything. A sample outside 0 to the total less one is refused with -1
// before the sound is touched.
int SetSoundLoopSamplePosition(int sample, RESOURCE_HANDLE handle)
{
    TRACKED_CRITICAL_SECTION* lock = &HandleTables[HANDLE_TYPE_SOUND].lock;
    if (SoundRecord(handle) == nullptr) {
        return -1;
    }
    // Held across the conversion, which deletes the handle and makes it anew, so that others
    // taking this lock do not find it missing in between.
    OV_LOCK(lock);
    int result = -1;
    if (sample == -1) {
        SOUND_RECORD* record = SoundRecord(handle);
        record->stream.sources[0].loopStart = 0;
        record->stream.sources[0].loopCount = 0;
        result = 0;
    } else if (sample >= 0 && sample < GetSoundTotalSamples(handle) && ConvertSoundToStreamHandle(handle) == 0) {
        // Looked up after the conversion, since a record fetched earlier could be the deleted one.
        SOUND_RECORD* record = SoundRecord(handle);
        if (record->stream.sourceCount >= 2) {
            WriteLog("二つ以上の音声ファイルから作成されたサウンドハンドルにループポイントを指定する事は出来ません\n");
        } else {
            STREAM_SOUND_FILE& source = record->stream.sources[0];
            source.loopStart = sample;
            // The converter gets the loop start too, besides the copy kept in the source.
            SetConverterLoopStart(&source.converter, sample);
            source.loopCount = STREAM_LOOP_ENDLESS;
            result = 0;
        }
    }
    OV_UNLOCK(lock);
    return result;
}

// 1,500 ms at 44,100 Hz is sample 66,150. The marker -1 bypasses the conversion, which would make
// it -44, and that would be refused as out of range instead of removing the loop.
int SetSoundLoopTime(int milliseconds, RESOURCE_HANDLE handle)
{
    SOUND_RECORD* record = SoundRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    int const sample =
        milliseconds == -1 ? -1 : MillisecondsToSamples(static_cast<int>(record->format.nSamplesPerSec), milliseconds);
    return SetSoundLoopSamplePosition(sample, handle);
}

// The inactive-window pause holds every playing copy and lets it go on later.
int SetSoundHandlesPaused(int paused)
{
    if (SoundSystem.initialised == 0) {
        return -1;
    }
    HANDLE_TABLE& table = HandleTables[HANDLE_TYPE_SOUND];
    // The lock keeps handles from being added or removed while the list is walked.
    OV_LOCK(&table.lock);
    for (HANDLE_LIST_NODE* node = table.listHead.next; node != nullptr && node != &table.listTail; node = node->next) {
        auto* record = static_cast<SOUND_RECORD*>(node->record);
        // Visits every slot and skips the empty ones by their valid flag and buffer pointers, so
        // it does not depend on copyCount.
        for (int i = 0; i < SOUND_COPY_MAX; ++i) {
            SOUND_BUFFER* copy = &record->copies[i];
            if (copy->valid == 0 || (copy->voice == nullptr && copy->dsBuffer == nullptr)) {
                continue;
            }
            if (paused != 0) {
                // A second pause must not look at the copy again: it is stopped by now, would be
                // noted as not playing, and would then stay silent when the pause ends.
                if (record->paused[i] != 0) {
                    continue;
                }
                std::uint32_t status = 0;
                // A copy whose status cannot be read is left unmarked, so lifting the pause does
                // not touch it either.
                if (GetSoundBufferStatus(copy, &status) != 0) {
                    continue;
                }
                record->paused[i] = 1;
                record->wasPlaying[i] = (status & 1) != 0 ? 1 : 0;
                if (record->wasPlaying[i] != 0) {
                    StopSoundBuffer(copy);
                }
            } else {
                if (record->paused[i] != 0 && record->wasPlaying[i] != 0) {
                    // Starts with the loop flag the copy already had, so a looping sound goes on
                    // looping. The position is not set, and the sound resumes where it was held.
                    PlaySoundBuffer(copy, copy->loop.load());
                }
                // Cleared for copies that were silent too; otherwise the next pause would skip
                // them and keep an outdated wasPlaying.
                record->paused[i] = 0;
            }
        }
    }
    OV_UNLOCK(&table.lock);
    return 0;
}

}  // namespace ovkit
