// Shader model 2.0 byte code (vs_2_0, ps_2_0): the token stream read and
// checked in full, as instructions with their parameters. Anything outside the
// two versions, or any token that does not fit, refuses the whole shader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Direct3D9/Direct3D9.h"

namespace platform::d3d9 {

// Register types of parameter tokens.
enum ShaderRegister : int {
    kRegTemp = 0,
    kRegInput = 1,
    kRegConst = 2,
    kRegAddrOrTexture = 3,  // a0 in vertex shaders, tN in pixel shaders
    kRegRastOut = 4,        // oPos, oFog, oPts
    kRegAttrOut = 5,        // oD0, oD1
    kRegTexCrdOut = 6,      // oT0-oT7
    kRegConstInt = 7,
    kRegColorOut = 8,       // oC0-oC3
    kRegDepthOut = 9,
    kRegSampler = 10,
    kRegConstBool = 14,
    kRegLoop = 15,
    kRegLabel = 18,
};

// Opcodes of the two versions.
enum ShaderOpcode : int {
    kOpNop = 0, kOpMov, kOpAdd, kOpSub, kOpMad, kOpMul, kOpRcp, kOpRsq, kOpDp3, kOpDp4, kOpMin, kOpMax, kOpSlt, kOpSge,
    kOpExp, kOpLog, kOpLit, kOpDst, kOpLrp, kOpFrc, kOpM4x4, kOpM4x3, kOpM3x4, kOpM3x3, kOpM3x2, kOpCall, kOpCallNz,
    kOpLoop, kOpRet, kOpEndLoop, kOpLabel, kOpDcl, kOpPow, kOpCrs, kOpSgn, kOpAbs, kOpNrm, kOpSinCos, kOpRep, kOpEndRep,
    kOpIf, kOpIfc, kOpElse, kOpEndIf, kOpBreak, kOpBreakC, kOpMova, kOpDefB, kOpDefI,
    kOpTexKill = 65, kOpTex = 66, kOpExpP = 78, kOpLogP = 79, kOpDef = 81, kOpCmp = 88, kOpDp2Add = 90,
};

struct ShaderSource {
    int type = 0;
    unsigned index = 0;
    unsigned swizzle = 0xE4;  // two bits a component, x in the low bits
    bool negate = false;
    bool relative = false;    // indexed by a0.x (or aL)
    int relativeComponent = 0;
    int relativeType = kRegAddrOrTexture;
};

struct ShaderDestination {
    int type = 0;
    unsigned index = 0;
    unsigned mask = 0xF;  // x = 1, y = 2, z = 4, w = 8
    bool saturate = false;
};

struct ShaderInstruction {
    int opcode = kOpNop;
    unsigned control = 0;  // bits 16-23 of the opcode token (texld project/bias)
    bool hasDestination = false;
    ShaderDestination destination;
    std::vector<ShaderSource> sources;
    // DCL: usage and usage index (inputs) or texture type (samplers).
    unsigned usage = 0, usageIndex = 0, textureType = 0;
    // DEF, DEFI, DEFB: the values.
    DWORD values[4] = {};
};

struct ShaderCode {
    bool pixel = false;
    std::vector<ShaderInstruction> instructions;
    std::vector<DWORD> constantTable;  // the "CTAB" comment's body, if any
};

// Reads `count` tokens. False, with a reason, for anything but complete,
// well-formed vs_2_0 or ps_2_0 code that ends within the count.
bool ParseShader(DWORD const* tokens, std::size_t count, ShaderCode* code, std::string* error);

}  // namespace platform::d3d9
