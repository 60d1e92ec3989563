// Fixed-function keys and the GLSL made from them.
#include "D3D9FixedFunction.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace platform::d3d9 {

// Reduces the fixed-function state to a compact key and writes the GLSL vertex and fragment
// sources that the key describes. Values that change without changing the program, such as the
// texture factor and the alpha reference, stay out of the key and become uniforms. Both sources
// are built from the same key, so their colour and coordinate variables agree. The fragment source
// runs the texture stages in order, carrying the current and temp registers from one to the next,
// then adds specular and applies the alpha test.
FixedFunctionKey MakeFixedFunctionKey(StateTables const& tables, TextureKind const (&textures)[kD3DTextureStageCount],
                                      VertexLayout const& layout, bool tempRegister)
{
    FixedFunctionKey key;
    // Stages after the first disabled one keep these zeros, so states that differ only in stale
    // stages give the same key.
    std::memset(&key, 0, sizeof key);
    // Saturates instead of truncating: 0x102 becomes 0xFF, which matches no operation, whereas its
    // low byte would pass for operation 2.
    auto byte = [](DWORD value) { return static_cast<std::uint8_t>(value > 0xFF ? 0xFF : value); };
    std::uint8_t count = 0;
    for (DWORD s = 0; s < kD3DTextureStageCount; ++s) {
        DWORD const* st = tables.stage[s];
        if (st[D3DTSS_COLOROP] == D3DTOP_DISABLE) {
            break;  // later stages are stale
        }
        StageKey& k = key.stages[s];
        k.colorOp = byte(st[D3DTSS_COLOROP]);
        k.colorArg0 = byte(st[D3DTSS_COLORARG0]);
        k.colorArg1 = byte(st[D3DTSS_COLORARG1]);
        k.colorArg2 = byte(st[D3DTSS_COLORARG2]);
        k.alphaOp = byte(st[D3DTSS_ALPHAOP]);
        k.alphaArg0 = byte(st[D3DTSS_ALPHAARG0]);
        k.alphaArg1 = byte(st[D3DTSS_ALPHAARG1]);
        k.alphaArg2 = byte(st[D3DTSS_ALPHAARG2]);
        // TEMP is taken only when the device offers the register; otherwise the result goes to
        // CURRENT whatever the state says.
        k.result = tempRegister && (st[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP ? D3DTA_TEMP : D3DTA_CURRENT;
        // The low three bits are the coordinate set and flag bits above them are dropped: 0x10002
        // gives 2.
        k.texCoord = static_cast<std::uint8_t>(st[D3DTSS_TEXCOORDINDEX] & 7);
        k.texture = textures[s];
        ++count;
    }
    key.stageCount = count;
    DWORD const* rs = tables.render;
    // With the test off the function is left out, so changing it then does not lead to another
    // program.
    key.alphaFunc = rs[D3DRS_ALPHATESTENABLE] != 0 ? byte(rs[D3DRS_ALPHAFUNC]) : 0;
    key.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    key.specular = rs[D3DRS_SPECULARENABLE] != 0;
    key.pretransformed = layout.pretransformed;
    key.tempRegister = tempRegister;
    return key;
}

namespace {

void Append(std::string& out, char const* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, char const* format, ...)
{
    // One call adds at most 511 characters and vsnprintf cuts the rest without notice, so longer
    // text has to be split over several calls or added with +=.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

// Coordinate sets read by the stages that sample, as a bit mask.
unsigned UsedTexCoords(FixedFunctionKey const& key)
{
    unsigned mask = 0;
    for (int s = 0; s < key.stageCount; ++s) {
        if (key.stages[s].texture != kTextureNone) {
            mask |= 1u << key.stages[s].texCoord;
        }
    }
    return mask;
}

// An argument as a vec4 expression.
std::string Argument(std::uint8_t arg, int stage)
{
    std::string base;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: base = "diffuse"; break;
    // No stage has written the register before stage 0, so CURRENT means the diffuse colour there.
    case D3DTA_CURRENT: base = stage == 0 ? "diffuse" : "current"; break;
    case D3DTA_TEXTURE: base = "tex" + std::to_string(stage); break;
    case D3DTA_TFACTOR: base = "uFactor"; break;
    case D3DTA_SPECULAR: base = "specular"; break;
    case D3DTA_TEMP: base = "temp"; break;
    case D3DTA_CONSTANT: base = "uConstant[" + std::to_string(stage) + "]"; break;
    default: base = "vec4(0.0)"; break;
    }
    // The complement comes before the alpha replication, so both flags on texture 0 give
    // vec4((vec4(1.0) - tex0).a). The brackets let the caller append .rgb or .a to the whole
    // expression.
    if ((arg & D3DTA_COMPLEMENT) != 0) {
        base = "(vec4(1.0) - " + base + ")";
    }
    if ((arg & D3DTA_ALPHAREPLICATE) != 0) {
        base = "vec4(" + base + ".a)";
    }
    return base;
}

// The formula of an operation on arguments a0, a1, a2 of type T (vec3 or float).
std::string Operation(std::uint8_t op, char const* t, int stage)
{
    std::string s = std::to_string(stage);
    // The text refers to a0, a1 and a2, which the fragment source declares as vec3 for colour and
    // as float for alpha, so one formula serves both. The type name is needed only where a
    // constant must match it.
    switch (op) {
    case D3DTOP_SELECTARG1: return "a1";
    case D3DTOP_SELECTARG2: return "a2";
    case D3DTOP_MODULATE: return "a1 * a2";
    case D3DTOP_MODULATE2X: return "a1 * a2 * 2.0";
    case D3DTOP_MODULATE4X: return "a1 * a2 * 4.0";
    case D3DTOP_ADD: return "a1 + a2";
    case D3DTOP_ADDSIGNED: return "a1 + a2 - " + std::string(t) + "(0.5)";
    case 9: return "(a1 + a2 - " + std::string(t) + "(0.5)) * 2.0";  // ADDSIGNED2X
    case D3DTOP_SUBTRACT: return "a1 - a2";
    case 11: return "a1 + a2 - a1 * a2";  // ADDSMOOTH
    // mix(a2, a1, f) is a1 * f + a2 * (1 - f), so the alpha weights the first argument: a1 0.8, a2
    // 0.4 and alpha 0.25 give 0.5.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(a2, a1, diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(a2, a1, tex" + s + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(a2, a1, uFactor.a)";
    case 15: return "a1 + a2 * (1.0 - tex" + s + ".a)";  // BLENDTEXTUREALPHAPM
    case D3DTOP_BLENDCURRENTALPHA: return std::string("mix(a2, a1, ") + (stage == 0 ? "diffuse" : "current") + ".a)";
    case D3DTOP_MULTIPLYADD: return "a0 + a1 * a2";
    case D3DTOP_LERP: return "mix(a2, a1, a0)";
    // Operations without a formula here pass their first argument through.
    default: return "a1";
    }
}

}  // namespace

std::string FixedPositionGlsl(bool pretransformed)
{
    // Pretransformed positions hold 1/w in their fourth component. Multiplying x, y and z by w
    // cancels the later perspective division, so the vertex lands on its screen position while w
    // still drives perspective-correct interpolation. A stored 0 counts as w = 1 to avoid dividing
    // by zero.
    if (pretransformed) {
        // Pixel centres sit on integer coordinates; rows are not turned over.
        return "    float w = aPosition.w == 0.0 ? 1.0 : 1.0 / aPosition.w;\n"
               "    gl_Position = vec4(((aPosition.x + 0.5) * uScreen.x + uScreen.z) * w,\n"
               "                       ((aPosition.y + 0.5) * uScreen.y + uScreen.w) * w, aPosition.z * w, w);\n";
    }
    return "    gl_Position = uTransform * vec4(aPosition.xyz, 1.0);\n";
}

std::string FixedFunctionVertexSource(FixedFunctionKey const& key)
{
    std::string out = "#version 450 core\n";
    // Flat shading applies to the two colours only; texture coordinates are interpolated in either
    // mode.
    char const* shade = key.flat ? "flat " : "";
    Append(out,
           "layout(location = 0) in vec4 aPosition;\n"
           "layout(location = %d) in vec4 aDiffuse;\n"
           "layout(location = %d) in vec4 aSpecular;\n"
           "%sout vec4 vDiffuse;\n%sout vec4 vSpecular;\n"
           "uniform vec4 uScreen;\nuniform mat4 uTransform;\n",
           kSlotDiffuse, kSlotSpecular, shade, shade);
    // Only coordinate sets that a sampling stage reads are passed on. The fragment source uses the
    // same mask, so each vTex input there has its output here.
    unsigned sets = UsedTexCoords(key);
    for (int i = 0; i < 8; ++i) {
        if ((sets & (1u << i)) != 0) {
            Append(out, "layout(location = %d) in vec4 aTex%d;\nout vec4 vTex%d;\n", kSlotTexCoord0 + i, i, i);
        }
    }
    out += "void main()\n{\n";
    out += FixedPositionGlsl(key.pretransformed);
    out += "    vDiffuse = aDiffuse;\n    vSpecular = aSpecular;\n";
    for (int i = 0; i < 8; ++i) {
        if ((sets & (1u << i)) != 0) {
            Append(out, "    vTex%d = aTex%d;\n", i, i);
        }
    }
    out += "}\n";
    return out;
}

std::string FixedFunctionFragmentSource(FixedFunctionKey const& key)
{
    std::string out = "#version 450 core\n";
    char const* shade = key.flat ? "flat " : "";
    Append(out,
           "%sin vec4 vDiffuse;\n%sin vec4 vSpecular;\n"
           "uniform vec4 uFactor;\nuniform vec4 uConstant[8];\nuniform uint uAlphaRef;\n"
           "layout(location = 0) out vec4 oColor;\n",
           shade, shade);
    unsigned sets = UsedTexCoords(key);
    for (int i = 0; i < 8; ++i) {
        if ((sets & (1u << i)) != 0) {
            Append(out, "in vec4 vTex%d;\n", i);
        }
    }
    // Both tables are indexed by TextureKind and must keep the enum's order. Cube and volume
    // textures take three coordinates, 2D textures two.
    static char const* const kSamplers[] = {"", "sampler2D", "samplerCube", "sampler3D"};
    static char const* const kSwizzles[] = {"", "xy", "xyz", "xyz"};
    for (int s = 0; s < key.stageCount; ++s) {
        if (key.stages[s].texture != kTextureNone) {
            Append(out, "layout(binding = %d) uniform %s uTex%d;\n", s, kSamplers[key.stages[s].texture], s);
        }
    }
    out += "void main()\n{\n"
           "    vec4 diffuse = vDiffuse;\n    vec4 specular = vSpecular;\n"
           "    vec4 current = diffuse;\n    vec4 temp = vec4(0.0);\n";
    // Each stage gets its own block, so the names a0 to a2, c and a can be reused. The register is
    // written at the end of the block, so the alpha formula still sees the previous stage's
    // result.
    for (int s = 0; s < key.stageCount; ++s) {
        StageKey const& k = key.stages[s];
        if (k.texture != kTextureNone) {
            Append(out, "    vec4 tex%d = texture(uTex%d, vTex%d.%s);\n", s, s, k.texCoord, kSwizzles[k.texture]);
        } else {
            Append(out, "    vec4 tex%d = vec4(1.0);\n", s);
        }
        char const* target = k.result == D3DTA_TEMP ? "temp" : "current";
        Append(out, "    {\n        vec3 a0 = %s.rgb, a1 = %s.rgb, a2 = %s.rgb;\n", Argument(k.colorArg0, s).c_str(),
               Argument(k.colorArg1, s).c_str(), Argument(k.colorArg2, s).c_str());
        // The arguments are centred on 0.5 first: with both at (1.0, 0.5, 0.5) the dot product is
        // 0.25, and times 4 it gives 1.0.
        if (k.colorOp == D3DTOP_DOTPRODUCT3) {
            // The dot product goes to all four channels; the alpha operation is ignored.
            Append(out, "        %s = vec4(clamp(4.0 * dot(a1 - vec3(0.5), a2 - vec3(0.5)), 0.0, 1.0));\n    }\n", target);
            continue;
        }
        Append(out, "        vec3 c = %s;\n", Operation(k.colorOp, "vec3", s).c_str());
        // Without an alpha operation of its own, the stage hands on the alpha it received.
        if (k.alphaOp == D3DTOP_DISABLE || k.alphaOp == D3DTOP_DOTPRODUCT3) {
            Append(out, "        float a = %s.a;\n", s == 0 ? "diffuse" : "current");
        } else {
            // The inner braces let float a0 to a2 hide the vec3 ones, while a is declared outside
            // them to outlive the block.
            Append(out, "        float a;\n        {\n            float a0 = %s.a, a1 = %s.a, a2 = %s.a;\n",
                   Argument(k.alphaArg0, s).c_str(), Argument(k.alphaArg1, s).c_str(), Argument(k.alphaArg2, s).c_str());
            Append(out, "            a = %s;\n        }\n", Operation(k.alphaOp, "float", s).c_str());
        }
        // Every stage's result is clamped, as the fixed pipeline's registers are.
        Append(out, "        %s = clamp(vec4(c, a), 0.0, 1.0);\n    }\n", target);
    }
    // Adds to the colour only, so the alpha that the test below reads is unchanged.
    if (key.specular) {
        out += "    current.rgb = min(current.rgb + specular.rgb, vec3(1.0));\n";
    }
    // ALWAYS needs no code, the same as a test that is off.
    if (key.alphaFunc != 0 && key.alphaFunc != D3DCMP_ALWAYS) {
        // The test compares the 8-bit alpha with the reference.
        static char const* const kCompare[] = {"", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
        out += "    uint alpha8 = uint(current.a * 255.0 + 0.5);\n";
        // A saturated or unknown function discards like NEVER, which also keeps the index into
        // kCompare inside the table.
        if (key.alphaFunc == D3DCMP_NEVER || key.alphaFunc > D3DCMP_ALWAYS) {
            out += "    discard;\n";
        } else {
            // The operator states when a pixel is kept, hence the negation. An alpha of 0.5 rounds
            // to 128, so GREATER with a reference of 128 discards it.
            Append(out, "    if (!(alpha8 %s uAlphaRef)) {\n        discard;\n    }\n", kCompare[key.alphaFunc]);
        }
    }
    // The output is the current register; what a stage left in temp counts only if a later stage
    // read it.
    out += "    oColor = current;\n}\n";
    return out;
}

}  // namespace platform::d3d9
