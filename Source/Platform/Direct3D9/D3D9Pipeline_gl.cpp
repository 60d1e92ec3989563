// The draw pipeline's OpenGL side: programs, samplers, targets, blending and
// vertex streams, applied where the stored state changed.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "D3D9Pipeline.h"
#include "D3D9ShaderGlsl.h"

namespace platform::d3d9 {

namespace {

constexpr D3DRENDERSTATETYPE kRsBlendFactor = 193;
constexpr D3DRENDERSTATETYPE kRsPointSize = 154;
constexpr std::size_t kStreamBufferBytes = 4u << 20;

GLenum BlendFactor(DWORD factor, bool targetAlpha)
{
    switch (factor) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    // A target without alpha reads as opaque.
    case D3DBLEND_DESTALPHA: return targetAlpha ? GL_DST_ALPHA : GL_ONE;
    case D3DBLEND_INVDESTALPHA: return targetAlpha ? GL_ONE_MINUS_DST_ALPHA : GL_ZERO;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

// BOTHSRCALPHA and BOTHINVSRCALPHA set both factors from the source one.
void BlendPair(DWORD src, DWORD dest, bool targetAlpha, GLenum* s, GLenum* d)
{
    if (src == 12 || src == 13) {
        *s = src == 12 ? GL_SRC_ALPHA : GL_ONE_MINUS_SRC_ALPHA;
        *d = src == 12 ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
        return;
    }
    *s = BlendFactor(src, targetAlpha);
    *d = BlendFactor(dest, targetAlpha);
}

GLenum BlendEquation(DWORD op)
{
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

GLenum CompareFunction(DWORD cmp)
{
    static constexpr GLenum kFunctions[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL,
                                            GL_GEQUAL, GL_ALWAYS};
    return cmp <= D3DCMP_ALWAYS ? kFunctions[cmp] : GL_ALWAYS;
}

GLint AddressMode(DWORD mode)
{
    switch (mode) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case 5: return GL_MIRROR_CLAMP_TO_EDGE;  // MIRRORONCE
    default: return GL_REPEAT;
    }
}

GLenum PrimitiveMode(D3DPRIMITIVETYPE type)
{
    switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

void ColorFloats(D3DCOLOR color, float* rgba)
{
    rgba[0] = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
    rgba[1] = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
    rgba[2] = static_cast<float>(color & 0xFF) / 255.0f;
    rgba[3] = static_cast<float>(color >> 24) / 255.0f;
}

D3DMATRIX Multiply(D3DMATRIX const& a, D3DMATRIX const& b)
{
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += a.m[i][k] * b.m[k][j];
            }
            r.m[i][j] = sum;
        }
    }
    return r;
}

GLuint CompileShader(GLenum kind, std::string const& source)
{
    GLuint shader = glCreateShader(kind);
    char const* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "d3d9: shader not compiled: %s\n%s", log, source.c_str());
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

unsigned DirtyOfRenderState(D3DRENDERSTATETYPE state)
{
    switch (state) {
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_BLENDOP:
    case D3DRS_SEPARATEALPHABLENDENABLE:
    case D3DRS_SRCBLENDALPHA:
    case D3DRS_DESTBLENDALPHA:
    case D3DRS_BLENDOPALPHA:
    case D3DRS_COLORWRITEENABLE:
    case kRsBlendFactor: return kDirtyBlend;
    case D3DRS_CULLMODE:
    case D3DRS_FILLMODE:
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC:
    case kRsPointSize: return kDirtyRaster;
    case D3DRS_SCISSORTESTENABLE: return kDirtyViewport;
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_SHADEMODE:
    case D3DRS_SPECULARENABLE: return kDirtyProgram;
    case D3DRS_ALPHAREF:
    case D3DRS_TEXTUREFACTOR: return kDirtyConstants;
    default: return 0;
    }
}

Pipeline::Pipeline(std::shared_ptr<GlContext> gl, StoredState state, bool tempRegister)
    : gl_(std::move(gl)), state_(state), tempRegister_(tempRegister)
{
    if (!gl_) {
        return;
    }
    gl_->MakeCurrent();
    glCreateVertexArrays(1, &vao_);
    glCreateFramebuffers(1, &fbo_);
    MakeStreamBuffer(kStreamBufferBytes);
    // Values of the attributes a layout leaves out.
    glVertexAttrib4f(kSlotDiffuse, 1, 1, 1, 1);
    glVertexAttrib4f(kSlotSpecular, 0, 0, 0, 0);
    for (int i = 0; i < 8; ++i) {
        glVertexAttrib4f(kSlotTexCoord0 + i, 0, 0, 0, 1);
    }
    // Depth 0-1 as Direct3D's; flat shading takes the first vertex.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    GLint dims[2] = {};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    maxViewport_ = std::min(dims[0], dims[1]);
    anisotropy_ = epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
                  epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
}

Pipeline::~Pipeline()
{
    if (!gl_) {
        return;
    }
    gl_->MakeCurrent();
    for (auto& entry : programs_) {
        glDeleteProgram(entry.second.program);
    }
    for (auto& entry : samplers_) {
        glDeleteSamplers(1, &entry.second);
    }
    for (GLsync fence : fences_) {
        if (fence != nullptr) {
            glDeleteSync(fence);
        }
    }
    glUnmapNamedBuffer(buffer_);
    gl_->DeleteVertexArrays(1, &vao_);
    gl_->DeleteFramebuffers(1, &fbo_);
    glDeleteBuffers(1, &buffer_);
}

void Pipeline::UseFvf(DWORD fvf)
{
    hasLayout_ = LayoutFromFvf(fvf, &layout_);
    ++layoutSerial_;
    dirty_ |= kDirtyLayout | kDirtyProgram;
}

void Pipeline::UseDeclaration(std::vector<D3DVERTEXELEMENT9> const* elements)
{
    hasLayout_ = elements != nullptr && LayoutFromDeclaration(*elements, &layout_);
    ++layoutSerial_;
    dirty_ |= kDirtyLayout | kDirtyProgram;
}

Pipeline::Program* Pipeline::ProgramFor(FixedFunctionKey const& key)
{
    std::string id(reinterpret_cast<char const*>(&key), sizeof key);
    auto it = programs_.find(id);
    if (it != programs_.end()) {
        return &it->second;
    }
    return Link(std::move(id), FixedFunctionVertexSource(key), FixedFunctionFragmentSource(key));
}

// Programs with a shader: the shaders' numbers and whatever else changes the
// generated stages name them.
Pipeline::Program* Pipeline::ShaderProgramFor(Bindings const& bindings)
{
    ShaderCode const* vertex = bindings.vertexShader.code;
    ShaderCode const* pixel = bindings.pixelShader.code;
    ShaderGlslOptions options;
    options.flat = state_.render[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    options.alphaFunc = key_.alphaFunc;
    std::uint8_t texCoordOf[8] = {};
    for (DWORD s = 0; s < 8; ++s) {
        texCoordOf[s] = static_cast<std::uint8_t>(state_.stage[s][D3DTSS_TEXCOORDINDEX] & 7);
    }
    std::string id = "shader " + std::to_string(bindings.vertexShader.serial) + " " + std::to_string(bindings.pixelShader.serial) +
                     " " + std::to_string(options.flat) + " " + std::to_string(options.alphaFunc) + " " +
                     std::to_string(screenPositions_);
    if (vertex == nullptr) {
        id.append(reinterpret_cast<char const*>(texCoordOf), sizeof texCoordOf);
    }
    if (pixel == nullptr) {
        id.append(reinterpret_cast<char const*>(&key_), sizeof key_);
    }
    auto it = programs_.find(id);
    if (it != programs_.end()) {
        return &it->second;
    }
    std::string error;
    std::string vs = vertex != nullptr ? VertexShaderGlsl(*vertex, options, &error)
                                       : PixelShaderFeedSource(screenPositions_, options.flat, texCoordOf);
    std::string fs = pixel != nullptr ? PixelShaderGlsl(*pixel, options, &error) : FixedFunctionFragmentSource(key_);
    if (vs.empty() || fs.empty()) {
        std::fprintf(stderr, "d3d9: shader not translated: %s\n", error.c_str());
        return nullptr;
    }
    return Link(std::move(id), vs, fs);
}

Pipeline::Program* Pipeline::Link(std::string id, std::string const& vertex, std::string const& fragment)
{
    GLuint vs = CompileShader(GL_VERTEX_SHADER, vertex);
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragment);
    if (vs == 0 || fs == 0) {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return nullptr;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        glDeleteProgram(program);
        return nullptr;
    }
    Program p;
    p.program = program;
    p.screen = glGetUniformLocation(program, "uScreen");
    p.transform = glGetUniformLocation(program, "uTransform");
    p.factor = glGetUniformLocation(program, "uFactor");
    p.constant = glGetUniformLocation(program, "uConstant");
    p.alphaRef = glGetUniformLocation(program, "uAlphaRef");
    p.vertexF = glGetUniformLocation(program, "vc");
    p.vertexI = glGetUniformLocation(program, "vi");
    p.vertexB = glGetUniformLocation(program, "vb");
    p.pixelF = glGetUniformLocation(program, "pc");
    p.pixel = glGetUniformLocation(program, "uPixel");
    ++counters.programs;
    return &programs_.emplace(std::move(id), p).first->second;
}

void Pipeline::ApplyTargets(Bindings const& bindings)
{
    bool same = haveTargets_ && bindings.depth == boundDepth_;
    for (int i = 0; i < 4 && same; ++i) {
        same = bindings.targets[i] == boundTargets_[i];
    }
    if (same) {
        return;
    }
    GLenum buffers[4];
    for (int i = 0; i < 4; ++i) {
        TargetBinding const& t = bindings.targets[i];
        GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        if (t.texture == 0) {
            glNamedFramebufferTexture(fbo_, attachment, 0, 0);
            buffers[i] = GL_NONE;
        } else if (t.layer >= 0) {
            glNamedFramebufferTextureLayer(fbo_, attachment, t.texture, t.level, t.layer);
            buffers[i] = attachment;
        } else {
            glNamedFramebufferTexture(fbo_, attachment, t.texture, t.level);
            buffers[i] = attachment;
        }
        boundTargets_[i] = t;
    }
    glNamedFramebufferDrawBuffers(fbo_, 4, buffers);
    glNamedFramebufferRenderbuffer(fbo_, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (bindings.depth.renderbuffer != 0) {
        glNamedFramebufferRenderbuffer(fbo_, bindings.depth.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                       GL_RENDERBUFFER, bindings.depth.renderbuffer);
    }
    boundDepth_ = bindings.depth;
    haveTargets_ = true;
    // The viewport and blending depend on the first target.
    dirty_ |= kDirtyViewport | kDirtyBlend | kDirtyRaster | kDirtyConstants;
    ++counters.stateChanges;
}

void Pipeline::ApplyBlend()
{
    DWORD const* rs = state_.render;
    bool alpha = boundTargets_[0].alpha;
    if (rs[D3DRS_ALPHABLENDENABLE] != 0) {
        glEnable(GL_BLEND);
        GLenum s, d, sa, da;
        BlendPair(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], alpha, &s, &d);
        GLenum op = BlendEquation(rs[D3DRS_BLENDOP]), opAlpha = op;
        if (rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0) {
            BlendPair(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], alpha, &sa, &da);
            opAlpha = BlendEquation(rs[D3DRS_BLENDOPALPHA]);
        } else {
            sa = s;
            da = d;
        }
        glBlendFuncSeparate(s, d, sa, da);
        glBlendEquationSeparate(op, opAlpha);
        float factor[4];
        ColorFloats(rs[kRsBlendFactor], factor);
        glBlendColor(factor[0], factor[1], factor[2], factor[3]);
    } else {
        glDisable(GL_BLEND);
    }
    colorMask_ = rs[D3DRS_COLORWRITEENABLE];
    ++counters.stateChanges;
}

