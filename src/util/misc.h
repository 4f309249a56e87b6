// Small text routines shared by the ascent choice, the file readers and the dispatcher.
// Texts are Windows-1251 bytes; positions count from 1.
#pragma once

#include <string>
#include <string_view>

namespace varsel {

// File name without folder ("\", "/" or ":") and without the part from its last ".".
std::string BaseFileName(std::string_view path);
// Position of the last (possibly overlapping) occurrence of `what` in `text`; length + 1 when none.
size_t LastPos(std::string_view what, std::string_view text);
// Position of the last `c` in `text`; 0 when none.
size_t LastCharPos(char c, std::string_view text);
// Decimal text of `value`, zero-padded to `width`; `width` slashes when it does not fit.
std::string ZeroPadInt(unsigned long long value, unsigned width);

// Part of a path after its last "\" or "/" (and ":" where `colon`).
std::string FileNamePart(std::string_view path, bool colon = true);
// Path with its last extension (from the last "." of the file name) replaced by `ext` (".KN4").
std::string ChangeFileExt(std::string_view path, std::string_view ext);
// Folder part of a path including its final delimiter; empty when it has none.
std::string FolderPart(std::string_view path);

// Remove leading and trailing characters with codes 32 or less.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// The same as Trim, as a view into `s` (which must outlive it).
std::string_view TrimmedView(std::string_view s);
// "0" to "9".
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The ASCII case fold of the station's Windows tools: "a" to "z" become upper case, every other
// byte (Cyrillic ones too) stays as it is.
constexpr char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
// ASCII case-insensitive comparison (Cyrillic bytes compare exactly).
bool SameTextAscii(std::string_view a, std::string_view b);

}  // namespace varsel
