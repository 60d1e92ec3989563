// The sound output: chosen once at start-up (XAudio2 2.8, else 2.7 or 2.6
// through COM, else DirectSound), the sound handle types, the sound worker,
// and the music state, which no operation of this engine fills.
#include "OvSound.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "Modules/Modules.h"
#include "Window/Window.h"
#include "OvLog.h"
#include "OvString.h"
#include "OvSystemBase.h"

namespace ovkit {

using platform::FAILED;
using platform::HRESULT;

// Zero-initialised, so every pointer starts null and initialised starts at 0. The start, stop and
// release functions decide what exists from these values alone.
SOUND_SYSTEM_STATE SoundSystem{};

namespace {

// Serves as both the set-up and the release callback of the soft sound table, whose records own
// nothing that needs work.
int ReturnZero(HANDLE_HEADER*) { return 0; }
int InitMusicRecordCallback(HANDLE_HEADER*) { return 0; }
int ReleaseMusicRecord(HANDLE_HEADER*) { return 0; }

// Works from any partly built state: each pointer is tested, released and nulled, so a failed
// start and a normal shutdown share it, and a call with nothing open does nothing.
void ReleaseXAudio2()
{
    // The mastering voice belongs to the engine object, so it is destroyed while that object still
    // exists.
    if (SoundSystem.mastering != nullptr) {
        SoundSystem.mastering->DestroyVoice();
        SoundSystem.mastering = nullptr;
    }
    if (SoundSystem.xaudio28 != nullptr) {
        SoundSystem.xaudio28->Release();
        SoundSystem.xaudio28 = nullptr;
    }
    if (SoundSystem.xaudio27 != nullptr) {
        SoundSystem.xaudio27->Release();
        SoundSystem.xaudio27 = nullptr;
    }
    // The 2.8 engine's code lives in this library, so it is unloaded only after the engine has
    // been released.
    if (SoundSystem.xaudio2Module != nullptr) {
        platform::FreeLibrary(SoundSystem.xaudio2Module);
        SoundSystem.xaudio2Module = nullptr;
    }
    SoundSystem.xaudio2Create = SoundSystem.createVolumeMeter = SoundSystem.createReverb = nullptr;
    if (SoundSystem.x3dModule != nullptr) {
        platform::FreeLibrary(SoundSystem.x3dModule);
        SoundSystem.x3dModule = nullptr;
    }
    // On 2.8 these two point into xaudio2Module, on 2.7 into x3dModule. Both libraries are gone by
    // now, so a kept address would lead into unloaded code.
    SoundSystem.x3dInitialize = SoundSystem.x3dCalculate = nullptr;
}

// XAudio2 2.8 from its library: 0, or -1 with everything released.
int StartXAudio28()
{
    // InitializeSoundSystem has already loaded the library. XAudio2 2.8 exports the X3DAudio
    // functions itself, so x3dModule stays null on this path.
    platform::HMODULE module = SoundSystem.xaudio2Module;
    WriteLog("XAudio2_8.dll を使用します\n");
    SoundSystem.xaudio2Create = platform::GetProcAddress(module, "XAudio2Create");
    SoundSystem.createVolumeMeter = platform::GetProcAddress(module, "CreateAudioVolumeMeter");
    SoundSystem.createReverb = platform::GetProcAddress(module, "CreateAudioReverb");
    SoundSystem.x3dInitialize = platform::GetProcAddress(module, "X3DAudioInitialize");
    SoundSystem.x3dCalculate = platform::GetProcAddress(module, "X3DAudioCalculate");
    WriteLog("XAudio2 インターフェースの取得と初期化を行います....  ");
    // Starting from a failure code lets a missing XAudio2Create export take the same error path as
    // a failed call.
    HRESULT result = platform::E_FAIL;
    if (SoundSystem.xaudio2Create != nullptr) {
        result = reinterpret_cast<platform::XAudio2CreateFunction>(SoundSystem.xaudio2Create)(
            &SoundSystem.xaudio28, 0, platform::XAUDIO2_DEFAULT_PROCESSOR);
    }
    if (FAILED(result) || SoundSystem.xaudio28 == nullptr) {
        WriteLog("初期化に失敗しました\n");
        WriteLogFormat("エラーコード %x\n", static_cast<unsigned>(result));
        // The failure returns release nothing themselves. InitializeSoundSystem answers a -1 with
        // ReleaseXAudio2, which clears whatever was already stored.
        return -1;
    }
    WriteLog("成功 Ver2.8\n");
    // An input channel count of 0 lets XAudio2 choose the device's own count, which FinishXAudio2
    // reads back later. The sample rate is fixed by outputSampleRate.
    if (FAILED(SoundSystem.xaudio28->CreateMasteringVoice(&SoundSystem.mastering, 0,
            static_cast<platform::UINT32>(SoundSystem.outputSampleRate), 0, nullptr, nullptr,
            platform::AudioCategory_GameEffects))) {
        WriteLog("XAudio2MasteringVoiceの作成に失敗しました\n");
        return -1;
    }
    return 0;
}

// XAudio2 2.7 (then 2.6) through COM, with X3DAudio from its own library.
int StartXAudio27()
{
    WriteLog("XAudio2 インターフェースの取得を行います....  ");
    platform::CLSID const* classes[] = {&platform::CLSID_XAudio2_7, &platform::CLSID_XAudio2_6};
    int version = 0;
    // The newer class comes first and the loop ends at the first object obtained. Index 0 gives
    // version 7 - 0 = 7, index 1 gives 7 - 1 = 6; the number is used only for the log.
    for (int i = 0; i < 2 && SoundSystem.xaudio27 == nullptr; ++i) {
        void* object = nullptr;
        if (!FAILED(platform::CoCreateInstance(*classes[i], nullptr, platform::CLSCTX_ALL, platform::IID_IXAudio2_7,
                &object)) &&
            object != nullptr) {
            SoundSystem.xaudio27 = static_cast<platform::IXAudio2_7*>(object);
            version = 7 - i;
        }
    }
    if (SoundSystem.xaudio27 == nullptr) {
        WriteLog("XAudio2インターフェースの取得に失敗しました\n");
        return -1;
    }
    WriteLogFormat("成功 Ver2.%d\n", version);
    WriteLog("引き続きインターフェースの初期化処理...  ");
    // An object made through COM is not ready for use until Initialize succeeds, whereas
    // XAudio2Create on the 2.8 path does both in one call.
    HRESULT const result = SoundSystem.xaudio27->Initialize(0, platform::XAUDIO2_DEFAULT_PROCESSOR);
    if (FAILED(result)) {
        WriteLog("初期化に失敗しました\n");
        WriteLogFormat("エラーコード %x\n", static_cast<unsigned>(result));
        return -1;
    }
    WriteLog("成功\n");
    WriteLog("X3DAudio.DLL の読み込み中... ");
    SoundSystem.x3dModule = platform::LoadLibraryA("X3DAudio1_7.dll");
    // A missing X3DAudio library fails the whole XAudio2 start, although the engine is already
    // running, so the caller goes on to DirectSound.
    if (SoundSystem.x3dModule == nullptr) {
        WriteLog("失敗、X3DAudio、XAudio2は使用しません\n");
        return -1;
    }
    WriteLog("成功\n");
    SoundSystem.x3dInitialize = platform::GetProcAddress(SoundSystem.x3dModule, "X3DAudioInitialize");
    SoundSystem.x3dCalculate = platform::GetProcAddress(SoundSystem.x3dModule, "X3DAudioCalculate");
    // The 2.7 call selects the output by device index, here 0, where the 2.8 call takes a device
    // name. FinishXAudio2 asks for the details of the same index.
    if (FAILED(SoundSystem.xaudio27->CreateMasteringVoice(&SoundSystem.mastering, 0,
            static_cast<platform::UINT32>(SoundSystem.outputSampleRate), 0, 0, nullptr))) {
        WriteLog("XAudio2MasteringVoiceの作成に失敗しました\n");
        return -1;
    }
    return 0;
}

// The common end of the XAudio2 set-up: the output's channels and X3DAudio.
void FinishXAudio2()
{
    // Runs only after an engine has been chosen, because the sets are converted for the XAudio2
    // version that is running.
    PrepareReverbParameterSets();
    if (SoundSystem.xaudio28 != nullptr) {
        platform::DWORD mask = 0;
        // XAudio2 2.8 has no GetDeviceDetails, so the speaker layout comes from the mastering
        // voice, which exists whenever StartXAudio28 returned 0.
        SoundSystem.mastering->GetChannelMask(&mask);
        SoundSystem.outputChannelMask = mask;
        // Each set bit stands for one speaker, so the bit count is the channel count: mask 0x3
        // (front left and right) gives 2, mask 0x3F (5.1) gives 6.
        SoundSystem.outputChannels = __builtin_popcount(mask);
    } else {
        platform::XAUDIO2_DEVICE_DETAILS details{};
        SoundSystem.xaudio27->GetDeviceDetails(0, &details);
        SoundSystem.outputChannelMask = details.ChannelMask;
        SoundSystem.outputChannels = details.OutputFormat.nChannels;
        LogIndentIn();
        WriteLogFormatWide(u"デバイス名：%s\n", details.DisplayName);
        WriteLogFormat("チャンネル数:%d\n", details.OutputFormat.nChannels);
        WriteLogFormat("ビット精度:%dbit\n", details.OutputFormat.wBitsPerSample);
        WriteLogFormat("サンプリングレート:%dHz\n", static_cast<int>(details.OutputFormat.nSamplesPerSec));
        LogIndentOut();
    }
    // Comes last because X3DAudio needs the channel mask found above. Without the export,
    // x3dInstance is left unfilled.
    if (SoundSystem.x3dInitialize != nullptr) {
        reinterpret_cast<platform::X3DAudioInitializeFunction>(SoundSystem.x3dInitialize)(
            SoundSystem.outputChannelMask, platform::X3DAUDIO_SPEED_OF_SOUND, SoundSystem.x3dInstance);
    }
}

// Buffers go before the device that made them. The null tests let StartDirectSound call this at
// any stage of a failed start.
void ReleaseDirectSound()
{
    if (SoundSystem.silentBuffer != nullptr) {
        SoundSystem.silentBuffer->Stop();
        SoundSystem.silentBuffer->Release();
        SoundSystem.silentBuffer = nullptr;
    }
    if (SoundSystem.primaryBuffer != nullptr) {
        SoundSystem.primaryBuffer->Stop();
        SoundSystem.primaryBuffer->Release();
        SoundSystem.primaryBuffer = nullptr;
    }
    if (SoundSystem.directSound != nullptr) {
        SoundSystem.directSound->Release();
        SoundSystem.directSound = nullptr;
    }
}

// The DirectSound object, its cooperative level and its primary buffer's format.
int StartDirectSound()
{
    WriteLog("DirectSound の初期化を行います\n");
    WriteLog("DirectSound インターフェースの取得を行います....  ");
    void* object = nullptr;
    if (FAILED(platform::CoCreateInstance(platform::CLSID_DirectSound, nullptr, platform::CLSCTX_ALL,
            platform::IID_IDirectSound, &object)) ||
        object == nullptr) {
        WriteLog("DirectSoundインターフェースの取得に失敗しました\n");
        return -1;
    }
    SoundSystem.directSound = static_cast<platform::IDirectSound*>(object);
    WriteLog("成功\n");
    WriteLog("引き続きインターフェースの初期化処理...  ");
    // A null device GUID picks the default playback device. As with XAudio2 2.7, the COM object
    // cannot be used before this call.
    HRESULT const result = SoundSystem.directSound->Initialize(nullptr);
    if (FAILED(result)) {
        WriteLog("初期化に失敗しました\n");
        WriteLogFormat("エラーコード %x\n", static_cast<unsigned>(result));
        ReleaseDirectSound();
        return -1;
    }
    WriteLog("成功\n");
    // Priority level is what permits SetFormat on the primary buffer below. Passing the desktop
    // window means no window of the engine has to exist yet.
    if (FAILED(SoundSystem.directSound->SetCooperativeLevel(platform::GetDesktopWindow(), platform::DSSCL_PRIORITY))) {
        WriteLog("DirectSoundの協調レベルの設定に失敗しました\n");
        ReleaseDirectSound();
        return -1;
    }
    // A primary buffer is described without size or format, so those fields stay zero; the format
    // is set separately once the device's abilities are known.
    platform::DSBUFFERDESC description{};
    description.dwSize = platform::DSBUFFERDESC_SIZE;
    description.dwFlags = platform::DSBCAPS_PRIMARYBUFFER;
    if (FAILED(SoundSystem.directSound->CreateSoundBuffer(&description, &SoundSystem.primaryBuffer, nullptr))) {
        SoundSystem.primaryBuffer = nullptr;
        WriteLog("DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
        ReleaseDirectSound();
        return -1;
    }
    platform::DSCAPS caps{};
    caps.dwSize = sizeof caps;
    SoundSystem.directSound->GetCaps(&caps);
    WAVEFORMATEX format{};
    format.wFormatTag = platform::WAVE_FORMAT_PCM;
    // Each property falls back to the lesser value when the device does not report the better one.
    // With stereo, 16 bits and 44100 Hz, the block is 2 * 16 / 8 = 4 bytes and the rate 4 * 44100
    // = 176400 bytes per second.
    format.nChannels = (caps.dwFlags & platform::DSCAPS_PRIMARYSTEREO) != 0 ? 2 : 1;
    format.wBitsPerSample = (caps.dwFlags & platform::DSCAPS_PRIMARY16BIT) != 0 ? 16 : 8;
    format.nSamplesPerSec = std::min<platform::DWORD>(caps.dwMaxSecondarySampleRate, 44100);
    format.nBlockAlign = static_cast<platform::WORD>(format.nChannels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    // A refused format is only logged: the primary buffer keeps the format it had and the start
    // still counts as a success.
    if (FAILED(SoundSystem.primaryBuffer->SetFormat(&format))) {
        WriteLog("DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");
    }
    return 0;
}

// A quiet looping buffer keeps the device running between sounds.
void StartSilentBuffer()
{
    // 16-bit stereo at 44100 Hz, 4 bytes per frame. The 400 bytes below therefore hold 100 frames,
    // a little over 2 ms, which is enough because the buffer loops.
    WAVEFORMATEX format{platform::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    platform::DSBUFFERDESC description{};
    description.dwSize = platform::DSBUFFERDESC_SIZE;
    description.dwFlags = platform::DSBCAPS_GETCURRENTPOSITION2 | platform::DSBCAPS_STATIC;
    description.dwBufferBytes = 400;
    description.lpwfxFormat = &format;
    // Failure here or at the lock is not passed on: silentBuffer ends up null, which
    // ReleaseDirectSound accepts, and sound works without it.
    if (FAILED(SoundSystem.directSound->CreateSoundBuffer(&description, &SoundSystem.silentBuffer, nullptr))) {
        SoundSystem.silentBuffer = nullptr;
        WriteLog("無音バッファの作成に失敗しました\n");
        return;
    }
    void* first = nullptr;
    void* second = nullptr;
    platform::DWORD firstSize = 0;
    platform::DWORD secondSize = 0;
    // Lock may hand back two areas when the range wraps round the end of the buffer, so the second
    // is cleared only if it was given.
    if (FAILED(SoundSystem.silentBuffer->Lock(0, 400, &first, &firstSize, &second, &secondSize, 0))) {
        WriteLog("無音バッファのロックに失敗しました\n");
        SoundSystem.silentBuffer->Release();
        SoundSystem.silentBuffer = nullptr;
        return;
    }
    // Zero is silence for signed 16-bit samples; 8-bit PCM would need 128 instead.
    std::memset(first, 0, firstSize);
    if (second != nullptr) {
        std::memset(second, 0, secondSize);
    }
    SoundSystem.silentBuffer->Unlock(first, firstSize, second, secondSize);
    SoundSystem.silentBuffer->Play(0, 0, platform::DSBPLAY_LOOPING);
}

// Called once per device during the enumeration. Returning 1 asks for the next device; 0 would end
// the listing early.
platform::BOOL LogDirectSoundDevice(platform::GUID*, char const* description, char const* module, void*)
{
    WriteLogFormat("モジュール名:%15s  ドライバ記述:%s \n", module, description);
    return 1;
}

char const* OkOrNo(platform::DWORD flags, platform::DWORD flag) { return (flags & flag) != 0 ? "OK" : "NO"; }

// What the device offers, listed in the log.
void ReportDirectSoundDevice()
{
    using namespace platform;
    // Every return below undoes this indent, or all later log lines would stay shifted.
    LogIndentIn();
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    SoundSystem.directSound->GetCaps(&caps);
    WriteLog("DirectSound デバイスを列挙します\n");
    // Loaded just to reach the enumeration function, and freed again on each path that got it. The
    // enumerate pointer must not be used after that.
    HMODULE const library = LoadLibraryA("DSOUND.DLL");
    if (library == nullptr) {
        WriteLog("DSOUND.DLL のロードに失敗しました\n");
        LogIndentOut();
        return;
    }
    auto enumerate = reinterpret_cast<DirectSoundEnumerateAFunction>(GetProcAddress(library, "DirectSoundEnumerateA"));
    if (enumerate == nullptr) {
        FreeLibrary(library);
        WriteLog("DirectSound デバイスの列挙用関数のポインタ取得に失敗しました\n");
        LogIndentOut();
        return;
    }
    enumerate(&LogDirectSoundDevice, nullptr);
    // Rates are divided by 1000 and memory sizes by 1024: 200000 Hz prints as 200.00KHz, 2048
    // bytes as 2.00KB.
    WriteLogFormat("最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz \n",
        caps.dwMaxSecondarySampleRate / 1000.0, caps.dwMinSecondarySampleRate / 1000.0);
    WriteLogFormat("総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB \n", caps.dwTotalHwMemBytes / 1024.0,
        caps.dwFreeHwMemBytes / 1024.0);
    WriteLog("利用可能サンプリング精度\n");
    WriteLogFormat(" プライマリ １６bit = %s  ８bit = %s \n", OkOrNo(caps.dwFlags, DSCAPS_PRIMARY16BIT),
        OkOrNo(caps.dwFlags, DSCAPS_PRIMARY8BIT));
    WriteLogFormat(" セカンダリ １６bit = %s  ８bit = %s \n", OkOrNo(caps.dwFlags, DSCAPS_SECONDARY16BIT),
        OkOrNo(caps.dwFlags, DSCAPS_SECONDARY8BIT));
    WriteLog("利用可能チャンネル\n");
    WriteLogFormat(" プライマリ MONO = %s  STEREO = %s \n", OkOrNo(caps.dwFlags, DSCAPS_PRIMARYMONO),
        OkOrNo(caps.dwFlags, DSCAPS_PRIMARYSTEREO));
    WriteLogFormat(" セカンダリ MONO = %s  STEREO = %s \n", OkOrNo(caps.dwFlags, DSCAPS_SECONDARYMONO),
        OkOrNo(caps.dwFlags, DSCAPS_SECONDARYSTEREO));
    FreeLibrary(library);
    LogIndentOut();
}

// Set by the worker once it really runs, and polled by InitializeSoundSystem. It stays 1 after the
// thread ends, so it is cleared before each start.
std::atomic<int> workerRunning{0};

// Serves the stream and soft sounds, pausing 10 ms between passes, until TerminateSoundSystem asks
// it to stop.
void SoundWorkerThread(THREAD_RECORD*, void*)
{
    workerRunning.store(1);
    // The second test means initialised must already be 1 when the thread is resumed, or it would
    // leave at once.
    while (SoundSystem.workerStop.load() != 1 && SoundSystem.initialised != 0) {
        // Each table is locked only for its own step and the two locks are never held together, so
        // other threads can get at the handles between steps and during the sleep.
        OV_LOCK(&HandleTables[HANDLE_TYPE_SOUND].lock);
        ProcessAllStreamSounds();
        OV_UNLOCK(&HandleTables[HANDLE_TYPE_SOUND].lock);
        OV_LOCK(&HandleTables[HANDLE_TYPE_SOFTSOUND].lock);
        RefillSoftSoundPlayers();
        OV_UNLOCK(&HandleTables[HANDLE_TYPE_SOFTSOUND].lock);
        platform::Sleep(10);
    }
    // Tells TerminateSoundSystem, which waits while the value is 1, that no further pass will
    // touch the tables. It has to remain the thread's last access to them and to SoundSystem.
    SoundSystem.workerStop.store(2);
}

}  // namespace

// Looks at the output objects rather than at initialised, so it already answers 1 during start-up,
// once an engine or device object is stored.
int HasSoundOutput()
{
    return SoundSystem.xaudio28 != nullptr || SoundSystem.xaudio27 != nullptr || SoundSystem.directSound != nullptr ? 1
                                                                                                                 : 0;
}

int UsesDirectSound() { return SoundSystem.directSound != nullptr ? 1 : 0; }

// Hides which XAudio2 version runs. With DirectSound or no output at all it returns E_FAIL and
// leaves the voice pointer untouched.
HRESULT CreateSourceVoiceOnOutput(platform::IXAudio2SourceVoice** voice, WAVEFORMATEX const* format,
    platform::IXAudio2VoiceCallback* callback, platform::XAUDIO2_VOICE_SENDS const* sends)
{
    if (SoundSystem.xaudio28 != nullptr) {
        // The 2.0 is the highest frequency ratio the voice will accept, so it can be played at up
        // to twice its base rate, one octave up.
        return SoundSystem.xaudio28->CreateSourceVoice(voice, format, 0, 2.0f, callback, sends);
    }
    if (SoundSystem.xaudio27 != nullptr) {
        return SoundSystem.xaudio27->CreateSourceVoice(voice, format, 0, 2.0f, callback, sends);
    }
    return platform::E_FAIL;
}

// Returns 0 on success, and -1 if sound is already running or no output could be opened. The
// output comes first, then the handle tables and lists, and the worker last because it uses all of
// them.
int InitializeSoundSystem()
{
    if (SoundSystem.initialised != 0 || HasSoundOutput()) {
        return -1;
    }
    // Runs at most twice: a failed XAudio2 attempt sets directSoundFlag, and the DirectSound
    // branch either leaves the loop or returns.
    for (;;) {
        if (SoundSystem.outputSampleRate == 0) {
            SoundSystem.outputSampleRate = 44100;
        }
        if (SoundSystem.directSoundFlag != 0) {
            if (StartDirectSound() != 0) {
                return -1;
            }
            StartSilentBuffer();
            ReportDirectSoundDevice();
            break;
        }
        WriteLog("XAudio2 の初期化を行います\n");
        LogIndentIn();
        SoundSystem.xaudio2Module = platform::LoadLibraryA("XAudio2_8.dll");
        // The presence of the 2.8 library alone decides the path. If it loads but fails to start,
        // 2.7 is not tried and the next pass goes to DirectSound.
        int const result = SoundSystem.xaudio2Module != nullptr ? StartXAudio28() : StartXAudio27();
        if (result == 0) {
            FinishXAudio2();
            break;
        }
        ReleaseXAudio2();
        LogIndentOut();
        // Neither this function nor TerminateSoundSystem clears the flag again, so unless
        // something else does, a later start skips XAudio2 and goes straight to DirectSound.
        SoundSystem.directSoundFlag = 1;
    }

    CreateHandleTable(HANDLE_TYPE_SOUND, sizeof(SOUND_RECORD), 32768, &InitSoundRecordCallback, &ReleaseSoundRecord,
        "サウンド");
    CreateHandleTable(HANDLE_TYPE_SOFTSOUND, 64, 8192, &ReturnZero, &ReturnZero, "ソフトサウンド");
    CreateHandleTable(HANDLE_TYPE_MUSIC, 64, 256, &InitMusicRecordCallback, &ReleaseMusicRecord, "ミュージック");
    SoundSystem.loadDefaults.dataKind = 0;
    SoundSystem.loadDefaults.outputBytesPerSample = 2;
    InitHandleList(&SoundSystem.sound3DHead, &SoundSystem.sound3DTail);
    InitHandleList(&SoundSystem.streamHead, &SoundSystem.streamTail);
    InitHandleList(&SoundSystem.softPlayerHead, &SoundSystem.softPlayerTail);
    SetListenerDefaults(&SoundSystem.listener);
    // Set before the worker starts, since its loop ends when this is 0.
    SoundSystem.initialised = 1;
    DeleteAllHandles(HANDLE_TYPE_SOUND, nullptr);
    DeleteAllHandles(HANDLE_TYPE_SOFTSOUND, nullptr);

    // A worker from an earlier run leaves 2 here, so the value returns to 0 before the new thread
    // can read it.
    SoundSystem.workerStop.store(0);
    // A single processor or a failed thread creation is not an error: sound then runs without a
    // worker, and TerminateSoundSystem skips its wait.
    if (GetProcessorCount() > 1 &&
        StartThreadSuspended(&SoundSystem.worker, &SoundWorkerThread, nullptr) == 0) {
        // The thread is still suspended, so it never runs at normal priority. The high priority
        // helps refills arrive on time under load.
        platform::SetThreadPriority(SoundSystem.worker.thread, platform::THREAD_PRIORITY_TIME_CRITICAL);
        // A resume before the new thread has parked itself is lost: repeat it.
        workerRunning.store(0);
        while (workerRunning.load() == 0) {
            ResumeThreadRecord(&SoundSystem.worker);
            platform::Sleep(0);
        }
    }
    if (UsesDirectSound()) {
        WriteLog("DirectSound の初期化は正常に終了しました\n");
    } else {
        // Closes the indent opened before the XAudio2 attempt. The failure path closed its own,
        // and a direct DirectSound start opened none.
        LogIndentOut();
        WriteLog("XAudio2 の初期化は正常に終了しました\n");
    }
    return 0;
}

// Takes things down in the reverse order of the start: worker, handles, tables, then the output.
// Returns -1 when sound is not running.
int TerminateSoundSystem()
{
    if (SoundSystem.initialised == 0) {
        return -1;
    }
    if (HasThread(&SoundSystem.worker)) {
        // The worker is always waited for, also when the pump reports the end.
        SoundSystem.workerStop.store(1);
        // Waits without a time limit for the worker to answer with 2, pumping window messages
        // meanwhile so that the program's windows do not freeze.
        while (SoundSystem.workerStop.load() == 1) {
            PumpMessagesUnlocked();
            platform::Sleep(2);
        }
        CloseThreadRecord(&SoundSystem.worker);
    }
    // Handles are deleted while the output still exists, because their voices and buffers belong
    // to it. The worker is gone, so nothing refills a sound during its release.
    DeleteAllHandles(HANDLE_TYPE_SOUND, nullptr);
    DeleteAllHandles(HANDLE_TYPE_SOFTSOUND, nullptr);
    DeleteAllHandles(HANDLE_TYPE_MUSIC, nullptr);
    DestroyHandleTable(HANDLE_TYPE_SOUND);
    DestroyHandleTable(HANDLE_TYPE_SOFTSOUND);
    DestroyHandleTable(HANDLE_TYPE_MUSIC);
    if (UsesDirectSound()) {
        ReleaseDirectSound();
        WriteLog("DirectSound の終了処理は正常に終了しました\n");
    }
    // Called for either output: after a DirectSound run the XAudio2 pointers are all null and it
    // has no effect.
    ReleaseXAudio2();
    SoundSystem.outputChannelMask = 0;
    SoundSystem.outputChannels = 0;
    SoundSystem.initialised = 0;
    return 0;
}

// ---------------------------------------------------------------- per-pass work
int RefillSoftSoundPlayers() { return SoundSystem.initialised != 0 ? 0 : -1; }
// The argument is ignored, as no soft sound player is ever driven here; only the initialised state
// shows in the result.
int SetSoftSoundPlayersPaused(int) { return SoundSystem.initialised != 0 ? 0 : -1; }

// ---------------------------------------------------------------- music
int ChangeMusicVolume(int volume)
{
    // Without an output this is an error, but with one and no sound-backed music the call returns
    // 0 and changes nothing.
    if (!HasSoundOutput()) {
        return -1;
    }
    if (SoundSystem.currentMusic != 0 && SoundSystem.currentMusicIsSound != 0) {
        return ChangeSoundHandleVolume(volume, SoundSystem.currentMusic);
    }
    return 0;
}

int StopCurrentMusic()
{
    // Having no current music counts as success, so callers need not check first.
    if (SoundSystem.currentMusic == 0) {
        return 0;
    }
    if (SoundSystem.currentMusicIsSound != 0) {
        StopSoundHandle(SoundSystem.currentMusic);
    }
    DeleteHandle(SoundSystem.currentMusic);
    // Cleared so that a second call does not delete the same handle again. currentMusicIsSound may
    // keep its old value, as it is read here only while currentMusic is not 0.
    SoundSystem.currentMusic = 0;
    return 0;
}

int UpdateMusicPlayState() { return SoundSystem.initialised != 0 ? 0 : -1; }
int ProcessMciMusicNotify(unsigned long long, long long) { return 0; }

// Explains why sound could not start. After a successful start the text is empty, even if an
// earlier attempt failed.
int GetSoundFailureText(char* buffer, int size)
{
    std::string const failure = SoundSystem.initialised != 0 ? std::string() : platform::GetAudioFailure();
    return CopyTextOut(buffer, size, failure.data(), static_cast<int>(failure.size()));
}

}  // namespace ovkit