void Pipeline::ApplyRaster()
{
    DWORD const* rs = state_.render;
    // Rows are stored top-down, so Direct3D's clockwise is OpenGL's counter-clockwise.
    switch (rs[D3DRS_CULLMODE]) {
    case D3DCULL_CW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    case D3DCULL_CCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    default: glDisable(GL_CULL_FACE); break;
    }
    glFrontFace(GL_CCW);
    glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                                     : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                               : GL_FILL);
    if (boundDepth_.renderbuffer != 0 && rs[D3DRS_ZENABLE] != D3DZB_FALSE) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CompareFunction(rs[D3DRS_ZFUNC]));
        depthMask_ = rs[D3DRS_ZWRITEENABLE] != 0;
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    float size = 1.0f;
    std::memcpy(&size, &rs[kRsPointSize], sizeof size);
    glPointSize(size > 0.0f && size < 256.0f ? size : 1.0f);
    ++counters.stateChanges;
}

void Pipeline::ApplyViewport()
{
    D3DVIEWPORT9 const& vp = *state_.viewport;
    TargetBinding const& target = boundTargets_[0];
    if (screenPositions_) {
        // Screen positions are never moved by the viewport; it only clips.
        // The GL viewport reaches far past the target so that OpenGL does not
        // clip triangles (clipping moves corners off the sub-pixel grid).
        guard_ = std::max<GLint>(0, std::min<GLint>(4096, (maxViewport_ - static_cast<GLint>(std::max(target.width, target.height))) / 2));
        glViewport(-guard_, -guard_, static_cast<GLsizei>(target.width) + 2 * guard_,
                   static_cast<GLsizei>(target.height) + 2 * guard_);
        glDepthRangef(0.0f, 1.0f);
    } else {
        glViewport(static_cast<GLint>(vp.X), static_cast<GLint>(vp.Y), static_cast<GLsizei>(vp.Width),
                   static_cast<GLsizei>(vp.Height));
        glDepthRangef(vp.MinZ, vp.MaxZ);
    }
    LONG left = static_cast<LONG>(vp.X), top = static_cast<LONG>(vp.Y);
    LONG right = static_cast<LONG>(vp.X + vp.Width), bottom = static_cast<LONG>(vp.Y + vp.Height);
    if (state_.render[D3DRS_SCISSORTESTENABLE] != 0) {
        RECT const& s = *state_.scissor;
        left = std::max(left, s.left);
        top = std::max(top, s.top);
        right = std::min(right, s.right);
        bottom = std::min(bottom, s.bottom);
    }
    scissor_[0] = left;
    scissor_[1] = top;
    scissor_[2] = std::max<LONG>(0, right - left);
    scissor_[3] = std::max<LONG>(0, bottom - top);
    ++counters.stateChanges;
}

