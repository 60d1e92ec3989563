// The sound effects and music the game plays. The tables of se and bgm files
// are not read yet: the game is silent, and these keep the places where the
// shell sets volumes and loads the tables.
#pragma once

struct GadgetFileSystem;

struct SoundTable {
    GadgetFileSystem* system;

    int load(GadgetFileSystem* systemRecord)
    {
        system = systemRecord;
        return 0;
    }
    void applyMusicVolume() {}
    void applyBgmVolume() {}
    void playSe(int /*n*/, bool /*quarter*/) {}
};
