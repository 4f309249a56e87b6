// fopencookie stream that fails part-way; see failing_stream.h.
#include "support/failing_stream.h"

#include <cerrno>
#include <cstring>
#include <sys/types.h>

namespace varsel::test {

namespace {

struct Cookie {
  std::string data;
  size_t failAt;
  size_t pos = 0;
};

ssize_t ReadCookie(void* c, char* buf, size_t size) {
  auto* k = static_cast<Cookie*>(c);
  if (k->pos >= k->failAt) {
    errno = EIO;
    return -1;
  }
  size_t n = std::min(size, std::min(k->data.size(), k->failAt) - k->pos);
  std::memcpy(buf, k->data.data() + k->pos, n);
  k->pos += n;
  return static_cast<ssize_t>(n);
}

int SeekCookie(void* c, off64_t* offset, int whence) {
  auto* k = static_cast<Cookie*>(c);
  off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off64_t>(k->pos)
                                                             : static_cast<off64_t>(k->data.size());
  off64_t target = base + *offset;
  if (target < 0) return -1;
  k->pos = static_cast<size_t>(target);
  *offset = target;
  return 0;
}

int CloseCookie(void* c) {
  delete static_cast<Cookie*>(c);
  return 0;
}

}  // namespace

std::FILE* OpenFailingStream(const std::string& data, size_t failAt) {
  auto* cookie = new Cookie{data, failAt};
  cookie_io_functions_t io{ReadCookie, nullptr, SeekCookie, CloseCookie};
  return fopencookie(cookie, "rb", io);
}

}  // namespace varsel::test
