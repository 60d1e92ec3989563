// MP3 through DirectShow: the file image is served from memory to a filter
// graph that the platform completes with its parser and decoder; the sample
// grabber copies every decoded PCM sample into one growing block, and a null
// renderer in place of the audio renderer lets the graph run unpaced.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "Media/DirectShow.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "OvSoundConvert.h"
#include "OvSystemBase.h"
#include "OvThread.h"
#include "OvUseCStrmBaseFilter.h"

namespace ovkit {

using namespace platform;

namespace {

// The least that a growth of the PCM block adds, in bytes. It decides while half the capacity is
// smaller than this: a block of 1,000,000 bytes grows by 1,048,576, one of 4,000,000 bytes by
// 2,000,000.
constexpr std::int64_t PcmGrowthStep = 1048576;
// Waits of 100 ms without a new sample before a stuck graph counts as failed.
constexpr int StalledWaitLimit = 100;

// Goes through the callbacks of the source, so it does not matter what kind of stream lies
// beneath. Straight after a seek to the end, the answer is the size in bytes.
std::int64_t SourcePosition(SOUND_CONVERTER* c) { return c->source.ops.tell(c->source.stream); }

}  // namespace

// The direction is 0 for an input pin and 1 for an output pin. The first match is returned,
// connected or not, with the reference that Next took, so the caller must release it. A null
// filter, a failed enumeration and a filter without such a pin all give null.
IPin* FindFilterPin(IBaseFilter* filter, int direction)
{
    IEnumPins* pins = nullptr;
    if (filter == nullptr || filter->EnumPins(&pins) != S_OK) {
        return nullptr;
    }
    IPin* found = nullptr;
    IPin* pin = nullptr;
    while (found == nullptr && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION pinDirection;
        if (pin->QueryDirection(&pinDirection) == S_OK && static_cast<int>(pinDirection) == direction) {
            found = pin;
        } else {
            // A pin that does not match gives its reference back here; the matching pin keeps its
            // own for the caller.
            pin->Release();
        }
    }
    pins->Release();
    return found;
}

// The grabber calls this while the graph runs, with the converter as user data, and
// DecodeMp3WithDirectShow watches pcmSize meanwhile. It returns S_OK even when memory runs out, so
// the graph is not disturbed; the loss shows in pcmBlock being null, which the decoder checks
// after stopping the graph.
HRESULT AppendGrabbedPcm(IMediaSample* sample, REFERENCE_TIME*, REFERENCE_TIME*, BOOL, void* user)
{
    auto* c = static_cast<SOUND_CONVERTER*>(user);
    if (c->pcmBlock == nullptr) {
        return S_OK;
    }
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // A negative length would turn into a huge count in the casts to size_t below, so it is raised
    // to zero.
    std::int64_t const length = std::max<LONG>(sample->GetActualDataLength(), 0);
    if (c->pcmSize + length > c->pcmCapacity) {
        // Grown by half again (at least 1 MB) and counted in 64 bits: a block
        // the engine's allocator cannot hold is a failed growth.
        std::int64_t capacity = std::max(c->pcmCapacity + std::max(c->pcmCapacity / 2, PcmGrowthStep), c->pcmSize + length);
        // The cap keeps the cast to int on the next line in range. If the capped size can no
        // longer hold the new sample, no allocation is tried and the failure branch runs.
        capacity = std::min<std::int64_t>(capacity, std::numeric_limits<std::int32_t>::max());
        auto* grown = capacity >= c->pcmSize + length ? static_cast<unsigned char*>(OV_ALLOC(static_cast<int>(capacity))) : nullptr;
        if (grown == nullptr) {
            // What was collected so far is given up. The null pointer makes later calls return at
            // once, so a PCM block with a hole in it cannot arise.
            OV_FREE(c->pcmBlock);
            c->pcmBlock = nullptr;
            return S_OK;
        }
        std::memcpy(grown, c->pcmBlock, static_cast<std::size_t>(c->pcmSize));
        OV_FREE(c->pcmBlock);
        c->pcmBlock = grown;
        c->pcmCapacity = capacity;
    }
    if (length > 0 && data != nullptr) {
        std::memcpy(c->pcmBlock + c->pcmSize, data, static_cast<std::size_t>(length));
        c->pcmSize += length;
    }
    return S_OK;
}

// On success the converter is switched to memory PCM, which ReadMemoryBlock and SeekMemoryPcm then
// serve; on failure it holds no block. The steps sit in the lambda run, so that each early return
// inside it still reaches the one release sequence after it. The source has to be seekable,
// because its size is found by seeking to the end.
int DecodeMp3WithDirectShow(SOUND_CONVERTER* c)
{
    c->pcmBlock = nullptr;
    c->pcmCapacity = 0;
    c->pcmSize = 0;
    c->pcmReadPosition = 0;
    c->source.ops.seek(c->source.stream, 0, STREAM_SEEK_END);
    std::int64_t const fileSize = SourcePosition(c);
    c->source.ops.seek(c->source.stream, 0, STREAM_SEEK_SET);
    // The allocator takes an int, so a file above 2,147,483,647 bytes is refused, as is an empty
    // one or one whose position cannot be told.
    if (fileSize <= 0 || fileSize > std::numeric_limits<std::int32_t>::max()) {
        return -1;
    }
    auto* file = static_cast<BYTE*>(OV_ALLOC(static_cast<int>(fileSize)));
    if (file == nullptr) {
        return -1;
    }
    // A short read serves what was read.
    std::int64_t const fileBytes = static_cast<std::int64_t>(c->source.ops.read(file, 1, static_cast<std::size_t>(fileSize), c->source.stream));

    // Declared outside run, so that the release sequence can reach whatever had been made when a
    // step failed.
    CMemStream* stream = nullptr;
    CMemReader* reader = nullptr;
    IBaseFilter* nullRenderer = nullptr;
    IGraphBuilder* graph = nullptr;
    O_CSampleGrabber* grabber = nullptr;
    SampleGrabberControl* control = nullptr;
    IMediaFilter* mediaFilter = nullptr;
    IMediaControl* mediaControl = nullptr;
    IMediaEvent* mediaEvent = nullptr;
    IPin* readerPin = nullptr;
    char const* failure = nullptr;

    // Keeps the message for the log, which is written after the release, and yields -1 so that a
    // step can fail in a single return statement.
    auto fail = [&](char const* message) {
        failure = message;
        return -1;
    };
    auto run = [&]() -> int {
        stream = new (std::nothrow) CMemStream(file, fileBytes);
        if (stream == nullptr) {
            return fail("MP3変換用 O_CMemStream の作成に失敗しました");
        }
        // Declares the bytes as an MPEG-1 audio stream, from which the graph builder picks the
        // parser to put behind the reader.
        AM_MEDIA_TYPE type{};
        type.majortype = MEDIATYPE_Stream;
        type.subtype = MEDIASUBTYPE_MPEG1Audio;
        HRESULT hr = S_OK;
        reader = new (std::nothrow) CMemReader(stream, &type, &hr);
        if (reader == nullptr || FAILED(hr)) {
            return fail("MP3変換用 O_CMemReader の作成に失敗しました");
        }
        if (FAILED(CreateComObject(CLSID_NullRenderer, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&nullRenderer)))) {
            return fail("MP3変換用 NullRender の作成に失敗しました");
        }
        if (FAILED(CreateComObject(CLSID_FilterGraph, 3, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)))) {
            return fail("MP3変換用 IGraphBuilder の作成に失敗しました");
        }
        grabber = CreateSampleGrabberFilter(nullptr, &hr);
        if (grabber == nullptr || FAILED(grabber->QueryInterface(IID_SampleGrabberControl, reinterpret_cast<void**>(&control)))) {
            return fail("MP3変換用 O_CSampleGrabber の作成に失敗しました");
        }
        AM_MEDIA_TYPE accepted{};
        accepted.majortype = MEDIATYPE_Audio;
        accepted.subtype = MEDIASUBTYPE_PCM;
        if (FAILED(control->SetAcceptedMediaType(&accepted))) {
            return fail("サンプルグラバフィルタのメディアタイプの設定に失敗しました");
        }
        // The grabber has to be in the graph before Render, since graph building tries the filters
        // already present. As it accepts nothing but PCM, the decoder ends up ahead of it.
        if (FAILED(graph->AddFilter(grabber, u"SampleGrabber"))) {
            return fail("サンプルグラバフィルタのグラフへの追加に失敗しました");
        }
        if (FAILED(graph->AddFilter(reader, u"MemFile"))) {
            return fail("メモリファイルフィルタのグラフへの追加に失敗しました");
        }
        readerPin = FindFilterPin(reader, 1);
        if (readerPin == nullptr || FAILED(graph->Render(readerPin))) {
            return fail("グラフの構築に失敗しました");
        }
        // It enters the graph unconnected; the loop below hands it the connection that the default
        // renderer had.
        if (FAILED(graph->AddFilter(nullRenderer, u"File Renderer"))) {
            return fail("ヌルレンダラーフィルタのグラフへの追加に失敗しました");
        }
        // The default renderer: input pin connected, no output pin.
        IEnumFilters* filters = nullptr;
        bool swapped = false;
        if (SUCCEEDED(graph->EnumFilters(&filters))) {
            IBaseFilter* filter = nullptr;
            // The null renderer is enumerated too and also has an input but no output. Its input
            // is still unconnected, so ConnectedTo fails on it and the search moves on.
            while (!swapped && filters->Next(1, &filter, nullptr) == S_OK) {
                IPin* in = FindFilterPin(filter, 0);
                IPin* out = FindFilterPin(filter, 1);
                IPin* upstream = nullptr;
                if (in != nullptr && out == nullptr && in->ConnectedTo(&upstream) == S_OK) {
                    // Both ends of a connection have to be disconnected before the upstream pin
                    // can be joined to another input.
                    graph->Disconnect(upstream);
                    graph->Disconnect(in);
                    IPin* nullIn = FindFilterPin(nullRenderer, 0);
                    swapped = nullIn != nullptr && SUCCEEDED(graph->Connect(upstream, nullIn));
                    ReleaseCom(nullIn);
                    ReleaseCom(upstream);
                }
                ReleaseCom(in);
                ReleaseCom(out);
                filter->Release();
            }
            filters->Release();
        }
        if (!swapped) {
            return fail("既存レンダラーをNullレンダラーと交換する処理が失敗しました");
        }
        AM_MEDIA_TYPE connected{};
        if (FAILED(control->GetConnectedMediaType(&connected))) {
            return fail("音声が含まれていないか、オーディオフォーマットの取得に失敗しました。");
        }
        bool const waveFormat = connected.formattype == FORMAT_WaveFormatEx && connected.pbFormat != nullptr &&
                                connected.cbFormat >= sizeof(WAVEFORMATEX);
        WAVEFORMATEX wave{};
        if (waveFormat) {
            std::memcpy(&wave, connected.pbFormat, sizeof wave);
        }
        // This frees the format block, so the format was copied into wave and the verdict kept in
        // waveFormat beforehand.
        FreeMediaType(connected);
        if (!waveFormat) {
            return fail("サポート外のストリームフォーマットです。");
        }
        // Zero channels are refused here because the bit depth below is found by dividing by the
        // channel count.
        if (wave.wFormatTag != WAVE_FORMAT_PCM || wave.nChannels == 0) {
            return fail("サポート外のオーディオフォーマットです。");
        }
        c->outputFormat.wFormatTag = WAVE_FORMAT_PCM;
        c->outputFormat.nChannels = wave.nChannels;
        c->outputFormat.nSamplesPerSec = wave.nSamplesPerSec;
        c->outputFormat.nBlockAlign = wave.nBlockAlign;
        // Rate and depth are derived from the block size: 4-byte frames in 2 channels at 44,100 Hz
        // give 176,400 bytes per second and 4 * 8 / 2 = 16 bits.
        c->outputFormat.nAvgBytesPerSec = wave.nBlockAlign * wave.nSamplesPerSec;
        c->outputFormat.wBitsPerSample = static_cast<WORD>(wave.nBlockAlign * 8 / wave.nChannels);
        c->outputFormat.cbSize = 0;
        if (FAILED(control->SetCallback(&AppendGrabbedPcm, c))) {
            return fail("コールバック関数を設定できません");
        }
        // A first estimate that spares most growths: a file of 3,000,000 bytes starts with a block
        // of 30,000,000. The block must exist before the graph runs, as AppendGrabbedPcm ignores
        // samples while the pointer is null.
        c->pcmCapacity = std::min<std::int64_t>(fileSize * 10, std::numeric_limits<std::int32_t>::max());
        c->pcmBlock = static_cast<unsigned char*>(OV_ALLOC(static_cast<int>(c->pcmCapacity)));
        if (c->pcmBlock == nullptr) {
            c->pcmCapacity = 0;
            return fail("PCMデータを格納するメモリ領域の確保に失敗しました");
        }
        if (FAILED(graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mediaFilter)))) {
            return fail("IMediaFilter の取得に失敗しました");
        }
        // Without a reference clock no sample is held back until its presentation time.
        mediaFilter->SetSyncSource(nullptr);
        if (FAILED(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mediaControl)))) {
            return fail("IMediaControl の取得に失敗しました");
        }
        if (FAILED(graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&mediaEvent)))) {
            return fail("IMediaEvent の取得に失敗しました");
        }
        mediaControl->Run();
        if (PumpMessagesUnlocked() != 0) {
            return fail("MP3変換の途中でソフトが終了しました");
        }
        // A graph that neither completes nor delivers for a long while is stuck.
        std::int64_t lastSize = -1;
        int stalled = 0;
        for (;;) {
            LONG code = 0;
            // The wait is also the polling interval. A timeout, or an event code other than the
            // two tested, falls through to the message pump and the stall count.
            if (mediaEvent->WaitForCompletion(100, &code) == S_OK) {
                if (code == EC_ERRORABORT) {
                    return fail("MP3変換の途中でエラーが発生しました");
                }
                if (code == EC_COMPLETE) {
                    break;
                }
            }
            if (PumpMessagesUnlocked() != 0) {
                return fail("MP3変換の途中でソフトが終了しました");
            }
            // The size starts at -1, so the first pass never counts as stalled. After that, 100
            // passes in a row without growth, about 10 seconds, give up, and one new sample sets
            // the count back to 0. A block lost in the callback stops the growth as well.
            stalled = c->pcmSize == lastSize ? stalled + 1 : 0;
            lastSize = c->pcmSize;
            if (stalled >= StalledWaitLimit) {
                return fail("MP3変換の途中でエラーが発生しました");
            }
        }
        // The streaming thread is done once the graph goes: the block is ours.
        mediaControl->Stop();
        if (c->pcmBlock == nullptr) {
            return fail("PCMデータを格納するメモリ領域の再確保に失敗しました");
        }
        if (c->pcmSize > std::numeric_limits<std::int32_t>::max() - c->outputFormat.nBlockAlign) {
            return fail("PCMデータを格納するメモリ領域の再確保に失敗しました");
        }
        // Drops an incomplete frame at the end: 1,000,003 bytes with 4-byte frames become
        // 1,000,000. SeekMemoryPcm relies on this when it clamps to the end.
        c->pcmSize -= c->pcmSize % c->outputFormat.nBlockAlign;
        return 0;
    };
    int const result = run();
    // The graph goes first: its streaming thread stops before the block and the file copy go.
    ReleaseCom(readerPin);
    ReleaseCom(mediaEvent);
    ReleaseCom(mediaControl);
    ReleaseCom(mediaFilter);
    ReleaseCom(control);
    ReleaseCom(graph);
    ReleaseCom(grabber);
    ReleaseCom(nullRenderer);
    ReleaseCom(reader);
    delete stream;
    OV_FREE(file);
    if (result != 0) {
        if (failure != nullptr) {
            WriteLogForward(failure);
        }
        // Frees a partly filled block as well, so that a failed conversion leaves nothing in the
        // converter.
        ReleaseMemoryPcm(c);
        return -1;
    }
    c->kind = SOUND_CONVERTER_MEMORY_PCM;
    // One read delivers up to one second of sound, 176,400 bytes for 16-bit stereo at 44,100 Hz.
    c->bufferSize = static_cast<std::int32_t>(c->outputFormat.nAvgBytesPerSec);
    return 0;
}

