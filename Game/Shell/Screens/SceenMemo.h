// The memo screen: the memos the player has unlocked, seven rows at a time;
// clicking one plays its conversation in the message window over the list
// and marks it read.
#pragma once

#include <cstdint>

#include "PartsOfMouseTarget.h"
#include "SceenBase.h"

// A row of the memo list, standing for a list position.
class SceenVunMemoMouseTarget : public PartsOfMouseTarget {
public:
    std::int32_t memo = -1;
    std::int32_t listIndex = -1;
};

class SceenMemo : public SceenBase {
public:
    static constexpr int Capacity = 1000;
    static constexpr int VisibleRows = 7;

    bool update(int event) override;
    void setup(int id, GameApplication* application) override { bindState(id, application); }
    void draw() override;
    void onOpen() override;
    void onClose() override;
    // The close of both list screens, this and the memory book: the fade,
    // then this screen's closed flag, whichever of the two closes.
    static void closeList(SceenBase& screen, GameApplication& app);

    int listed() const { return count_; }
    int memoAt(int position) const { return position >= 0 && position < count_ ? ids_[position] : -1; }
    int scroll() const { return scroll_; }
    int largestScroll() const { return largestScroll_; }
    SceenVunMemoMouseTarget const& row(int position) const { return rows_[position]; }

private:
    void rebuildList();
    // Places the rows in view; only they can be hovered and chosen.
    void layOut();
    void decide();

    std::int32_t ids_[Capacity];
    int count_ = 0;
    SceenVunMemoMouseTarget rows_[Capacity];
    std::int32_t scroll_ = 0;
    std::int32_t largestScroll_ = 0;
};
