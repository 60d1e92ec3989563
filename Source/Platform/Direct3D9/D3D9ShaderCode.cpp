// Reading and checking shader model 2.0 token streams.
#include "D3D9ShaderCode.h"

namespace platform::d3d9 {

namespace {

// What an instruction takes.
struct OpcodeInfo {
    int opcode;
    char const* name;
    int destinations;  // 0 or 1
    int sources;
    // The shader kinds that accept the instruction. ParseShader treats an opcode of the wrong kind
    // like an unknown one.
    bool vertex, pixel;
};

// The dcl and def families are missing because ParseShader reads their differently shaped operands
// itself. texkill lists its register as a destination, since it is encoded as one, although it is
// read. A new entry also needs a look at the register checks below, which know some opcodes by
// name.
constexpr OpcodeInfo kOpcodes[] = {
    {kOpNop, "nop", 0, 0, true, true},       {kOpMov, "mov", 1, 1, true, true},
    {kOpAdd, "add", 1, 2, true, true},       {kOpSub, "sub", 1, 2, true, true},
    {kOpMad, "mad", 1, 3, true, true},       {kOpMul, "mul", 1, 2, true, true},
    {kOpRcp, "rcp", 1, 1, true, true},       {kOpRsq, "rsq", 1, 1, true, true},
    {kOpDp3, "dp3", 1, 2, true, true},       {kOpDp4, "dp4", 1, 2, true, true},
    {kOpMin, "min", 1, 2, true, true},       {kOpMax, "max", 1, 2, true, true},
    {kOpSlt, "slt", 1, 2, true, false},      {kOpSge, "sge", 1, 2, true, false},
    {kOpExp, "exp", 1, 1, true, true},       {kOpLog, "log", 1, 1, true, true},
    {kOpLit, "lit", 1, 1, true, false},      {kOpDst, "dst", 1, 2, true, false},
    {kOpLrp, "lrp", 1, 3, true, true},       {kOpFrc, "frc", 1, 1, true, true},
    {kOpM4x4, "m4x4", 1, 2, true, true},     {kOpM4x3, "m4x3", 1, 2, true, true},
    {kOpM3x4, "m3x4", 1, 2, true, true},     {kOpM3x3, "m3x3", 1, 2, true, true},
    {kOpM3x2, "m3x2", 1, 2, true, true},     {kOpCall, "call", 0, 1, true, false},
    {kOpCallNz, "callnz", 0, 2, true, false}, {kOpLoop, "loop", 0, 2, true, false},
    {kOpRet, "ret", 0, 0, true, false},      {kOpEndLoop, "endloop", 0, 0, true, false},
    {kOpLabel, "label", 0, 1, true, false},  {kOpPow, "pow", 1, 2, true, true},
    {kOpCrs, "crs", 1, 2, true, true},       {kOpSgn, "sgn", 1, 3, true, false},
    {kOpAbs, "abs", 1, 1, true, true},       {kOpNrm, "nrm", 1, 1, true, true},
    {kOpSinCos, "sincos", 1, 3, true, true}, {kOpRep, "rep", 0, 1, true, false},
    {kOpEndRep, "endrep", 0, 0, true, false}, {kOpIf, "if", 0, 1, true, false},
    {kOpElse, "else", 0, 0, true, false},    {kOpEndIf, "endif", 0, 0, true, false},
    {kOpMova, "mova", 1, 1, true, false},    {kOpTexKill, "texkill", 1, 0, false, true},
    {kOpTex, "texld", 1, 2, false, true},    {kOpExpP, "expp", 1, 1, true, true},
    {kOpLogP, "logp", 1, 1, true, true},     {kOpCmp, "cmp", 1, 3, false, true},
    {kOpDp2Add, "dp2add", 1, 3, false, true},
};

// A linear search, null when the opcode is not in the table.
OpcodeInfo const* FindOpcode(int opcode)
{
    for (OpcodeInfo const& info : kOpcodes) {
        if (info.opcode == opcode) {
            return &info;
        }
    }
    return nullptr;
}

// Declarations and constant definitions count towards this as well. Comments do not.
constexpr int kMaxInstructions = 1024;

// The type is split in the token: its low three bits sit at 28 to 30 and its high two at 11 and
// 12. 0xA0000800 gives 2 from the top and 8 from the middle, so type 10.
int RegisterType(DWORD token) { return static_cast<int>(((token >> 28) & 7) | ((token >> 8) & 0x18)); }

// A cursor over the tokens that also carries the error text, so that nested readers can just
// return false.
class Reader {
public:
    Reader(DWORD const* tokens, std::size_t count, std::string* error) : tokens_(tokens), count_(count), error_(error) {}

