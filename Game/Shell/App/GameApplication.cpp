// The application object's table loading and its reset to the title.
#include "GameApplication.h"

#include <cstdlib>
#include <new>

#include "PlayStatistics.h"

// Creates and destroys the application object, loads its tables and takes it back to a new game.
// create builds the object on zeroed memory, and the Free deleter it attaches is the matching way
// to end it. loadTables fills the members and links them by pointers to one another; reset and
// updateRecordMaxima then work on those same members.
std::unique_ptr<GameApplication, GameApplication::Free> GameApplication::create()
{
    // calloc hands large blocks over as fresh zero pages; default
    // initialisation then leaves the members without initialisers alone.
    void* memory = std::calloc(1, sizeof(GameApplication));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return std::unique_ptr<GameApplication, Free>(new (memory) GameApplication);
}

void GameApplication::Free::operator()(GameApplication* app) const
{
    // Memory from calloc with placement new needs the destructor and free called separately; a
    // plain delete would not match.
    app->~GameApplication();
    std::free(app);
}

int GameApplication::loadTables(bool /*first*/)
{
    // A loader's low result does not stop the sequence: the results are summed, and tablesLoaded
    // becomes 1 whatever the total.
    timers.reset();
    int accepted = draw.loadTables(&timers);
    player.reset();
    accepted += characters.load(&draw, &player);
    input.bind(&system, &timers);
    accepted += events.load(&player, &system, &characters, &timers, &helpLine);
    logs.clearOnLoad();
    accepted += sound.load(&system, &player);
    fps.reset(&draw);
    infoBar.init(&draw);
    helpLine.init(&draw);
    accepted += loadProgressTables();
    screenEffects.bind(&timers);
    voiceFooters.clearTexts();
    accepted += voiceFooters.load(&timers, &draw, &characters, &player);
    accepted += loadStagesToDungeon();
    battleEffects.bind(&draw, &timers, &battleUnits, &player);
    draw.createWorkPictures();
    accepted += voiceLines.load();
    tablesLoaded = 1;
    return accepted;
}

void GameApplication::reset()
{
    resetRequest = 0;
    quit = 0;
    // The start has just read it.
    if (systemFileFresh != 0) {
        systemFileFresh = 0;
    } else {
        system.load(GadgetFileSystem::Read::Again);
    }
    player.reset();
    sound.applyMusicVolume();
    lastFrameTime = ovkit::GetMilliCount();
    timers.reset();
    events.clearQueue();
    logs.clear();
    muteCoolDown = 0;
}

void GameApplication::updateRecordMaxima()
{
    player.maximaPending() = 0;
    capPlayStatistics(system);
    // Records only rise: a player's 50 leaves a stored 80 alone.
    if (player.bestFirst() > system.bestFirst) {
        system.bestFirst = player.bestFirst();
    }
    if (player.bestSecond() > system.bestSecond) {
        system.bestSecond = player.bestSecond();
    }
}
