// Handle tables: encoding, check values, slot choice, refusal of bad handles,
// delete callbacks, record resizing and the full-table message.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "OvHandle.h"
#include "OvMemory.h"
#include "LogCapture.h"
#include "Kernel/KernelTestHooks.h"

namespace {

using namespace ovkit;

// Types the engine never registers, one per group of tests: the check counter
// of a type lasts for the whole process.
constexpr int TypeGeneral = 20;
constexpr int TypeSequence = 21;
constexpr int TypeSlots = 22;
constexpr int TypeUnregistered = 23;
constexpr int TypeRecreate = 24;
constexpr int TypeFull = 25;

// The header has to stay the first member: RecordOf and KeepWhenAsked cast between HANDLE_HEADER
// and TestRecord, which holds only while both start at the same address. The tests give
// sizeof(TestRecord) as the registered record size.
struct TestRecord {
    HANDLE_HEADER header;
    int keep;
    int payload;
};

// Process-wide count of KeepWhenAsked calls. SetUp resets it, so a test sees only the calls made
// since its own table was created.
int deleteCallbackCalls = 0;

// Delete callback of the fixture's table: 1 keeps the record alive, 0 lets it be freed. Tests that
// never set keep rely on a new record arriving with it zero.
int KeepWhenAsked(HANDLE_HEADER* record)
{
    ++deleteCallbackCalls;
    return reinterpret_cast<TestRecord*>(record)->keep != 0 ? 1 : 0;
}

int SlotOf(RESOURCE_HANDLE handle) { return handle & 0xFFFF; }
// The check value takes the ten bits above the slot, 16 to 25. The mask also drops the type bits
// that the shift brings down.
int CheckOf(RESOURCE_HANDLE handle) { return (handle >> 16) & 0x3FF; }

// Builds a handle without going through a table, so that tests can form ones that were never
// issued. Type 20, check 1 and slot 3 give 0x50010003. Nothing is masked, so a part that is too
// large spills into the field above it.
RESOURCE_HANDLE MakeHandle(int type, int check, int slot) { return (type << 26) | (check << 16) | slot; }

// Null when the handle is refused. The type is not compared, so the caller must pass a handle
// whose table holds TestRecord records.
TestRecord* RecordOf(RESOURCE_HANDLE handle) { return reinterpret_cast<TestRecord*>(GetHandleRecord(handle)); }

// The handles of the table's list, from the head.
std::vector<RESOURCE_HANDLE> ListOf(int type)
{
    std::vector<RESOURCE_HANDLE> handles;
    HANDLE_TABLE const& table = HandleTables[type];
    // The ends of the list are nodes inside the table itself, so the walk stops at the address of
    // listTail and not at null. An empty list has listHead.next at listTail and gives an empty
    // vector.
    for (HANDLE_LIST_NODE const* node = table.listHead.next; node != &table.listTail; node = node->next) {
        handles.push_back(node->handle);
    }
    return handles;
}

// Gives each test a ten-slot table of TypeGeneral whose records can refuse deletion through keep.
// A test must leave that table registered, because TearDown expects to destroy it.
class HandleTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadWinApiTable();
        deleteCallbackCalls = 0;
        // A failure here is fatal, so the test body does not run without its table.
        ASSERT_EQ(CreateHandleTable(TypeGeneral, sizeof(TestRecord), 10, nullptr, KeepWhenAsked, "テスト"), 0);
    }
    void TearDown() override
    {
        // A record with keep set would make DestroyHandleTable return -1 and leave the table
        // registered, and the SetUp of the next test would then fail to create it. Empty slots
        // hold null and are skipped.
        for (int slot = 0; slot < HandleTables[TypeGeneral].maxCount; ++slot) {
            if (HandleTables[TypeGeneral].records[slot] != nullptr) {
                reinterpret_cast<TestRecord*>(HandleTables[TypeGeneral].records[slot])->keep = 0;
            }
        }
        EXPECT_EQ(DestroyHandleTable(TypeGeneral), 0);
    }
};

