// d3dasm IN.asm OUT.h NAME: writes `inline constexpr std::uint32_t NAME[] = {...};`.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "D3DAssembler.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: d3dasm IN.asm OUT.h NAME\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "d3dasm: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::uint32_t> tokens;
    std::string error;
    if (!d3dasm::Assemble(text.str(), &tokens, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[2]);
    out << "// Made by d3dasm from " << argv[1] << "; do not edit.\n#pragma once\n#include <cstdint>\n\n"
        << "inline constexpr std::uint32_t " << argv[3] << "[] = {";
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        char word[16];
        std::snprintf(word, sizeof word, "0x%08X", tokens[i]);
        out << (i % 8 == 0 ? "\n    " : " ") << word << ",";
    }
    out << "\n};\n";
    return out ? 0 : 1;
}
