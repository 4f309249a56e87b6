// The broker's login and password, looked up for its host in the user's .netrc.
#include "wis2/netrc.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "util/misc.h"
#include "wis2/folder_io.h"

namespace varsel {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

class Tokens {
 public:
  explicit Tokens(std::string_view text) : t_(text) {}

  // The next token; false at the end.
  bool Next(std::string& out) {
    out.clear();
    while (p_ < t_.size() && IsBlank(t_[p_])) ++p_;
    if (p_ >= t_.size()) return false;
    if (t_[p_] == '"') {
      ++p_;
      while (p_ < t_.size() && t_[p_] != '"') {
        if (t_[p_] == '\\' && p_ + 1 < t_.size()) ++p_;
        out += t_[p_++];
      }
      if (p_ < t_.size()) ++p_;  // closing quote
      return true;
    }
    while (p_ < t_.size() && !IsBlank(t_[p_])) out += t_[p_++];
    return true;
  }

  // A macro definition runs to the first empty line.
  void SkipMacro() {
    size_t end = t_.find("\n\n", p_);
    p_ = end == std::string_view::npos ? t_.size() : end + 2;
  }

 private:
  std::string_view t_;
  size_t p_ = 0;
};

}  // namespace

NetrcLogin FindNetrcLoginIn(std::string_view text, std::string_view host) {
  Tokens tokens(text);
  NetrcLogin match, fallback;
  NetrcLogin* current = nullptr;  // the entry being read, when it is one we want
  bool inEntry = false;
  std::string tok, value;
  while (tokens.Next(tok)) {
    if (tok == "machine") {
      if (match.found) break;
      inEntry = true;
      current = nullptr;
      if (tokens.Next(value) && SameTextAscii(value, host)) {
        match.found = true;
        current = &match;
      }
    } else if (tok == "default") {
      if (match.found) break;
      inEntry = true;
      current = fallback.found ? nullptr : &fallback;
      if (current) current->found = true;
    } else if (tok == "login" || tok == "password" || tok == "account") {
      if (!tokens.Next(value)) break;
      if (inEntry && current) {
        if (tok == "login") current->login = value;
        if (tok == "password") current->password = value;
      }
    } else if (tok == "macdef") {
      tokens.Next(value);
      tokens.SkipMacro();
    }
  }
  return match.found ? match : fallback;
}

NetrcLogin FindNetrcLogin(std::string_view host) {
  const std::string path = NetrcFilePath();
  if (path.empty()) return {};
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return FindNetrcLoginIn(ss.str(), host);
}

}  // namespace varsel
