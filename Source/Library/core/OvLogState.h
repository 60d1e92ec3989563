// The log's state, shared by the log (OvLog.cpp) and its test side.
#pragma once

namespace ovkit {

inline constexpr int OnScreenLogLines = 80;
inline constexpr int OnScreenLogLineBytes = 255;

struct LOG_STATE {
    int fileOutputOff;
    int startTime;
    char folder[260];
    char fileName[256];
    int indentLevel;
    int lineOpen;
    int onScreenStarted;
    int onScreenFont;
    int onScreenFontMissing;
    char onScreenText[OnScreenLogLines][OnScreenLogLineBytes];
    int onScreenDrawOn;
    int onScreenLineHeight;
};

extern LOG_STATE LogState;

}  // namespace ovkit
