// The message window: story scenes, notices and dialogue from the message
// list, with the speakers' portraits, the name plate, the text revealed
// character by character and the backlog of shown messages.
#pragma once

#include "InterfaceBaseUI.h"
#include "MessageWindow.h"
#include "SceenBase.h"

class SceenMessage : public SceenBase {
public:
    bool update(int event) override;
    void setup(int id, GameApplication* application) override;
    void draw() override;
    // The text reveal, which the advance reads, as the draw would take it.
    void stepUndrawn() override;
    void onOpen() override;
    void onClose() override;

    MessageWindow& window() { return window_; }

private:
    void drawTimedPictures();
    void drawPortraits(int side, bool current);
    void drawMessageText(int slot);
    void drawBacklog();

    MessageWindow window_;
    InterfaceBaseUI ui_;
};
