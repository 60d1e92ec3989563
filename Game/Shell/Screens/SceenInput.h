// The text input screen: one line typed into an engine key-input handle,
// with the input method, asked through the application's TextInputRequest.
// Only a non-empty line closes it.
#pragma once

#include "Ovkit.h"
#include "SceenBase.h"

class SceenInput : public SceenBase {
public:
    static constexpr int ShortestMaximum = 2;
    static constexpr int LongestMaximum = TextInputRequest::ResultSize - 1;

    bool update(int event) override;
    void setup(int id, GameApplication* application) override;
    void draw() override;
    void onOpen() override;
    void onClose() override;

    ovkit::RESOURCE_HANDLE handle() const { return handle_; }
    // The left edge of the prompt and the box in the last drawn frame.
    int textLeft() const { return textLeft_; }

private:
    // A new active handle for the request's maximum in place of the held one;
    // -1 while the engine has no free handle.
    void remakeHandle();
    void dropHandle();

    ovkit::RESOURCE_HANDLE handle_ = 0;
    int textLeft_ = 0;
};
