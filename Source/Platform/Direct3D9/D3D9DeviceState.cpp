// The device's states: transforms, viewport and scissor, material and lights,
// render, stage and sampler states, bound textures, vertex layouts, shaders
// and their constants.
#include "D3D9Device.h"

namespace platform::d3d9 {

// Keeps the states an application sets and answers the matching reads from the same fields,
// without asking GL. A setter writes the device's field and, where drawing depends on it, marks a
// group in the pipeline as dirty, so that many changes between two draws cost one update. Textures
// and shaders are marked in the device's own stale flags instead, and their slots hold counted
// references. Calls are recorded in the core's log, in several setters before the arguments are
// checked, so a logged call is not proof of a stored value. Setters that mark the pipeline need a
// device whose Init has finished.
HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX const* matrix)
{
    if (matrix == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    core->Record("SetTransform %u", state);
    transforms[state] = *matrix;
    // Transforms share the dirty group of the shader constants.
    pipeline->Dirty(kDirtyConstants);
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (matrix == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // Uses find, so reading does not create an entry. A state that was not set gives the identity
    // matrix.
    auto it = transforms.find(state);
    *matrix = it != transforms.end() ? it->second : D3DMATRIX{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    return D3D_OK;
}

HRESULT Device::SetViewport(D3DVIEWPORT9 const* value)
{
    // Target 0 must be bound, because its size is the limit for the rectangle.
    if (value == nullptr || renderTargets[0] == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    Store& target = renderTargets[0]->GetStore();
    core->Record("SetViewport %u %u %u %u", value->X, value->Y, value->Width, value->Height);
    // On a target 640 wide, X 600 with width 40 ends at 640 and fits; width 41 ends at 641 and is
    // refused. An empty rectangle is refused as well, and the old viewport then stays in force.
    if (value->Width == 0 || value->Height == 0 || value->X + value->Width > target.width ||
        value->Y + value->Height > target.height) {
        return D3DERR_INVALIDCALL;
    }
    viewport = *value;
    pipeline->Dirty(kDirtyViewport);
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* value) { return LoadValue(viewport, value); }

HRESULT Device::SetMaterial(D3DMATERIAL9 const* value)
{
    core->Record("SetMaterial");
    return StoreValue(material, value);
}

HRESULT Device::GetMaterial(D3DMATERIAL9* value) { return LoadValue(material, value); }

HRESULT Device::SetLight(DWORD index, D3DLIGHT9 const* light)
{
    if (light == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    core->Record("SetLight %u", index);
    // Replaces the whole light but does not switch it on; that takes LightEnable.
    lights[index] = *light;
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light)
{
    auto it = lights.find(index);
    // An unknown index is an error here, unlike a transform, which has a default.
    if (light == nullptr || it == lights.end()) {
        return D3DERR_INVALIDCALL;
    }
    *light = it->second;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable)
{
    core->Record("LightEnable %u %d", index, enable);
    // An index without a light gets a white directional one shining along +z, even when the call
    // switches it off. Afterwards GetLight succeeds for that index.
    if (lights.count(index) == 0) {
        lights[index] = D3DLIGHT9{D3DLIGHT_DIRECTIONAL, {1, 1, 1, 0}, {}, {}, {}, {0, 0, 1}, 0, 0, 0, 0, 0, 0, 0};
    }
    lightEnabled[index] = enable;
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable)
{
    // Entries come from LightEnable alone, so a light that was only set gives D3DERR_INVALIDCALL
    // and not FALSE.
    auto it = lightEnabled.find(index);
    if (enable == nullptr || it == lightEnabled.end()) {
        return D3DERR_INVALIDCALL;
    }
    *enable = it->second;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    core->Record("SetRenderState %u %u", state, value);
    // Tested before the number is used as an array index.
    if (state >= kD3DRenderStateCount) {
        return D3DERR_INVALIDCALL;
    }
    renderStates[state] = value;
    // The group to mark depends on the state, so a change redoes only the part of the GL state it
    // affects.
    pipeline->Dirty(DirtyOfRenderState(state));
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (state >= kD3DRenderStateCount || value == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *value = renderStates[state];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    core->Record("SetTexture %u %s", stage, texture != nullptr ? "texture" : "null");
    if (stage >= kD3DSamplerCount) {
        return D3DERR_INVALIDCALL;
    }
    // One bit for each slot: stage 3 sets 1 << 3 = 8. The range test above has to come first to
    // keep the shift valid. The bit is set even if the same texture is bound again.
    staleTextures |= 1u << stage;
    return Bind(textures[stage], texture);
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture)
{
    if (stage >= kD3DSamplerCount || texture == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *texture = textures[stage];
    // The caller receives a reference of its own; an empty slot gives null and still succeeds.
    if (*texture != nullptr) {
        (*texture)->AddRef();
    }
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    core->Record("SetTextureStageState %u %u %u", stage, type, value);
    // The per-stage constant is just a value to upload, while any other stage state counts as a
    // change to the program itself.
    pipeline->Dirty(type == D3DTSS_CONSTANT ? kDirtyConstants : kDirtyProgram);
    return StoreState(StateSlot(stageStates, stage, type), value);
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    // StateSlot gives null for a stage or type it has no slot for, so the pointer is tested before
    // it is read.
    DWORD const* slot = StateSlot(stageStates, stage, type);
    return slot != nullptr ? LoadValue(*slot, value) : D3DERR_INVALIDCALL;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    core->Record("SetSamplerState %u %u %u", sampler, type, value);
    // Marks this one sampler, not all of them.
    pipeline->DirtySampler(sampler);
    return StoreState(StateSlot(samplerStates, sampler, type), value);
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    DWORD const* slot = StateSlot(samplerStates, sampler, type);
    return slot != nullptr ? LoadValue(*slot, value) : D3DERR_INVALIDCALL;
}

HRESULT Device::SetScissorRect(RECT const* rect)
{
    // A null rectangle has no fields to print, so it is passed on without a log entry.
    if (rect != nullptr) {
        core->Record("SetScissorRect %d %d %d %d", rect->left, rect->top, rect->right, rect->bottom);
    }
    // The scissor has no dirty group of its own and goes with the viewport.
    pipeline->Dirty(kDirtyViewport);
    return StoreValue(scissor, rect);
}

HRESULT Device::GetScissorRect(RECT* rect) { return LoadValue(scissor, rect); }

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* value)
{
    core->Record("SetVertexDeclaration %s", value != nullptr ? "declaration" : "null");
    // The pipeline is switched to the new elements before Bind lets go of the old declaration,
    // since that release may delete it. The slot's reference then keeps the new elements alive.
    pipeline->UseDeclaration(value != nullptr ? &static_cast<Declaration*>(value)->elements : nullptr);
    return Bind(declaration, value);
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** value) { return Get(declaration, value); }

HRESULT Device::SetFVF(DWORD value)
{
    core->Record("SetFVF %x", value);
    fvf = value;
    pipeline->UseFvf(value);
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* value) { return LoadValue(fvf, value); }

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* value)
{
    core->Record("SetVertexShader %s", value != nullptr ? "shader" : "null");
    // One flag serves both shader kinds, so changing either has the pair looked up again.
    staleShaders = true;
    return Bind(vertexShader, value);
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** value) { return Get(vertexShader, value); }

// Four floats to a register: start 10 with count 2 writes entries 40 to 47.
HRESULT Device::SetVertexShaderConstantF(UINT start, float const* data, UINT count) { return Constants("SetVertexShaderConstantF", vsConstF, start, data, count, 4); }

HRESULT Device::SetVertexShaderConstantI(UINT start, int const* data, UINT count) { return Constants("SetVertexShaderConstantI", vsConstI, start, data, count, 4); }

// One BOOL to a register, so start 3 writes entry 3.
HRESULT Device::SetVertexShaderConstantB(UINT start, BOOL const* data, UINT count) { return Constants("SetVertexShaderConstantB", vsConstB, start, data, count, 1); }

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* value)
{
    core->Record("SetPixelShader %s", value != nullptr ? "shader" : "null");
    staleShaders = true;
    return Bind(pixelShader, value);
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9** value) { return Get(pixelShader, value); }

// The pixel table ends at 224 registers: start 220 takes 4 of them (224 * 4 = 896) but not 5.
HRESULT Device::SetPixelShaderConstantF(UINT start, float const* data, UINT count) { return Constants("SetPixelShaderConstantF", psConstF, start, data, count, 4); }

HRESULT Device::SetPixelShaderConstantI(UINT start, int const* data, UINT count) { return Constants("SetPixelShaderConstantI", psConstI, start, data, count, 4); }

HRESULT Device::SetPixelShaderConstantB(UINT start, BOOL const* data, UINT count) { return Constants("SetPixelShaderConstantB", psConstB, start, data, count, 1); }

}  // namespace platform::d3d9
