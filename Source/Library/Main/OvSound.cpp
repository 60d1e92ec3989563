// Sound output and movies are not built yet: the engine
// starts and runs silent, and these steps succeed without doing anything.
#include "OvSound.h"

namespace ovkit {

int InitializeSoundSystem() { return 0; }
int TerminateSoundSystem() { return 0; }
int StopCurrentMusic() { return 0; }
int ProcessAllStreamSounds() { return 0; }
int RefillSoftSoundPlayers() { return 0; }
int UpdateMusicPlayState() { return 0; }
int SetSoundHandlesPaused(int) { return 0; }
int SetSoftSoundPlayersPaused(int) { return 0; }
int ProcessMciMusicNotify(unsigned long long, long long) { return 0; }

int InitializeMovieSystem() { return 0; }
int TerminateMovieSystem() { return 0; }
int ResumeAllMovies() { return 0; }
int PauseAllMovies() { return 0; }

}  // namespace ovkit
