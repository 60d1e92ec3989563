// Loading the sound table, switching the music and playing the effects.
#include "SoundTable.h"

#include <cstdio>

#include "GameRecords.h"
#include "TableReader.h"

namespace {

// Loads the effect and music tables, keeps one current BGM and turns the system record's
// percentages into handle volumes. changeBgm() stops the old track, loads the new one on demand,
// sets its loop point and starts it. Tracks 22 and 23 work as a pair: they load and stop together,
// and without crossfading the phase in the player record decides which of them is heard. load()
// has to come first, since it stores the records that the volume code reads.
bool IsPair(int n) { return n == SoundTable::PairFirst || n == SoundTable::PairSecond; }

}  // namespace

int SoundTable::load(GadgetFileSystem* systemRecord, GadgetFilePlayer* playerRecord)
{
    system = systemRecord;
    player = playerRecord;
    char name[32];
    for (int n = 1; n <= EffectCount; ++n) {
        std::snprintf(name, sizeof name, "resource\\se\\se%02d.ogg", n);
        effects[n] = ovkit::LoadSoundFile(name, 3, -1);
    }
    // Setting a handle back to 0 makes loadBgm() open the file again on next use, also where an
    // earlier try had failed.
    for (BgmRecord& slot : bgm) {
        if (slot.handle != 0) {
            ovkit::StopSoundHandle(slot.handle);
        }
        slot.listed = 0;
        slot.handle = 0;
    }
    // The callback indexes bgm by row.id without a check of its own and relies on the bounds 1 and
    // 99 passed here.
    int const accepted = readTable("data\\event\\bgm.txt", 1, BgmSlotCount - 1, [this](TableRow const& row) {
        BgmRecord& slot = bgm[row.id];
        slot.listed = 1;
        slot.id = row.id;
        slot.loopPoint = row.integer(1);
        slot.loopUnit = row.integer(2);
        slot.resumePosition = 0;
        return true;
    });
    // The music survives a load, from its start.
    int const playing = currentBgm;
    // Without this changeBgm() would take the request for the running track as already met and
    // return.
    currentBgm = 0;
    if (playing >= 1 && playing < BgmSlotCount) {
        changeBgm(playing, 0, true, true);
    }
    pairVolume22 = -1;
    pairVolume23 = -1;
    return accepted;
}

ovkit::RESOURCE_HANDLE SoundTable::loadBgm(int n)
{
    // Id 0 is refused too: it stands for no BGM, although the array has a slot for it.
    if (n < 1 || n >= BgmSlotCount) {
        return -1;
    }
    BgmRecord& slot = bgm[n];
    // A failed load leaves -1, which is not 0, so the file is not tried again until load() resets
    // the slots.
    if (slot.handle == 0) {
        char name[32];
        std::snprintf(name, sizeof name, "bgm\\bgm%03d.ogg", n);
        slot.handle = ovkit::LoadSoundFile(name, 3, -1);
    }
    return slot.handle;
}

void SoundTable::changeBgm(int n, int /*ignored*/, bool fromStart, bool stopFirst)
{
    if (n < 0 || n >= BgmSlotCount) {
        return;
    }
    if (n == 0) {
        if (currentBgm != 0) {
            stopBgm();
        }
        return;
    }
    // The running track is left alone even when fromStart is set.
    if (n == currentBgm) {
        return;
    }
    // This must come before currentBgm changes, because stopBgm() takes the track to stop from it.
    if (stopFirst) {
        stopBgm();
    }
    currentBgm = n;
    // The pair loads together so that either can take over the other's place.
    if (IsPair(n) && bgm[n].handle == 0) {
        loadBgm(PairFirst);
        loadBgm(PairSecond);
    } else {
        loadBgm(n);
    }
    BgmRecord const& slot = bgm[n];
    ovkit::StopSoundHandle(slot.handle);
    if (slot.loopUnit == 0) {
        ovkit::SetSoundLoopSamplePosition(slot.loopPoint, slot.handle);
    } else {
        ovkit::SetSoundLoopTime(slot.loopPoint, slot.handle);
    }
    // Set before the start as well, so that playback does not begin at the volume the handle had
    // earlier.
    applyBgmVolume();
    // With 0 as the last argument the track goes on from the position stopBgm() left in the
    // handle.
    ovkit::PlaySoundHandle(slot.handle, 3, fromStart ? 1 : 0);
    applyBgmVolume();
}

