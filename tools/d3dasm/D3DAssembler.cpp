// The shader assembler: one instruction a line, `//` or `;` comments.
#include "D3DAssembler.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <map>
#include <sstream>

namespace d3dasm {

namespace {

// Turns shader source into 32-bit tokens, a line at a time. Assemble strips comments, takes the
// version line first and hands the other lines to Line, which splits off the name and the
// comma-separated operands. Each register operand goes through ParseOperand into an Operand, and
// from there through Destination or Source into its token. Line gathers these tokens apart from
// the output, because the instruction token in front must carry their count. Failure travels back
// as false with a reason in `why`, and Assemble puts the line number before it.
struct Mnemonic {
    // Carries control bits as well as the number: texldp and texldb share 66 with texld and differ
    // only in bits 16 and 17. Line adds the operand length from bit 24 up, clear of both.
    std::uint32_t opcode;
    int destinations;
    int sources;
};

// Name, opcode and operand counts of every vs_2_0 / ps_2_0 instruction.
std::map<std::string, Mnemonic> const& Mnemonics()
{
    static std::map<std::string, Mnemonic> const table = {
        {"nop", {0, 0, 0}},      {"mov", {1, 1, 1}},     {"add", {2, 1, 2}},      {"sub", {3, 1, 2}},
        {"mad", {4, 1, 3}},      {"mul", {5, 1, 2}},     {"rcp", {6, 1, 1}},      {"rsq", {7, 1, 1}},
        {"dp3", {8, 1, 2}},      {"dp4", {9, 1, 2}},     {"min", {10, 1, 2}},     {"max", {11, 1, 2}},
        {"slt", {12, 1, 2}},     {"sge", {13, 1, 2}},    {"exp", {14, 1, 1}},     {"log", {15, 1, 1}},
        {"lit", {16, 1, 1}},     {"dst", {17, 1, 2}},    {"lrp", {18, 1, 3}},     {"frc", {19, 1, 1}},
        {"m4x4", {20, 1, 2}},    {"m4x3", {21, 1, 2}},   {"m3x4", {22, 1, 2}},    {"m3x3", {23, 1, 2}},
        {"m3x2", {24, 1, 2}},    {"call", {25, 0, 1}},   {"callnz", {26, 0, 2}},  {"loop", {27, 0, 2}},
        {"ret", {28, 0, 0}},     {"endloop", {29, 0, 0}}, {"label", {30, 0, 1}},  {"pow", {32, 1, 2}},
        {"crs", {33, 1, 2}},     {"sgn", {34, 1, 3}},    {"abs", {35, 1, 1}},     {"nrm", {36, 1, 1}},
        {"sincos", {37, 1, 3}},  {"rep", {38, 0, 1}},    {"endrep", {39, 0, 0}},  {"if", {40, 0, 1}},
        {"else", {42, 0, 0}},    {"endif", {43, 0, 0}},  {"mova", {46, 1, 1}},    {"texkill", {65, 1, 0}},
        {"texld", {66, 1, 2}},   {"texldp", {66 | (1u << 16), 1, 2}},             {"texldb", {66 | (2u << 16), 1, 2}},
        {"expp", {78, 1, 1}},    {"logp", {79, 1, 1}},   {"cmp", {88, 1, 3}},     {"dp2add", {90, 1, 3}},
    };
    return table;
}

std::map<std::string, std::uint32_t> const& Usages()
{
    static std::map<std::string, std::uint32_t> const table = {
        {"position", 0}, {"blendweight", 1}, {"blendindices", 2}, {"normal", 3}, {"psize", 4},     {"texcoord", 5},
        {"tangent", 6},  {"binormal", 7},    {"tessfactor", 8},   {"positiont", 9}, {"color", 10}, {"fog", 11},
        {"depth", 12},   {"sample", 13},
    };
    return table;
}

std::string Trim(std::string s)
{
    // '\r' counts as blank, so sources with CRLF line ends assemble too.
    std::size_t a = s.find_first_not_of(" \t\r");
    std::size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Splits at `by` except between square brackets, and trims each part. There is one part more than
// there are separators, so an empty string gives one empty part; Line therefore checks for missing
// operands before calling this.
std::vector<std::string> Split(std::string const& s, char by)
{
    std::vector<std::string> parts;
    std::string part;
    int depth = 0;
    for (char c : s) {
        depth += c == '[' ? 1 : c == ']' ? -1 : 0;
        if (c == by && depth == 0) {
            parts.push_back(Trim(part));
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(Trim(part));
    return parts;
}

// The colour letters are aliases of the axis letters. Destination relies on -1 for other
// characters: its order check rejects them without a test of its own.
int Component(char c)
{
    switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
    }
}

// Spreads a five-bit register type over the token: the low three bits go to bits 28-30, the upper
// two to bits 11-12. Type 10 (binary 01010) gives 0x20000000 | 0x800.
std::uint32_t TypeBits(std::uint32_t type) { return ((type & 7) << 28) | ((type & 0x18) << 8); }

struct Operand {
    std::uint32_t type = 0, index = 0;
    std::string suffix;     // after the dot
    bool negate = false;
    bool relative = false;  // c[a0.x + n] or c[aL + n]
    std::uint32_t relativeType = 3, relativeComponent = 0;
};

// Accepts one to four digits and nothing else, so signs and blanks are refused and stoul cannot
// overflow. `value` is untouched on failure.
bool ParseNumber(std::string const& s, std::uint32_t* value)
{
    if (s.empty() || s.size() > 4) {
        return false;
    }
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    *value = static_cast<std::uint32_t>(std::stoul(s));
    return true;
}

// Peels the text from the outside in: minus sign, suffix, then register name. `-c4.x` becomes
// negate, suffix x, type 2 and index 4. A sign or relative address is accepted here even for a
// destination; Destination refuses it.
bool ParseOperand(std::string text, Operand* op, std::string* why)
{
    if (!text.empty() && text[0] == '-') {
        op->negate = true;
        text = Trim(text.substr(1));
    }
    std::size_t dot = text.rfind('.');
    // A dot with a ']' after it belongs to the address: `c[a0.x + 3]` has no suffix, while `c[a0.x
    // + 3].y` has the suffix y.
    if (dot != std::string::npos && text.find(']', dot) == std::string::npos) {
        op->suffix = text.substr(dot + 1);
        text = text.substr(0, dot);
    }
    static std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> const named = {
        {"oPos", {4, 0}}, {"oFog", {4, 1}}, {"oPts", {4, 2}}, {"oDepth", {9, 0}}, {"a0", {3, 0}}, {"aL", {15, 0}},
    };
    auto it = named.find(text);
    if (it != named.end()) {
        op->type = it->second.first;
        op->index = it->second.second;
        return true;
    }
    if (text.size() > 2 && text[0] == 'c' && text[1] == '[' && text.back() == ']') {
        // c[a0.x + n] or c[aL + n]
        std::string inside = Trim(text.substr(2, text.size() - 3));
        std::vector<std::string> terms = Split(inside, '+');
        op->type = 2;
        op->relative = true;
        std::string base = terms[0];
        if (base == "aL") {
            op->relativeType = 15;
        } else if (base.size() == 4 && base.compare(0, 3, "a0.") == 0 && Component(base[3]) >= 0) {
            op->relativeComponent = static_cast<std::uint32_t>(Component(base[3]));
        } else {
            *why = "relative address must be a0.x-w or aL";
            return false;
        }
        // `c[a0.x]` leaves the index at 0 and `c[a0.x + 5]` sets it to 5. A third term or a
        // non-number reaches the comma expression, which sets the message and yields false.
        return terms.size() == 1 || (terms.size() == 2 && ParseNumber(terms[1], &op->index)) || ((*why = "bad offset"), false);
    }
    // t shares type 3 with a0 above: Direct3D uses that number for texture coordinates in pixel
    // shaders and for the address register in vertex shaders.
    static std::pair<char const*, std::uint32_t> const prefixes[] = {
        {"oD", 5}, {"oT", 6}, {"oC", 8}, {"r", 0}, {"v", 1}, {"c", 2}, {"t", 3}, {"s", 10}, {"i", 7}, {"b", 14}, {"l", 18},
    };
    for (auto const& [prefix, type] : prefixes) {
        std::size_t n = std::strlen(prefix);
        if (text.compare(0, n, prefix) == 0 && ParseNumber(text.substr(n), &op->index)) {
            op->type = type;
            return true;
        }
    }
    *why = "unknown register '" + text + "'";
    return false;
}

bool Destination(Operand const& op, std::uint32_t modifiers, std::vector<std::uint32_t>* out, std::string* why)
{
    std::uint32_t mask = 0;
    int last = -1;
    for (char c : op.suffix) {
        int k = Component(c);
        // Demands the order x, y, z, w without repeats. `last` starts at -1, so an unknown letter,
        // which is -1 too, also fails here.
        if (k <= last) {
            *why = "bad write mask";
            return false;
        }
        mask |= 1u << k;
        last = k;
    }
    if (op.suffix.empty()) {
        mask = 0xF;
    }
    if (op.negate || op.relative) {
        *why = "destination with a modifier";
        return false;
    }
    // For `r1.xy` under `mov_sat` this gives 0x80000000 | 1 | 3 << 16 | 1 << 20 = 0x80130001.
    out->push_back(0x80000000u | op.index | TypeBits(op.type) | (mask << 16) | (modifiers << 20));
    return true;
}

bool Source(Operand const& op, std::vector<std::uint32_t>* out, std::string* why)
{
    // 0xE4 holds x, y, z, w in two-bit fields, lowest first (binary 11 10 01 00), the swizzle that
    // changes nothing.
    std::uint32_t swizzle = 0xE4;
    if (!op.suffix.empty()) {
        if (op.suffix.size() > 4) {
            *why = "bad swizzle";
            return false;
        }
        swizzle = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            // A short swizzle repeats its last letter: `.xy` reads as x, y, y, y and gives 0x54.
            int k = Component(op.suffix[std::min(i, op.suffix.size() - 1)]);
            if (k < 0) {
                *why = "bad swizzle";
                return false;
            }
            swizzle |= static_cast<std::uint32_t>(k) << (i * 2);
        }
    }
    out->push_back(0x80000000u | op.index | TypeBits(op.type) | (swizzle << 16) | (op.negate ? 1u << 24 : 0u) |
                   (op.relative ? 1u << 13 : 0u));
    // A relative address takes a second token, directly after the source token, that names the
    // address register. Its one component is copied to all four places, so a0.y gives swizzle
    // 0x55.
    if (op.relative) {
        std::uint32_t c = op.relativeComponent;
        out->push_back(0x80000000u | TypeBits(op.relativeType) | ((c | c << 2 | c << 4 | c << 6) << 16));
    }
    return true;
}

std::uint32_t FloatBits(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// `why` must come in empty, because some branches test it to see whether a deeper call has already
// given a reason. Nothing is added to `out` unless the whole line is good.
bool Line(std::string const& line, std::vector<std::uint32_t>* out, std::string* why)
{
    std::size_t space = line.find_first_of(" \t");
    std::string name = line.substr(0, space);
    std::string rest = space == std::string::npos ? std::string() : Trim(line.substr(space));
    std::vector<std::string> operands = rest.empty() ? std::vector<std::string>{} : Split(rest, ',');
    std::vector<std::uint32_t> params;
    std::uint32_t opcode = 0;
    if (name.compare(0, 3, "def") == 0) {
        opcode = name == "def" ? 81 : name == "defi" ? 48 : name == "defb" ? 47 : 0;
        std::size_t values = name == "defb" ? 1 : 4;
        Operand op;
        if (opcode == 0 || operands.size() != values + 1 || !ParseOperand(operands[0], &op, why) || !Destination(op, 0, &params, why)) {
            return why->empty() ? ((*why = "bad definition"), false) : false;
        }
        for (std::size_t i = 1; i <= values; ++i) {
            std::string const& v = operands[i];
            try {
                // stof and stoi throw on text that is no number or is out of range; the throw for
                // defb brings a bad boolean to the same handler.
                params.push_back(name == "def"    ? FloatBits(std::stof(v))
                                 : name == "defi" ? static_cast<std::uint32_t>(std::stoi(v))
                                                  : (v == "true" ? 1u : v == "false" ? 0u : throw std::invalid_argument(v)));
            } catch (std::exception const&) {
                *why = "bad value '" + v + "'";
                return false;
            }
        }
    } else if (name.compare(0, 3, "dcl") == 0) {
        opcode = 31;
        std::string kind = name.size() > 4 ? name.substr(4) : std::string();
        std::uint32_t declaration = 0x80000000u;
        if (kind == "2d" || kind == "cube" || kind == "volume") {
            declaration |= (kind == "2d" ? 2u : kind == "cube" ? 3u : 4u) << 27;
        } else if (!kind.empty()) {
            // `texcoord3` splits into usage 5 and index 3, giving 0x80030005. Without digits the
            // index stays 0.
            std::size_t digits = kind.find_first_of("0123456789");
            std::string usage = kind.substr(0, digits);
            auto it = Usages().find(usage);
            std::uint32_t index = 0;
            if (it == Usages().end() || (digits != std::string::npos && !ParseNumber(kind.substr(digits), &index))) {
                *why = "unknown declaration '" + kind + "'";
                return false;
            }
            declaration |= it->second | (index << 16);
        }
        Operand op;
        if (operands.size() != 1 || !ParseOperand(operands[0], &op, why)) {
            return why->empty() ? ((*why = "dcl takes one register"), false) : false;
        }
        params.push_back(declaration);
        if (!Destination(op, 0, &params, why)) {
            return false;
        }
    } else {
        std::vector<std::string> parts = Split(name, '_');
        auto it = Mnemonics().find(parts[0]);
        if (it == Mnemonics().end()) {
            *why = "unknown instruction '" + parts[0] + "'";
            return false;
        }
        std::uint32_t modifiers = 0;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            // Modifiers combine as bits, so `mul_sat_pp` gives 3. 0x100 lies outside the known
            // bits and makes the test below fail.
            modifiers |= parts[i] == "sat" ? 1u : parts[i] == "pp" ? 2u : parts[i] == "centroid" ? 4u : 0x100u;
        }
        if (modifiers > 7) {
            *why = "unknown modifier in '" + name + "'";
            return false;
        }
        Mnemonic const& m = it->second;
        if (static_cast<int>(operands.size()) != m.destinations + m.sources) {
            *why = "'" + parts[0] + "' takes " + std::to_string(m.destinations + m.sources) + " operands";
            return false;
        }
        opcode = m.opcode;
        for (std::size_t i = 0; i < operands.size(); ++i) {
            Operand op;
            if (!ParseOperand(operands[i], &op, why)) {
                return false;
            }
            bool ok = static_cast<int>(i) < m.destinations ? Destination(op, modifiers, &params, why) : Source(op, &params, why);
            if (!ok) {
                return false;
            }
        }
    }
    // Bits 24 and up hold the number of tokens that follow, address tokens included: `mov r0,
    // c[a0.x + 3]` has three and starts with 0x03000001.
    out->push_back(opcode | (static_cast<std::uint32_t>(params.size()) << 24));
    out->insert(out->end(), params.begin(), params.end());
    return true;
}

}  // namespace

// Clears `tokens` first; after a failure they may hold the lines before the bad one. `error` is
// written only on failure.
bool Assemble(std::string const& text, std::vector<std::uint32_t>* tokens, std::string* error)
{
    tokens->clear();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool haveVersion = false;
    while (std::getline(lines, line)) {
        // Counted before blank lines are skipped, so messages match the source file.
        ++number;
        for (char const* mark : {"//", ";"}) {
            std::size_t at = line.find(mark);
            if (at != std::string::npos) {
                line.erase(at);
            }
        }
        line = Trim(line);
        if (line.empty()) {
            continue;
        }
        std::string why;
        if (!haveVersion) {
            if (line != "vs_2_0" && line != "ps_2_0") {
                *error = "line " + std::to_string(number) + ": expected vs_2_0 or ps_2_0";
                return false;
            }
            tokens->push_back(line == "ps_2_0" ? 0xFFFF0200u : 0xFFFE0200u);
            haveVersion = true;
            continue;
        }
        if (!Line(line, tokens, &why)) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    if (!haveVersion) {
        *error = "no version line";
        return false;
    }
    tokens->push_back(0x0000FFFFu);
    return true;
}

}  // namespace d3dasm