TEST(HandleEncoding, CheckValuesRunFromOneTo1022ThenZero)
{
    ASSERT_EQ(CreateHandleTable(TypeSequence, sizeof(TestRecord), 4, nullptr, nullptr, "順番"), 0);
    // The counter lasts for the process: 0 for a fresh type, so its first check value is 1.
    int const start = HandleTables[TypeSequence].checkCounter;

    RESOURCE_HANDLE first = NewHandle(TypeSequence, -1);
    // The modulus is 1023, not 1024: from a counter of 0 the values run 1, 2 and so on to 1022,
    // then 0. The ten-bit value 1023 is thus never issued.
    EXPECT_EQ(first, MakeHandle(TypeSequence, (start + 1) % 1023, 0));
    EXPECT_EQ(HandleTypeOf(first), TypeSequence);
    HANDLE_HEADER* header = GetHandleRecord(first);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->check, (start + 1) % 1023);
    EXPECT_EQ(header->handle, first);
    EXPECT_EQ(header->recordSize, static_cast<int>(sizeof(TestRecord)));
    EXPECT_EQ(header->deleteFlag, nullptr);
    EXPECT_EQ(header->pendingLoads, 0);
    // The node is embedded in the record and points back at it, so this pointer has to follow
    // whenever the record moves.
    EXPECT_EQ(header->node.record, header);
    EXPECT_EQ(header->node.handle, first);
    // Slot 0 must be empty again before the loop, or the next handle would take slot 1.
    ASSERT_EQ(DeleteHandle(first), 0);

    // Creating and deleting again reuses slot 0 with the next check value.
    for (int n = 2; n <= 1025; ++n) {
        // With start at 0, n = 1023 gives check 0, n = 1024 gives 1 and n = 1025 gives 2, so the
        // loop passes the wrap. At n = 1024 the handle has the same value as first.
        RESOURCE_HANDLE handle = NewHandle(TypeSequence, -1);
        ASSERT_EQ(SlotOf(handle), 0);
        ASSERT_EQ(CheckOf(handle), (start + n) % 1023) << "handle number " << n;
        ASSERT_EQ(DeleteHandle(handle), 0);
    }
    // Slot 0 is empty by now, so no check value can match there.
    EXPECT_EQ(GetHandleRecord(first), nullptr);
    EXPECT_EQ(DestroyHandleTable(TypeSequence), 0);
}

