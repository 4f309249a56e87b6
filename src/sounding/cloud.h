// Validity test of the TEMP cloud group NhCLhCMCH, shared by the TAE-3 and profile readers.
#pragma once

#include <string>

namespace varsel {

// True when `group` is a well-formed cloud group: five characters, each a digit or "/",
// Nh observed, CL not observed only for an obscured sky (Nh 9, CM and CH "/"), and CH not
// observed whenever CM is not. The readers store the opposite in CloudGroupInvalid.
bool CheckCloudGroup(const std::string& group);

}  // namespace varsel
