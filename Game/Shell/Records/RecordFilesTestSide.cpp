// The record files' test side (RecordFilesTestHooks.h): the writer's put,
// which a test can make fail as a full disk fails it.
#include "RecordFilesTestHooks.h"

#include <cerrno>

#include "RecordFilesInternal.h"

namespace {

struct WriteFailures {
    int error = 0;
    int count = 0;
};
WriteFailures failures;

}  // namespace

// Fails the first put of each failing write, which stops the write there;
// once the last has failed, the file's own writes stand again.
bool GadgetFileBase::PutRecordBytes(std::FILE* file, void const* data, std::size_t size)
{
    if (failures.count <= 0) {
        return PutIntoFile(file, data, size);
    }
    --failures.count;
    errno = failures.error;
    return false;
}

void GadgetFileBase::TestFailWrites(int error, int count) { failures = {error, count}; }
