// A stream that serves some bytes and then fails with an I/O error, to show what the readers
// do when a disk or network share gives out in the middle of a file.
#pragma once

#include <cstdio>
#include <string>

namespace varsel::test {

// The stream holds `data`; a read that reaches byte `failAt` fails with EIO. Seeks work.
// Caller owns the stream (the readers adopt it). Linux (glibc) only.
std::FILE* OpenFailingStream(const std::string& data, size_t failAt);

}  // namespace varsel::test
