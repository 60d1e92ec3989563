// The demo data's pictures: the sheets the picture tables name, the fixed
// sheets, the character pictures, the title's and the loading screen's pictures.
#pragma once

#include <string>
#include <vector>

namespace demogen {

// One record line of a UTF-8 table source, split at TAB.
using TableRow = std::vector<std::string>;
// The record lines of data-src/event/<name>; comments (a leading TAB) and empty lines left out.
std::vector<TableRow> ReadTable(std::string const& folder, std::string const& name);

// The picture work cut into jobs that may run on any thread at once: the
// number of jobs for these tables, and one job, which writes its pictures under
// `resource` (a folder named resource) with text in the face of `fontPath` and
// adds their paths to `files`. With `labels` every piece also shows its id and
// its table's name for it (a developer's variant: a player must never read
// them as game values). False and a message on stderr on failure.
int PictureJobCount(std::string const& tables);
bool WritePictureJob(int job, std::string const& tables, std::string const& resource, std::string const& fontPath,
                     bool labels, std::vector<std::string>* files);

}  // namespace demogen