// Each case brings a table into a given state and looks at where one more handle lands. A usable
// wanted slot comes first, then the slot after the highest, then the one below the lowest, then
// the first gap.
TEST(HandleSlots, ChoiceFollowsTheRules)
{
    struct Case {
        char const* name;
        int maxCount;
        int created;                 // slots 0..created-1 are made in order
        std::vector<int> freed;      // then these are deleted, in order
        RESOURCE_HANDLE wantedSlot;  // -1: any; else a wanted handle with check 5 at this slot
        int expectedSlot;
    };
    // With 16 slots and 9 freed, the highest falls back to 8 and the next is 9. In a full table of
    // 10 there is nothing above slot 9: freeing 0, 1 and 2 makes 3 the lowest, so 2 is chosen, and
    // freeing only 3 leaves a gap to search for. Wanted slot 1 is taken and 12 does not exist, so
    // both fall back to 3, after the highest.
    Case const cases[] = {
        {"empty table gives slot 0", 10, 0, {}, -1, 0},
        {"after the highest", 16, 5, {}, -1, 5},
        {"freed highest is taken again", 16, 10, {9}, -1, 9},
        {"first free slot when top and bottom are taken", 10, 10, {3}, -1, 3},
        {"slot 0 when slots 1-9 are taken", 10, 10, {0}, -1, 0},
        {"below the lowest", 10, 10, {0, 1, 2}, -1, 2},
        {"emptied table starts at 0 again", 10, 5, {0, 1, 2, 3, 4}, -1, 0},
        {"wanted free slot", 10, 3, {}, 7, 7},
        {"wanted slot taken", 10, 3, {}, 1, 3},
        {"wanted slot beyond the table", 10, 3, {}, 12, 3},
    };
    // A new table for each case keeps the slots of one case from affecting the next. The check
    // counter is not reset by this, which is why it is compared with a value read inside the loop.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(CreateHandleTable(TypeSlots, sizeof(TestRecord), c.maxCount, nullptr, nullptr, "スロット"), 0);
        std::vector<RESOURCE_HANDLE> made;
        for (int i = 0; i < c.created; ++i) {
            made.push_back(NewHandle(TypeSlots, -1));
            // Position i in made holds slot i, and the deletions below index made by slot on the
            // strength of this.
            ASSERT_EQ(SlotOf(made.back()), i);
        }
        for (int slot : c.freed) {
            ASSERT_EQ(DeleteHandle(made[slot]), 0);
        }
        // Read after the setup, since each handle made with -1 moves the counter.
        int counterBefore = HandleTables[TypeSlots].checkCounter;
        RESOURCE_HANDLE wanted = c.wantedSlot < 0 ? -1 : MakeHandle(TypeSlots, 5, c.wantedSlot);
        RESOURCE_HANDLE handle = NewHandle(TypeSlots, wanted);
        ASSERT_GE(handle, 0);
        EXPECT_EQ(SlotOf(handle), c.expectedSlot);
        if (wanted >= 0) {
            // The wanted check value is kept and the counter does not move.
            EXPECT_EQ(CheckOf(handle), 5);
            EXPECT_EQ(HandleTables[TypeSlots].checkCounter, counterBefore);
            // A fallback keeps the type and check value but not the slot: wanting check 5 at slot
            // 1 yields check 5 at slot 3, a different handle.
            if (c.expectedSlot == c.wantedSlot) {
                EXPECT_EQ(handle, wanted);
            }
        }
        EXPECT_EQ(RecordOf(handle)->header.handle, handle);
        // This table has no delete callback, so nothing can hold a record back and the table goes
        // even with live handles in it.
        ASSERT_EQ(DestroyHandleTable(TypeSlots), 0);
    }
}

// The table holds valid in slot 0 and reused in slot 1, while stale names slot 1 with the check
// value before that of reused. Each bad handle goes through all the operations, and the live
// records must come out unchanged.
TEST_F(HandleTableTest, BadHandlesAreRefusedByEveryOperation)
{
    RESOURCE_HANDLE valid = NewHandle(TypeGeneral, -1);
    ASSERT_GE(valid, 0);
    RESOURCE_HANDLE stale = NewHandle(TypeGeneral, -1);
    ASSERT_EQ(DeleteHandle(stale), 0);
    RESOURCE_HANDLE reused = NewHandle(TypeGeneral, -1);  // same slot, next check value
    ASSERT_EQ(SlotOf(reused), SlotOf(stale));
    // Most cases reuse the check value of a live handle, so that the refusal comes from the one
    // part that is wrong.
    int const check = CheckOf(valid);

    struct Case {
        char const* name;
        RESOURCE_HANDLE handle;
    };
    // Slots run from 0 to 9, so 10 is the first one outside and 7 is inside but never filled.
    // Check 1023 fits in the ten bits, yet the counter never reaches it.
    Case const cases[] = {
        {"none", -1},
        {"bit 31 set", static_cast<RESOURCE_HANDLE>(static_cast<std::uint32_t>(valid) | 0x80000000u)},
        {"type of no table", MakeHandle(TypeUnregistered, check, SlotOf(valid))},
        {"slot at the maximum", MakeHandle(TypeGeneral, check, 10)},
        {"slot far beyond", MakeHandle(TypeGeneral, check, 0xFFFF)},
        {"empty slot", MakeHandle(TypeGeneral, check, 7)},
        {"wrong check value", MakeHandle(TypeGeneral, (check + 1) % 1023, SlotOf(valid))},
        {"check value 1023", MakeHandle(TypeGeneral, 1023, SlotOf(valid))},
        {"stale", stale},
    };
    std::int32_t flag = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetHandleRecord(c.handle), nullptr);
        // The false switches off the refusal of loading records, so null here is due to the handle
        // alone.
        EXPECT_EQ(GetRecordOf<TestRecord>(c.handle, TypeGeneral, false), nullptr);
        // -1 is distinct from 0 for idle and 1 for loading, so a caller that tests only for
        // nonzero would take a bad handle for a loading one.
        EXPECT_EQ(IsHandleLoading(c.handle), -1);
        EXPECT_EQ(AddHandleLoadCount(c.handle, 3), -1);
        EXPECT_EQ(RemoveHandleLoadCount(c.handle), -1);
        EXPECT_EQ(SetHandleDeleteNotify(c.handle, &flag), -1);
        EXPECT_EQ(ResizeHandleRecord(c.handle, 4096), -1);
        EXPECT_EQ(DeleteHandle(c.handle), -1);
    }
    // Nothing was touched.
    EXPECT_EQ(HandleTables[TypeGeneral].count, 2);
    EXPECT_EQ(IsHandleLoading(valid), 0);
    EXPECT_EQ(IsHandleLoading(reused), 0);
    // Several of the bad handles name the slot of valid, so a missed check would have left the
    // address of flag in this record.
    EXPECT_EQ(RecordOf(valid)->header.deleteFlag, nullptr);
    EXPECT_EQ(flag, 0);
    // A handle of another type is refused where a type is asked for.
    EXPECT_EQ(GetRecordOf<TestRecord>(valid, TypeSlots, false), nullptr);
}

