// Login and password for the broker from the user's .netrc, the one place the station keeps
// them (the mail server's come from the same file). The values are handed to the MQTT library
// and nowhere else: never written, logged or shown.
#pragma once

#include <string>
#include <string_view>

namespace varsel {

struct NetrcLogin {
  bool found = false;
  std::string login;
  std::string password;
};

// The entry of `host` in `text` (the .netrc format: "machine H login L password P", tokens
// separated by blanks or line ends, a token in double quotes may hold blanks and \-escapes;
// "default" applies when no machine matches; "macdef" runs to the next empty line). Host names
// compare without regard to case.
NetrcLogin FindNetrcLoginIn(std::string_view text, std::string_view host);

// The same from $HOME/.netrc (the account's home folder when HOME is not set); nothing found
// when the file is missing or unreadable.
NetrcLogin FindNetrcLogin(std::string_view host);

}  // namespace varsel
