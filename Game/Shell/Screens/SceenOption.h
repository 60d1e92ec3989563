// The option screen: the system record's volumes, message wait, game speed,
// background progress, map effects, mute type and auto-save as clickable
// cells, changed at once; a right click writes the system file and closes.
#pragma once

#include <cstdint>

#include "PartsOfMouseTarget.h"
#include "SceenBase.h"

struct GadgetFileSystem;

class SceenOption : public SceenBase {
public:
    static constexpr int Rows = 11;
    static constexpr int Columns = 11;  // the caption, then ten value cells

    bool update(int event) override;
    void setup(int id, GameApplication* application) override { bindState(id, application); }
    void draw() override;
    void onOpen() override;
    void onClose() override;

    PartsOfMouseTarget const& region(int row, int column) const { return grid_[row][column]; }
    // The system record's field an option row sets; null for the rows without one.
    static std::int32_t* field(GadgetFileSystem& system, int row);

private:
    void decide();
    void layOut(int x, int y);

    PartsOfMouseTarget grid_[Rows][Columns];
};
