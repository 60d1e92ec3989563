// Shader model 2.0 instructions written as GLSL.
#include "D3D9ShaderGlsl.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "D3D9FixedFunction.h"
#include "D3D9Vertex.h"

namespace platform::d3d9 {

namespace {

// Indexed by component number 0 to 3, which serves both as a two-bit swizzle selector and as the
// bit position in a write mask.
constexpr char kComponents[] = "xyzw";

// Writes a constant by its bits, so the GLSL compiler sees the same float with no decimal
// rounding: 1.0 is 0x3F800000 and becomes uintBitsToFloat(1065353216u). Infinities and negative
// zero survive the same way. A NaN is the exception and becomes a division expression. The longest
// text is 28 characters, well inside the buffer.
std::string Float(DWORD bits)
{
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    // Only a NaN compares unequal to itself.
    if (value != value) {
        return "(0.0 / 0.0)";
    }
    char text[48];
    std::snprintf(text, sizeof text, "uintBitsToFloat(%uu)", bits);
    return text;
}

// Letters come out in x, y, z, w order, as GLSL needs for a write mask: 0xB (1 + 2 + 8) gives
// "xyw".
std::string Mask(unsigned mask)
{
    std::string out;
    for (int i = 0; i < 4; ++i) {
        if ((mask & (1u << i)) != 0) {
            out += kComponents[i];
        }
    }
    return out;
}

// Turns one parsed shader into GLSL text. Run reads the instructions twice: first it gathers
// constants, samplers and vertex inputs, then it has Instruction append statements to the main or
// subroutine text. Operands are built by Source, which calls Register, and results are stored
// through Assign. The maps and counters fill up during a run, so each shader needs a fresh object.
class Translator {
public:
    Translator(ShaderCode const& code, ShaderGlslOptions const& options) : code_(code), options_(options) {}

    bool Run(std::string* out, std::string* error);

private:
    // Keeps the first reason and drops later ones. Returning false lets a caller write "return
    // Fail(...)".
    bool Fail(std::string const& why)
    {
        if (error_.empty()) {
            error_ = why;
        }
        return false;
    }
    std::string Register(int type, unsigned index, ShaderSource const* relative, int offset);
    std::string Source(ShaderInstruction const& in, int i, int offset = 0);
    // Scalar operations take the fourth letter of the swizzled operand. A replicated swizzle has
    // the same component in all four places, so r1.x arrives as (r1.xxxx) and .w yields r1.x.
    std::string Scalar(ShaderInstruction const& in, int i) { return "(" + Source(in, i) + ").w"; }
    std::string DestinationName(ShaderDestination const& d);
    bool Instruction(ShaderInstruction const& in, std::string& body);
    void Assign(ShaderInstruction const& in, std::string const& value, std::string& body);

