// The title: the curtain, the logo and the walking pair over the background,
// its music, and the selector as its menu of four roads.
#pragma once

#include <cstdint>

#include "SceenBase.h"

class SceenTitle : public SceenBase {
public:
    static constexpr int OpenFrames = 120;

    bool update(int event) override;
    void setup(int id, GameApplication* application) override;
    void draw() override;
    void onOpen() override;
    void onClose() override { startClose(OpenFrames); }

private:
    void askMenu();
    void drawCurtain(int position);
    void drawLogo(int position);
    void drawTexts();
    void drawFigures();

    std::uint8_t bgmStarted_ = 0;  // for the current opening
};
