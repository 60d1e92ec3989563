// The points of the graphics core's start, device loss, restore and end at
// which the modules above it take their part, and the table of their steps.
#pragma once

namespace ovkit {

// In the order they come: the start, a release and rebuild of the device, the
// end. The software road passes DEVICE_POINT_FONTS_TO_MEMORY instead of the rebuild's
// later points.
enum DEVICE_STEP_POINT {
    DEVICE_POINT_STARTED,            // the graphics core has started
    DEVICE_POINT_RELEASING,          // before the device objects are released
    DEVICE_POINT_DEVICE_DOWN,        // the old device has gone, the new one is not made yet
    DEVICE_POINT_BUFFERS_REMADE,     // the device buffers, textures and shaders are made again
    DEVICE_POINT_PICTURES_RESTORED,  // the graphs' pixels are back
    DEVICE_POINT_FONTS_TO_MEMORY,    // the software road: nothing was moved to memory images
    DEVICE_POINT_ENDING,             // the graphics core is about to end
    DEVICE_POINT_OBJECTS_GOING,      // the device objects are being deleted
};

struct DEVICE_STEP {
    DEVICE_STEP_POINT point;
    int (*run)();
};

// The life cycle hands its table at start-up; the steps of a point run in the
// table's order. With no table the points do nothing.
void SetDeviceSteps(DEVICE_STEP const* steps, int count);
void RunDeviceSteps(DEVICE_STEP_POINT point);

}  // namespace ovkit
