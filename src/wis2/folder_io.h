// The few file and system calls of the publication that differ between POSIX and Windows: the
// bulletin written into the web server's folder, the folder and CA file checks, the system's
// error texts, and where the user's .netrc lives.
#pragma once

#include <string>

namespace varsel {

// Writes `bytes` as folder + name: first under a hidden name created exclusively (no existing
// file or link is followed), then renamed over the target, so that the web server never serves
// half a file. `folder` ends in a delimiter. Empty on success, else the reason.
std::string WriteIntoFolder(const std::string& folder, const std::string& name, const std::string& bytes);

// The folder takes a file: one is created under a name nobody else can have, then removed.
bool FolderTakesFiles(const std::string& folder);

// A regular file this process may read.
bool FileReadable(const std::string& path);

// An absolute path ("/…"; on Windows also "C:\…", "\\server\…").
bool IsAbsolutePath(const std::string& path);

// The system's error number (errno; on Windows also a Winsock code) in Russian.
std::string SystemErrorText(int e);

// The user's .netrc: $HOME/.netrc (the account's home folder when HOME is not set); on Windows
// %HOME%\.netrc, else %USERPROFILE%\.netrc, else _netrc there. Empty when there is no home.
std::string NetrcFilePath();

}  // namespace varsel
