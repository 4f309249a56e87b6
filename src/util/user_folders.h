// Folders of an installed program: the user's configuration folder (XDG) and the running
// executable's own path.
#pragma once

#include <string>

namespace varsel {

// "$XDG_CONFIG_HOME/varsel/", or "$HOME/.config/varsel/" when XDG_CONFIG_HOME is unset, empty
// or not absolute; created (with its parents) when missing. Empty when neither variable gives
// an absolute folder. On Windows "%APPDATA%\Varsel\" (UTF-8), for a program whose own folder
// is not writable.
std::string UserConfigFolder();

// The running program's file (UTF-8): /proc/self/exe where there is one, GetModuleFileNameW on
// Windows, else `argv0` as given. A program started through PATH has a bare name in argv[0],
// which names no folder.
std::string RunningExecutablePath(const std::string& argv0);

// Whether a file can be made in `folder` (UTF-8, ends in a delimiter): a probe file is created
// and removed again.
bool FolderWritable(const std::string& folder);

}  // namespace varsel
