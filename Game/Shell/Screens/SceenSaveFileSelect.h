// The save and load screen: the ten save slots, each with its play time, and
// the summary of the one last pointed at. Its screen id makes it one or the other.
#pragma once

#include <cstdint>
#include <memory>

#include "PartsOfMouseTarget.h"
#include "SceenBase.h"

class MainScreenPlace;
struct GadgetFilePlayer;

class SceenSaveFileSelectMouseTarget : public PartsOfMouseTarget {
public:
    void draw(GameApplication* app) override;

    int slot = 0;  // 0-9
    GadgetFilePlayer const* record = nullptr;
    int owner = 0;  // the screen id
    // The slot's file is there but could not be read when the list was read
    // (no permission, no descriptor free, an I/O error): told as such, never
    // as an empty slot that the player would save over.
    bool unreadable = false;
};

class SceenSaveFileSelect : public SceenBase {
public:
    explicit SceenSaveFileSelect(MainScreenPlace const& main) : main_(main) {}

    static constexpr int SlotCount = 10;
    // The last region is never laid out or shown.
    static constexpr int RegionCount = 11;

    bool update(int event) override;
    void setup(int id, GameApplication* application) override;
    void draw() override;
    void onOpen() override;
    void onClose() override;

    void saveToSlot(int index);
    void loadFromSlot(int index);
    // The summary of slot index from the list's left edge.
    void drawSlotSummary(int listLeft, int index);

    // The figures of a slot's summary: the members of its formed parties (at
    // least a row of 7), and the rows' spacing that keeps them in the panel.
    static constexpr int FiguresPerRow = 7;
    static int figureCount(GadgetFilePlayer const& record);
    static int figureRowSpacing(int count);

    GadgetFilePlayer const& slotRecord(int index) const;
    bool slotUnreadable(int index) const { return regions_[index].unreadable; }
    SceenSaveFileSelectMouseTarget const& region(int index) const { return regions_[index]; }
    int summarySlot() const { return summarySlot_; }

private:
    bool saving() const;
    void drawMemberFigures(GadgetFilePlayer const& record, int left, int top);

    MainScreenPlace const& main_;  // whose world makes the maps a load keeps
    SceenSaveFileSelectMouseTarget regions_[RegionCount];
    // Made at setup: ten records are too large for the screen object itself.
    std::unique_ptr<GadgetFilePlayer[]> slots_;
    std::int32_t summarySlot_ = 0;
};