    // Held by reference, so the parsed code must outlive the translator; the options are copied.
    ShaderCode const& code_;
    ShaderGlslOptions options_;
    std::string error_;
    // The type in the high bits keeps the three constant files apart: c3 has key 3, i3 has (7 <<
    // 16) + 3 = 458755, and b3 has (14 << 16) + 3 = 917507.
    std::map<unsigned, std::string> defined_;  // DEF constants by index; DEFI and DEFB by type << 16 | index
    // The coordinate letters a lookup passes for each sampler: two for 2D, three for cube and
    // volume. The sampler declarations in Run's first pass set them, and sampler indices must be
    // below 16.
    std::string samplerSwizzle_[16] = {"xy", "xy", "xy", "xy", "xy", "xy", "xy", "xy",
                                       "xy", "xy", "xy", "xy", "xy", "xy", "xy", "xy"};
    int loops_ = 0;
};

// Names a register for reading. The offset is added to the index of temporaries, inputs, float
// constants and texture coordinates so that matrix instructions can step through consecutive
// registers; integer and boolean constants ignore it.
std::string Translator::Register(int type, unsigned index, ShaderSource const* relative, int offset)
{
    std::string n = std::to_string(index + static_cast<unsigned>(offset));
    bool vs = !code_.pixel;
    switch (type) {
    case kRegTemp: return "r" + n;
    case kRegInput: return vs ? "v" + n : (index == 0 ? "vDiffuse" : "vSpecular");
    case kRegConst: {
        // A relative index is known only when the shader runs, so the read goes through the
        // generated C(), which yields zero outside the array. For example, c[a0.x + 5] with offset
        // 2 becomes C(a0.x + 7).
        if (relative != nullptr && relative->relative) {
            std::string base = relative->relativeType == kRegLoop ? "aL" : std::string("a0.") + kComponents[relative->relativeComponent];
            return "C(" + base + " + " + n + ")";
        }
        // A constant set by DEF is replaced by its literal text, so whatever the application puts
        // in the uniform at that index has no effect here.
        auto it = defined_.find(index + static_cast<unsigned>(offset));
        return it != defined_.end() ? it->second : std::string(vs ? "vc[" : "pc[") + n + "]";
    }
    // a0 is declared as ivec4. The conversion to vec4 lets it take part in float expressions.
    case kRegAddrOrTexture: return vs ? "vec4(a0)" : "vTex" + n;
    case kRegConstInt:
    case kRegConstBool: {
        auto it = defined_.find(static_cast<unsigned>(type) << 16 | index);
        return it != defined_.end() ? it->second : std::string(type == kRegConstInt ? "vi[" : "vb[") + n + "]";
    }
    case kRegLoop: return "aL";
    default: return "vec4(0.0)";
    }
}

// The result is always a parenthesised vec4 with all four swizzle letters, so callers can append
// .xyz or .w to it. The lowest two bits pick the first letter: 0xE4 gives .xyzw, 0x1B gives .wzyx,
// and a negated r1 with the latter becomes (-r1.wzyx).
std::string Translator::Source(ShaderInstruction const& in, int i, int offset)
{
    ShaderSource const& s = in.sources[static_cast<std::size_t>(i)];
    std::string reg = Register(s.type, s.index, &s, offset);
    std::string swizzle = ".";
    for (int c = 0; c < 4; ++c) {
        swizzle += kComponents[(s.swizzle >> (c * 2)) & 3];
    }
    return (s.negate ? "(-" : "(") + reg + swizzle + ")";
}

std::string Translator::DestinationName(ShaderDestination const& d)
{
    std::string n = std::to_string(d.index);
    switch (d.type) {
    case kRegTemp: return "r" + n;
    case kRegRastOut: return d.index == 0 ? "oPos" : d.index == 1 ? "oFog" : "oPts";
    case kRegAttrOut: return "oD" + n;
    case kRegTexCrdOut: return "oT" + n;
    case kRegColorOut: return "oC" + n;
    case kRegDepthOut: return "oDepth";
    case kRegAddrOrTexture: return "a0";
    default: return "unused";
    }
}

void Translator::Assign(ShaderInstruction const& in, std::string const& value, std::string& body)
{
    ShaderDestination const& d = in.destination;
    std::string mask = Mask(d.mask);
    std::string v = d.saturate ? "clamp(" + value + ", 0.0, 1.0)" : value;
    // Writes to the address register round to the nearest integer, with halves going up: 1.5 gives
    // 2, and -1.5 gives -1.
    if (d.type == kRegAddrOrTexture && !code_.pixel) {
        body += "    a0." + mask + " = ivec4(floor(" + v + " + vec4(0.5)))." + mask + ";\n";
        return;
    }
    body += "    " + DestinationName(d) + "." + mask + " = (" + v + ")." + mask + ";\n";
}

// Appends the GLSL for one instruction to body. It relies on Run's first pass having filled
// defined_ and samplerSwizzle_. Label and ret do not get here, because Run handles them while
// choosing which text to append to.
bool Translator::Instruction(ShaderInstruction const& in, std::string& body)
{
    auto s = [&](int i) { return Source(in, i); };
    // Expands a matrix product into one dot product per row, with row r read from the register r
    // places after source 1. For m4x3 with c4 that means c4, c5 and c6 with all four components,
    // then 0.0 to fill the vec4. A width of 3 leaves w out of the dot products.
    auto matrix = [&](int rows, int width) {
        std::string v = "vec4(";
        for (int r = 0; r < 4; ++r) {
            if (r > 0) {
                v += ", ";
            }
            if (r >= rows) {
                v += "0.0";
                continue;
            }
            std::string row = Source(in, 1, r);
            v += width == 4 ? "dot(" + s(0) + ", " + row + ")" : "dot(" + s(0) + ".xyz, " + row + ".xyz)";
        }
        return v + ")";
    };
    std::string n = std::to_string(loops_);
    switch (in.opcode) {
    // Declarations and definitions produce no statements; Run's first pass has already used them.
    case kOpNop:
    case kOpDcl:
    case kOpDef:
    case kOpDefI:
    case kOpDefB: return true;
    case kOpMov:
    case kOpMova: Assign(in, s(0), body); return true;
    case kOpAdd: Assign(in, s(0) + " + " + s(1), body); return true;
    case kOpSub: Assign(in, s(0) + " - " + s(1), body); return true;
    case kOpMul: Assign(in, s(0) + " * " + s(1), body); return true;
    case kOpMad: Assign(in, s(0) + " * " + s(1) + " + " + s(2), body); return true;
    case kOpRcp: Assign(in, "vec4(1.0 / " + Scalar(in, 0) + ")", body); return true;
    // The absolute value keeps a negative input away from inversesqrt, which GLSL leaves undefined
    // there. The logarithms and pow below take it for the same reason.
    case kOpRsq: Assign(in, "vec4(inversesqrt(abs(" + Scalar(in, 0) + ")))", body); return true;
    case kOpDp3: Assign(in, "vec4(dot(" + s(0) + ".xyz, " + s(1) + ".xyz))", body); return true;
    case kOpDp4: Assign(in, "vec4(dot(" + s(0) + ", " + s(1) + "))", body); return true;
    case kOpMin: Assign(in, "min(" + s(0) + ", " + s(1) + ")", body); return true;
    case kOpMax: Assign(in, "max(" + s(0) + ", " + s(1) + ")", body); return true;
    // Converting the bvec4 gives 1.0 where the comparison holds and 0.0 elsewhere.
    case kOpSlt: Assign(in, "vec4(lessThan(" + s(0) + ", " + s(1) + "))", body); return true;
    case kOpSge: Assign(in, "vec4(greaterThanEqual(" + s(0) + ", " + s(1) + "))", body); return true;
    case kOpExp: Assign(in, "vec4(exp2(" + Scalar(in, 0) + "))", body); return true;
    case kOpLog: Assign(in, "vec4(log2(abs(" + Scalar(in, 0) + ")))", body); return true;
    // Four different results from one scalar: for 2.5 they are 4.0, 0.5, about 5.657 and 1.0.
    case kOpExpP:
        Assign(in, "vec4(exp2(floor(" + Scalar(in, 0) + ")), fract(" + Scalar(in, 0) + "), exp2(" + Scalar(in, 0) + "), 1.0)",
               body);
        return true;
    case kOpLogP: Assign(in, "vec4(log2(abs(" + Scalar(in, 0) + ")))", body); return true;
    // The y test matters as well as the x test, since GLSL leaves pow undefined for a negative
    // base, and for a zero base with a power of zero or less.
    case kOpLit:
        // x = 1, y = max(N.L, 0), z = specular when N.L > 0, w = 1 (power clamped to +-128).
        Assign(in,
               "vec4(1.0, max(" + s(0) + ".x, 0.0), (" + s(0) + ".x > 0.0 && " + s(0) + ".y > 0.0) ? pow(" + s(0) +
                   ".y, clamp(" + s(0) + ".w, -128.0, 128.0)) : 0.0, 1.0)",
               body);
        return true;
    case kOpDst: Assign(in, "vec4(1.0, " + s(0) + ".y * " + s(1) + ".y, " + s(0) + ".z, " + s(1) + ".w)", body); return true;
    // The operands run backwards because mix returns its first argument at weight 0, whereas lrp
    // returns source 1 at weight 1. A weight of 0.25 gives a quarter of source 1 and three
    // quarters of source 2.
    case kOpLrp: Assign(in, "mix(" + s(2) + ", " + s(1) + ", " + s(0) + ")", body); return true;
    case kOpFrc: Assign(in, "fract(" + s(0) + ")", body); return true;
    case kOpM4x4: Assign(in, matrix(4, 4), body); return true;
    case kOpM4x3: Assign(in, matrix(3, 4), body); return true;
    case kOpM3x4: Assign(in, matrix(4, 3), body); return true;
    case kOpM3x3: Assign(in, matrix(3, 3), body); return true;
    case kOpM3x2: Assign(in, matrix(2, 3), body); return true;
    case kOpPow: Assign(in, "vec4(pow(abs(" + Scalar(in, 0) + "), " + Scalar(in, 1) + "))", body); return true;
    case kOpCrs: Assign(in, "vec4(cross(" + s(0) + ".xyz, " + s(1) + ".xyz), 0.0)", body); return true;
    case kOpSgn: Assign(in, "sign(" + s(0) + ")", body); return true;
    case kOpAbs: Assign(in, "abs(" + s(0) + ")", body); return true;
    // The length comes from xyz alone, but all four components are scaled by it, w included.
    case kOpNrm: Assign(in, s(0) + " * inversesqrt(dot(" + s(0) + ".xyz, " + s(0) + ".xyz))", body); return true;
    // Cosine goes to x and sine to y. Any further sources of the instruction are not read.
    case kOpSinCos:
        Assign(in, "vec4(cos(" + Scalar(in, 0) + "), sin(" + Scalar(in, 0) + "), 0.0, 0.0)", body);
        return true;
    // With a boolean selector mix picks components rather than blending them, so a NaN or infinity
    // in the operand not chosen cannot leak into the result. Zero counts as passing and selects
    // source 1.
    case kOpCmp:
        Assign(in, "mix(" + s(2) + ", " + s(1) + ", greaterThanEqual(" + s(0) + ", vec4(0.0)))", body);
        return true;
    case kOpDp2Add: Assign(in, "vec4(dot(" + s(0) + ".xy, " + s(1) + ".xy) + " + Scalar(in, 2) + ")", body); return true;
    // The tested register sits in the destination slot although it is only read. One negative
    // value among x, y and z discards the pixel; w is not looked at.
    case kOpTexKill: {
        std::string reg = in.destination.type == kRegTemp ? "r" + std::to_string(in.destination.index)
                                                           : "vTex" + std::to_string(in.destination.index);
        body += "    if (any(lessThan(" + reg + ".xyz, vec3(0.0)))) {\n        discard;\n    }\n";
        return true;
    }
    case kOpTex: {
        ShaderSource const& sampler = in.sources[1];
        std::string name = "s" + std::to_string(sampler.index);
        std::string coord = s(0);
        // textureProj divides by w itself for a 2D sampler but has no cube form, so cube and
        // volume lookups divide xyz by w by hand.
        if ((in.control & 1) != 0) {  // texldp
            Assign(in,
                   samplerSwizzle_[sampler.index] == "xy" ? "textureProj(" + name + ", " + coord + ")"
                                                          : "texture(" + name + ", " + coord + ".xyz / " + coord + ".w)",
                   body);
        } else if ((in.control & 2) != 0) {  // texldb
            Assign(in, "texture(" + name + ", " + coord + "." + samplerSwizzle_[sampler.index] + ", " + coord + ".w)", body);
        } else {
            Assign(in, "texture(" + name + ", " + coord + "." + samplerSwizzle_[sampler.index] + ")", body);
        }
        return true;
    }
    // The condition is a boolean constant: the literal true or false when DEFB set it, otherwise
    // an element of vb.
    case kOpIf: body += "    if (" + Register(kRegConstBool, in.sources[0].index, nullptr, 0) + ") {\n"; return true;
    case kOpElse: body += "    } else {\n"; return true;
    case kOpEndIf: body += "    }\n"; return true;
    case kOpRep:
        // A new number for each rep keeps nested counters from sharing a name. The count is x of
        // the integer constant, capped at 255; zero or less runs the body no times.
        ++loops_;
        body += "    for (int rep" + std::to_string(loops_) + " = 0; rep" + std::to_string(loops_) + " < min(" +
                Register(kRegConstInt, in.sources[0].index, nullptr, 0) + ".x, 255); ++rep" + std::to_string(loops_) + ") {\n";
        return true;
    case kOpEndRep: body += "    }\n"; return true;
    // Source 1 is the integer constant: x is the count, y the starting aL and z the step. With (4,
    // 8, 2) the body sees aL as 8, 10, 12 and 14.
    case kOpLoop: {
        ++loops_;
        std::string k = std::to_string(loops_);
        std::string i = Register(kRegConstInt, in.sources[1].index, nullptr, 0);
        body += "    {\n    int savedL" + k + " = aL;\n    aL = " + i + ".y;\n    for (int loop" + k + " = 0; loop" + k + " < min(" + i +
                ".x, 255); ++loop" + k + ", aL += " + i + ".z) {\n";
        return true;
    }
    case kOpEndLoop: body += "    }\n    aL = savedL" + std::to_string(loops_) + ";\n    }\n"; return true;
    case kOpCall: body += "    label" + std::to_string(in.sources[0].index) + "();\n"; return true;
    // Source 0 names the label and source 1 the boolean constant, so the condition is read from
    // the second operand.
    case kOpCallNz:
        body += "    if (" + Register(kRegConstBool, in.sources[1].index, nullptr, 0) + ") {\n        label" +
                std::to_string(in.sources[0].index) + "();\n    }\n";
        return true;
    // The opcodes that end here are ifc, break and breakc, besides values not in the enum. One of
    // them refuses the whole shader.
    default: return Fail("instruction " + std::to_string(in.opcode) + " not translated");
    }
}

// Builds the program in separate strings and joins them only at the end, so outputs can still be
// added to head after the body is translated. head precedes globals because C() names the uniform
// array, and the prototypes let a call come before its subroutine. On failure out is left
// untouched.
bool Translator::Run(std::string* out, std::string* error)
{
    bool vs = !code_.pixel;
    std::string head = "#version 450 core\n";
    char const* shade = options_.flat ? "flat " : "";
    std::set<unsigned> inputs;
    // This pass must finish before any instruction is translated, since operands look up constants
    // and sampler kinds as their text is written.
    for (ShaderInstruction const& in : code_.instructions) {
        // The values are raw 32-bit words, and the cast to int restores the sign: 0xFFFFFFFF is
        // written as -1.
        if (in.opcode == kOpDefI) {
            defined_[static_cast<unsigned>(kRegConstInt) << 16 | in.destination.index] =
                "ivec4(" + std::to_string(static_cast<int>(in.values[0])) + ", " + std::to_string(static_cast<int>(in.values[1])) +
                ", " + std::to_string(static_cast<int>(in.values[2])) + ", " + std::to_string(static_cast<int>(in.values[3])) + ")";
        }
        if (in.opcode == kOpDefB) {
            defined_[static_cast<unsigned>(kRegConstBool) << 16 | in.destination.index] = in.values[0] != 0 ? "true" : "false";
        }
        if (in.opcode == kOpDef) {
            defined_[in.destination.index] = "vec4(" + Float(in.values[0]) + ", " + Float(in.values[1]) + ", " +
                                             Float(in.values[2]) + ", " + Float(in.values[3]) + ")";
        }
        if (in.opcode == kOpDcl && in.destination.type == kRegSampler) {
            // Indexed by the declared texture type, where 2, 3 and 4 are 2D, cube and volume. The
            // type must be in that range, as 0 and 1 have no sampler name.
            static char const* const kKinds[] = {"", "", "sampler2D", "samplerCube", "sampler3D"};
            head += "layout(binding = " + std::to_string(in.destination.index) + ") uniform " + kKinds[in.textureType] +
                    " s" + std::to_string(in.destination.index) + ";\n";
            samplerSwizzle_[in.destination.index] = in.textureType == 2 ? "xy" : "xyz";
        }
        if (vs && in.opcode == kOpDcl && in.destination.type == kRegInput) {
            // Stays -1 for a usage or index without an attribute. The additions below rely on the
            // second colour slot following the diffuse one and on the eight coordinate slots being
            // consecutive.
            int slot = -1;
            switch (in.usage) {
            case D3DDECLUSAGE_POSITION:
            case D3DDECLUSAGE_POSITIONT: slot = in.usageIndex == 0 ? kSlotPosition : -1; break;
            case D3DDECLUSAGE_COLOR: slot = in.usageIndex < 2 ? kSlotDiffuse + static_cast<int>(in.usageIndex) : -1; break;
            case D3DDECLUSAGE_NORMAL: slot = in.usageIndex == 0 ? kSlotNormal : -1; break;
            case D3DDECLUSAGE_PSIZE: slot = in.usageIndex == 0 ? kSlotPointSize : -1; break;
            case D3DDECLUSAGE_TEXCOORD: slot = in.usageIndex < 8 ? kSlotTexCoord0 + static_cast<int>(in.usageIndex) : -1; break;
            default: break;
            }
            std::string v = "v" + std::to_string(in.destination.index);
            // The set holds attribute slots, not register numbers. A second declaration for a slot
            // already taken, such as POSITION and POSITIONT together, also gets the constant, so
            // no two inputs share a location.
            if (slot >= 0 && inputs.insert(static_cast<unsigned>(slot)).second) {
                head += "layout(location = " + std::to_string(slot) + ") in vec4 " + v + ";\n";
            } else {
                head += "const vec4 " + v + " = vec4(0.0, 0.0, 0.0, 1.0);\n";  // a usage the vertex layouts do not feed
            }
        }
    }
    std::string globals;
    // Temporaries live at file scope because subroutines and main share them, and they start at
    // zero so that a read before a write is defined.
    for (int r = 0; r < 12; ++r) {
        globals += "vec4 r" + std::to_string(r) + " = vec4(0.0);\n";
    }
    if (vs) {
        head += "uniform vec4 vc[256];\nuniform ivec4 vi[16];\nuniform bool vb[16];\nuniform vec2 uPixel;\n";
        head += std::string(shade) + "out vec4 vDiffuse;\n" + shade + "out vec4 vSpecular;\n";
        for (int t = 0; t < 8; ++t) {
            head += "out vec4 vTex" + std::to_string(t) + ";\n";
            globals += "vec4 oT" + std::to_string(t) + " = vec4(0.0);\n";
        }
        globals += "vec4 oPos = vec4(0.0), oFog = vec4(0.0), oPts = vec4(0.0);\n"
                   "vec4 oD0 = vec4(0.0), oD1 = vec4(0.0);\nivec4 a0 = ivec4(0);\nint aL = 0;\n"
                   "vec4 C(int n) { return n >= 0 && n < 256 ? vc[n] : vec4(0.0); }\n";
    } else {
        head += "uniform vec4 pc[224];\nuniform uint uAlphaRef;\n";
        head += std::string(shade) + "in vec4 vDiffuse;\n" + shade + "in vec4 vSpecular;\n";
        // All eight coordinates are declared whether used or not, matching the eight that the
        // vertex stages here write.
        for (int t = 0; t < 8; ++t) {
            head += "in vec4 vTex" + std::to_string(t) + ";\n";
        }
        head += "layout(location = 0) out vec4 oColor;\n";
        globals += "vec4 oC0 = vec4(0.0), oC1 = vec4(0.0), oC2 = vec4(0.0), oC3 = vec4(0.0), oDepth = vec4(0.0);\n";
        globals += "vec4 C(int n) { return n >= 0 && n < 224 ? pc[n] : vec4(0.0); }\n";
    }
    // Subroutines: each label's code up to its ret; the main code before them.
    std::string functions, prototypes, main;
    // Points at the text now being filled: main at first, functions after a label, and null after
    // a ret until the next label.
    std::string* body = &main;
    bool depthWritten = false;
    unsigned colorsWritten = 0;
    for (ShaderInstruction const& in : code_.instructions) {
        if (in.opcode == kOpLabel) {
            std::string name = "label" + std::to_string(in.sources[0].index);
            prototypes += "void " + name + "();\n";
            functions += "void " + name + "()\n{\n";
            body = &functions;
            continue;
        }
        // In the main code a ret only ends the text. Since it clears body, a ret inside an if
        // refuses the shader: the endif that follows has nowhere to go.
        if (in.opcode == kOpRet) {
            if (body == &functions) {
                functions += "}\n";
            }
            body = nullptr;
            continue;
        }
        if (body == nullptr) {
            *error = "code after a return outside a subroutine";
            return false;
        }
        depthWritten = depthWritten || (in.hasDestination && in.destination.type == kRegDepthOut);
        // One bit for each colour output, so a write to oC2 sets 4.
        if (in.hasDestination && in.destination.type == kRegColorOut) {
            colorsWritten |= 1u << in.destination.index;
        }
        if (!Instruction(in, *body)) {
            *error = error_;
            return false;
        }
    }
    // Closes the last subroutine when the stream ends without a ret.
    if (body == &functions) {
        functions += "}\n";
    }
    std::string tail;
    // The shift is multiplied by w so that the perspective divide cancels it out: x ends up as
    // oPos.x / oPos.w + uPixel.x at any depth.
    if (vs) {
        // Rows are stored top-down and pixel centres sit on integers.
        tail = "    gl_Position = vec4(oPos.x + oPos.w * uPixel.x, -oPos.y + oPos.w * uPixel.y, oPos.z, oPos.w);\n"
               "    vDiffuse = clamp(oD0, 0.0, 1.0);\n    vSpecular = clamp(oD1, 0.0, 1.0);\n";
        for (int t = 0; t < 8; ++t) {
            tail += "    vTex" + std::to_string(t) + " = oT" + std::to_string(t) + ";\n";
        }
    } else {
        if (options_.alphaFunc != 0 && options_.alphaFunc != D3DCMP_ALWAYS) {
            static char const* const kCompare[] = {"", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
            // Alpha is rounded to 8 bits so that the test compares whole numbers: 0.5 * 255 + 0.5
            // is 128. It uses oC0 as the shader left it, after all of the main code.
            tail += "    uint alpha8 = uint(clamp(oC0.a, 0.0, 1.0) * 255.0 + 0.5);\n";
            tail += options_.alphaFunc > D3DCMP_ALWAYS ? std::string("    discard;\n")
                                                       : "    if (!(alpha8 " + std::string(kCompare[options_.alphaFunc]) +
                                                             " uAlphaRef)) {\n        discard;\n    }\n";
        }
        tail += "    oColor = oC0;\n";
        // Further render targets take oC1-oC3.
        for (unsigned n = 1; n < 4; ++n) {
            // Only targets the shader writes get an output, so the others are not overwritten with
            // the zero that oC1 to oC3 start from.
            if ((colorsWritten & (1u << n)) != 0) {
                head += "layout(location = " + std::to_string(n) + ") out vec4 oColor" + std::to_string(n) + ";\n";
                tail += "    oColor" + std::to_string(n) + " = oC" + std::to_string(n) + ";\n";
            }
        }
        // Writing gl_FragDepth replaces the rasterised depth, so it is left out unless some
        // instruction targets the depth register.
        if (depthWritten) {
            tail += "    gl_FragDepth = clamp(oDepth.x, 0.0, 1.0);\n";
        }
    }
    *out = head + globals + prototypes + functions + "void main()\n{\n" + main + tail + "}\n";
    return true;
}

}  // namespace

// Code of the other kind gives an empty string before Run is called, so error is then left as it
// was.
std::string VertexShaderGlsl(ShaderCode const& code, ShaderGlslOptions const& options, std::string* error)
{
    std::string out;
    Translator t(code, options);
    return !code.pixel && t.Run(&out, error) ? out : std::string();
}

std::string PixelShaderGlsl(ShaderCode const& code, ShaderGlslOptions const& options, std::string* error)
{
    std::string out;
    Translator t(code, options);
    return code.pixel && t.Run(&out, error) ? out : std::string();
}

// Passes the attributes straight through. The text from FixedPositionGlsl is placed inside main,
// so it must consist of statements. Flat shading applies to the two colours only; coordinates stay
// interpolated.
std::string PixelShaderFeedSource(bool pretransformed, bool flat, std::uint8_t const (&texCoordOf)[8])
{
    char const* shade = flat ? "flat " : "";
    std::string out = "#version 450 core\nlayout(location = 0) in vec4 aPosition;\n";
    out += "layout(location = " + std::to_string(kSlotDiffuse) + ") in vec4 aDiffuse;\n";
    out += "layout(location = " + std::to_string(kSlotSpecular) + ") in vec4 aSpecular;\n";
    for (int i = 0; i < 8; ++i) {
        out += "layout(location = " + std::to_string(kSlotTexCoord0 + i) + ") in vec4 aTex" + std::to_string(i) + ";\n";
        out += "out vec4 vTex" + std::to_string(i) + ";\n";
    }
    out += std::string(shade) + "out vec4 vDiffuse;\n" + shade + "out vec4 vSpecular;\n";
    out += "uniform vec4 uScreen;\nuniform mat4 uTransform;\nvoid main()\n{\n";
    out += FixedPositionGlsl(pretransformed);
    out += "    vDiffuse = aDiffuse;\n    vSpecular = aSpecular;\n";
    for (int i = 0; i < 8; ++i) {
        // The mask keeps the set number within the eight declared attributes: 9 would read aTex1.
        // Several outputs may use the same set.
        out += "    vTex" + std::to_string(i) + " = aTex" + std::to_string(texCoordOf[i] & 7) + ";\n";
    }
    return out + "}\n";
}

}  // namespace platform::d3d9
