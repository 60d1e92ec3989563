// Shader model 2.0 programs as GLSL 4.50. Stages meet on these names:
// vDiffuse, vSpecular (colours) and vTex0-vTex7 (coordinates), so a
// translated shader pairs with the fixed-function one of the other stage.
#pragma once

#include <cstdint>
#include <string>

#include "D3D9ShaderCode.h"

namespace platform::d3d9 {

struct ShaderGlslOptions {
    bool flat = false;           // colours from the first vertex
    std::uint8_t alphaFunc = 0;  // alpha test after a pixel shader (D3DCMP_*, 0 off)
};

// Vertex shader: uniforms vc[256], vi[16], vb[16], uPixel (one pixel in clip
// units, x and y); inputs by declaration usage at the fixed pipeline's
// attribute locations. Empty with `error` set when the code cannot be translated.
std::string VertexShaderGlsl(ShaderCode const& code, ShaderGlslOptions const& options, std::string* error);
// Pixel shader: uniforms pc[224], uAlphaRef; sampler sN on texture unit N.
std::string PixelShaderGlsl(ShaderCode const& code, ShaderGlslOptions const& options, std::string* error);
// The vertex stage for a pixel shader without a vertex shader: pre-transformed
// or transformed positions as the fixed pipeline's, colours, and tN the
// coordinate set texCoordOf[N].
std::string PixelShaderFeedSource(bool pretransformed, bool flat, std::uint8_t const (&texCoordOf)[8]);

}  // namespace platform::d3d9
