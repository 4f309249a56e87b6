// varsel-batch's commands of the dataset's WIS2 record: metadata (print it) and
// publish-metadata (publish it now, with its journal row).
#pragma once

#include <ostream>
#include <string>

namespace varsel {

struct Options;

// `home`: the configuration folder, ending in a delimiter. metadata prints the record (UTF-8
// JSON) and returns 0, or names the missing or refused keys on `err` and returns 1;
// publish-metadata writes the record into the WIS2 folder, announces it and returns 0, or 1
// with the reason.
int RunMetadataCommand(const Options& o, const std::string& home, std::ostream& out, std::ostream& err);

}  // namespace varsel