TEST_F(HandleTableTest, LoadCountsAndDeleteFlag)
{
    RESOURCE_HANDLE handle = NewHandle(TypeGeneral, -1);
    // The second argument is kept in the header as loadJob, and the load count goes up whatever
    // its value. Each call needs a matching RemoveHandleLoadCount before the record counts as
    // loaded.
    EXPECT_EQ(AddHandleLoadCount(handle, 42), 0);
    EXPECT_EQ(IsHandleLoading(handle), 1);
    EXPECT_EQ(RecordOf(handle)->header.loadJob, 42);
    // Operations that need loaded contents refuse the record meanwhile.
    EXPECT_EQ(GetRecordOf<TestRecord>(handle, TypeGeneral), nullptr);
    EXPECT_NE(GetRecordOf<TestRecord>(handle, TypeGeneral, false), nullptr);
    EXPECT_EQ(RemoveHandleLoadCount(handle), 0);
    EXPECT_EQ(IsHandleLoading(handle), 0);
    EXPECT_NE(GetRecordOf<TestRecord>(handle, TypeGeneral), nullptr);

    std::int32_t flag = 0;
    // The engine keeps the address and writes -1 through it on deletion, so the variable has to
    // outlive the handle.
    EXPECT_EQ(SetHandleDeleteNotify(handle, &flag), 0);
    EXPECT_EQ(DeleteHandle(handle), 0);
    EXPECT_EQ(flag, -1);
    EXPECT_EQ(GetHandleRecord(handle), nullptr);
}

TEST_F(HandleTableTest, DeleteCallbackKeepsASharedRecord)
{
    RESOURCE_HANDLE shared = NewHandle(TypeGeneral, -1);
    RecordOf(shared)->keep = 1;
    RecordOf(shared)->payload = 77;
    std::int32_t flag = 0;
    SetHandleDeleteNotify(shared, &flag);

    // Deletion reports 0 and sets the flag even though the callback keeps the record. Neither
    // tells the caller that the memory is gone: the handle still resolves and still counts.
    EXPECT_EQ(DeleteHandle(shared), 0);
    EXPECT_EQ(deleteCallbackCalls, 1);
    EXPECT_EQ(flag, -1);
    ASSERT_NE(RecordOf(shared), nullptr);
    EXPECT_EQ(RecordOf(shared)->payload, 77);
    EXPECT_EQ(HandleTables[TypeGeneral].count, 1);

    RecordOf(shared)->keep = 0;
    // The callback is asked again on every deletion, so the same handle can be deleted for good
    // once keep is cleared.
    EXPECT_EQ(DeleteHandle(shared), 0);
    EXPECT_EQ(GetHandleRecord(shared), nullptr);
    EXPECT_EQ(HandleTables[TypeGeneral].count, 0);
}

