// The base of the play-mode controllers: the application object and the id of
// the screen they serve, bound at setup.
#pragma once

class GameApplication;

class InterfaceBase {
public:
    virtual ~InterfaceBase() = default;

    virtual void setup(int screenId, GameApplication* application)
    {
        screenId_ = screenId;
        app_ = application;
    }

    int screenId() const { return screenId_; }
    GameApplication* application() const { return app_; }

protected:
    GameApplication* app_ = nullptr;
    int screenId_ = 0;
};
