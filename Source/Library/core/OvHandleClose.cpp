// Closing a resource of any type by its handle.
#include "OvHandle.h"

namespace ovkit {

int CloseResourceHandle(RESOURCE_HANDLE handle)
{
    if (handle == -1) {
        return -1;
    }
    return DeleteHandle(handle);
}

int DeleteResourceHandle(RESOURCE_HANDLE handle, int) { return CloseResourceHandle(handle); }

}  // namespace ovkit
