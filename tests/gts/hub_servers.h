// Real hubs for the upload tests, each started by the test on a free loopback port and stopped
// by its destructor: vsftpd (FTP, and FTPS with a test CA made by openssl), OpenSSH's sshd with
// internal-sftp and a key login, and a proxy that cuts a connection where a test wants it.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace varsel::test {

// A child process, ended (SIGTERM, then waited for) with the object.
class Child {
 public:
  Child() = default;
  explicit Child(const std::vector<std::string>& argv);
  ~Child();
  Child(Child&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
  Child& operator=(Child&& other) noexcept;
  bool Running() const;

 private:
  int pid_ = -1;
};

// The account the FTP hub logs in (created once on this machine, its password set for the
// tests), and a folder made its own.
struct HubAccount {
  std::string user, password;
};
HubAccount FtpTestAccount();
void GiveToFtpAccount(const std::string& folder);

// A certificate authority and a server certificate for 127.0.0.1 signed by it, in `folder`.
struct TestCa {
  std::string caCert, serverCert, serverKey;
};
TestCa MakeTestCa(const std::string& folder, const std::string& name);

// vsftpd serving `root` to the FTP test account; with TLS (the server certificate of `ca`)
// it demands AUTH TLS for the login and the data.
class FtpHub {
 public:
  FtpHub(const std::string& workFolder, const std::string& root, const TestCa* tls = nullptr);
  int port() const { return port_; }

 private:
  Child server_;
  int port_ = 0;
};

// sshd with internal-sftp, its own ed25519 host key, root's login by the keys in
// `workFolder`/authorized_keys only.
class SftpHub {
 public:
  explicit SftpHub(const std::string& workFolder);
  int port() const { return port_; }
  // "ssh-ed25519 AAAA…" of the host key, and its fingerprint as ssh-keygen -l shows it.
  const std::string& hostKey() const { return hostKey_; }
  const std::string& fingerprint() const { return fingerprint_; }
  // The known_hosts line of this hub's key (or of `key`) for 127.0.0.1 and its port.
  std::string KnownHostsLine(const std::string& key = {}) const;
  // Lets the private key `keyFile` (its .pub beside it) log in.
  void Authorize(const std::string& keyFile) const;

 private:
  std::string work_;
  Child server_;
  int port_ = 0;
  std::string hostKey_, fingerprint_;
};

// A new key pair ("ed25519" or "rsa") without passphrase at `path` and `path`.pub.
void MakeKey(const std::string& path, const std::string& type);

// A TCP proxy on loopback to `targetPort`. The first connection is cut where `cut` says; later
// connections pass whole. While dropping, every connection is closed as it comes.
class CuttingProxy {
 public:
  struct Cut {
    // Cut once the client has sent this many bytes (0: not by count).
    size_t afterClientBytes = 0;
    // Cut at the client's line starting with this command ("STOR", "RNTO"): the line is passed
    // to the server, its reply awaited and swallowed, and both sides closed.
    std::string atCommand;
    // Never pass anything, never answer: a hub that has gone silent.
    bool silent = false;
    // Cut every connection, not only the first, until SetCutting(false).
    bool every = false;
  };
  CuttingProxy(int targetPort, Cut cut);
  ~CuttingProxy();
  int port() const { return port_; }
  bool cutDone() const { return cut_; }
  // The connections that reached the target.
  int connections() const { return connections_; }
  void SetDropping(bool dropping) { dropping_ = dropping; }
  void SetCutting(bool cutting) { cutting_ = cutting; }

 private:
  void Serve();
  void Relay(int client, bool first);

  int target_;
  Cut rule_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> cut_{false};
  std::atomic<bool> dropping_{false};
  std::atomic<bool> cutting_{true};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// A free TCP port on 127.0.0.1 at the time of asking.
int FreePort();

}  // namespace varsel::test
