// A life-cycle object that the core object below it calls.
int WindowProbeAnswer();
int WindowProbeAnswer() { return 41; }
