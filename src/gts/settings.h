// The [GTS] section of OSTREL.CNF: the telecommunication hub the station uploads its bulletins
// to (FTP, FTP with explicit TLS, SFTP), which products go that way and how a file is hidden
// until it is whole. Every value is checked when it is read; a refused value keeps the upload
// off and gives a Russian message naming the key. The password never comes from this file.
#pragma once

#include <string>
#include <vector>

#include "station/product.h"
#include "util/error.h"
#include "util/inifile.h"

namespace varsel {

enum class GtsProtocol { Ftp, Ftps, Sftp };

// How a file is hidden on the hub until it is whole: a leading dot, or the final name plus
// ".tmp" (what the hub's pick-up ignores).
enum class GtsLock { Dot, Tmp };

struct GtsSettings {
  bool enabled = false;  // URL set and every value accepted
  GtsProtocol protocol = GtsProtocol::Sftp;
  std::string host;      // without brackets for an IPv6 address
  int port = 22;
  std::string user;      // from the URL (decoded); empty: .netrc gives it
  // The hub's folder as the URL gives it, percent-encoded, starting and ending in '/'
  // ("/", "/incoming/", "/~/in/" for the login's home on SFTP).
  std::string folder;
  std::vector<Product> products;
  GtsLock lock = GtsLock::Dot;
  int timeoutSeconds = 60;
  bool allowPlain = false;  // ftp:// to a host other than loopback
  std::string caFile;       // FTPS: absolute path, or empty for the system's store
  std::string knownHosts;   // SFTP: absolute path of the known_hosts file
  std::string keyFile;      // SFTP: the private key; empty when there is none (password login)

  // Whether `product` goes by upload.
  bool Takes(Product product) const;
};

struct GtsSettingsResult {
  GtsSettings settings;  // settings.enabled false whenever `refused` is not empty
  // One error (kind Setting) per refused value, its text naming the key («[GTS] URL: …»), its
  // place the key; for the caller to show.
  std::vector<VarselError> refused;
};

// Reads [GTS] from `ini` (Windows-1251 values). `configFolder` is where a relative CAFile,
// KnownHosts or KeyFile starts; `homeFolder` (the account's home, with or without a final '/')
// where the defaults ~/.ssh/known_hosts and ~/.ssh/id_ed25519 are. An empty URL leaves the
// upload off without a message.
GtsSettingsResult ReadGtsSettings(const IniFile& ini, const std::string& configFolder,
                                  const std::string& homeFolder);

// The account's home folder: $HOME, else the password database's entry; empty when neither.
std::string AccountHomeFolder();

// The hub's address as the journal and the operator see it: scheme, host, port and folder,
// never a user or password ("sftp://hub.example:2222/incoming/").
std::string GtsAddress(const GtsSettings& settings);

}  // namespace varsel
