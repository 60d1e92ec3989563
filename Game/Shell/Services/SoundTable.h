// The sound effects and music the game plays: effect handles, BGM slots with
// their loop points from bgm.txt, the current BGM and the volumes of the
// track pair 22/23, with the volumes and mute options of the system record.
#pragma once

#include <cstdint>

#include "Ovkit.h"

struct GadgetFilePlayer;
struct GadgetFileSystem;

struct BgmRecord {
    ovkit::RESOURCE_HANDLE handle;  // 0 until loaded, -1 when the file failed
    std::int32_t id;
    std::int32_t loopPoint;
    std::int32_t loopUnit;  // 0 samples, other milliseconds
    std::uint8_t listed;    // the id has a line in bgm.txt
    std::int32_t resumePosition;  // samples
};

struct SoundTable {
    static constexpr int EffectCount = 60;  // ids 1-60
    static constexpr int BgmSlotCount = 100;  // ids 1-99; 0 is no BGM
    // The two arrangements of one tune, kept at one position.
    static constexpr int PairFirst = 22;
    static constexpr int PairSecond = 23;

    ovkit::RESOURCE_HANDLE effects[EffectCount + 1];
    std::int32_t pairVolume22;  // 0-255, -1 after loading
    std::int32_t pairVolume23;
    std::int32_t currentBgm;  // 0 none
    BgmRecord bgm[BgmSlotCount];
    GadgetFileSystem* system;
    GadgetFilePlayer* player;

    // Loads the effects and bgm.txt and restarts the current BGM from its
    // start; returns the bgm.txt rows accepted.
    int load(GadgetFileSystem* system, GadgetFilePlayer* player);
    // BGM n's handle, loaded on first use (-1 for an id outside the table).
    ovkit::RESOURCE_HANDLE loadBgm(int n);
    // Switches the music to n (0: none); ids outside 0-99 are ignored.
    void changeBgm(int n, int ignored, bool fromStart, bool stopFirst);
    // Stops the current BGM; a later play that is not from the start resumes
    // where it stopped (for 22 and 23 both).
    void stopBgm();
    void applyBgmVolume();
    // The engine's music volume; the game's music plays through sound
    // handles, so nothing audible changes.
    void applyMusicVolume();
    // 0-255 of a percentage: at least 1 above 0 %, 0 when muted and obeyed.
    int volumeFromPercent(int percent, bool obeyMute) const;
    // Plays effect n (1-60) from its start, at a quarter volume if asked.
    void playSe(int n, bool quarter = false);

private:
    bool effectMuted(int n) const;
};
