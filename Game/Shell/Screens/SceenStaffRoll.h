// The staff roll: the logo, the credits, every formed party's battle record
// and the closing line scrolling up over the screens beneath, with the music
// changing and fading; the left button held runs it faster, the right one
// holds it.
#pragma once

#include <cstdint>

#include "SceenBase.h"

class SceenStaffRoll : public SceenBase {
public:
    static constexpr int CreditCount = 45;

    bool update(int event) override;
    void setup(int id, GameApplication* application) override { bindState(id, application); }
    void draw() override;
    void onOpen() override;
    void onClose() override { startClose(120); }

    std::int32_t scroll() const { return scroll_; }
    std::int32_t step() const { return step_; }
    std::int32_t endCounter() const { return endCounter_; }
    bool fading() const { return fading_ != 0; }
    std::int32_t fadeVolume() const { return fadeVolume_; }
    // Where the last frame drew the closing line (top), and how many text
    // lines it drew in all.
    int closingLineY() const { return closingY_; }
    int linesDrawn() const { return linesDrawn_; }

private:
    // Draws a text line at (x, y) unless its box lies off the screen; true when drawn.
    bool line(int x, int y, int font, char const* text);
    void drawCredits(int& y);
    void drawParties(int& y);
    void startFade();
    void stepFade();

    std::int32_t scroll_ = 0;
    std::int32_t step_ = 1;
    std::uint8_t endFlag_ = 0;
    std::int32_t endCounter_ = 0;
    std::uint8_t fading_ = 0;
    std::int32_t fadeVolume_ = 0;
    std::uint8_t switched_ = 0;  // the statistics' music has started
    int closingY_ = 0;
    int linesDrawn_ = 0;
};