TEST_F(HandleTableTest, TableIsNotFreedUnderAKeptRecord)
{
    RESOURCE_HANDLE kept = NewHandle(TypeGeneral, -1);
    RESOURCE_HANDLE other = NewHandle(TypeGeneral, -1);
    RecordOf(kept)->keep = 1;
    RecordOf(kept)->payload = 5;

    // The table is emptied as far as the callbacks allow before the call gives up: other is
    // deleted although the result is -1.
    EXPECT_EQ(DestroyHandleTable(TypeGeneral), -1);
    EXPECT_NE(HandleTables[TypeGeneral].initialised, 0);
    EXPECT_EQ(GetHandleRecord(other), nullptr);
    ASSERT_NE(RecordOf(kept), nullptr);
    EXPECT_EQ(RecordOf(kept)->payload, 5);
    EXPECT_EQ(ListOf(TypeGeneral), std::vector<RESOURCE_HANDLE>{kept});

    // Once the owner lets go, the table goes too.
    RecordOf(kept)->keep = 0;
    EXPECT_EQ(DestroyHandleTable(TypeGeneral), 0);
    EXPECT_EQ(GetHandleRecord(kept), nullptr);
    // TearDown expects a table it can destroy, and destroying an unregistered type returns -1.
    ASSERT_EQ(CreateHandleTable(TypeGeneral, sizeof(TestRecord), 10, nullptr, KeepWhenAsked, "テスト"), 0);
}

// Predicate for DeleteAllHandles: nonzero spares the record, the same sense as in a delete
// callback.
int KeepEvenSlots(HANDLE_HEADER* record) { return (record->handle & 0xFFFF) % 2 == 0 ? 1 : 0; }

TEST_F(HandleTableTest, DeleteAllWithAPredicateDeletesExactlyThose)
{
    std::vector<RESOURCE_HANDLE> handles;
    for (int i = 0; i < 10; ++i) {
        handles.push_back(NewHandle(TypeGeneral, -1));
    }
    EXPECT_EQ(DeleteAllHandles(TypeGeneral, KeepEvenSlots), 0);
    for (RESOURCE_HANDLE handle : handles) {
        SCOPED_TRACE(SlotOf(handle));
        EXPECT_EQ(GetHandleRecord(handle) != nullptr, SlotOf(handle) % 2 == 0);
    }
    // Only the five odd slots reach the delete callback. Spared records are passed over without
    // asking it.
    EXPECT_EQ(deleteCallbackCalls, 5);
    EXPECT_EQ(HandleTables[TypeGeneral].count, 5);
    EXPECT_EQ(HandleTables[TypeGeneral].lowestSlot, 0);
    // Slot 9 was deleted, so the upper bound drops to the next live slot. The lower one stays, as
    // slot 0 was spared.
    EXPECT_EQ(HandleTables[TypeGeneral].highestSlot, 8);

    EXPECT_EQ(DeleteAllHandles(TypeGeneral, nullptr), 0);
    EXPECT_EQ(HandleTables[TypeGeneral].count, 0);
    // An empty table reports 0 as its highest slot, just as one with only slot 0 in use does, so
    // count has to tell them apart.
    EXPECT_EQ(HandleTables[TypeGeneral].highestSlot, 0);
    EXPECT_EQ(DeleteAllHandles(TypeUnregistered, nullptr), -1);
}

