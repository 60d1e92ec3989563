// The record files' test side (RecordFilesTestHooks.h): a failing disk put in
// the place of the file's own writes.
#include "RecordFilesTestHooks.h"

#include <cerrno>

#include "RecordFilesInternal.h"

namespace {

struct WriteFailures {
    int error = 0;
    int count = 0;
};
WriteFailures failures;

// Fails the first put of each failing write, which stops the write there;
// once the last has failed, the file's own writes stand again.
bool PutFailing(std::FILE*, void const*, std::size_t)
{
    if (--failures.count <= 0) {
        GadgetFileBase::putBytes = GadgetFileBase::PutIntoFile;
    }
    errno = failures.error;
    return false;
}

}  // namespace

void GadgetFileBase::TestFailWrites(int error, int count)
{
    failures = {error, count};
    putBytes = count > 0 ? PutFailing : PutIntoFile;
}
