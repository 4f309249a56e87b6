// Who holds a journal row open: the claim "<host>/<pid>/<start>" of a process, and whether the
// process behind a claim still runs. The start time guards against a reused process id.
#pragma once

#include <string>

namespace varsel {

// This process's claim; the same for the whole run.
const std::string& ProcessClaim();

enum class ClaimState {
  Alive,    // the process runs on this machine
  Dead,     // it ran on this machine and no longer does
  Unknown,  // no claim, or one of another machine: only the row's age can tell
};

ClaimState StateOfClaim(const std::string& claim);

}  // namespace varsel
