// The tracked allocator: block layout, names and ids, re-allocation, the list
// and its guard copies, trace lines, the dump and the damage report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Kernel/Kernel.h"
#include "Kernel/KernelTestHooks.h"
#include "LogSupport.h"
#include "OvMemory.h"

namespace {

using ovkit::ALLOC_FIELDS;
using ovkit::ALLOC_HEADER;

// The caller's pointer lies 80 bytes into the heap block, after the fields record and its guard
// copy of 40 bytes each. Stepping back 80 gives the start of the heap block, so it must be passed
// a pointer obtained from the tracked allocator.
ALLOC_HEADER* Header(void* block) { return reinterpret_cast<ALLOC_HEADER*>(static_cast<char*>(block) - 80); }

// This is a reference into the live block, not a snapshot. Tests that compare values across a
// re-allocation or a release first copy the record, or the field they need, into a local.
ALLOC_FIELDS const& Fields(void* block) { return Header(block)->fields; }

// Both guard copies equal the fields block.
::testing::AssertionResult GuardsIntact(void* block)
{
    // The byte comparison covers the whole record, list links included. A change to a neighbour's
    // links must therefore be followed by fresh copies of that neighbour's record too.
    ALLOC_HEADER* header = Header(block);
    if (std::memcmp(&header->fields, &header->guard, sizeof(ALLOC_FIELDS)) != 0) {
        return ::testing::AssertionFailure() << "first copy differs";
    }
    // The trailing copy starts right after the caller's bytes, so its place depends on the
    // recorded size. Comparing the first copy beforehand matters: a size that no longer matches
    // its guard returns above and is not used as an offset here.
    if (std::memcmp(&header->fields, static_cast<char*>(block) + header->fields.size, sizeof(ALLOC_FIELDS)) != 0) {
        return ::testing::AssertionFailure() << "trailing copy differs";
    }
    return ::testing::AssertionSuccess();
}

TEST(TrackedMemory, BlockTakesHeaderAndTrailingCopy)
{
    // For 10 bytes the heap block takes 130: 80 in front for the record and its first copy, 10 for
    // the caller and 40 for the trailing copy.
    void* block = ovkit::TrackedAlloc(10, "abc.cpp", 7);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(platform::HeapSize(platform::GetProcessHeap(), 0, Header(block)), 10u + 120u);
    EXPECT_EQ(Fields(block).size, 10);
    EXPECT_EQ(Fields(block).line, 7);
    // Previous leads to newer blocks and next to older ones, so the latest allocation has nothing
    // before it.
    EXPECT_EQ(Fields(block).previous, nullptr) << "the newest block";
    EXPECT_NE(Fields(block).next, nullptr);
    EXPECT_TRUE(GuardsIntact(block));
    ovkit::TrackedFree(block);
}

// One file name handed to the allocator and the text expected in the record. The first member only
// supplies the readable suffix of the test's name.
struct NameCase {
    char const* what;
    char const* file;
    char const* stored;
};

class TrackedNames : public ::testing::TestWithParam<NameCase> {};

// The name field holds 16 bytes, 15 characters and a terminator, and a longer path loses its
// front. "Source/Main/OvFile.cpp" has 22 characters, so the first 7 are dropped and
// "Main/OvFile.cpp" remains. A null name is stored as an empty string.
TEST_P(TrackedNames, KeepTheLastFifteenCharacters)
{
    void* block = ovkit::TrackedAlloc(4, GetParam().file, 1);
    char const* name = Fields(block).file;
    std::size_t const length = std::strlen(GetParam().stored);
    EXPECT_STREQ(name, GetParam().stored);
    // Starts one past the terminator. Fourteen characters leave just byte 15 to check, fifteen
    // leave none, and an empty name leaves bytes 1 to 15, which must hold the filler 0xA5.
    for (std::size_t i = length + 1; i < 16; ++i) {
        EXPECT_EQ(static_cast<unsigned char>(name[i]), 0xA5) << "byte " << i;
    }
    ovkit::TrackedFree(block);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackedNames,
                         ::testing::Values(NameCase{"Fourteen", "abcdefghijklmn", "abcdefghijklmn"},
                                           NameCase{"Fifteen", "abcdefghijklmno", "abcdefghijklmno"},
                                           NameCase{"LongPath", "Source/Main/OvFile.cpp", "Main/OvFile.cpp"},
                                           NameCase{"None", nullptr, ""}, NameCase{"Empty", "", ""}),
                         [](auto const& info) { return std::string(info.param.what); });

TEST(TrackedMemory, SerialIdWrapsAfter65536Uses)
{
    void* first = ovkit::TrackedAlloc(1, "a", 1);
    // Kept in a local because the re-allocations below give this same block new ids. The id has 16
    // bits, so the use that comes 65,536 after this one gets the same value again.
    std::uint16_t const id = Fields(first).id;
    // 65,535 further uses: allocations and same-size re-allocations.
    for (int i = 0; i < 65535; ++i) {
        // Even rounds allocate and free, odd rounds re-allocate to the same size. Over 65,535
        // rounds that is 32,768 allocations and 32,767 re-allocations, each taking one id.
        if (i % 2 == 0) {
            ovkit::TrackedFree(ovkit::TrackedAlloc(1, "a", 1));
        } else {
            first = ovkit::TrackedRealloc(first, 1, "a", 1);
        }
    }
    void* next = ovkit::TrackedAlloc(1, "a", 1);
    EXPECT_EQ(Fields(next).id, id);
    ovkit::TrackedFree(next);
    ovkit::TrackedFree(first);
}

TEST(TrackedMemory, ReallocToSameSizeKeepsAddressWithFreshRecord)
{
    void* block = ovkit::TrackedAlloc(8, "first.cpp", 10);
    std::memcpy(block, "12345678", 8);
    std::uint16_t const id = Fields(block).id;
    // An unchanged size keeps the address and the caller's bytes, yet the record is written anew:
    // it takes a new id and the file and line of this call, and both guard copies have to follow.
    void* again = ovkit::TrackedRealloc(block, 8, "second.cpp", 20);
    EXPECT_EQ(again, block);
    EXPECT_NE(Fields(again).id, id);
    EXPECT_STREQ(Fields(again).file, "second.cpp");
    EXPECT_EQ(Fields(again).line, 20);
    EXPECT_EQ(std::memcmp(again, "12345678", 8), 0);
    EXPECT_TRUE(GuardsIntact(again));
    ovkit::TrackedFree(again);
}

TEST(TrackedMemory, GrowKeepsBytesThenOldTrailingCopyThenZeros)
{
    // The block to grow sits between two others in the list, so both of its neighbours hold a link
    // that must change if it moves.
    void* older = ovkit::TrackedAlloc(4, "older", 1);
    void* block = ovkit::TrackedAlloc(4, "grow", 1);
    void* newer = ovkit::TrackedAlloc(4, "newer", 1);
    std::memcpy(block, "abcd", 4);
    // Taken by value before the growth, because the old trailing copy is expected to reappear as
    // data inside the grown block.
    ALLOC_FIELDS const copy = Fields(block);
    int const total = ovkit::GetTrackedTotalSize();
    int const count = ovkit::GetTrackedBlockCount();

    // The new size is made of the 4 old bytes, the 40 of the old trailing copy and 16 more. The
    // heap block grows from 124 to 180 bytes; of the 56 added, the last 40 receive the new
    // trailing copy and the 16 before them stay zero.
    auto* grown = static_cast<unsigned char*>(ovkit::TrackedRealloc(block, 4 + 40 + 16, "grow", 2));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "abcd", 4), 0);
    EXPECT_EQ(std::memcmp(grown + 4, &copy, 40), 0);
    for (int i = 44; i < 60; ++i) {
        EXPECT_EQ(grown[i], 0) << "byte " << i;
    }
    // Totals count the caller's bytes without the 120 of overhead: 60 - 4 = 56. The number of
    // blocks stays the same, since a re-allocation replaces its block.
    EXPECT_EQ(ovkit::GetTrackedTotalSize(), total + 56);
    EXPECT_EQ(ovkit::GetTrackedBlockCount(), count);
    // The neighbours were re-linked to the (possibly moved) block.
    EXPECT_EQ(reinterpret_cast<char*>(Fields(older).previous), reinterpret_cast<char*>(grown) - 80);
    EXPECT_EQ(reinterpret_cast<char*>(Fields(newer).next), reinterpret_cast<char*>(grown) - 80);
    // The neighbours' records changed when their links were updated, so their guard copies must
    // have been rewritten as well.
    EXPECT_TRUE(GuardsIntact(older));
    EXPECT_TRUE(GuardsIntact(grown));
    EXPECT_TRUE(GuardsIntact(newer));
    EXPECT_EQ(ovkit::CheckAllAllocations(), 0);
    ovkit::TrackedFree(newer);
    ovkit::TrackedFree(grown);
    ovkit::TrackedFree(older);
}

