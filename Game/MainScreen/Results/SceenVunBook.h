// The memory book: the adventurer classes, unlocked or not, whose events
// can be played again.
#pragma once

#include <cstdint>

#include "SceenBase.h"

class SceenVunBook : public SceenBase {
public:
    static constexpr int Capacity = 100;
    static constexpr int PageRows = 7;
    static constexpr std::int32_t Available = 1;
    static constexpr std::int32_t Locked = 3;

    struct Entry {
        std::int32_t record;  // class id, -1 none
        std::int32_t state;
    };

    bool update(int event) override;
    void setup(int id, GameApplication* application) override { bindState(id, application); }
    void draw() override;
    void onOpen() override;
    // The memo screen's close.
    void onClose() override;

    int listed() const { return count_; }
    Entry const& entry(int k) const { return entries_[k]; }
    // The list position shown in row i of the page, -1 for none.
    int positionAt(int row) const;

private:
    void rebuildList();
    void move(int valueStep, int pageStep, int sound);
    void decide();
    // The class event of an entry, 0 when it has none the table can hold.
    int eventOf(Entry const& entry) const;

    Entry entries_[Capacity] = {};
    int count_ = 0;
};
