// File helpers with the platform differences kept in one place: whole-file reads, atomic
// replacement (temporary file beside the target, flushed, then renamed over it), existence
// tests, a case-tolerant lookup for files copied from Windows stations, and copying.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace varsel {

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// A regular file itself: false for a symbolic link, even one to a regular file.
bool IsRegularFileNotLink(const std::string& path);

// Whole file as bytes; raises an input/output error naming the path.
std::string ReadWholeFile(const std::string& path);
// Writes `data` to a temporary file in the target's folder and renames it over `path`.
// On any failure the temporary file is removed, the old file is left as it was, and an
// input/output error with a Russian text is raised.
void AtomicWriteFile(const std::string& path, const std::string& data);
// Test seam of the write faults (a full disk, a failing device): while set, AtomicWriteFile asks
// it with the target path once the temporary file is written; a non-zero errno it returns fails
// the write at that point. Tests only; the program never sets it.
void SetWriteFaultForTests(std::function<int(const std::string& path)> fault);
// Copies a file, replacing an existing target (atomically); raises on failure.
void CopyFileReplacing(const std::string& from, const std::string& to);

// `path` when it exists; otherwise the first entry of its folder whose name equals the file
// name without regard to ASCII case; otherwise `path` unchanged.
std::string ResolveCaseInsensitive(const std::string& path);

// A companion file of an ascent: the index file's path with its extension replaced by `ext`
// (".KN4", ".prof.1"), found as above; empty when no such file exists.
std::string FindAscentCompanion(const std::string& ascentPath, std::string_view ext);

// Names (not paths) of the entries of a folder; empty when it cannot be listed.
std::vector<std::string> ListFolder(const std::string& folder);

// Native folder delimiter.
#ifdef _WIN32
inline constexpr char kPathDelim = '\\';
#else
inline constexpr char kPathDelim = '/';
#endif

}  // namespace varsel
