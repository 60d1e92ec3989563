// The shader-constant set: banks, the registers each bank uses, the owner of
// every register and the device copy. Only registers whose owner or value
// changed reach the device, in runs, so switching between the engine's own
// constants (bank 0) and a filter's (banks 1 and 3) costs a few device calls.
#include "OvGraphicsShaderConstants.h"

#include <cstring>

#include "OvGraphicsDevice.h"

namespace ovkit {

using namespace platform;

// Layers four banks of shader constants over one device register file, the highest applied bank
// that uses a register normally supplying its value. Values are stored per bank, an owner map says
// which bank a register is taken from, and deviceCopy mirrors what the device should hold.
// SetShaderConstants, ResetShaderConstants and SetShaderConstantUseState settle the owners first
// and then send registers through WriteShaderConstantsToDevice. A set must go through
// InitShaderConstantSet before use, and a bank's values stay in memory until
// SetShaderConstantUseState applies that bank.
SHADER_CONSTANT_SET ShaderConstants{};

namespace {

struct TYPE_SHAPE {
    int registers;
    int unitSize;
};

// Indexed by SHADER_CONSTANT_TYPE, so the order must follow the enum. Unit sizes are bytes per
// register: 16 for four floats or ints, 4 for one BOOL.
constexpr TYPE_SHAPE TypeShapes[SHADER_CONSTANT_TYPE_COUNT] = {
    {256, 16}, {16, 16}, {16, 4}, {224, 16}, {16, 16}, {16, 4},
};

bool ValidType(int type) { return type >= 0 && type < SHADER_CONSTANT_TYPE_COUNT; }
bool ValidBank(int bank) { return bank >= 0 && bank < SHADER_CONSTANT_BANK_COUNT; }

std::uint8_t* Register(SHADER_CONSTANT_SET* set, int type, int bank, int index)
{
    return set->banks[type][bank].data + static_cast<std::size_t>(index) * TypeShapes[type].unitSize;
}

// The value the device should hold for a register: its owner's, or what it holds.
std::uint8_t const* OwnedValue(SHADER_CONSTANT_SET* set, int type, int index)
{
    std::uint8_t const owner = set->owner[type][index];
    // With no owner the answer is the device copy itself, so gathering such a register leaves its
    // value as it was.
    if (owner == SHADER_CONSTANT_NO_OWNER) {
        return set->deviceCopy[type] + static_cast<std::size_t>(index) * TypeShapes[type].unitSize;
    }
    return Register(set, type, owner, index);
}

// count is in registers, not bytes or single floats. The default branch serves
// SHADER_CONSTANT_PS_BOOL; callers check the type or loop over the valid ones.
HRESULT WriteDevice(int type, int start, void const* values, int count)
{
    UINT const first = static_cast<UINT>(start);
    UINT const n = static_cast<UINT>(count);
    switch (type) {
    case SHADER_CONSTANT_VS_FLOAT:
        return DeviceSetVertexShaderConstantF(first, static_cast<float const*>(values), n);
    case SHADER_CONSTANT_VS_INT:
        return DeviceSetVertexShaderConstantI(first, static_cast<int const*>(values), n);
    case SHADER_CONSTANT_VS_BOOL:
        return DeviceSetVertexShaderConstantB(first, static_cast<BOOL const*>(values), n);
    case SHADER_CONSTANT_PS_FLOAT:
        return DeviceSetPixelShaderConstantF(first, static_cast<float const*>(values), n);
    case SHADER_CONSTANT_PS_INT:
        return DeviceSetPixelShaderConstantI(first, static_cast<int const*>(values), n);
    default:
        return DeviceSetPixelShaderConstantB(first, static_cast<BOOL const*>(values), n);
    }
}

bool InTypeRange(int type, int start, int count)
{
    // Subtracting count instead of adding it to start avoids integer overflow. With 16 registers,
    // start 14 and count 2 pass (14 <= 14), while count 3 fails (14 <= 13).
    return start >= 0 && count >= 0 && start <= TypeShapes[type].registers - count;
}

}  // namespace

int ShaderConstantRegisterCount(int type) { return ValidType(type) ? TypeShapes[type].registers : 0; }

int InitShaderConstantSet(SHADER_CONSTANT_SET* set)
{
    std::memset(set, 0, sizeof *set);
    for (int type = 0; type < SHADER_CONSTANT_TYPE_COUNT; ++type) {
        for (SHADER_CONSTANT_BANK& bank : set->banks[type]) {
            bank.registerCount = TypeShapes[type].registers;
            bank.unitSize = TypeShapes[type].unitSize;
        }
        // The clearing above left every owner at 0, which would mean bank 0. No bank is applied
        // yet, so the owners must be set to the no-owner value.
        std::memset(set->owner[type], SHADER_CONSTANT_NO_OWNER, sizeof set->owner[type]);
    }
    return 0;
}

// Adds or cuts [start, start + count) while keeping the list sorted and its ranges apart. Adding 4
// to 8 to [0, 4) and [8, 12) gives the single range [0, 12); cutting 4 to 8 from that gives the
// two back. The bounds are not checked here, so the caller must keep them within the type's
// registers.
int AddShaderConstantUsedRange(SHADER_CONSTANT_RANGE_LIST* list, int add, int start, int count)
{
    if (count <= 0) {
        return 0;
    }
    int const end = start + count;
    // Rebuild into a copy: ranges before, the united or cut part, ranges after.
    SHADER_CONSTANT_RANGE_LIST result{};
    // Drops empty ranges, so the cutting branch can push both remainders without testing whether
    // anything is left on either side.
    auto push = [&result](int s, int e) {
        if (s < e && result.count < SHADER_CONSTANT_MAX_REGISTERS) {
            result.ranges[result.count].start = static_cast<std::uint16_t>(s);
            result.ranges[result.count].end = static_cast<std::uint16_t>(e);
            ++result.count;
        }
    };
    if (add != 0) {
        int unitedStart = start;
        int unitedEnd = end;
        bool placed = false;
        for (int i = 0; i < list->count; ++i) {
            int const s = list->ranges[i].start;
            int const e = list->ranges[i].end;
            if (e < unitedStart) {
                push(s, e);
            } else if (s > unitedEnd) {
                // The first range past the united one fixes its place; pushing it here keeps the
                // result sorted.
                if (!placed) {
                    push(unitedStart, unitedEnd);
                    placed = true;
                }
                push(s, e);
            } else {  // overlaps or touches
                // Absorbing a range widens the united one, and later ranges are compared with the
                // wider bounds, so one addition can swallow several neighbours.
                unitedStart = s < unitedStart ? s : unitedStart;
                unitedEnd = e > unitedEnd ? e : unitedEnd;
            }
        }
        if (!placed) {
            push(unitedStart, unitedEnd);
        }
    } else {
        for (int i = 0; i < list->count; ++i) {
            int const s = list->ranges[i].start;
            int const e = list->ranges[i].end;
            if (e <= start || s >= end) {
                push(s, e);
                continue;
            }
            push(s, start);
            push(end, e);
        }
    }
    *list = result;
    return 0;
}

// Overwrites what the map already holds. SetShaderConstantUseState relies on this by filling banks
// in ascending order, which leaves the highest one as owner.
int FillShaderConstantUseMap(SHADER_CONSTANT_RANGE_LIST const* list, std::uint8_t* map, std::uint8_t value)
{
    for (int i = 0; i < list->count; ++i) {
        for (int r = list->ranges[i].start; r < list->ranges[i].end; ++r) {
            map[r] = value;
        }
    }
    return 0;
}

// Updates the device copy first and sends from it. Without programmable shaders or a created
// device only the copy changes, and UploadShaderConstantDeviceCopy can send it later. An invalid
// type or range is ignored and still returns 0.
int WriteShaderConstantsToDevice(void const* values, int start, SHADER_CONSTANT_SET* set, int type, int count)
{
    if (!ValidType(type) || count <= 0 || !InTypeRange(type, start, count)) {
        return 0;
    }
    int const unit = TypeShapes[type].unitSize;
    std::uint8_t* copy = set->deviceCopy[type] + static_cast<std::size_t>(start) * unit;
    if (values != nullptr) {
        std::memmove(copy, values, static_cast<std::size_t>(count) * unit);
    } else {
        for (int i = 0; i < count; ++i) {
            // memmove, because a register without an owner has its source and destination at the
            // same address.
            std::memmove(copy + static_cast<std::size_t>(i) * unit, OwnedValue(set, type, start + i),
                         static_cast<std::size_t>(unit));
        }
    }
    if (D3D9.programmableShaders != 0 && IsDeviceCreated() != 0) {
        WriteDevice(type, start, copy, count);
    }
    return 0;
}

// Stores the values in the bank whether or not it is applied. With addRange 0 the registers are
// not entered in the used ranges, so a later SetShaderConstantUseState does not pick this bank as
// their owner on account of this call.
int SetShaderConstants(SHADER_CONSTANT_SET* set, int type, int bank, int start, void const* values, int count,
                       int addRange)
{
    if (!ValidType(type) || !ValidBank(bank) || !InTypeRange(type, start, count) || (count > 0 && values == nullptr)) {
        return -1;
    }
    if (count == 0) {
        return 0;
    }
    SHADER_CONSTANT_BANK& target = set->banks[type][bank];
    if (addRange != 0) {
        AddShaderConstantUsedRange(&target.used, 1, start, count);
    }
    int const unit = TypeShapes[type].unitSize;
    std::memcpy(Register(set, type, bank, start), values, static_cast<std::size_t>(count) * unit);
    std::memset(target.setMap + start, 1, static_cast<std::size_t>(count));
    if (set->applied[bank] == 0) {
        return 0;
    }
    // A higher bank keeps its registers. If bank 0 writes registers 0 to 3 while bank 1 owns
    // register 2, bank 0 takes 0, 1 and 3, and the null below makes the write gather each value
    // from its owner. The bank's data must therefore be stored before this point.
    bool higherOwned = false;
    for (int r = start; r < start + count; ++r) {
        std::uint8_t& owner = set->owner[type][r];
        if (owner != SHADER_CONSTANT_NO_OWNER && owner > bank) {
            higherOwned = true;
        } else {
            owner = static_cast<std::uint8_t>(bank);
        }
    }
    return WriteShaderConstantsToDevice(higherOwned ? nullptr : values, start, set, type, count);
}

// Withdraws registers from a bank. Each one the bank owned passes to the next lower applied bank
// that has set it; if there is none it loses its owner and the device keeps the last value. The
// bytes in the bank stay, but setMap no longer counts them as set.
int ResetShaderConstants(SHADER_CONSTANT_SET* set, int type, int bank, int start, int count)
{
    if (!ValidType(type) || !ValidBank(bank) || !InTypeRange(type, start, count)) {
        return -1;
    }
    if (count == 0) {
        return 0;
    }
    SHADER_CONSTANT_BANK& target = set->banks[type][bank];
    AddShaderConstantUsedRange(&target.used, 0, start, count);
    std::memset(target.setMap + start, 0, static_cast<std::size_t>(count));
    bool moved = false;
    for (int r = start; r < start + count; ++r) {
        std::uint8_t& owner = set->owner[type][r];
        if (owner != bank) {
            continue;
        }
        owner = SHADER_CONSTANT_NO_OWNER;
        for (int lower = bank - 1; lower >= 0; --lower) {
            if (set->applied[lower] != 0 && set->banks[type][lower].setMap[r] != 0) {
                owner = static_cast<std::uint8_t>(lower);
                moved = true;
                break;
            }
        }
    }
    // Sends the whole requested range, not just the registers that moved; the others are gathered
    // again from their present owner or the device copy.
    if (moved) {
        WriteShaderConstantsToDevice(nullptr, start, set, type, count);
    }
    return 0;
}

// Bit n of the mask applies bank n, so mask 3 applies banks 0 and 1, with bank 1 winning where
// both use a register. Owners are rebuilt from the used ranges, and an unchanged mask returns at
// once.
int SetShaderConstantUseState(SHADER_CONSTANT_SET* set, int mask)
{
    if (mask == set->useMask) {
        return 0;
    }
    set->useMask = mask;
    for (int bank = 0; bank < SHADER_CONSTANT_BANK_COUNT; ++bank) {
        set->applied[bank] = (mask >> bank) & 1;
    }
    for (int type = 0; type < SHADER_CONSTANT_TYPE_COUNT; ++type) {
        std::uint8_t owners[SHADER_CONSTANT_MAX_REGISTERS];
        std::memset(owners, SHADER_CONSTANT_NO_OWNER, sizeof owners);
        for (int bank = 0; bank < SHADER_CONSTANT_BANK_COUNT; ++bank) {
            if (set->applied[bank] != 0) {
                FillShaderConstantUseMap(&set->banks[type][bank].used, owners, static_cast<std::uint8_t>(bank));
            }
        }
        int const registers = TypeShapes[type].registers;
        int runStart = -1;
        // Runs one step past the last register so that a run reaching the end is still written. If
        // only registers 2 and 3 change owner, the run opens at 2 and is sent at 4 with a count of
        // 2.
        for (int r = 0; r <= registers; ++r) {
            bool const changed = r < registers && owners[r] != set->owner[type][r] &&
                                 owners[r] != SHADER_CONSTANT_NO_OWNER;
            // The owner is stored before any run containing this register is written, because the
            // write looks values up through set->owner. A register left without an owner is not
            // sent, so the device keeps its old value.
            if (r < registers) {
                set->owner[type][r] = owners[r];
            }
            if (changed && runStart < 0) {
                runStart = r;
            } else if (!changed && runStart >= 0) {
                WriteShaderConstantsToDevice(nullptr, runStart, set, type, r - runStart);
                runStart = -1;
            }
        }
    }
    return 0;
}

// Calls WriteDevice directly for the full register count of each type, since the copy is itself
// the source and needs no update.
int UploadShaderConstantDeviceCopy(SHADER_CONSTANT_SET* set)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    for (int type = 0; type < SHADER_CONSTANT_TYPE_COUNT; ++type) {
        WriteDevice(type, 0, set->deviceCopy[type], TypeShapes[type].registers);
    }
    return 0;
}

// Bank 0 is the lowest, so a register owned by a higher bank keeps that bank's value on the
// device. count is in registers: for a float type, 2 reads eight floats.
int SetEngineConstantsF(int type, int start, float const* values, int count)
{
    return SetShaderConstants(&ShaderConstants, type, 0, start, values, count, 1);
}

// The type decides how much is read: one int per register for the bool types, which fits their
// 4-byte unit, and four for the int types.
int SetEngineConstantsB(int type, int start, int const* values, int count)
{
    return SetShaderConstants(&ShaderConstants, type, 0, start, values, count, 1);
}

}  // namespace ovkit
