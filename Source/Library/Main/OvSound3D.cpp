// 3D sound: the listener and the emitters with their defaults. No sound of this
// engine is loaded as a 3D sound yet, so nothing evaluates them.
#include <cstring>

#include "OvSound.h"

namespace ovkit {
namespace {

using platform::X3DAUDIO_DISTANCE_CURVE;
using platform::X3DAUDIO_DISTANCE_CURVE_POINT;

// Each point pairs a distance, as a fraction of the emitter's CurveDistanceScaler, with a level.
// With the 14.0 set below, volume falls in a straight line to silence at 14 units, the
// low-frequency send is gone at 0.25 * 14 = 3.5 units, and reverb peaks at 0.75 * 14 = 10.5 units.
constexpr X3DAUDIO_DISTANCE_CURVE_POINT VolumePoints[] = {{0.0f, 1.0f}, {1.0f, 0.0f}};
constexpr X3DAUDIO_DISTANCE_CURVE_POINT LowFrequencyPoints[] = {{0.0f, 1.0f}, {0.25f, 0.0f}, {1.0f, 0.0f}};
constexpr X3DAUDIO_DISTANCE_CURVE_POINT ReverbPoints[] = {{0.0f, 0.5f}, {0.75f, 1.0f}, {1.0f, 0.0f}};
constexpr X3DAUDIO_DISTANCE_CURVE VolumeCurve = {VolumePoints, 2};
constexpr X3DAUDIO_DISTANCE_CURVE LowFrequencyCurve = {LowFrequencyPoints, 3};
constexpr X3DAUDIO_DISTANCE_CURVE ReverbCurve = {ReverbPoints, 3};

constexpr float ListenerInnerAngle = 2.6179941f;  // 150 degrees
constexpr float ListenerOuterAngle = 5.7595868f;  // 330 degrees

}  // namespace

void SetListenerDefaults(SOUND_LISTENER* listener)
{
    // This must come first, since it wipes the whole record; whatever is not assigned below stays
    // zero.
    std::memset(listener, 0, sizeof *listener);
    listener->cone = {ListenerInnerAngle, ListenerOuterAngle, 1.0f, 0.75f, 0.0f, 0.25f, 0.708f, 1.0f};
    listener->x3d.OrientFront = {0.0f, 0.0f, 1.0f};
    listener->x3d.OrientTop = {0.0f, 1.0f, 0.0f};
    // The pointer leads into this same record, so a byte copy of a listener would still refer to
    // the cone of the one it was copied from.
    listener->x3d.pCone = &listener->cone;
    listener->place.front = {0.0f, 0.0f, 1.0f};
    listener->place.innerAngle = ListenerInnerAngle;
    listener->place.outerAngle = ListenerOuterAngle;
    listener->place.innerVolume = 1.0f;
    listener->place.outerVolume = 0.75f;
    listener->right = {1.0f, 0.0f, 0.0f};
}

void SetEmitterDefaults(SOUND_EMITTER* emitter)
{
    std::memset(emitter, 0, sizeof *emitter);
    // Both angles are 0, so the cone has no width and its outer values of 1.0 apply in each
    // direction.
    emitter->cone = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    platform::X3DAUDIO_EMITTER& e = emitter->x3d;
    e.pCone = &emitter->cone;
    e.OrientFront = {0.0f, 0.0f, 1.0f};
    e.OrientTop = {0.0f, 1.0f, 0.0f};
    e.InnerRadius = 2.0f;
    e.InnerRadiusAngle = 0.7853982f;  // pi / 4
    e.ChannelRadius = 0.1f;
    e.pChannelAzimuths = emitter->azimuths;
    // The three curves are constants shared by the emitters set up here, not owned by them.
    e.pVolumeCurve = &VolumeCurve;
    e.pLFECurve = &LowFrequencyCurve;
    e.pReverbCurve = &ReverbCurve;
    e.CurveDistanceScaler = 14.0f;
    e.DopplerScaler = 1.0f;
    emitter->place.front = {0.0f, 0.0f, 1.0f};
    emitter->place.outerVolume = 1.0f;
    emitter->attenuationDistance = 14.0f;
    emitter->changed = 1;
}

}  // namespace ovkit
