// varsel-batch's unattended commands: watch (send each complete ascent's products, retry what
// failed for a passing reason, publish what waits), publish-pending and status.
#pragma once

#include <ostream>
#include <string>

namespace varsel {

struct Options;

// `home`: the configuration folder, ending in a delimiter. Returns the exit status.
int RunWatch(const Options& o, const std::string& home, std::ostream& err);
int RunPublishPending(const Options& o, const std::string& home, std::ostream& err);
// 0 all is well, 1 something pending, 2 a failure to look at, 3 unknown.
int RunStatus(const Options& o, const std::string& home, std::ostream& out, std::ostream& err);

}  // namespace varsel
