// Where the game tests' reference frames live.
#pragma once

namespace vun2test {

inline constexpr char const* FrameFolder = VUN2_SOURCE_DIR "/tests/game/frames";

}  // namespace vun2test