// The list node lies inside the record, so moving the block leaves both neighbours pointing at the
// old address until they are relinked. The middle record is used because it has a real record on
// either side.
TEST_F(HandleTableTest, ResizeRelinksTheListNode)
{
    RESOURCE_HANDLE oldest = NewHandle(TypeGeneral, -1);
    RESOURCE_HANDLE middle = NewHandle(TypeGeneral, -1);
    RESOURCE_HANDLE newest = NewHandle(TypeGeneral, -1);
    EXPECT_EQ(ListOf(TypeGeneral), (std::vector<RESOURCE_HANDLE>{newest, middle, oldest}));
    RecordOf(middle)->payload = 1234;
    TestRecord* before = RecordOf(middle);

    // Growing a small block to a megabyte moves it.
    ASSERT_EQ(ResizeHandleRecord(middle, 1 << 20), 0);
    TestRecord* after = RecordOf(middle);
    ASSERT_NE(after, nullptr);
    // Fatal, because without a move the link checks below would prove nothing. The old pointer is
    // only compared, never read through.
    ASSERT_NE(after, before);
    EXPECT_EQ(after->payload, 1234);
    // recordSize stays at the registered size and does not tell how large the block has become.
    EXPECT_EQ(after->header.recordSize, static_cast<int>(sizeof(TestRecord)));
    EXPECT_EQ(after->header.node.record, after);
    EXPECT_EQ(after->header.node.previous->next, &after->header.node);
    EXPECT_EQ(after->header.node.next->previous, &after->header.node);
    EXPECT_EQ(ListOf(TypeGeneral), (std::vector<RESOURCE_HANDLE>{newest, middle, oldest}));
    reinterpret_cast<unsigned char*>(after)[(1 << 20) - 1] = 0xAA;  // the whole block is there

    // The registered size asks for nothing; a size below the header is refused.
    EXPECT_EQ(ResizeHandleRecord(middle, sizeof(TestRecord)), 0);
    EXPECT_EQ(ResizeHandleRecord(middle, 8), -1);

    // Unlinking goes through the moved node, so it joins newest and oldest only if the links were
    // repaired.
    EXPECT_EQ(DeleteHandle(middle), 0);
    EXPECT_EQ(ListOf(TypeGeneral), (std::vector<RESOURCE_HANDLE>{newest, oldest}));
}

TEST(HandleTables, RecreatedTableContinuesTheCheckSequence)
{
    ASSERT_EQ(CreateHandleTable(TypeRecreate, sizeof(TestRecord), 8, nullptr, nullptr, "再作成"), 0);
    // A second creation is refused and changes nothing.
    EXPECT_EQ(CreateHandleTable(TypeRecreate, sizeof(TestRecord) * 2, 2, nullptr, nullptr, "別"), -1);
    EXPECT_EQ(HandleTables[TypeRecreate].maxCount, 8);

    int const start = HandleTables[TypeRecreate].checkCounter;
    RESOURCE_HANDLE first = NewHandle(TypeRecreate, -1);
    RESOURCE_HANDLE second = NewHandle(TypeRecreate, -1);
    EXPECT_EQ(CheckOf(first), (start + 1) % 1023);
    EXPECT_EQ(CheckOf(second), (start + 2) % 1023);
    EXPECT_EQ(RecordOf(first)->header.recordSize, static_cast<int>(sizeof(TestRecord)));
    ASSERT_EQ(DestroyHandleTable(TypeRecreate), 0);
    EXPECT_EQ(DestroyHandleTable(TypeRecreate), -1);
    EXPECT_EQ(NewHandle(TypeRecreate, -1), -1);

    ASSERT_EQ(CreateHandleTable(TypeRecreate, sizeof(TestRecord), 8, nullptr, nullptr, "再作成"), 0);
    RESOURCE_HANDLE again = NewHandle(TypeRecreate, -1);
    EXPECT_EQ(SlotOf(again), SlotOf(first));
    // The counter outlives the table: start + 1 and start + 2 were used before, so this is start +
    // 3. Had it restarted, first would match again in slot 0 and old handles would resolve to new
    // records.
    EXPECT_EQ(CheckOf(again), (start + 3) % 1023);
    EXPECT_EQ(GetHandleRecord(first), nullptr);
    EXPECT_NE(GetHandleRecord(again), nullptr);
    ASSERT_EQ(DestroyHandleTable(TypeRecreate), 0);
}