// Moves the next piece of the decoded block into the converter's buffer, which must hold
// bufferSize bytes. With 400,000 bytes and a buffer size of 176,400, the calls yield 176,400,
// 176,400 and 47,200 bytes, and the next one answers -1 for the end.
int ReadMemoryBlock(SOUND_CONVERTER* c)
{
    std::int64_t const left = c->pcmSize - c->pcmReadPosition;
    if (c->pcmBlock == nullptr || left <= 0) {
        return -1;
    }
    auto const take = static_cast<std::int32_t>(std::min<std::int64_t>(left, c->bufferSize));
    std::memcpy(c->buffer, c->pcmBlock + c->pcmReadPosition, static_cast<std::size_t>(take));
    c->pcmReadPosition += take;
    c->bytesReady = take;
    return 0;
}

// The product is taken in 64 bits and clamped to the block, so a sample outside the sound lands on
// its start or end. Sample 100,000 with 4-byte frames is byte 400,000.
int SeekMemoryPcm(SOUND_CONVERTER* c, int sample)
{
    std::int64_t const target = std::clamp<std::int64_t>(std::int64_t{sample} * c->outputFormat.nBlockAlign, 0, c->pcmSize);
    c->pcmReadPosition = target;
    c->outputPosition = static_cast<std::int32_t>(target);
    // Bytes still waiting in the buffer belong to the old position, so they are discarded and the
    // next read starts at the new one.
    c->bytesReady = 0;
    c->readOffset = 0;
    return 0;
}

// Afterwards ReadMemoryBlock answers -1, and a second call finds nothing to free.
int ReleaseMemoryPcm(SOUND_CONVERTER* c)
{
    if (c->pcmBlock != nullptr) {
        OV_FREE(c->pcmBlock);
    }
    c->pcmBlock = nullptr;
    c->pcmCapacity = 0;
    c->pcmSize = 0;
    c->pcmReadPosition = 0;
    return 0;
}

}  // namespace ovkit