void Pipeline::ApplyConstants()
{
    Program& p = *program_;
    if (p.constantsSerial == constantsSerial_) {
        return;
    }
    p.constantsSerial = constantsSerial_;
    DWORD const* rs = state_.render;
    TargetBinding const& target = boundTargets_[0];
    if (p.screen >= 0) {
        float width = static_cast<float>(target.width + 2 * static_cast<UINT>(guard_));
        float height = static_cast<float>(target.height + 2 * static_cast<UINT>(guard_));
        float guard = static_cast<float>(guard_);
        glProgramUniform4f(p.program, p.screen, 2.0f / width, 2.0f / height, 2.0f * guard / width - 1.0f,
                           2.0f * guard / height - 1.0f);
    }
    if (p.transform >= 0) {
        auto matrix = [this](DWORD which) {
            auto it = state_.transforms->find(which);
            return it != state_.transforms->end() ? it->second
                                                  : D3DMATRIX{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        };
        D3DVIEWPORT9 const& vp = *state_.viewport;
        // Rows top-down and pixel centres on integers: y turned over, half a pixel added.
        D3DMATRIX adjust{{{1, 0, 0, 0},
                          {0, -1, 0, 0},
                          {0, 0, 1, 0},
                          {1.0f / static_cast<float>(vp.Width), 1.0f / static_cast<float>(vp.Height), 0, 1}}};
        D3DMATRIX all = Multiply(Multiply(Multiply(matrix(D3DTS_WORLD), matrix(D3DTS_VIEW)), matrix(D3DTS_PROJECTION)), adjust);
        glProgramUniformMatrix4fv(p.program, p.transform, 1, GL_FALSE, &all.m[0][0]);
    }
    float rgba[4];
    if (p.factor >= 0) {
        ColorFloats(rs[D3DRS_TEXTUREFACTOR], rgba);
        glProgramUniform4fv(p.program, p.factor, 1, rgba);
    }
    if (p.constant >= 0) {
        float constants[kD3DTextureStageCount * 4];
        for (DWORD s = 0; s < kD3DTextureStageCount; ++s) {
            ColorFloats(state_.stage[s][D3DTSS_CONSTANT], constants + s * 4);
        }
        glProgramUniform4fv(p.program, p.constant, kD3DTextureStageCount, constants);
    }
    if (p.alphaRef >= 0) {
        glProgramUniform1ui(p.program, p.alphaRef, rs[D3DRS_ALPHAREF] & 0xFF);
    }
    if (p.vertexF >= 0) {
        glProgramUniform4fv(p.program, p.vertexF, 256, state_.vertexConstF);
    }
    if (p.vertexI >= 0) {
        glProgramUniform4iv(p.program, p.vertexI, 16, state_.vertexConstI);
    }
    if (p.vertexB >= 0) {
        GLint flags[16];
        for (int i = 0; i < 16; ++i) {
            flags[i] = state_.vertexConstB[i] != 0;
        }
        glProgramUniform1iv(p.program, p.vertexB, 16, flags);
    }
    if (p.pixelF >= 0) {
        glProgramUniform4fv(p.program, p.pixelF, 224, state_.pixelConstF);
    }
    if (p.pixel >= 0) {
        D3DVIEWPORT9 const& vp = *state_.viewport;
        glProgramUniform2f(p.program, p.pixel, 1.0f / static_cast<float>(vp.Width), 1.0f / static_cast<float>(vp.Height));
    }
}

GLuint Pipeline::SamplerFor(DWORD sampler)
{
    DWORD const* ss = state_.sampler[sampler];
    std::vector<DWORD> id(ss, ss + kD3DSamplerStateCount);
    auto it = samplers_.find(id);
    if (it != samplers_.end()) {
        return it->second;
    }
    GLuint object = 0;
    glCreateSamplers(1, &object);
    glSamplerParameteri(object, GL_TEXTURE_WRAP_S, AddressMode(ss[D3DSAMP_ADDRESSU]));
    glSamplerParameteri(object, GL_TEXTURE_WRAP_T, AddressMode(ss[D3DSAMP_ADDRESSV]));
    glSamplerParameteri(object, GL_TEXTURE_WRAP_R, AddressMode(ss[D3DSAMP_ADDRESSW]));
    float border[4];
    ColorFloats(ss[D3DSAMP_BORDERCOLOR], border);
    glSamplerParameterfv(object, GL_TEXTURE_BORDER_COLOR, border);
    bool magLinear = ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
    bool minLinear = ss[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
    glSamplerParameteri(object, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    GLint minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
    if (ss[D3DSAMP_MIPFILTER] == D3DTEXF_POINT) {
        minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    } else if (ss[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR) {
        minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
    glSamplerParameteri(object, GL_TEXTURE_MIN_FILTER, minFilter);
    float bias = 0.0f;
    std::memcpy(&bias, &ss[D3DSAMP_MIPMAPLODBIAS], sizeof bias);
    glSamplerParameterf(object, GL_TEXTURE_LOD_BIAS, bias);
    glSamplerParameterf(object, GL_TEXTURE_MIN_LOD, static_cast<float>(ss[D3DSAMP_MAXMIPLEVEL]));
    if (anisotropy_ && (ss[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || ss[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC)) {
        glSamplerParameterf(object, GL_TEXTURE_MAX_ANISOTROPY, static_cast<float>(std::clamp<DWORD>(ss[D3DSAMP_MAXANISOTROPY], 1, 16)));
    }
    samplers_.emplace(std::move(id), object);
    return object;
}

void Pipeline::ApplyTextures(Bindings const& bindings, DWORD count)
{
    bool changed = false;
    for (DWORD s = 0; s < count; ++s) {
        StageTexture const& t = bindings.textures[s];
        if (t.texture != boundTextures_[s].texture) {
            glBindTextureUnit(s, t.texture);
            boundTextures_[s] = t;
            changed = true;
        }
        if (t.texture != 0 && ((dirtySamplers_ >> s) & 1) != 0) {
            GLuint sampler = SamplerFor(s);
            if (sampler != boundSamplers_[s]) {
                glBindSampler(s, sampler);
                boundSamplers_[s] = sampler;
                changed = true;
            }
            dirtySamplers_ &= ~(1u << s);
        }
    }
    if (changed) {
        ++counters.stateChanges;
    }
}

void Pipeline::ApplyLayout()
{
    for (int slot = 0; slot < kSlotCount; ++slot) {
        VertexAttribute const& a = layout_.slots[slot];
        auto index = static_cast<GLuint>(slot);
        if (!a.present) {
            glDisableVertexArrayAttrib(vao_, index);
            continue;
        }
        glEnableVertexArrayAttrib(vao_, index);
        switch (a.type) {
        case D3DDECLTYPE_D3DCOLOR: glVertexArrayAttribFormat(vao_, index, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, a.offset); break;
        case D3DDECLTYPE_UBYTE4: glVertexArrayAttribFormat(vao_, index, 4, GL_UNSIGNED_BYTE, GL_FALSE, a.offset); break;
        case D3DDECLTYPE_UBYTE4N: glVertexArrayAttribFormat(vao_, index, 4, GL_UNSIGNED_BYTE, GL_TRUE, a.offset); break;
        case D3DDECLTYPE_SHORT2:
        case D3DDECLTYPE_SHORT4:
            glVertexArrayAttribFormat(vao_, index, DeclTypeComponents(a.type), GL_SHORT, GL_FALSE, a.offset);
            break;
        default: glVertexArrayAttribFormat(vao_, index, DeclTypeComponents(a.type), GL_FLOAT, GL_FALSE, a.offset); break;
        }
        glVertexArrayAttribBinding(vao_, index, a.stream);
    }
    ++counters.stateChanges;
}

void Pipeline::MakeStreamBuffer(std::size_t bytes)
{
    if (buffer_ != 0) {
        glUnmapNamedBuffer(buffer_);
        glDeleteBuffers(1, &buffer_);  // draws still reading it keep it alive
    }
    for (GLsync& fence : fences_) {
        if (fence != nullptr) {
            glDeleteSync(fence);
            fence = nullptr;
        }
    }
    bufferSize_ = bytes;
    bufferUsed_ = 0;
    glCreateBuffers(1, &buffer_);
    GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glNamedBufferStorage(buffer_, static_cast<GLsizeiptr>(bufferSize_), nullptr, flags);
    mapped_ = static_cast<std::uint8_t*>(glMapNamedBufferRange(buffer_, 0, static_cast<GLsizeiptr>(bufferSize_), flags));
    glVertexArrayElementBuffer(vao_, buffer_);
}

// Vertices and indices go into a persistently mapped ring of two halves:
// writing never touches storage a queued draw reads (mapping or updating a
// buffer in use makes the software rasteriser copy the whole buffer), and a
// half is reused only after the fence set when it was left has passed.
// `align` places the data on a multiple of it from the buffer's start.
bool Pipeline::Upload(void const* data, std::size_t bytes, std::size_t align, std::size_t* offset)
{
    std::size_t half = bufferSize_ / 2;
    if (bytes + align > half) {
        MakeStreamBuffer(std::max((bytes + align) * 4, bufferSize_));
        half = bufferSize_ / 2;
    }
    if (mapped_ == nullptr) {
        return false;
    }
    auto aligned = [align](std::size_t at) { return (at + align - 1) / align * align; };
    std::size_t start = aligned(bufferUsed_);
    std::size_t current = bufferUsed_ <= half ? 0 : 1;
    std::size_t limit = (current + 1) * half;
    if (start + bytes > limit) {
        std::size_t next = 1 - current;
        fences_[current] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        if (fences_[next] != nullptr) {
            glClientWaitSync(fences_[next], GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64{10} * 1000 * 1000 * 1000);
            glDeleteSync(fences_[next]);
            fences_[next] = nullptr;
        }
        start = aligned(next * half);
    }
    std::memcpy(mapped_ + start, data, bytes);
    bufferUsed_ = start + bytes;
    *offset = start;
    counters.uploadedBytes += static_cast<long long>(bytes);
    return true;
}

HRESULT Pipeline::Draw(DrawCall const& call, Bindings const& bindings)
{
    if (!hasLayout_) {
        return D3DERR_INVALIDCALL;
    }
    unsigned const streamMask = layout_.streamMask & 0xFFFFu;
    for (unsigned m = streamMask; m != 0; m &= m - 1) {
        if (call.streams[std::countr_zero(m)].data == nullptr) {
            return D3DERR_INVALIDCALL;
        }
    }
    if (!gl_) {
        return D3D_OK;
    }
    gl_->MakeCurrent();
    ApplyTargets(bindings);
    if (boundTargets_[0].texture == 0) {
        return D3DERR_INVALIDCALL;
    }
    TextureKind kinds[kD3DTextureStageCount];
    for (DWORD s = 0; s < kD3DTextureStageCount; ++s) {
        kinds[s] = bindings.textures[s].kind;
        if (kinds[s] != kinds_[s]) {
            kinds_[s] = kinds[s];
            dirty_ |= kDirtyProgram;
        }
    }
    bool shaders = bindings.vertexShader.code != nullptr || bindings.pixelShader.code != nullptr;
    if (bindings.vertexShader.serial != vertexSerial_ || bindings.pixelShader.serial != pixelSerial_) {
        vertexSerial_ = bindings.vertexShader.serial;
        pixelSerial_ = bindings.pixelShader.serial;
        dirty_ |= kDirtyProgram;
    }
    bool screen = layout_.pretransformed && bindings.vertexShader.code == nullptr;
    if (screen != screenPositions_) {
        screenPositions_ = screen;
        dirty_ |= kDirtyProgram | kDirtyViewport;
    }
    if ((dirty_ & kDirtyProgram) != 0 || program_ == nullptr) {
        key_ = MakeFixedFunctionKey({state_.render, state_.stage}, kinds_, layout_, tempRegister_);
        Program* program = shaders ? ShaderProgramFor(bindings) : ProgramFor(key_);
        if (program == nullptr) {
            return D3DERR_DRIVERINTERNALERROR;
        }
        if (program != program_) {
            glUseProgram(program->program);
            program_ = program;
            ++counters.programBinds;
        }
    }
    if ((dirty_ & kDirtyLayout) != 0) {
        ApplyLayout();
        dirty_ |= kDirtyViewport | kDirtyConstants;  // pretransformed or not
    }
    if ((dirty_ & kDirtyBlend) != 0) {
        ApplyBlend();
    }
    if ((dirty_ & kDirtyRaster) != 0) {
        ApplyRaster();
    }
    if ((dirty_ & kDirtyViewport) != 0) {
        ApplyViewport();
        dirty_ |= kDirtyConstants;
    }
    if ((dirty_ & kDirtyConstants) != 0) {
        ++constantsSerial_;
    }
    ApplyConstants();
    ApplyTextures(bindings, bindings.pixelShader.code != nullptr ? kD3DSamplerCount : key_.stageCount);
    dirty_ = 0;
    // A draw that samples its own target reads what earlier draws wrote.
    for (DWORD s = 0; s < kD3DSamplerCount; ++s) {
        if (bindings.textures[s].texture != 0 && bindings.textures[s].texture == boundTargets_[0].texture) {
            glTextureBarrier();
            break;
        }
    }
    // Clears, copies and presents share these with the draws: the context
    // keeps what is applied, so only what they changed is set again.
    gl_->BindDrawFramebuffer(fbo_);
    gl_->ScissorTest(true);
    gl_->Scissor(scissor_[0], scissor_[1], scissor_[2], scissor_[3]);
    gl_->ColorMask(colorMask_);
    gl_->DepthMask(depthMask_);
    gl_->BindVertexArray(vao_);
    // One stream (the usual case) stays bound at the buffer's start with its
    // vertices placed on a whole vertex of it, so that draws change no vertex
    // state; several streams are bound where each one's vertices went.
    bool const oneStream = streamMask != 0 && (streamMask & (streamMask - 1)) == 0;
    // Room for all of the draw's data first: a buffer made anew part way
    // would leave the streams already placed in the old one.
    std::size_t bytes = call.indices != nullptr ? call.indexCount * std::size_t{4} + 4 : 0;
    for (unsigned m = streamMask; m != 0; m &= m - 1) {
        StreamInput const& in = call.streams[std::countr_zero(m)];
        bytes += in.bytes + in.stride + 16;
    }
    if (bytes > bufferSize_ / 2) {
        MakeStreamBuffer(bytes * 4);
    }
    GLint first = 0;
    for (unsigned m = streamMask; m != 0; m &= m - 1) {
        auto const stream = static_cast<UINT>(std::countr_zero(m));
        StreamInput const& in = call.streams[stream];
        bool const atStart = oneStream && in.stride != 0;
        std::size_t offset = 0;
        if (!Upload(in.data, in.bytes, atStart ? in.stride : 16, &offset)) {
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        StreamBinding const binding{buffer_, static_cast<GLintptr>(atStart ? 0 : offset), static_cast<GLsizei>(in.stride)};
        if (atStart) {
            first = static_cast<GLint>(offset / in.stride);
        }
        if (binding != boundStreams_[stream]) {
            glVertexArrayVertexBuffer(vao_, stream, binding.buffer, binding.offset, binding.stride);
            boundStreams_[stream] = binding;
        }
    }
    GLenum mode = PrimitiveMode(call.type);
    if (call.indices != nullptr) {
        std::size_t const size = call.index32 ? 4 : 2;
        std::size_t offset = 0;
        if (!Upload(call.indices, call.indexCount * size, size, &offset)) {
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        glDrawElementsBaseVertex(mode, static_cast<GLsizei>(call.indexCount), call.index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<void const*>(offset), first - call.firstVertex);
    } else {
        glDrawArrays(mode, first, static_cast<GLsizei>(VerticesForPrimitives(call.type, call.primitives)));
    }
    ++counters.draws;
    return D3D_OK;
}

}  // namespace platform::d3d9