void SoundTable::stopBgm()
{
    if (currentBgm < 1 || currentBgm >= BgmSlotCount) {
        return;
    }
    if (IsPair(currentBgm)) {
        // Read before the stop and given to both tracks: if 22 stops at sample 90000, a later 23
        // that is not started afresh goes on from 90000.
        int const position = ovkit::GetSoundCurrentSamplePosition(bgm[currentBgm].handle);
        for (int n : {PairFirst, PairSecond}) {
            bgm[n].resumePosition = position;
            ovkit::StopSoundHandle(bgm[n].handle);
        }
        currentBgm = 0;
        for (int n : {PairFirst, PairSecond}) {
            ovkit::SetSoundCurrentSamplePosition(position, bgm[n].handle);
        }
        return;
    }
    BgmRecord& slot = bgm[currentBgm];
    int const position = ovkit::GetSoundCurrentSamplePosition(slot.handle);
    slot.resumePosition = position;
    ovkit::StopSoundHandle(slot.handle);
    currentBgm = 0;
    ovkit::SetSoundCurrentSamplePosition(position, slot.handle);
}

int SoundTable::volumeFromPercent(int percent, bool obeyMute) const
{
    if (obeyMute && system->mute != 0) {
        return 0;
    }
    // The percentages come from the system file, which anyone can rewrite.
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    // The fraction is cut: 50 gives 127.5 and so 127, while 140 was clamped to 100 and gives 255.
    int const volume = static_cast<int>(percent / 100.0 * 255.0);
    return percent > 0 && volume == 0 ? 1 : volume;
}

void SoundTable::applyBgmVolume()
{
    // A table never loaded has no options to read: its music stays silent.
    if (system == nullptr || player == nullptr) {
        return;
    }
    int const volume = system->mute != 0 ? 0 : volumeFromPercent(system->bgmVolume, false);
    bool const crossfading = system->bgmCrossfade != 0;
    if (!crossfading && IsPair(currentBgm)) {
        // Phases 0 and 1 sound track 22, phase 2 sounds 23; in another phase both stored volumes
        // stay as they were.
        switch (player->gameValues[GadgetFilePlayer::WorldCyclePhaseValue]) {
        case 0:
        case 1:
            pairVolume22 = volume;
            pairVolume23 = 0;
            break;
        case 2:
            pairVolume23 = volume;
            pairVolume22 = 0;
            break;
        default:
            break;
        }
    }
    if (currentBgm >= 1 && currentBgm < BgmSlotCount) {
        // A pair track uses its own stored volume, which keeps the silent arrangement at 0 even
        // while it is the current BGM.
        int const own = currentBgm == PairFirst ? pairVolume22 : currentBgm == PairSecond ? pairVolume23 : volume;
        ovkit::ChangeSoundHandleVolume(own, bgm[currentBgm].handle);
    }
    // While crossfading the main screen moves the pair itself.
    if (!crossfading) {
        ovkit::ChangeSoundHandleVolume(pairVolume22, bgm[PairFirst].handle);
        ovkit::ChangeSoundHandleVolume(pairVolume23, bgm[PairSecond].handle);
    }
}

void SoundTable::applyMusicVolume() { ovkit::ChangeMusicVolume(volumeFromPercent(system->bgmVolume, true)); }

bool SoundTable::effectMuted(int n) const
{
    // The mute type says what F6's mute silences: everything, no effect, or
    // every effect but 53.
    if (system->mute == 0) {
        return false;
    }
    switch (system->muteType) {
    case 1:
        return false;
    case 2:
        return n != 53;
    default:
        return true;
    }
}

void SoundTable::playSe(int n, bool quarter)
{
    // Nothing plays before the table is loaded.
    if (n < 1 || n > EffectCount || system == nullptr) {
        return;
    }
    int volume = effectMuted(n) ? 0 : volumeFromPercent(system->seVolume, false);
    // A volume of 0 skips this block, since the quarter's lower bound of 1 would make a muted
    // effect audible. The quarter comes before the boost: 127 becomes 31, and for effect 1 then
    // 46.
    if (volume > 0) {
        if (quarter) {
            volume = static_cast<int>(volume * 0.25);
            if (volume < 1) {
                volume = 1;
            }
        }
        // The engine takes 256 and more as 255.
        if (n == 1 || n == 53) {
            volume = static_cast<int>(volume * 1.5);
        } else if (n == 45) {
            volume = static_cast<int>(volume * 1.25);
        }
    }
    // A muted effect is still started, at volume 0.
    ovkit::ChangeSoundHandleVolume(volume, effects[n]);
    ovkit::PlaySoundHandle(effects[n], 1, 1);
}
