// X3DAudio's evaluation of an emitter against a listener.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Audio.h"

namespace platform {
namespace {

// Works out how one emitter sounds to one listener. X3DAudioCalculate builds unit axes for the
// listener and the direction to the emitter; each result asked for in the flags is then derived
// from that shared distance and direction. CurveAt supplies the falloff over scaled distance,
// ConeAt the falloff away from an axis. Nothing is kept between calls.
struct Vec {
    double x, y, z;
};

Vec Of(X3DAUDIO_VECTOR const& v) { return {v.x, v.y, v.z}; }
Vec Minus(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Scaled(Vec v, double s) { return {v.x * s, v.y * s, v.z * s}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(Vec v) { return std::sqrt(Dot(v, v)); }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// `fallback` is returned as it stands, so it must already have unit length; AngleBetween and the
// pan depend on that.
Vec Normalised(Vec v, Vec fallback)
{
    double const length = Length(v);
    return length > 1.0e-9 ? Scaled(v, 1.0 / length) : fallback;
}

// Piecewise linear over the points; held flat past either end.
double CurveAt(X3DAUDIO_DISTANCE_CURVE const* curve, double distance, double fallback)
{
    if (curve == nullptr || curve->pPoints == nullptr || curve->PointCount == 0) {
        return fallback;
    }
    X3DAUDIO_DISTANCE_CURVE_POINT const* p = curve->pPoints;
    UINT32 const n = curve->PointCount;
    if (distance <= p[0].Distance) {
        return p[0].DSPSetting;
    }
    // Points must ascend in distance. (0, 1) and (1, 0) read at 0.25 give 1 + (0 - 1) * 0.25 =
    // 0.75.
    for (UINT32 i = 1; i < n; ++i) {
        if (distance <= p[i].Distance) {
            double const span = p[i].Distance - p[i - 1].Distance;
            double const t = span > 0.0 ? (distance - p[i - 1].Distance) / span : 1.0;
            return p[i - 1].DSPSetting + (p[i].DSPSetting - p[i - 1].DSPSetting) * t;
        }
    }
    return p[n - 1].DSPSetting;
}

// A cone's value at `angle` off its axis: inner inside half the inner angle,
// outer past half the outer angle, linear between. A cone of no width is
// outer everywhere.
double ConeAt(double angle, double innerAngle, double outerAngle, double inner, double outer)
{
    // The cone's angles span its full width but `angle` starts at the axis, hence the doubling.
    // Inner pi/2, outer pi and angle pi/3 give 2pi/3, a third of the way from inner to outer.
    double const full = 2.0 * angle;
    if (innerAngle > full) {
        return inner;
    }
    // The second test also keeps the division below off a zero width.
    if (outerAngle < full || outerAngle <= innerAngle) {
        return outer;
    }
    return inner + (outer - inner) * (full - innerAngle) / (outerAngle - innerAngle);
}

// Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
double AngleBetween(Vec a, Vec b) { return std::acos(std::clamp(Dot(a, b), -1.0, 1.0)); }

}  // namespace

void X3DAudioCalculate(X3DAUDIO_HANDLE const instance, X3DAUDIO_LISTENER const* listener,
                       X3DAUDIO_EMITTER const* emitter, UINT32 flags, X3DAUDIO_DSP_SETTINGS* settings)
{
    if (instance == nullptr || listener == nullptr || emitter == nullptr || settings == nullptr) {
        return;
    }
    float speedOfSound = 0.0f;
    std::memcpy(&speedOfSound, instance + 4, 4);
    Vec const front = Normalised(Of(listener->OrientFront), {0.0, 0.0, 1.0});
    Vec const top = Normalised(Of(listener->OrientTop), {0.0, 1.0, 0.0});
    // The order of the product matters: top x front points right, (0,1,0) x (0,0,1) = (1,0,0).
    Vec const right = Normalised(Cross(top, front), {1.0, 0.0, 0.0});

    Vec const toEmitter = Minus(Of(emitter->Position), Of(listener->Position));
    double const distance = Length(toEmitter);
    // An emitter at the listener's own position counts as straight ahead.
    Vec const direction = Normalised(toEmitter, front);
    // Curves are read in units of the scaler: 20 away with a scaler of 5 is read at 4.
    double const scaler = emitter->CurveDistanceScaler > 0.0f ? emitter->CurveDistanceScaler : 1.0;
    double const curveDistance = distance / scaler;
    double const listenerAngle = AngleBetween(front, direction);
    settings->EmitterToListenerDistance = static_cast<float>(distance);
    settings->EmitterToListenerAngle = static_cast<float>(listenerAngle);

    X3DAUDIO_CONE const* listenerCone = listener->pCone;
    X3DAUDIO_CONE const* emitterCone = emitter->pCone;
    // `direction` runs from listener to emitter, so it is reversed to see how far the listener
    // lies off the emitter's front.
    double const emitterAngle =
        AngleBetween(Normalised(Of(emitter->OrientFront), {0.0, 0.0, 1.0}), Scaled(direction, -1.0));
    // The member pointers pick which pair of cone values to blend; `none` is what a missing cone
    // yields, chosen to be neutral in the caller's formula.
    auto coneOf = [&](X3DAUDIO_CONE const* cone, double angle, float X3DAUDIO_CONE::*inner,
                      float X3DAUDIO_CONE::*outer, double none) {
        return cone == nullptr ? none : ConeAt(angle, cone->InnerAngle, cone->OuterAngle, cone->*inner, cone->*outer);
    };

    if ((flags & X3DAUDIO_CALCULATE_MATRIX) != 0 && settings->pMatrixCoefficients != nullptr) {
        // Without a volume curve the gain is 1 up to a curve distance of 1, then its inverse: 0.25
        // at 4.
        double const gain = CurveAt(emitter->pVolumeCurve, curveDistance, 1.0 / std::max(curveDistance, 1.0)) *
                            coneOf(listenerCone, listenerAngle, &X3DAUDIO_CONE::InnerVolume,
                                   &X3DAUDIO_CONE::OuterVolume, 1.0) *
                            coneOf(emitterCone, emitterAngle, &X3DAUDIO_CONE::InnerVolume,
                                   &X3DAUDIO_CONE::OuterVolume, 1.0);
        // -1 full left to 1 full right; inside the inner radius it fades to the centre.
        double side = std::clamp(Dot(direction, right), -1.0, 1.0);
        if (emitter->InnerRadius > 0.0f && distance < emitter->InnerRadius) {
            side *= distance / emitter->InnerRadius;
        }
        // Maps -1..1 onto 0..pi/2 for a pan of constant power, as the squares of cosine and sine
        // add up to 1. A centred emitter gives each side about 0.707 of the gain.
        double const turn = (side + 1.0) * 0.25 * 3.14159265358979323846;
        UINT32 const sources = settings->SrcChannelCount;
        UINT32 const destinations = settings->DstChannelCount;
        // One row of `sources` entries per destination. Beyond mono only rows 0 (left) and 1
        // (right) are filled below, so the clearing keeps further destinations silent.
        std::fill_n(settings->pMatrixCoefficients, static_cast<size_t>(sources) * destinations, 0.0f);
        for (UINT32 s = 0; s < sources; ++s) {
            if (destinations == 1) {
                settings->pMatrixCoefficients[s] = static_cast<float>(gain);
                continue;
            }
            settings->pMatrixCoefficients[s] = static_cast<float>(gain * std::cos(turn));
            settings->pMatrixCoefficients[sources + s] = static_cast<float>(gain * std::sin(turn));
        }
    }
    double const directLowPass = coneOf(listenerCone, listenerAngle, &X3DAUDIO_CONE::InnerLPF,
                                        &X3DAUDIO_CONE::OuterLPF, 0.0);
    if ((flags & X3DAUDIO_CALCULATE_LPF_DIRECT) != 0) {
        settings->LPFDirectCoefficient =
            static_cast<float>(CurveAt(emitter->pLPFDirectCurve, curveDistance, 1.0 - directLowPass));
    }
    if ((flags & X3DAUDIO_CALCULATE_LPF_REVERB) != 0) {
        settings->LPFReverbCoefficient =
            static_cast<float>(CurveAt(emitter->pLPFReverbCurve, curveDistance, 1.0 - directLowPass));
    }
    if ((flags & X3DAUDIO_CALCULATE_REVERB) != 0) {
        settings->ReverbLevel = static_cast<float>(
            CurveAt(emitter->pReverbCurve, curveDistance, 0.0) *
            coneOf(listenerCone, listenerAngle, &X3DAUDIO_CONE::InnerReverb, &X3DAUDIO_CONE::OuterReverb, 1.0));
    }
    if ((flags & X3DAUDIO_CALCULATE_DOPPLER) != 0) {
        // Speeds along the line from the emitter to the listener, kept below
        // half the speed of sound so the ratio stays finite and positive.
        double const limit = 0.5 * speedOfSound;
        double const scale = emitter->DopplerScaler;
        // `direction` points away from the listener, so the minus sign makes motion from emitter
        // towards listener positive.
        double const emitterSpeed = std::clamp(-Dot(Of(emitter->Velocity), direction) * scale, -limit, limit);
        double const listenerSpeed = std::clamp(-Dot(Of(listener->Velocity), direction) * scale, -limit, limit);
        settings->EmitterVelocityComponent = static_cast<float>(emitterSpeed);
        settings->ListenerVelocityComponent = static_cast<float>(listenerSpeed);
        // With sound at 340, an emitter closing in at 34 gives 340 / 306, about 1.11; a listener
        // closing in at 34 counts as -34 and gives 374 / 340 = 1.1. The clamps hold the factor
        // between 1/3 and 3.
        settings->DopplerFactor =
            speedOfSound > 0.0f ? static_cast<float>((speedOfSound - listenerSpeed) / (speedOfSound - emitterSpeed))
                                : 1.0f;
    }
}

}  // namespace platform
