// Base images, soft images and models are not built yet; their start-up and
// shut-down steps succeed without doing anything.
#include "OvBaseImage.h"

namespace ovkit {

int InitializeBaseImageModule() { return 0; }
int TerminateBaseImageModule() { return 0; }
int InitializeSoftImageSystem() { return 0; }
int TerminateSoftImageSystem() { return 0; }
int DeleteAllSoftImages() { return 0; }
int InitializeModelSystem() { return 0; }
int TerminateModelSystem() { return 0; }

}  // namespace ovkit
