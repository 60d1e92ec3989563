// The shader byte-code reader over outside tokens, given their count: it must
// refuse or accept within the count, and whatever it accepts must translate
// without running off its tables.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Direct3D9/D3D9ShaderCode.h"
#include "Direct3D9/D3D9ShaderGlsl.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // Exactly the input's whole tokens, in a buffer of that size (no slack to read into).
    std::vector<platform::DWORD> tokens(size / 4);
    if (!tokens.empty()) {
        std::memcpy(tokens.data(), data, tokens.size() * 4);
    }
    platform::d3d9::ShaderCode code;
    std::string error;
    if (platform::d3d9::ParseShader(tokens.data(), tokens.size(), &code, &error)) {
        platform::d3d9::ShaderGlslOptions options;
        options.alphaFunc = static_cast<std::uint8_t>(size % 9);
        std::string text = code.pixel ? platform::d3d9::PixelShaderGlsl(code, options, &error)
                                      : platform::d3d9::VertexShaderGlsl(code, options, &error);
        (void)text;
    }
    return 0;
}
