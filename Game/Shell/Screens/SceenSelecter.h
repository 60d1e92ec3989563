// The two modal questions: the selector (up to four choices with help texts,
// asked through the application's SelecterRequest) and the confirm (yes or
// no, asked through SceenBase::askConfirm). Both answer in their state block.
#pragma once

#include "PartsOfMouseTarget.h"
#include "SceenBase.h"

class SceenSelecter : public SceenBase {
public:
    bool update(int event) override;
    void setup(int id, GameApplication* application) override { bindState(id, application); }
    void draw() override;
    void onOpen() override;
    void onClose() override;

    PartsOfMouseTarget const& choice(int i) const { return choices_[i]; }

private:
    PartsOfMouseTarget choices_[SelecterRequest::Choices];
};

class SceenConfirm : public SceenBase {
public:
    static constexpr int Yes = 0;
    static constexpr int No = 1;

    bool update(int event) override;
    void setup(int id, GameApplication* application) override { bindState(id, application); }
    void draw() override;
    void onOpen() override;
    void onClose() override;

    PartsOfMouseTarget const& answer(int i) const { return answers_[i]; }

private:
    void playAnswerSound();

    PartsOfMouseTarget answers_[2];
};
