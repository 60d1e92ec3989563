// The fixed pixel shaders as shader assembly: for each name a draw selects,
// the program that computes what the matching texture-stage set-up computes.
#pragma once

#include <string>
#include <vector>

namespace shaderpack {

struct ShaderSource {
    std::string name;  // the file name inside the fixed-shader archive
    std::string text;  // ps_2_0 assembly
};

// The untextured shaders of every stage kind and the textured shaders of
// every blend-graph selector, type and texture-alpha use a draw can select.
std::vector<ShaderSource> FixedShaderSources();

}  // namespace shaderpack
