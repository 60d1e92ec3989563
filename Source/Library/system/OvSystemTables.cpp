// What the life cycle lends the layers below it: the operations they call
// through SystemOperations, and the steps the modules above graphics take
// around its device, in the order they run.
#include "OvFont.h"
#include "OvGraphicsRestore.h"
#include "OvInput.h"
#include "OvLogScreen.h"
#include "OvModel.h"
#include "OvSystem.h"
#include "OvWindow.h"

namespace ovkit {

namespace {

int SetupModelVertexBuffersNow() { return SetupAllModelVertexBuffers(0); }

int MoveInputToNewDevice()
{
    TerminateInputDevices();
    return InitializeInputDevices();
}

// Graphics runs its own steps itself; these are the modules above it.
constexpr DEVICE_STEP DeviceStepTable[] = {
    {DEVICE_POINT_STARTED, &InitializeFontSystem},
    {DEVICE_POINT_RELEASING, &ReleaseAllModelVertexBuffers},
    {DEVICE_POINT_DEVICE_DOWN, &MoveInputToNewDevice},
    {DEVICE_POINT_BUFFERS_REMADE, &SetupModelVertexBuffersNow},
    {DEVICE_POINT_PICTURES_RESTORED, &RestoreModelTextures},
    {DEVICE_POINT_PICTURES_RESTORED, &RecreateAllFonts},
    {DEVICE_POINT_FONTS_TO_MEMORY, &RecreateAllFonts},
    {DEVICE_POINT_ENDING, &TerminateFontSystem},
    {DEVICE_POINT_OBJECTS_GOING, &DeleteAllModels},
    {DEVICE_POINT_OBJECTS_GOING, &DeleteAllModelBases},
};

bool Install()
{
    InstallLifeCycleOperations();
    return true;
}

// In place from the program's start wherever the life cycle is linked: the
// layers below reach the pump and the inactive wait also before, or without,
// the engine's start-up, as tests of single modules do.
[[maybe_unused]] bool const InstalledAtProgramStart = Install();

}  // namespace

void InstallLifeCycleOperations()
{
    SystemOperations = SYSTEM_OPERATIONS{
        &ShutDownForFatalStop, &InactiveWaitNeeded, &WaitForActiveWindow, &PumpMessagesOnce,
        &RestyleWindow,        &ApplyFileDropSetting, &DrawOnScreenLogLines,
    };
    SetDeviceSteps(DeviceStepTable, static_cast<int>(sizeof DeviceStepTable / sizeof DeviceStepTable[0]));
}

}  // namespace ovkit
