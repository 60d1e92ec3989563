// 3D sound: the listener, the emitters with their defaults, and the evaluation
// that turns them into a 3D sound's volume and pan (DirectSound) or output
// matrix, pitch, filters and reverb send (XAudio2) before it plays.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "OvHandle.h"
#include "OvSound.h"
#include "OvString.h"

namespace ovkit {
namespace {

using platform::X3DAUDIO_DISTANCE_CURVE;
using platform::X3DAUDIO_DISTANCE_CURVE_POINT;

// Distances on these curves are fractions of the emitter's CurveDistanceScaler. With the default
// of 14, an emitter 7 units away sits at 0.5 and is heard at half volume; at 14 units it is
// silent.
constexpr X3DAUDIO_DISTANCE_CURVE_POINT VolumePoints[] = {{0.0f, 1.0f}, {1.0f, 0.0f}};
constexpr X3DAUDIO_DISTANCE_CURVE_POINT LowFrequencyPoints[] = {{0.0f, 1.0f}, {0.25f, 0.0f}, {1.0f, 0.0f}};
// The reverb share grows while the direct sound fades, peaks at 0.75 (10.5 units by default) and
// drops to nothing at the end of the range.
constexpr X3DAUDIO_DISTANCE_CURVE_POINT ReverbPoints[] = {{0.0f, 0.5f}, {0.75f, 1.0f}, {1.0f, 0.0f}};
constexpr X3DAUDIO_DISTANCE_CURVE VolumeCurve = {VolumePoints, 2};
constexpr X3DAUDIO_DISTANCE_CURVE LowFrequencyCurve = {LowFrequencyPoints, 3};
constexpr X3DAUDIO_DISTANCE_CURVE ReverbCurve = {ReverbPoints, 3};

// Both angles span the full cone, so a direction 75 degrees off the front lies on the edge of the
// inner one.
constexpr float ListenerInnerAngle = 2.6179941f;  // 150 degrees
constexpr float ListenerOuterAngle = 5.7595868f;  // 330 degrees

}  // namespace

// The settings are kept twice: cone and x3d feed X3DAudio, place and right feed the DirectSound
// evaluation. A change to one set has to be made in the other too, or the two outputs sound
// different.
void SetListenerDefaults(SOUND_LISTENER* listener)
{
    std::memset(listener, 0, sizeof *listener);
    listener->cone = {ListenerInnerAngle, ListenerOuterAngle, 1.0f, 0.75f, 0.0f, 0.25f, 0.708f, 1.0f};
    listener->x3d.OrientFront = {0.0f, 0.0f, 1.0f};
    listener->x3d.OrientTop = {0.0f, 1.0f, 0.0f};
    // The pointer leads into the listener itself, so a plain copy of the structure would still
    // refer to the cone of the one it came from.
    listener->x3d.pCone = &listener->cone;
    listener->place.front = {0.0f, 0.0f, 1.0f};
    listener->place.innerAngle = ListenerInnerAngle;
    listener->place.outerAngle = ListenerOuterAngle;
    listener->place.innerVolume = 1.0f;
    listener->place.outerVolume = 0.75f;
    // This must stay perpendicular to front and top when the listener turns, since the DirectSound
    // pan is measured along it.
    listener->right = {1.0f, 0.0f, 0.0f};
}

void SetEmitterDefaults(SOUND_EMITTER* emitter)
{
    std::memset(emitter, 0, sizeof *emitter);
    // With both angles at 0 X3DAudio uses the outer values alone, in every direction, so the
    // emitter radiates at full volume all round.
    emitter->cone = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    platform::X3DAUDIO_EMITTER& e = emitter->x3d;
    e.pCone = &emitter->cone;
    e.OrientFront = {0.0f, 0.0f, 1.0f};
    e.OrientTop = {0.0f, 1.0f, 0.0f};
    e.InnerRadius = 2.0f;
    e.InnerRadiusAngle = 0.7853982f;  // pi / 4
    e.ChannelRadius = 0.1f;
    e.pChannelAzimuths = emitter->azimuths;
    e.pVolumeCurve = &VolumeCurve;
    e.pLFECurve = &LowFrequencyCurve;
    e.pReverbCurve = &ReverbCurve;
    e.CurveDistanceScaler = 14.0f;
    e.DopplerScaler = 1.0f;
    emitter->place.front = {0.0f, 0.0f, 1.0f};
    emitter->place.outerVolume = 1.0f;
    // This is the same reach as CurveDistanceScaler above: the DirectSound volume and the XAudio2
    // curve both arrive at zero at 14 units.
    emitter->attenuationDistance = 14.0f;
    // Marked as changed so that the first Update3DSoundHandle evaluates it without being forced.
    emitter->changed = 1;
}

namespace {

using platform::X3DAUDIO_VECTOR;

X3DAUDIO_VECTOR SubtractVector3(X3DAUDIO_VECTOR a, X3DAUDIO_VECTOR b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
X3DAUDIO_VECTOR ScaleVector3(X3DAUDIO_VECTOR v, float s) { return {v.x * s, v.y * s, v.z * s}; }
float DotVec3(X3DAUDIO_VECTOR a, X3DAUDIO_VECTOR b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float LengthVec3(X3DAUDIO_VECTOR v) { return std::sqrt(DotVec3(v, v)); }

// Turns a linear factor into the attenuation the buffer setters take: 1.0 gives 0, 0.5 gives -602,
// and factors above 1 are held at 0.
int HundredthsOfDecibel(double factor)
{
    // The negated test also catches NaN, and keeps log10 of zero away from the conversion to int.
    if (!(factor > 0.0)) {
        return -10000;
    }
    return std::clamp(DoubleToInt(std::log10(factor) * 20.0 * 100.0), -10000, 0);
}

void EvaluateOnDirectSound(SOUND_EMITTER const& emitter, SOUND_BUFFER* copy)
{
    SOUND_LISTENER const& listener = SoundSystem.listener;
    X3DAUDIO_VECTOR const d = SubtractVector3(emitter.place.position, listener.place.position);
    float const r = LengthVec3(d);
    // Volume falls in a straight line: 7 units of a 14-unit range leave 0.5. Zero distance in a
    // zero range divides 0 by 0, and HundredthsOfDecibel turns that NaN into silence.
    double const distanceFactor =
        emitter.attenuationDistance < r ? 0.0 : 1.0 - static_cast<double>(r) / emitter.attenuationDistance;
    // An emitter on the listener is heard straight ahead.
    X3DAUDIO_VECTOR const n = r > 1.0e-6f ? ScaleVector3(d, 1.0f / r) : listener.place.front;
    // Rounding can push the dot product of two unit vectors just past 1, where acos would return
    // NaN. The listener's front has to be of unit length for the angle to be right.
    double const angle = std::acos(std::clamp(static_cast<double>(DotVec3(listener.place.front, n)), -1.0, 1.0));
    // Doubled because the cone angles are full widths: an emitter directly to the side is 90
    // degrees off, so c is 180 degrees.
    double const c = 2.0 * angle;
    SOUND_PLACE_3D const& cone = listener.place;
    double coneFactor = 0.0;
    if (cone.innerAngle > c) {
        coneFactor = cone.innerVolume;
    } else if (cone.outerAngle < c) {
        coneFactor = cone.outerVolume;
    } else {
        // Between the cones the volume is interpolated. At c = 180 degrees the defaults give 1 -
        // 0.25 * 30 / 180 = 0.958; at half the range that becomes 0.479, a volume of -639.
        coneFactor = cone.innerVolume +
                     (cone.outerVolume - cone.innerVolume) * (c - cone.innerAngle) / (cone.outerAngle - cone.innerAngle);
    }
    int const volume = HundredthsOfDecibel(coneFactor * distanceFactor);
    float const x = DotVec3(n, listener.right);
    // The cap of 0.8 keeps the far ear audible: a sound fully to one side loses about 14 dB there
    // (factor 0.2).
    int const p = HundredthsOfDecibel(1.0 - std::min(std::fabs(x), 0.8f));
    // p (0 or below) lowers the far side: an emitter on the left pans left.
    int const pan = x < 0.0f ? p : -p;
    SetSoundBufferVolume(copy, volume);
    SetSoundBufferPan(copy, pan);
}

// A low-pass coefficient (1: open) as a send filter; at 1 it passes everything.
platform::XAUDIO2_FILTER_PARAMETERS LowPassOf(float coefficient)
{
    // Maps the coefficient to XAudio2's filter frequency: 0.5 gives 2 * sin(15 degrees) = 0.518
    // and 1 gives 1. The minimum below absorbs a rounding excess.
    double const frequency = 2.0 * std::sin(3.14159265358979323846 / 6.0 * coefficient);
    return {platform::LowPassFilter, std::min(static_cast<float>(frequency), platform::XAUDIO2_MAX_FILTER_FREQUENCY),
        1.0f};
}

void EvaluateOnXAudio2(SOUND_RECORD* record, SOUND_BUFFER* copy)
{
    using namespace platform;
    if (SoundSystem.x3dCalculate == nullptr || copy->voice == nullptr) {
        return;
    }
    UINT32 flags = X3DAUDIO_CALCULATE_MATRIX | X3DAUDIO_CALCULATE_LPF_DIRECT | X3DAUDIO_CALCULATE_LPF_REVERB |
                   X3DAUDIO_CALCULATE_REVERB | X3DAUDIO_CALCULATE_DOPPLER;
    // Bass is redirected only when the output has a low-frequency speaker to receive it.
    if ((SoundSystem.outputChannelMask & SPEAKER_LOW_FREQUENCY) != 0) {
        flags |= X3DAUDIO_CALCULATE_REDIRECT_TO_LFE;
    }
    float matrix[256] = {};
    X3DAUDIO_DSP_SETTINGS settings{};
    settings.pMatrixCoefficients = matrix;
    settings.SrcChannelCount = copy->format.nChannels;
    settings.DstChannelCount = static_cast<UINT32>(SoundSystem.outputChannels);
    // X3DAudio writes one coefficient per source and output channel pair, so the product must fit
    // the matrix before the call.
    if (settings.SrcChannelCount * settings.DstChannelCount > 256) {
        return;
    }
    reinterpret_cast<X3DAudioCalculateFunction>(SoundSystem.x3dCalculate)(
        SoundSystem.x3dInstance, &SoundSystem.listener.x3d, &record->emitter.x3d, flags, &settings);
    copy->voice->SetFrequencyRatio(settings.DopplerFactor);
    copy->voice->SetOutputMatrix(SoundSystem.mastering, settings.SrcChannelCount, settings.DstChannelCount, matrix);
    XAUDIO2_FILTER_PARAMETERS const direct = LowPassOf(settings.LPFDirectCoefficient);
    copy->voice->SetOutputFilterParameters(SoundSystem.mastering, &direct);
    if (copy->auxiliaryVoice != nullptr) {
        UINT32 const channels = settings.SrcChannelCount;
        float reverb[SOUND_EMITTER_CHANNEL_MAX * SOUND_EMITTER_CHANNEL_MAX];
        // Every source channel feeds every reverb channel at the same level, so the reverb carries
        // no direction.
        std::fill_n(reverb, std::min<UINT32>(channels * channels, std::size(reverb)), settings.ReverbLevel);
        copy->voice->SetOutputMatrix(copy->auxiliaryVoice, channels, channels, reverb);
        XAUDIO2_FILTER_PARAMETERS const reverbFilter = LowPassOf(settings.LPFReverbCoefficient);
        copy->voice->SetOutputFilterParameters(copy->auxiliaryVoice, &reverbFilter);
    }
}

}  // namespace

int Update3DSoundHandle(RESOURCE_HANDLE handle, int force)
{
    auto* record = GetRecordOf<SOUND_RECORD>(handle, HANDLE_TYPE_SOUND);
    if (record == nullptr) {
        return -1;
    }
    // Without force, an emitter unchanged since its last evaluation costs nothing more than this
    // test.
    if (force == 0 && record->emitter.changed == 0) {
        return 0;
    }
    // Only the first copy is evaluated, and nothing is read from it before the count and its valid
    // flag are checked.
    SOUND_BUFFER* copy = &record->copies[0];
    if (record->copyCount > 0 && copy->valid != 0) {
        if (copy->dsBuffer != nullptr) {
            EvaluateOnDirectSound(record->emitter, copy);
        } else {
            EvaluateOnXAudio2(record, copy);
        }
    }
    record->emitter.changed = 0;
    return 0;
}

}  // namespace ovkit