    // The first reason wins: an outer reader may report again on its way out without hiding the
    // precise cause, provided the string was empty at the start. The position is the next unread
    // token, so a token refused right after being read is reported one further on.
    bool Fail(std::string const& why)
    {
        if (error_ != nullptr && error_->empty()) {
            *error_ = why + " at token " + std::to_string(at_);
        }
        return false;
    }
    bool Next(DWORD* token)
    {
        // Running out of tokens counts as a missing END, because a well-formed stream stops at
        // that token before the count is used up.
        if (at_ >= count_) {
            return Fail("no END within the code");
        }
        *token = tokens_[at_++];
        return true;
    }
    // Parameter tokens have bit 31 set and instruction tokens have it clear. Testing it here
    // catches an instruction that has too few operands before the next one is taken for a
    // parameter.
    bool Parameter(DWORD* token)
    {
        if (!Next(token)) {
            return false;
        }
        return (*token & 0x80000000u) != 0 || Fail("parameter token without its marker bit");
    }
    std::size_t At() const { return at_; }
    // Does no range check. Callers compare with Left first, which also keeps Left from going below
    // zero.
    void Skip(std::size_t n) { at_ += n; }
    std::size_t Left() const { return count_ - at_; }
    DWORD const* Here() const { return tokens_ + at_; }

private:
    DWORD const* tokens_;
    std::size_t count_;
    std::size_t at_ = 0;
    std::string* error_;
};

// Checks the register's range for the shader kind and whether this instruction may read it at all.
// Anything not listed, such as an output register, is refused.
bool CheckSourceRegister(ShaderCode const& code, int op, ShaderSource const& s)
{
    bool vs = !code.pixel;
    switch (s.type) {
    case kRegTemp: return s.index < 12;
    case kRegInput: return s.index < (vs ? 16u : 2u);
    // For a relative operand this covers the base number alone. What a0 or aL adds is known only
    // when the shader runs.
    case kRegConst: return s.index < (vs ? 256u : 224u);
    // One type number means a0 in vertex shaders and t# in pixel shaders. As a plain source it is
    // accepted for pixel shaders only. The a0 of a relative operand is checked in ReadSource
    // instead.
    case kRegAddrOrTexture: return !vs && s.index < 8;
    // Integer and boolean constants exist for flow control, so arithmetic cannot read them.
    case kRegConstInt: return vs && s.index < 16 && (op == kOpLoop || op == kOpRep);
    case kRegConstBool: return vs && s.index < 16 && (op == kOpIf || op == kOpCallNz);
    case kRegSampler: return !vs && s.index < 16 && op == kOpTex;
    case kRegLoop: return vs && s.index == 0 && op == kOpLoop;
    case kRegLabel: return vs && s.index < 16 && (op == kOpCall || op == kOpCallNz || op == kOpLabel);
    default: return false;
    }
}

// Flow instructions take their operands by position: call l#, callnz l#, b#,
// loop aL, i#, and so on. -1 where any register the version allows will do.
int FlowOperandType(int op, std::size_t position)
{
    // CheckSourceRegister permits several kinds for callnz and loop without regard to order. This
    // pins each kind to its place, so callnz b0, l1 is refused.
    switch (op) {
    case kOpCall:
    case kOpLabel: return kRegLabel;
    case kOpCallNz: return position == 0 ? kRegLabel : kRegConstBool;
    case kOpIf: return kRegConstBool;
    case kOpRep: return kRegConstInt;
    case kOpLoop: return position == 0 ? kRegLoop : kRegConstInt;
    default: return -1;
    }
}

// Instructions with special targets are settled in the switch, and the rest fall through to the
// general rule for outputs and temporaries.
bool CheckDestinationRegister(ShaderCode const& code, int op, ShaderDestination const& d)
{
    bool vs = !code.pixel;
    switch (op) {
    case kOpDcl:
        // Vertex shaders declare inputs only. Pixel shaders declare colours, texture coordinates
        // and samplers.
        if (vs) {
            return d.type == kRegInput && d.index < 16;
        }
        return (d.type == kRegInput && d.index < 2) || (d.type == kRegAddrOrTexture && d.index < 8) ||
               (d.type == kRegSampler && d.index < 16);
    case kOpDef: return d.type == kRegConst && d.index < (vs ? 256u : 224u);
    case kOpDefI: return vs && d.type == kRegConstInt && d.index < 16;
    case kOpDefB: return vs && d.type == kRegConstBool && d.index < 16;
    // The one way to write a0: the general rule below leaves the address register out, so mov a0
    // fails.
    case kOpMova: return vs && d.type == kRegAddrOrTexture && d.index == 0;
    // Temporaries go up to r11 and coordinates up to t7, so the limit depends on the kind of
    // register.
    case kOpTexKill: return !vs && (d.type == kRegTemp || d.type == kRegAddrOrTexture) && d.index < (d.type == kRegTemp ? 12u : 8u);
    default: break;
    }
    if (d.type == kRegTemp) {
        return d.index < 12;
    }
    if (vs) {
        // Position, fog and point size share the first type, followed by two colours and eight
        // texture coordinates.
        return (d.type == kRegRastOut && d.index < 3) || (d.type == kRegAttrOut && d.index < 2) ||
               (d.type == kRegTexCrdOut && d.index < 8);
    }
    return (d.type == kRegColorOut && d.index < 4) || (d.type == kRegDepthOut && d.index == 0);
}

// Decodes the bit fields and refuses what cannot be represented. Whether the register suits the
// instruction is left to CheckDestinationRegister.
bool ReadDestination(Reader& r, ShaderCode const& code, ShaderDestination* d)
{
    DWORD token = 0;
    if (!r.Parameter(&token)) {
        return false;
    }
    d->type = RegisterType(token);
    d->index = token & 0x7FF;
    d->mask = (token >> 16) & 0xF;
    unsigned modifier = (token >> 20) & 0xF;
    if ((token & (1u << 13)) != 0) {
        return r.Fail("relative destination");
    }
    if (((token >> 24) & 0xF) != 0) {
        return r.Fail("shift scale on a destination");
    }
    // Vertex shaders allow no modifier, pixel shaders the lowest three bits. Modifier 3 passes for
    // a pixel shader, but only its lowest bit, saturate, is kept.
    if ((modifier & ~(code.pixel ? 7u : 0u)) != 0) {
        return r.Fail("destination modifier not in this version");
    }
    d->saturate = (modifier & 1) != 0;
    // Applies to declarations and texkill too, since they are read through this function.
    if (d->mask == 0) {
        return r.Fail("empty write mask");
    }
    return true;
}

// Reads one operand, plus the address token that follows it when the operand is relative. A
// relative source therefore takes two tokens of the instruction's length.
bool ReadSource(Reader& r, ShaderCode const& code, ShaderSource* s)
{
    DWORD token = 0;
    if (!r.Parameter(&token)) {
        return false;
    }
    s->type = RegisterType(token);
    s->index = token & 0x7FF;
    // Two bits per component with x lowest, so 0xE4 is the plain order x, y, z, w.
    s->swizzle = (token >> 16) & 0xFF;
    unsigned modifier = (token >> 24) & 0xF;
    // 0 is none and 1 is negate. Higher values belong to other shader versions.
    if (modifier > 1) {
        return r.Fail("source modifier not in this version");
    }
    s->negate = modifier == 1;
    if ((token & (1u << 13)) != 0) {
        // Only vertex shaders index constants, by a0 or aL.
        DWORD address = 0;
        // The address token is read only after the first two tests have passed. If reading it
        // fails, Parameter's own message stays, because Fail keeps the first.
        if (code.pixel || s->type != kRegConst || !r.Parameter(&address)) {
            return r.Fail("relative addressing not allowed here");
        }
        int type = RegisterType(address);
        // Both registers exist once, so any index other than 0 is malformed.
        if ((type != kRegAddrOrTexture && type != kRegLoop) || (address & 0x7FF) != 0) {
            return r.Fail("relative addressing by a register other than a0 or aL");
        }
        s->relative = true;
        s->relativeType = type;
        // Bits 16 and 17 are the first swizzle selector: 0 for a0.x up to 3 for a0.w.
        s->relativeComponent = static_cast<int>((address >> 16) & 3);
    }
    return true;
}

}  // namespace

// What translation relies on beyond single instructions: texld reads a
// declared sampler with a temporary or coordinate register, blocks nest
// properly, and every call names a label that exists.
static bool CheckStructure(ShaderCode const& code, Reader& r)
{
    // One bit per register. The register checks have already limited these indices to below 16, so
    // the shifts stay within the word.
    unsigned samplers = 0, labels = 0, called = 0, inputs = 0;
    std::vector<int> blocks;
    for (ShaderInstruction const& in : code.instructions) {
        if (in.opcode == kOpDcl && in.destination.type == kRegSampler) {
            samplers |= 1u << in.destination.index;
        }
        if (in.opcode == kOpDcl && in.destination.type == kRegInput) {
            inputs |= 1u << in.destination.index;
        }
        for (ShaderSource const& s : in.sources) {
            // Follows the order of the stream, so a declaration placed after the first read does
            // not count. Pixel inputs are not held to this.
            if (!code.pixel && s.type == kRegInput && ((inputs >> s.index) & 1) == 0) {
                return r.Fail("vertex input read before its declaration");
            }
        }
        switch (in.opcode) {
        case kOpTex:
            // Both sources are present because the opcode table gives texld two. The sampler must
            // have been declared earlier in the stream, and the result must go to a temporary.
            if (in.sources[1].type != kRegSampler || ((samplers >> in.sources[1].index) & 1) == 0 ||
                (in.sources[0].type != kRegTemp && in.sources[0].type != kRegAddrOrTexture) || in.destination.type != kRegTemp) {
                return r.Fail("texld without a declared sampler");
            }
            break;
        case kOpIf:
        case kOpRep:
        case kOpLoop:
            // One limit shared by if, rep and loop, counted together.
            if (blocks.size() >= 8) {
                return r.Fail("blocks nested too deep");
            }
            blocks.push_back(in.opcode);
            break;
        case kOpElse:
            if (blocks.empty() || blocks.back() != kOpIf) {
                return r.Fail("else outside an if");
            }
            // Changing the open block to else makes a second else fail the test above, while endif
            // still accepts it.
            blocks.back() = kOpElse;
            break;
        case kOpEndIf:
        case kOpEndRep:
        case kOpEndLoop: {
            // -1 equals no opcode, so an end without any open block fails to match and pop_back is
            // not reached on an empty list.
            int open = blocks.empty() ? -1 : blocks.back();
            bool matches = in.opcode == kOpEndIf ? (open == kOpIf || open == kOpElse)
                           : in.opcode == kOpEndRep ? open == kOpRep
                                                    : open == kOpLoop;
            if (!matches) {
                return r.Fail("block end without its start");
            }
            blocks.pop_back();
            break;
        }
        case kOpLabel:
            // Labels start subroutines, so they stand outside every block, and each number may be
            // used once.
            if (!blocks.empty() || ((labels >> in.sources[0].index) & 1) != 0) {
                return r.Fail("label inside a block or twice");
            }
            labels |= 1u << in.sources[0].index;
            break;
        case kOpRet:
            if (!blocks.empty()) {
                return r.Fail("return inside a block");
            }
            break;
        case kOpCall:
        // Only noted here, because a call may come before its label. CheckSourceRegister and
        // FlowOperandType have made sure that the first source is a label.
        case kOpCallNz: called |= 1u << in.sources[0].index; break;
        default: break;
        }
    }
    if (!blocks.empty()) {
        return r.Fail("block without its end");
    }
    // Calls to l1 and l2 give 0b110. If only l1 exists, 0b100 is left over and the shader is
    // refused.
    if ((called & ~labels) != 0) {
        return r.Fail("call of a missing label");
    }
    return true;
}

// Reads one instruction per round, checking each as it comes, then looks at the structure of the
// whole. On failure the code holds what was read so far and must not be used. The error string
// should be empty on entry, or the reason is not recorded.
bool ParseShader(DWORD const* tokens, std::size_t count, ShaderCode* code, std::string* error)
{
    *code = {};
    Reader r(tokens, count, error);
    DWORD version = 0;
    // The null test comes first, because Next would read through the pointer.
    if (tokens == nullptr || !r.Next(&version)) {
        return r.Fail("no version token");
    }
    if (version == D3DVS_VERSION(2, 0)) {
        code->pixel = false;
    } else if (version == D3DPS_VERSION(2, 0)) {
        code->pixel = true;
    } else {
        return r.Fail("not vs_2_0 or ps_2_0");
    }
    for (;;) {
        DWORD token = 0;
        if (!r.Next(&token)) {
            return false;
        }
        // Tokens after END are not looked at, so count may be larger than the shader.
        if (token == D3DSIO_END) {
            break;
        }
        if ((token & 0xFFFF) == D3DSIO_COMMENT) {
            if ((token & 0x80000000u) != 0) {
                return r.Fail("malformed comment");
            }
            // The length stands in bits 16 to 30 and leaves out the comment token itself.
            std::size_t length = (token >> 16) & 0x7FFF;
            if (length > r.Left()) {
                return r.Fail("comment past the end");
            }
            // The constant table travels inside a comment. It is kept with its CTAB mark as the
            // first word, and a later table replaces an earlier one.
            if (length > 0 && r.Here()[0] == MAKEFOURCC('C', 'T', 'A', 'B')) {
                code->constantTable.assign(r.Here(), r.Here() + length);
            }
            r.Skip(length);
            continue;
        }
        if ((token & 0x80000000u) != 0) {
            return r.Fail("parameter token where an instruction belongs");
        }
        // Bit 28 marks predication and bit 30 co-issue.
        if ((token & 0x50000000u) != 0) {
            return r.Fail("predication or co-issue not in this version");
        }
        if (code->instructions.size() >= kMaxInstructions) {
            return r.Fail("too many instructions");
        }
        ShaderInstruction in;
        in.opcode = static_cast<int>(token & 0xFFFF);
        in.control = (token >> 16) & 0xFF;
        // The number of parameter tokens that follow. 0x02000001 is opcode 1, mov, with 2 of them:
        // a destination and a source.
        std::size_t length = (token >> 24) & 0xF;
        std::size_t start = r.At();
        if (length > r.Left()) {
            return r.Fail("instruction past the end");
        }
        switch (in.opcode) {
        case kOpDcl: {
            DWORD declaration = 0;
            // dcl puts its description token ahead of the register, unlike the other instructions.
            if (!r.Parameter(&declaration) || !ReadDestination(r, *code, &in.destination)) {
                return false;
            }
            in.hasDestination = true;
            in.usage = declaration & 0x1F;
            in.usageIndex = (declaration >> 16) & 0xF;
            in.textureType = (declaration >> 27) & 0xF;
            // 2, 3 and 4 are flat, cube and volume. 0x90000000 shifted down by 27 and masked gives
            // 2, a flat texture.
            if (in.destination.type == kRegSampler && (in.textureType < 2 || in.textureType > 4)) {
                return r.Fail("sampler of an unknown kind");
            }
            break;
        }
        case kOpDef:
        case kOpDefI:
        case kOpDefB: {
            if (!ReadDestination(r, *code, &in.destination)) {
                return false;
            }
            in.hasDestination = true;
            // defb defines a single boolean, def and defi four components.
            std::size_t values = in.opcode == kOpDefB ? 1 : 4;
            if (values > r.Left()) {
                return r.Fail("definition past the end");
            }
            // These are raw values, so they bypass Parameter: the float 1.0 is 0x3F800000 and has
            // no marker bit.
            for (std::size_t i = 0; i < values; ++i) {
                in.values[i] = r.Here()[i];
            }
            r.Skip(values);
            break;
        }
        default: {
            OpcodeInfo const* info = FindOpcode(in.opcode);
            if (info == nullptr || !(code->pixel ? info->pixel : info->vertex)) {
                return r.Fail("unknown opcode " + std::to_string(in.opcode));
            }
            // texld may set its two lowest control bits, for projection and bias. Elsewhere the
            // field must be zero.
            if (in.opcode == kOpTex ? (in.control & ~3u) != 0 : in.control != 0) {
                return r.Fail("controls not allowed on this instruction");
            }
            if (info->destinations == 1) {
                if (!ReadDestination(r, *code, &in.destination)) {
                    return false;
                }
                in.hasDestination = true;
            }
            for (int i = 0; i < info->sources; ++i) {
                ShaderSource s;
                if (!ReadSource(r, *code, &s)) {
                    return false;
                }
                if (!CheckSourceRegister(*code, in.opcode, s)) {
                    return r.Fail("bad source register");
                }
                // The number of sources stored so far is the position of this one: 0 for the label
                // of callnz, 1 for its condition.
                int flowType = FlowOperandType(in.opcode, in.sources.size());
                if (flowType >= 0 && s.type != flowType) {
                    return r.Fail("flow operand of the wrong register kind");
                }
                in.sources.push_back(s);
            }
            break;
        }
        }
        // Placed after the switch so that declarations, definitions and ordinary instructions go
        // through the same check.
        if (in.hasDestination && !CheckDestinationRegister(*code, in.opcode, in.destination)) {
            return r.Fail("bad destination register");
        }
        // Compares what was consumed with what the token promised. mov r0, c[a0.x] must state 3,
        // for destination, source and address register. A mismatch would mean the next instruction
        // is read from the wrong place.
        if (r.At() - start != length) {
            return r.Fail("instruction length does not match its parameters");
        }
        code->instructions.push_back(in);
    }
    // Runs once the stream is complete, so an error from here gives the position after END and not
    // that of the instruction at fault.
    return CheckStructure(*code, r);
}

}  // namespace platform::d3d9
