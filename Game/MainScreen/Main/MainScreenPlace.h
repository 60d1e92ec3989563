// The main screen's place among the screens: the SceenMain at its id, whose
// world makes the maps of a new game and of a load. Never empty: the screen
// manager starts it at its own main screen and puts only another SceenMain
// there.
#pragma once

class MainWorld;
class SceenMain;

class MainScreenPlace {
public:
    explicit MainScreenPlace(SceenMain& main) : main_(&main) {}
    MainScreenPlace(MainScreenPlace const&) = delete;
    MainScreenPlace& operator=(MainScreenPlace const&) = delete;

    SceenMain& main() const { return *main_; }
    void put(SceenMain& main) { main_ = &main; }
    // The world the main screen made at its setup.
    MainWorld& world() const;

private:
    SceenMain* main_;
};
