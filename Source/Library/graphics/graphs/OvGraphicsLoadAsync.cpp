// Graph loads as asynchronous-load jobs. The handles exist at once and count a
// pending load until the job has run; the job's device work reaches the main
// thread through the marshalled calls. A job gives its pending-load counts
// back before it deletes a handle of a failed load, and the delete itself runs
// on the main thread, so neither waits for the other.
#include <atomic>
#include <cstring>

#include "OvASyncLoad.h"
#include "OvFile.h"
#include "OvGraphicsLoad.h"
#include "OvGraphicsMarshal.h"
#include "OvHandle.h"
#include "OvMemory.h"

namespace ovkit {

namespace {

// A request as a job carries it: the pieces first, so that they can be used
// in place, then the request, the file name and the image records (their
// pixels stay the caller's).
int PackLoadJob(void* block, GRAPH_LOAD_REQUEST const* request, char const* fileName, int pieceCount)
{
    int offset = 0;
    PackJobInt(block, &offset, pieceCount);
    for (int i = 0; i < pieceCount; ++i) {
        PackJobInt(block, &offset, request->pieces[i]);
    }
    PackJobBytes(block, &offset, request, static_cast<int>(sizeof *request));
    PackJobString(block, &offset, fileName);
    for (BASE_IMAGE const* image : {request->image, request->alphaImage}) {
        PackJobInt(block, &offset, image != nullptr ? 1 : 0);
        if (image != nullptr) {
            PackJobBytes(block, &offset, image, static_cast<int>(sizeof *image));
        }
    }
    return offset;
}

struct UNPACKED_LOAD {
    GRAPH_LOAD_REQUEST request;
    BASE_IMAGE image;
    BASE_IMAGE alphaImage;
};

void UnpackLoadJob(ASYNC_LOAD_JOB* job, UNPACKED_LOAD* load)
{
    int offset = 0;
    int const pieceCount = UnpackJobInt(job->parameters, &offset);
    auto* pieces = reinterpret_cast<RESOURCE_HANDLE*>(job->parameters + offset);
    offset += pieceCount * static_cast<int>(sizeof(RESOURCE_HANDLE));
    std::memcpy(&load->request, UnpackJobBytes(job->parameters, &offset), sizeof load->request);
    load->request.fileName = UnpackJobString(job->parameters, &offset);
    load->request.pieces = pieceCount > 0 ? pieces : nullptr;
    BASE_IMAGE* images[2] = {&load->image, &load->alphaImage};
    BASE_IMAGE** targets[2] = {&load->request.image, &load->request.alphaImage};
    for (int i = 0; i < 2; ++i) {
        *targets[i] = nullptr;
        if (UnpackJobInt(job->parameters, &offset) != 0) {
            std::memcpy(images[i], UnpackJobBytes(job->parameters, &offset), sizeof(BASE_IMAGE));
            *targets[i] = images[i];
        }
    }
}

// Queues the job with one pending load on each handle and on `extra` (when not
// -1); 0, or -1 with the job freed and the counts given back.
int QueueCountedJob(ASYNC_LOAD_JOB* job, RESOURCE_HANDLE const* handles, int count, RESOURCE_HANDLE extra)
{
    auto each = [&](auto&& work) {
        for (int i = 0; i < count; ++i) {
            work(handles[i]);
        }
        if (extra != -1) {
            work(extra);
        }
    };
    each([](RESOURCE_HANDLE handle) { AddHandleLoadCount(handle, -1); });
    int index = -1;
    if (QueueAsyncJob(job, &index) < 0) {
        OV_FREE(job);
        each([](RESOURCE_HANDLE handle) { RemoveHandleLoadCount(handle); });
        return -1;
    }
    each([index](RESOURCE_HANDLE handle) { SetHandleLoadJob(handle, index); });
    return 0;
}

void LoadGraphJobBody(ASYNC_LOAD_JOB* job)
{
    UNPACKED_LOAD load;
    UnpackLoadJob(job, &load);
    int const result = LoadGraphBody(&load.request, 1);
    RemoveHandleLoadCount(load.request.handle);
    if (result != 0 && load.request.reuse == 0) {
        DeleteHandleMarshalled(load.request.handle, 1);
    }
}

void LoadDivGraphJobBody(ASYNC_LOAD_JOB* job)
{
    UNPACKED_LOAD load;
    UnpackLoadJob(job, &load);
    GRAPH_LOAD_REQUEST& request = load.request;
    int const result = LoadDivGraphBody(&request, 1);
    if (request.reuse == 0) {
        RemoveHandleLoadCount(request.baseHandle);
    }
    for (int i = 0; i < request.pieceCount; ++i) {
        RemoveHandleLoadCount(request.pieces[i]);
    }
    if (request.reuse != 0) {
        return;
    }
    // The pieces hold the store; the whole-picture graph is no longer needed.
    DeleteHandleMarshalled(request.baseHandle, 1);
    if (result != 0) {
        for (int i = 0; i < request.pieceCount; ++i) {
            DeleteHandleMarshalled(request.pieces[i], 1);
        }
    }
}

struct SCREEN_GRAPH_JOB {
    GRAPH_CREATE_PARAM param;
    RESOURCE_HANDLE handle;
    int width;
    int height;
    int alpha;
};

void CreateScreenGraphJob(ASYNC_LOAD_JOB* job)
{
    SCREEN_GRAPH_JOB screen;
    int offset = 0;
    std::memcpy(&screen, UnpackJobBytes(job->parameters, &offset), sizeof screen);
    int const result = SetupGraphFromImage(&screen.param, screen.handle, screen.width, screen.height, screen.alpha,
                                           screen.param.alphaChannel, 0, 0, -1, 1);
    RemoveHandleLoadCount(screen.handle);
    if (result != 0) {
        DeleteHandleMarshalled(screen.handle, 1);
    }
}

}  // namespace

int QueueGraphLoadJob(GRAPH_LOAD_REQUEST const* request)
{
    // The job may run after the current folder has changed.
    char full[FILE_PATH_MAX];
    char const* fileName = nullptr;
    if (request->fileName != nullptr) {
        if (MakeFullPath(request->fileName, full, nullptr) != 0) {
            return -1;
        }
        fileName = full;
    }
    ASYNC_LOAD_JOB* job = NewAsyncJob(PackLoadJob(nullptr, request, fileName, 0));
    if (job == nullptr) {
        return -1;
    }
    PackLoadJob(job->parameters, request, fileName, 0);
    job->callback = &LoadGraphJobBody;
    return QueueCountedJob(job, &request->handle, 1, -1);
}

int QueueDivGraphLoadJob(GRAPH_LOAD_REQUEST const* request)
{
    int const count = request->pieceCount;
    ASYNC_LOAD_JOB* job = NewAsyncJob(PackLoadJob(nullptr, request, request->fileName, count));
    if (job == nullptr) {
        return -1;
    }
    PackLoadJob(job->parameters, request, request->fileName, count);
    job->callback = &LoadDivGraphJobBody;
    // Every piece waits for this one job: deleting one piece must not cancel
    // the load of the others.
    job->shared = 1;
    return QueueCountedJob(job, request->pieces, count, request->reuse == 0 ? request->baseHandle : -1);
}

int QueueScreenGraphJob(GRAPH_CREATE_PARAM const* param, RESOURCE_HANDLE handle, int width, int height, int alpha)
{
    SCREEN_GRAPH_JOB const screen{*param, handle, width, height, alpha};
    int size = 0;
    PackJobBytes(nullptr, &size, &screen, static_cast<int>(sizeof screen));
    ASYNC_LOAD_JOB* job = NewAsyncJob(size);
    if (job == nullptr) {
        return -1;
    }
    int offset = 0;
    PackJobBytes(job->parameters, &offset, &screen, static_cast<int>(sizeof screen));
    job->callback = &CreateScreenGraphJob;
    return QueueCountedJob(job, &handle, 1, -1);
}

}  // namespace ovkit
