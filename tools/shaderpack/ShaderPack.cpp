// shaderpack SHADERS OUT.cpp: writes the engine's four shader packs, each an
// LZ block, as byte arrays:
//   the fixed-shader archive: every fixed shader and "ps_mask_blend.pso",
//     scrambled under the format's key without a key string;
//   the RGBA-mix table: 256 16-bit sizes, then the codes: entry N is
//     SHADERS/RgbaMix/N.asm where that file exists;
//   the filter-shader archive: SHADERS/Filter/NAME.asm as "NAME.pso";
//   the model-shader code table: 818,688 16-bit sizes (vertex entries, then
//     pixel entries), then the codes of the non-empty entries in that order.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "D3DAssembler.h"
#include "FixedShaders.h"
#include "OvaWriter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kRgbaMixCount = 256;
constexpr std::size_t kModelVertexCount = 196608;
constexpr std::size_t kModelPixelCount = 622080;
constexpr std::size_t kModelVertexEntry = 32774;
constexpr std::size_t kModelPixelEntry = 2454;

bool Assemble(std::string const& what, std::string const& text, Bytes* code)
{
    std::vector<std::uint32_t> tokens;
    std::string error;
    if (!d3dasm::Assemble(text, &tokens, &error)) {
        std::fprintf(stderr, "shaderpack: %s: %s\n", what.c_str(), error.c_str());
        return false;
    }
    code->clear();
    for (std::uint32_t token : tokens) {
        for (int b = 0; b < 4; ++b) {
            code->push_back(static_cast<std::uint8_t>(token >> (8 * b)));
        }
    }
    if (code->size() > 0xFFFF) {
        std::fprintf(stderr, "shaderpack: %s is larger than a 16-bit size holds\n", what.c_str());
        return false;
    }
    return true;
}

bool AssembleFile(std::string const& path, Bytes* code)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "shaderpack: cannot read %s\n", path.c_str());
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return Assemble(path, text.str(), code);
}

// The sizes of `count` entries, then the non-empty codes in index order.
Bytes CodeTable(std::size_t count, std::vector<std::pair<std::size_t, Bytes>> const& entries)
{
    Bytes table(count * 2, 0);
    for (auto const& [index, code] : entries) {
        table[index * 2] = static_cast<std::uint8_t>(code.size());
        table[index * 2 + 1] = static_cast<std::uint8_t>(code.size() >> 8);
    }
    for (auto const& entry : entries) {
        table.insert(table.end(), entry.second.begin(), entry.second.end());
    }
    return table;
}

// The .asm files of a folder (none when it does not exist), by name.
std::vector<std::filesystem::path> ShaderFiles(std::filesystem::path const& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (auto const& item : std::filesystem::directory_iterator(folder, error)) {
        if (item.path().extension() == ".asm") {
            files.push_back(item.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

ova::Options ArchiveOptions()
{
    ova::Options options;
    options.hasKeyString = false;
    // Shaders are taken from the image in place: their tokens stay 4-byte aligned.
    options.alignment = 4;
    return options;
}

void WriteArray(std::ostream& out, char const* name, Bytes const& bytes)
{
    out << "unsigned char const " << name << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(bytes[i]) << ",";
    }
    out << "\n};\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: shaderpack SHADERS OUT.cpp\n");
        return 2;
    }
    std::string const folder = argv[1];

    ova::Entry fixed;
    fixed.directory = true;
    for (shaderpack::ShaderSource const& source : shaderpack::FixedShaderSources()) {
        ova::Entry file;
        file.name = source.name;
        if (!Assemble(source.name, source.text, &file.data)) {
            return 1;
        }
        fixed.children.push_back(file);
    }
    ova::Entry mask;
    mask.name = "ps_mask_blend.pso";
    if (!AssembleFile(folder + "/ps_mask_blend.asm", &mask.data)) {
        return 1;
    }
    fixed.children.push_back(mask);

    Bytes vertex, pixel;
    if (!AssembleFile(folder + "/model_vertex_32774.asm", &vertex) || !AssembleFile(folder + "/model_pixel_2454.asm", &pixel)) {
        return 1;
    }
    ova::Entry filters;
    filters.directory = true;
    for (auto const& path : ShaderFiles(folder + "/Filter")) {
        ova::Entry file;
        file.name = path.stem().string() + ".pso";
        if (!AssembleFile(path.string(), &file.data)) {
            return 1;
        }
        filters.children.push_back(file);
    }
    std::vector<std::pair<std::size_t, Bytes>> rgbaMix;
    for (auto const& path : ShaderFiles(folder + "/RgbaMix")) {
        char* end = nullptr;
        std::string const stem = path.stem().string();
        unsigned long const index = std::strtoul(stem.c_str(), &end, 10);
        if (stem.empty() || *end != '\0' || index >= kRgbaMixCount) {
            std::fprintf(stderr, "shaderpack: %s: RGBA-mix shaders are named by their index 0-255\n",
                         path.string().c_str());
            return 1;
        }
        rgbaMix.emplace_back(index, Bytes{});
        if (!AssembleFile(path.string(), &rgbaMix.back().second)) {
            return 1;
        }
    }

    std::sort(rgbaMix.begin(), rgbaMix.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    Bytes const packs[] = {
        ova::Build(fixed, ArchiveOptions()),
        CodeTable(kRgbaMixCount, rgbaMix),
        ova::Build(filters, ArchiveOptions()),
        CodeTable(kModelVertexCount + kModelPixelCount,
                  {{kModelVertexEntry, vertex}, {kModelVertexCount + kModelPixelEntry, pixel}}),
    };
    char const* const names[] = {"kFixedShaders", "kRgbaMix", "kFilterShaders", "kModelShaders"};

    std::ofstream out(argv[2]);
    out << "// Made by shaderpack; do not edit.\n#include \"OvGraphicsShaderPack.h\"\n\nnamespace ovkit {\n\nnamespace {\n\n";
    for (int i = 0; i < 4; ++i) {
        WriteArray(out, names[i], ova::CompressLZ(packs[i].data(), packs[i].size()));
    }
    out << "\n}  // namespace\n\nSHADER_PACK_BLOBS const EmbeddedShaderPacks = {{\n";
    for (char const* name : names) {
        out << "    {" << name << ", sizeof " << name << "},\n";
    }
    out << "}};\n\n}  // namespace ovkit\n";
    return out ? 0 : 1;
}