TEST(TrackedMemory, NullBlocks)
{
    // Counts are compared with a starting value, so blocks that other code still holds do not
    // disturb the test.
    int const count = ovkit::GetTrackedBlockCount();
    EXPECT_EQ(ovkit::TrackedFree(nullptr), 0);
    // Re-allocating a null block acts as a fresh allocation: a new record with the given size, and
    // one more block in the count.
    void* block = ovkit::TrackedRealloc(nullptr, 12, "null", 3);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Fields(block).size, 12);
    EXPECT_EQ(ovkit::GetTrackedBlockCount(), count + 1);
    ovkit::TrackedFree(block);
    EXPECT_EQ(ovkit::GetTrackedBlockCount(), count);
}

TEST(TrackedMemory, CallocClearsAndNegativeSizesAreRefused)
{
    auto* block = static_cast<unsigned char*>(ovkit::TrackedCalloc(33, "calloc", 1));
    for (int i = 0; i < 33; ++i) {
        EXPECT_EQ(block[i], 0);
    }
    EXPECT_EQ(ovkit::TrackedAlloc(-1, "negative", 1), nullptr);
    // A refused size returns null without touching the old block. The caller still owns it, which
    // is why its guards are checked and it is freed afterwards.
    EXPECT_EQ(ovkit::TrackedRealloc(block, -5, "negative", 1), nullptr);
    EXPECT_TRUE(GuardsIntact(block));
    ovkit::TrackedFree(block);
}

