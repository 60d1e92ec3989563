// The shader packs. The program carries no packs yet: expanding fails and the
// engine draws with the fixed-function stages.
#include "OvGraphicsShaderPack.h"

namespace ovkit {

SHADER_PACK_STATE ShaderPacks{};

int ExpandShaderPacks()
{
    return ShaderPacks.expanded != 0 ? 1 : 0;
}

int FreeShaderPacks()
{
    ShaderPacks = SHADER_PACK_STATE{};
    return 1;
}

void const* FindFixedShaderCode(char const*, std::size_t* size)
{
    if (size != nullptr) {
        *size = 0;
    }
    return nullptr;
}

}  // namespace ovkit
