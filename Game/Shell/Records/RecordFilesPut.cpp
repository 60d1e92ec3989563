// The record writer's put in the program: the file's own writes. An object of
// its own, so that a test side's put takes its place at the link
// (RecordFilesInternal.h).
#include "RecordFilesInternal.h"

bool GadgetFileBase::PutRecordBytes(std::FILE* file, void const* data, std::size_t size)
{
    return PutIntoFile(file, data, size);
}