TEST(TrackedMemory, TotalsFollowAllocReallocAndFree)
{
    int const total = ovkit::GetTrackedTotalSize();
    int const count = ovkit::GetTrackedBlockCount();
    void* a = ovkit::TrackedAlloc(100, "t", 1);
    void* b = ovkit::TrackedAlloc(50, "t", 1);
    EXPECT_EQ(ovkit::GetTrackedTotalSize(), total + 150);
    EXPECT_EQ(ovkit::GetTrackedBlockCount(), count + 2);
    // Shrinking lowers the total by the difference: 150 - 90 = 60, that is 10 for this block and
    // 50 for the other.
    a = ovkit::TrackedRealloc(a, 10, "t", 2);
    EXPECT_EQ(ovkit::GetTrackedTotalSize(), total + 60);
    EXPECT_EQ(ovkit::TrackedFree(b), 0);
    ovkit::TrackedFree(a);
    EXPECT_EQ(ovkit::GetTrackedTotalSize(), total);
    EXPECT_EQ(ovkit::GetTrackedBlockCount(), count);
}

TEST(TrackedMemory, ReleasingAnyOfThreeKeepsTheOthersSound)
{
    // The rounds release the oldest, the middle and the newest of the three blocks, so unlinking
    // is tried with different neighbours present. The survivors' links change, and their guards
    // must still match.
    for (int freed = 0; freed < 3; ++freed) {
        void* blocks[3] = {ovkit::TrackedAlloc(5, "A", 1), ovkit::TrackedAlloc(6, "B", 2), ovkit::TrackedAlloc(7, "C", 3)};
        ovkit::TrackedFree(blocks[freed]);
        for (int i = 0; i < 3; ++i) {
            if (i != freed) {
                EXPECT_TRUE(GuardsIntact(blocks[i])) << "freed " << freed << ", block " << i;
            }
        }
        // Walks the list and returns 0 when the records and their copies agree. Damage would end
        // the process instead, as the damage tests below show.
        EXPECT_EQ(ovkit::CheckAllAllocations(), 0);
        for (int i = 2; i >= 0; --i) {
            if (i != freed) {
                ovkit::TrackedFree(blocks[i]);
            }
        }
    }
}

class TrackedMemoryLog : public vun2test::LogTest {
protected:
    void TearDown() override
    {
        // Switches the simulated heap failure off even when an assertion left the test early, so
        // that it can't reach the next test.
        platform::TestFailHeap(0);
        LogTest::TearDown();
    }
};

