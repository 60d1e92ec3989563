// The Direct3D 9 stand-in's test side (Direct3D9TestHooks.h): profiles,
// injected failures, lost devices, the vertical blank's rhythm and what a
// device recorded.
#include "D3D9Internal.h"
#include "D3D9Pipeline.h"
#include "Direct3D9/Direct3D9TestHooks.h"

namespace platform {

// Forwards to the d3d9 layer, taking one of three routes. Device and texture queries hand their
// arguments to a matching d3d9 function or to the device's pipeline. Settings are written into the
// record that Conditions() returns by reference, so a later call here reads back what an earlier
// one stored. Object and byte counts come straight from shared atomics.
std::vector<std::string> TestDeviceCallLog(IDirect3DDevice9* device) { return d3d9::DeviceCallLog(device); }

void TestClearDeviceCallLog(IDirect3DDevice9* device) { d3d9::ClearDeviceCallLog(device); }

std::vector<Direct3D9UserDraw> TestRecentUserDraws(IDirect3DDevice9* device) { return d3d9::RecentUserDraws(device); }

int TestPresentedFrames(IDirect3DDevice9* device) { return d3d9::PresentedFrames(device); }

bool TestReadTextureLevel(IDirect3DBaseTexture9* texture, UINT face, UINT level, std::vector<std::uint8_t>* bytes,
                          UINT* pitch)
{
    return d3d9::ReadTextureLevel(texture, face, level, bytes, pitch);
}

Direct3D9DrawCounters TestDirect3D9DrawCounters(IDirect3DDevice9* device)
{
    // The lookup gives null for a device without a pipeline, which is answered with zeroed
    // counters.
    d3d9::Pipeline* pipeline = d3d9::PipelineOf(device);
    return pipeline != nullptr ? pipeline->counters : Direct3D9DrawCounters{};
}

bool TestDirect3D9PresentsOnWindow(IDirect3DDevice9* device)
{
    d3d9::Pipeline* pipeline = d3d9::PipelineOf(device);
    return pipeline != nullptr && pipeline->Context() != nullptr && pipeline->Context()->OnWindow();
}

void TestResetDirect3D9DrawCounters(IDirect3DDevice9* device)
{
    if (d3d9::Pipeline* pipeline = d3d9::PipelineOf(device)) {
        pipeline->counters = {};
    }
}

void TestSetDirect3D9Profile(Direct3D9TestProfile const& profile)
{
    d3d9::Conditions().profile = profile;
    // Capabilities are held apart from the profile, so both must change together.
    d3d9::SetCapabilities(d3d9::CapabilitiesOf(profile));
}

Direct3D9TestProfile const& TestGetDirect3D9Profile() { return d3d9::Conditions().profile; }

void TestFailD3D9Step(D3D9Step step, int count, HRESULT result)
{
    // Only the failure settings change; the step's call count keeps running. A new request
    // replaces what remained of the previous one.
    auto& failure = d3d9::Conditions().steps[static_cast<int>(step)];
    failure.remaining = count;
    failure.result = result;
}

int TestD3D9StepCalls(D3D9Step step) { return d3d9::Conditions().steps[static_cast<int>(step)].calls; }

void TestSetDevicesLost(HRESULT state) { d3d9::Conditions().lostState = state; }

int TestLiveDirect3DObjects() { return d3d9::liveObjects.load(); }

long long TestDirect3D9StoreBytes() { return d3d9::storeBytes.load(); }

// With a peak of 900 and 300 bytes held, this returns 900 and the next peak starts from 300.
long long TestDirect3D9StorePeakBytes() { return d3d9::storePeakBytes.exchange(d3d9::storeBytes.load()); }

long long TestDirect3D9TextureBytes() { return d3d9::glTextureBytes.load(); }

void TestSetVerticalBlankPeriods(std::vector<LONGLONG> const& microseconds)
{
    auto& conditions = d3d9::Conditions();
    // An empty list brings back the default periods, so the list taken in turn is not left empty.
    conditions.blankPeriods = microseconds.empty() ? d3d9::SimulatedConditions{}.blankPeriods : microseconds;
    conditions.blankIndex = 0;
}

int TestVerticalBlankWaits() { return d3d9::Conditions().blankWaits; }

void TestSetMonitorFrequency(int hertz) { d3d9::Conditions().monitorFrequency = hertz; }

void TestSetGlRenderer(std::string const& renderer) { d3d9::Conditions().renderer = renderer; }

int TestDirect3D9CallsOffDeviceThread() { return d3d9::OffThreadCalls.load(); }

void TestResetDirect3D9()
{
    // Replacing the whole record also clears step call counts and blank waits. Capabilities are
    // then rebuilt from the default profile, so this must come first.
    d3d9::Conditions() = d3d9::SimulatedConditions{};
    d3d9::SetCapabilities(d3d9::CapabilitiesOf(d3d9::Conditions().profile));
    d3d9::OffThreadCalls = 0;
}

}  // namespace platform