TEST(HandleTables, CreationRefusesUnusableShapes)
{
    struct Case {
        char const* name;
        int type;
        int recordSize;
        int maxCount;
    };
    // Type 31 is the last that fits below the sign bit; 32 << 26 would make the handle negative.
    // With 65537 slots the last would be number 65536, which runs into the lowest check bit.
    Case const cases[] = {
        {"negative type", -1, sizeof(TestRecord), 8},
        {"type 32", 32, sizeof(TestRecord), 8},
        {"record smaller than its header", TypeUnregistered, 8, 8},
        {"no slots", TypeUnregistered, sizeof(TestRecord), 0},
        {"more slots than 16 bits name", TypeUnregistered, sizeof(TestRecord), 65537},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CreateHandleTable(c.type, c.recordSize, c.maxCount, nullptr, nullptr, "形"), -1);
    }
    // BadHandlesAreRefusedByEveryOperation relies on this type having no table, so the refused
    // calls must not leave one half made.
    EXPECT_EQ(HandleTables[TypeUnregistered].initialised, 0);
}

TEST(HandleTables, FullTableAndFailedAllocationAreLogged)
{
    vun2test::LogCapture log;
    ASSERT_EQ(CreateHandleTable(TypeFull, sizeof(TestRecord), 2, nullptr, nullptr, "テスト"), 0);
    RESOURCE_HANDLE first = NewHandle(TypeFull, -1);
    ASSERT_GE(first, 0);

    // The heap fails only for this one creation. It is switched back before the log is read and
    // before the next handle needs memory.
    platform::TestFailHeap(1);
    EXPECT_EQ(NewHandle(TypeFull, -1), -1);
    platform::TestFailHeap(0);
    EXPECT_TRUE(log.Contains("テストハンドルのデータを格納するメモリ領域の確保に失敗しました\r\n")) << log.DebugText();
    // The failed creation takes no slot, which leaves room for the second handle below.
    EXPECT_EQ(HandleTables[TypeFull].count, 1);

    ASSERT_GE(NewHandle(TypeFull, -1), 0);
    EXPECT_EQ(NewHandle(TypeFull, -1), -1);
    // The text is put together from the name and the slot count given at creation, here テスト and 2.
    EXPECT_TRUE(log.Contains("テストハンドルの数が限界数( 2 )に達していて新たなハンドルを作成できません\r\n"))
        << log.DebugText();
    EXPECT_EQ(HandleTables[TypeFull].count, 2);
    ASSERT_EQ(DestroyHandleTable(TypeFull), 0);
}

TEST(HandleLists, NewestFirstAndUnlinkKeepsNeighboursJoined)
{
    HANDLE_LIST_NODE head{}, tail{}, a{}, b{}, c{};
    // The list only stores these addresses, so plain integers serve as records.
    int recordA = 0, recordB = 0, recordC = 0;
    // Sets up two end nodes that carry handle -1 and point at each other. Every inserted node then
    // has a neighbour on both sides.
    EXPECT_EQ(InitHandleList(&head, &tail), 0);
    EXPECT_EQ(head.handle, -1);
    EXPECT_EQ(tail.handle, -1);
    EXPECT_EQ(head.previous, nullptr);
    EXPECT_EQ(tail.next, nullptr);
    EXPECT_EQ(head.next, &tail);
    EXPECT_EQ(tail.previous, &head);

    InsertHandleList(&head, &a, 1, &recordA);
    InsertHandleList(&head, &b, 2, &recordB);
    InsertHandleList(&head, &c, 3, &recordC);
    EXPECT_EQ(head.next, &c);
    EXPECT_EQ(c.next, &b);
    EXPECT_EQ(b.next, &a);
    EXPECT_EQ(a.next, &tail);
    EXPECT_EQ(tail.previous, &a);
    EXPECT_EQ(b.record, &recordB);

    // The node alone is enough: its neighbours are reached through its own links, and the end
    // nodes spare a special case for the first or last.
    EXPECT_EQ(UnlinkHandleList(&b), 0);
    EXPECT_EQ(c.next, &a);
    EXPECT_EQ(a.previous, &c);
}

}  // namespace