TEST_F(TrackedMemoryLog, FailedReallocKeepsOldBlockListed)
{
    void* block = ovkit::TrackedAlloc(16, "keep", 5);
    std::memcpy(block, "0123456789abcdef", 16);
    // A copy by value; a reference would compare the record with itself after the failed call.
    ALLOC_FIELDS const before = Fields(block);
    int const total = ovkit::GetTrackedTotalSize();
    int const count = ovkit::GetTrackedBlockCount();

    platform::TestFailHeap(1);
    // A failed growth returns null and leaves the old block as it was: record, links, bytes and
    // totals. The caller must keep the old pointer, since overwriting it with the result would
    // lose the block.
    EXPECT_EQ(ovkit::TrackedRealloc(block, 4000, "grow", 6), nullptr);
    EXPECT_EQ(std::memcmp(&Fields(block), &before, sizeof before), 0) << "same header, id and place";
    EXPECT_EQ(std::memcmp(block, "0123456789abcdef", 16), 0);
    EXPECT_TRUE(GuardsIntact(block));
    EXPECT_EQ(ovkit::GetTrackedTotalSize(), total);
    EXPECT_EQ(ovkit::GetTrackedBlockCount(), count);
    EXPECT_EQ(ovkit::CheckAllAllocations(), 0);
    EXPECT_NE(LogText().find("Alloc memory dump"), std::string::npos);
    // A result of 0 shows that the block could still be released in the normal way after the
    // failure.
    EXPECT_EQ(ovkit::TrackedFree(block), 0);
}

TEST_F(TrackedMemoryLog, FailedAllocDumpsAndReturnsNull)
{
    int const count = ovkit::GetTrackedBlockCount();
    // Armed just before the call under test, so the heap request made for it fails. The allocator
    // then writes the dump to the log, returns null and leaves the count unchanged.
    platform::TestFailHeap(1);
    EXPECT_EQ(ovkit::TrackedAlloc(64, "fail", 1), nullptr);
    EXPECT_EQ(ovkit::GetTrackedBlockCount(), count);
    std::string const log = LogText();
    EXPECT_NE(log.find("Alloc memory dump\r\n"), std::string::npos);
    EXPECT_NE(log.find("\tTotal size:"), std::string::npos);
}

TEST_F(TrackedMemoryLog, ZeroByteBlocksAreTraced)
{
    // The control block: its 3 bytes are not 0, so neither its allocation nor its release may
    // leave a line in the log.
    void* other = ovkit::TrackedAlloc(3, "other", 1);
    void* zero = ovkit::TrackedAlloc(0, "zero.cpp", 12);
    // Going from 0 to 0 bytes gives the middle one of the three trace lines looked for below.
    zero = ovkit::TrackedRealloc(zero, 0, "zero.cpp", 13);
    ovkit::TrackedFree(zero);
    ovkit::TrackedFree(other);

    std::string const log = LogText();
    std::string const block = "\tsize:         0(     0.000kb)  file:zero.cpp                    line:";
    for (char const* trace : {"mem alloc  ", "mem realloc  ", "mem free  "}) {
        std::size_t at = log.find(std::string("0:") + trace + block);
        ASSERT_NE(at, std::string::npos) << trace;
        std::size_t end = log.find("\r\n", at);
        // The compared tail has 11 characters. With no data bytes to show, the text between the
        // angle brackets is empty and a lone closing bracket ends the line.
        EXPECT_EQ(log.substr(end - 11, 11), "  data:<> ]") << trace;
    }
    EXPECT_EQ(log.find("other"), std::string::npos) << "other sizes write no trace";
}

