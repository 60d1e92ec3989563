// Base images, soft images and model handles as the life cycle sees them.
#pragma once

namespace ovkit {

int InitializeBaseImageModule();
int TerminateBaseImageModule();
int InitializeSoftImageSystem();
int TerminateSoftImageSystem();
int DeleteAllSoftImages();
int InitializeModelSystem();
int TerminateModelSystem();

}  // namespace ovkit
