// The one set of shader constants through which every engine part writes
// vertex- and pixel-shader constants: six types in four banks each, with the
// registers each bank uses, the bank whose value the device holds for every
// register, and a copy of what was last written to the device.
#pragma once

#include <cstdint>

namespace ovkit {

enum SHADER_CONSTANT_TYPE {
    SHADER_CONSTANT_VS_FLOAT = 0,  // 256 registers of four floats
    SHADER_CONSTANT_VS_INT = 1,    // 16 of four ints
    SHADER_CONSTANT_VS_BOOL = 2,   // 16 of one int
    SHADER_CONSTANT_PS_FLOAT = 3,  // 224 of four floats
    SHADER_CONSTANT_PS_INT = 4,    // 16 of four ints
    SHADER_CONSTANT_PS_BOOL = 5,   // 16 of one int
};

inline constexpr int SHADER_CONSTANT_TYPE_COUNT = 6;
inline constexpr int SHADER_CONSTANT_BANK_COUNT = 4;
inline constexpr int SHADER_CONSTANT_MAX_REGISTERS = 256;
inline constexpr int SHADER_CONSTANT_MAX_UNIT = 16;
inline constexpr std::uint8_t SHADER_CONSTANT_NO_OWNER = 255;

// Sorted [start, end) ranges that neither overlap nor touch.
struct SHADER_CONSTANT_RANGE_LIST {
    int count;
    struct {
        std::uint16_t start;
        std::uint16_t end;
    } ranges[SHADER_CONSTANT_MAX_REGISTERS];
};

struct SHADER_CONSTANT_BANK {
    SHADER_CONSTANT_RANGE_LIST used;
    int registerCount;
    int unitSize;
    std::uint8_t data[SHADER_CONSTANT_MAX_REGISTERS * SHADER_CONSTANT_MAX_UNIT];
    std::uint8_t setMap[SHADER_CONSTANT_MAX_REGISTERS];
};

struct SHADER_CONSTANT_SET {
    SHADER_CONSTANT_BANK banks[SHADER_CONSTANT_TYPE_COUNT][SHADER_CONSTANT_BANK_COUNT];
    int applied[SHADER_CONSTANT_BANK_COUNT];
    int useMask;
    std::uint8_t owner[SHADER_CONSTANT_TYPE_COUNT][SHADER_CONSTANT_MAX_REGISTERS];
    std::uint8_t deviceCopy[SHADER_CONSTANT_TYPE_COUNT][SHADER_CONSTANT_MAX_REGISTERS * SHADER_CONSTANT_MAX_UNIT];
};

extern SHADER_CONSTANT_SET ShaderConstants;

int ShaderConstantRegisterCount(int type);

int InitShaderConstantSet(SHADER_CONSTANT_SET* set);
int SetShaderConstantUseState(SHADER_CONSTANT_SET* set, int mask);
// -1 for a type or bank that does not exist or registers past the type's count.
int SetShaderConstants(SHADER_CONSTANT_SET* set, int type, int bank, int start, void const* values, int count,
                       int addRange);
int ResetShaderConstants(SHADER_CONSTANT_SET* set, int type, int bank, int start, int count);
// With null values each register is gathered from the bank that owns it.
int WriteShaderConstantsToDevice(void const* values, int start, SHADER_CONSTANT_SET* set, int type, int count);
int AddShaderConstantUsedRange(SHADER_CONSTANT_RANGE_LIST* list, int add, int start, int count);
int FillShaderConstantUseMap(SHADER_CONSTANT_RANGE_LIST const* list, std::uint8_t* map, std::uint8_t value);
// Writes the whole device copy to the device again (after a reset).
int UploadShaderConstantDeviceCopy(SHADER_CONSTANT_SET* set);

// Bank 0, applied at once: how the engine's own constants are written.
int SetEngineConstantsF(int type, int start, float const* values, int count);
int SetEngineConstantsB(int type, int start, int const* values, int count);

}  // namespace ovkit
