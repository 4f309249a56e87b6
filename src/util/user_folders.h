// Folders of an installed program: the user's configuration folder (XDG) and the running
// executable's own path.
#pragma once

#include <string>

namespace varsel {

// "$XDG_CONFIG_HOME/varsel/", or "$HOME/.config/varsel/" when XDG_CONFIG_HOME is unset, empty
// or not absolute; created (with its parents) when missing. Empty when neither variable gives
// an absolute folder, and always on Windows, where the station keeps its files beside the
// program.
std::string UserConfigFolder();

// The running program's file: /proc/self/exe where there is one, else `argv0` as given. A
// program started through PATH has a bare name in argv[0], which names no folder.
std::string RunningExecutablePath(const std::string& argv0);

}  // namespace varsel
