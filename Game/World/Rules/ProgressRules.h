// The rules that unlock memos by story progress and achievements by the
// player's record, and recount what unlocked achievements give.
#pragma once

struct WorldTables;

// Once a frame from the world tick: memos 99, 48 and 62 quietly, then the
// memos whose progress bytes or played events are set, with their notices.
void unlockMemosByProgress(WorldTables& world);
// Tests achievements 0-999 and announces each newly met one; recounts the
// recall power and the experience bonus; writes the system file once more
// when anything was unlocked.
void checkAchievements(WorldTables& world);
// 5, plus the bonus of each unlocked achievement 1-999, less the recall cost
// of each recruited seal 1-299.
void recountRecallPower(WorldTables& world);
// 2 for each unlocked achievement 1-999.
void recountExperienceBonus(WorldTables& world);