TEST_F(TrackedMemoryLog, DumpListsNewestFirstWithAtMostSixteenDataBytes)
{
    void* older = ovkit::TrackedAlloc(20, "older.cpp", 1);
    std::memcpy(older, "ABCDEFGHIJKLMNOPQRST", 20);
    void* newer = ovkit::TrackedAlloc(4, "newer.cpp", 2);
    // Chosen to show how data is printed: 0x01 and 0x80 appear as dots, while z and 0x7f are
    // written as they are. The hex list beside the text keeps the real values.
    std::memcpy(newer, "\x01z\x80\x7f", 4);
    ovkit::DumpAllocations();
    ovkit::TrackedFree(newer);
    ovkit::TrackedFree(older);

    std::string const log = LogText();
    // The dump opens with an empty line, and the leading "0:" stands on that one too.
    std::size_t const head = log.find("0:\r\n0:Alloc memory dump\r\n");
    std::size_t const newLine = log.find("file:newer.cpp");
    std::size_t const oldLine = log.find("file:older.cpp");
    std::size_t const totals = log.find("\tTotal size:");
    ASSERT_NE(head, std::string::npos);
    ASSERT_NE(newLine, std::string::npos);
    ASSERT_NE(oldLine, std::string::npos);
    EXPECT_LT(head, newLine);
    EXPECT_LT(newLine, oldLine);
    EXPECT_LT(oldLine, totals);
    // The search starts at the older block's name, so it can't match the newer block's line. Of
    // the 20 bytes stored, A to P are shown and Q to T are cut.
    EXPECT_NE(log.find("  data:<ABCDEFGHIJKLMNOP> [41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50]\r\n", oldLine),
              std::string::npos);
    EXPECT_NE(log.find("  data:<.z.\x7f> [01 7a 80 7f]\r\n", newLine), std::string::npos);
    EXPECT_NE(log.find("\r\n0:\r\n", totals), std::string::npos) << "an empty line ends the dump";
}

TEST_F(TrackedMemoryLog, BlockLineLayout)
{
    void* block = ovkit::TrackedAlloc(2048, "layout.cpp", 321);
    // Logs a single block from its header. The expected size column gives both units, 2048 and
    // 2048 / 1024 = 2.000kb, and the address printed is the caller's pointer, not the header's.
    // With 0 as the second argument the line ends after the address, without data.
    ovkit::LogAllocationBlock(Header(block), 0);
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "0:\tsize:      2048(     2.000kb)  file:layout.cpp                  line:321    ID:%-5d  addr:%08llx\r\n",
                  Fields(block).id, static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(block)));
    EXPECT_EQ(LogText(), expected);
    ovkit::TrackedFree(block);
}

// Damaging a block and releasing or checking it writes the report and ends
// the process at once.
struct DamageCase {
    char const* name;
    // With the test's block of 8 bytes, offset 8 is the first byte of the trailing copy and -1 the
    // last of the 80 bytes in front.
    int offset;  // from the caller's block
    bool checkAll;
};

// The log fixture is already a test class, so the parameter comes in through the interface class;
// a second test base would make the fixture ambiguous.
class TrackedDamage : public TrackedMemoryLog, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(TrackedDamage, IsReportedAndEndsProcess)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    DamageCase const damage = GetParam();
    // The statement runs in a child process. If the damage went unnoticed, the child would reach
    // the exit with code 0 and the expected 255 would not match. The flipped byte is certain to
    // differ from its old value, because it is XORed with 0xFF.
    EXPECT_EXIT(
        {
            auto* block = static_cast<unsigned char*>(ovkit::TrackedAlloc(8, "damaged.cpp", 9));
            std::memcpy(block, "payload!", 8);
            block[damage.offset] ^= 0xFF;
            if (damage.checkAll) {
                ovkit::CheckAllAllocations();
            } else {
                ovkit::TrackedFree(block);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "");

    // The parent reads the report that the child wrote before it ended.
    std::string const log = LogText();
    std::size_t const report = log.find("以下のメモリ確保情報が破損しました、強制終了します\r\n");
    ASSERT_NE(report, std::string::npos);
    // Each search starts where the last one matched, which also checks the order: the record
    // itself, its first copy, then the trailing copy.
    std::size_t const base = log.find("HEAD  BASE:", report);
    std::size_t const first = log.find("HEAD TEMP1:", base);
    std::size_t const trailing = log.find("HEAD TEMP2:", first);
    ASSERT_NE(base, std::string::npos);
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(trailing, std::string::npos);
    // "damaged.cpp" starts the fields block: 64 61 6d ...
    EXPECT_EQ(log.substr(base, 11 + 11), "HEAD  BASE:64 61 6d 61");
    std::size_t const blockLine = log.find("file:damaged.cpp", trailing);
    ASSERT_NE(blockLine, std::string::npos);
    EXPECT_NE(log.find("data:<", blockLine), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackedDamage,
                         ::testing::Values(DamageCase{"PastTheEnd", 8, false}, DamageCase{"BeforeTheStart", -1, false},
                                           DamageCase{"FoundByCheckAll", 8, true}),
                         [](auto const& info) { return std::string(info.param.name); });

}  // namespace
