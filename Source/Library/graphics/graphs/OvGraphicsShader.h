// Shader handles made from byte code, the user shaders and textures a filter
// pass binds, and the records of vertex-buffer and index-buffer handles.
#pragma once

#include <cstdint>

#include "Direct3D9/Direct3D9.h"
#include "OvHandle.h"

namespace ovkit {

struct SHADER_RECORD {
    HANDLE_HEADER header;
    int vertex;  // 1 vertex shader, 0 pixel shader
    void* code;  // the kept copy of the byte code (tracked memory)
    int codeSize;
    platform::IDirect3DVertexShader9* vertexShader;
    platform::IDirect3DPixelShader9* pixelShader;
    int constantCount;  // from the code's constant table; 0 without one
    void const* constantDescriptions;
};

struct VERTEX_BUFFER_RECORD {
    HANDLE_HEADER header;
    platform::DWORD format;
    int unitSize;
    int count;
    void* system;  // every vertex, kept to rebuild the device buffer
    platform::IDirect3DVertexBuffer9* buffer;
};

struct INDEX_BUFFER_RECORD {
    HANDLE_HEADER header;
    int type;  // 1: 32-bit indices, else 16-bit
    int unitSize;
    int count;
    void* system;
    platform::IDirect3DIndexBuffer9* buffer;
};

inline constexpr int USER_TEXTURE_COUNT = 16;

struct USER_SHADER_STATE {
    int textures[USER_TEXTURE_COUNT];  // graph handles, 0 for none
    int vertexShader;                  // shader handles, 0 for none
    int pixelShader;
};

struct USER_SHADER_SNAPSHOT {
    int vertexShader;
    int pixelShader;
    int textures[USER_TEXTURE_COUNT];
    int count;
};

extern USER_SHADER_STATE UserShaders;

int CreateShaderHandle(int vertex, void const* code, int size, int freeCode, int async, int inWorker);
int CreatePixelShaderHandle(void const* code, int size);
int CreateShaderFromMemory(int handle, int inWorker, int size, int vertex, void const* code, int freeCode);
int CreateFilterShader(char const* name, int vertex);
int TerminateShaderRecord(HANDLE_HEADER* record);

int SetUserShaderTexture(int index, int graph);
int SetUseUserVertexShader(int handle);
int SetUseUserPixelShader(int handle);
int BindUserVertexShader(int handle);
int BindUserPixelShader(int handle);
int SaveUserShaderState(USER_SHADER_SNAPSHOT* snapshot, int count);
int RestoreUserShaderState(USER_SHADER_SNAPSHOT const* snapshot);

// Buffers: the handles keep a system copy from which a reset rebuilds the device buffer.
int CreateVertexBufferHandle(int count, platform::DWORD format, int unitSize);
int CreateIndexBufferHandle(int count, int type);
int SetVertexBufferData(int start, void const* vertices, int count, int handle);
int SetIndexBufferData(int start, void const* indices, int count, int handle);
// Releases the device buffer only (a reset rebuilds it from the system copy).
int ReleaseDeviceBufferCallback(HANDLE_HEADER* record);
// The delete callback of both buffer types: the device buffer and the system copy.
int TerminateBufferRecord(HANDLE_HEADER* record);

}  // namespace ovkit
