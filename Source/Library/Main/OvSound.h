// Sound and music as the engine's life cycle sees them.
#pragma once

#include "OvSoundConvert.h"

namespace ovkit {

int InitializeSoundSystem();
int TerminateSoundSystem();
int StopCurrentMusic();
int ProcessAllStreamSounds();
int RefillSoftSoundPlayers();
int UpdateMusicPlayState();
int SetSoundHandlesPaused(int paused);
int SetSoftSoundPlayersPaused(int paused);
int ProcessMciMusicNotify(unsigned long long wParam, long long lParam);

int InitializeMovieSystem();
int TerminateMovieSystem();
int ResumeAllMovies();
int PauseAllMovies();

}  // namespace ovkit
