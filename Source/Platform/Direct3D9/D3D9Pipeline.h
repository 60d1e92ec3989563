// The draw pipeline: the device's stored state (what the caller set) carried
// into OpenGL's applied state, only where dirty bits or a changed binding say so.
#pragma once

#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "D3D9FixedFunction.h"
#include "D3D9ShaderCode.h"
#include "D3D9Internal.h"
#include "D3D9Vertex.h"
#include "Direct3D9/Direct3D9TestHooks.h"

namespace platform::d3d9 {

// Groups of applied state a stored change makes stale.
enum DirtyBit : unsigned {
    kDirtyProgram = 1u << 0,    // stage operations, alpha test function, shading, specular
    kDirtyBlend = 1u << 1,      // blending and colour write masks
    kDirtyRaster = 1u << 2,     // culling, fill mode, depth
    kDirtyViewport = 1u << 3,   // viewport, scissor
    kDirtyConstants = 1u << 4,  // texture factor, alpha reference, stage constants, transforms
    kDirtyLayout = 1u << 5,     // FVF or declaration
    kDirtyAll = ~0u
};
// The groups a render state belongs to (0 for states that are only stored).
unsigned DirtyOfRenderState(D3DRENDERSTATETYPE state);

// The device's tables, read at draw time.
struct StoredState {
    DWORD const* render;                               // kD3DRenderStateCount
    DWORD const (*stage)[kD3DTextureStageStateCount];  // kD3DTextureStageCount rows
    DWORD const (*sampler)[kD3DSamplerStateCount];     // kD3DSamplerCount rows
    D3DVIEWPORT9 const* viewport;
    RECT const* scissor;
    std::map<DWORD, D3DMATRIX> const* transforms;
    float const* vertexConstF;  // 256 x 4
    int const* vertexConstI;    // 16 x 4
    BOOL const* vertexConstB;   // 16
    float const* pixelConstF;   // 224 x 4
};

// A colour target or depth surface as OpenGL holds it.
struct TargetBinding {
    GLuint texture = 0;
    GLenum target = GL_TEXTURE_2D;
    GLint level = 0;
    GLint layer = -1;
    GLuint renderbuffer = 0;
    UINT width = 0, height = 0;
    bool alpha = true;    // the format keeps alpha (else destination alpha reads 1)
    bool stencil = false;
    bool operator==(TargetBinding const&) const = default;
};

struct StageTexture {
    GLuint texture = 0;
    GLenum target = GL_TEXTURE_2D;
    TextureKind kind = kTextureNone;
};

// A shader's checked code and a number that names it (never reused).
struct ShaderBinding {
    ShaderCode const* code = nullptr;
    unsigned serial = 0;
};

struct Bindings {
    TargetBinding targets[4];
    TargetBinding depth;
    StageTexture textures[kD3DSamplerCount];
    ShaderBinding vertexShader, pixelShader;
};

// One stream's vertices, from the first vertex the draw uses.
struct StreamInput {
    std::uint8_t const* data = nullptr;
    std::size_t bytes = 0;
    UINT stride = 0;
};

struct DrawCall {
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    UINT primitives = 0;
    StreamInput streams[16];
    void const* indices = nullptr;  // null: not indexed
    UINT indexCount = 0;
    bool index32 = false;
    int firstVertex = 0;  // vertex number of each stream's first vertex (indices are biased by it)
};

class Pipeline {
public:
    // gl null: the recording device, which checks draws and draws nothing.
    Pipeline(std::shared_ptr<GlContext> gl, StoredState state, bool tempRegister);
    ~Pipeline();
    Pipeline(Pipeline const&) = delete;
    Pipeline& operator=(Pipeline const&) = delete;

    void Dirty(unsigned bits) { dirty_ |= bits; }
    void DirtySampler(DWORD sampler) { dirtySamplers_ |= 1u << (sampler & 15); }
    // The last of these two decides the vertex layout.
    void UseFvf(DWORD fvf);
    void UseDeclaration(std::vector<D3DVERTEXELEMENT9> const* elements);
    bool HasLayout() const { return hasLayout_; }
    VertexLayout const& Layout() const { return layout_; }
    // A number that changes with every layout set.
    unsigned LayoutSerial() const { return layoutSerial_; }

    HRESULT Draw(DrawCall const& call, Bindings const& bindings);

    Direct3D9DrawCounters counters{};
    GlContext const* Context() const { return gl_.get(); }

private:
    struct Program {
        GLuint program = 0;
        GLint screen = -1, transform = -1, factor = -1, constant = -1, alphaRef = -1;
        GLint vertexF = -1, vertexI = -1, vertexB = -1, pixelF = -1, pixel = -1;
        unsigned constantsSerial = 0;
    };
    Program* ProgramFor(FixedFunctionKey const& key);
    Program* ShaderProgramFor(Bindings const& bindings);
    Program* Link(std::string id, std::string const& vertex, std::string const& fragment);
    void ApplyTargets(Bindings const& bindings);
    void ApplyBlend();
    void ApplyRaster();
    void ApplyViewport();
    void ApplyConstants();
    void ApplyTextures(Bindings const& bindings, DWORD count);
    void ApplyLayout();
    GLuint SamplerFor(DWORD sampler);
    void MakeStreamBuffer(std::size_t bytes);
    bool Upload(void const* data, std::size_t bytes, std::size_t align, std::size_t* offset);

    std::shared_ptr<GlContext> gl_;
    StoredState state_;
    bool tempRegister_;
    unsigned dirty_ = kDirtyAll;
    unsigned dirtySamplers_ = 0xFFFF;
    unsigned constantsSerial_ = 1;
    VertexLayout layout_{};
    bool hasLayout_ = false;
    unsigned layoutSerial_ = 1;
    bool anisotropy_ = false;
    std::unordered_map<std::string, Program> programs_;
    Program* program_ = nullptr;
    FixedFunctionKey key_{};
    std::map<std::vector<DWORD>, GLuint> samplers_;
    GLuint boundSamplers_[kD3DSamplerCount] = {};
    StageTexture boundTextures_[kD3DSamplerCount] = {};
    TextureKind kinds_[kD3DTextureStageCount] = {};
    unsigned vertexSerial_ = 0, pixelSerial_ = 0;  // shaders of the current program
    bool screenPositions_ = false;                 // pre-transformed vertices without a vertex shader
    TargetBinding boundTargets_[4];
    TargetBinding boundDepth_;
    bool haveTargets_ = false;
    GLint scissor_[4] = {};
    DWORD colorMask_ = 0xF;
    bool depthMask_ = true;
    GLint guard_ = 0;        // pixels the GL viewport reaches past each side of the target
    GLint maxViewport_ = 0;
    GLuint vao_ = 0, fbo_ = 0, buffer_ = 0;
    struct StreamBinding {
        GLuint buffer = 0;
        GLintptr offset = 0;
        GLsizei stride = 0;
        bool operator==(StreamBinding const&) const = default;
    };
    StreamBinding boundStreams_[16];  // the vertex array's bindings
    std::size_t bufferSize_ = 0, bufferUsed_ = 0;
    std::uint8_t* mapped_ = nullptr;
    GLsync fences_[2] = {};
};

// The pipeline of a device made by this layer (null for anything else).
Pipeline* PipelineOf(IDirect3DDevice9* device);

}  // namespace platform::d3d9
