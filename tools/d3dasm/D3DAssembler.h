// Shader assembly (vs_2_0, ps_2_0) to Direct3D 9 token streams, for the
// project's own shaders and the tests' programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace d3dasm {

// Assembles `text`; false with a message naming the line when it cannot.
bool Assemble(std::string const& text, std::vector<std::uint32_t>* tokens, std::string* error);

}  // namespace d3dasm
