// A core object that calls up into the life cycle: the link-level layer check
// must find it.
int WindowProbeAnswer();

int StringProbeAnswer();
int StringProbeAnswer() { return WindowProbeAnswer() + 1; }
