// The test hubs: processes started from the test, their configuration in the test's folder.
#include "gts/hub_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "support/test_support.h"

extern char** environ;

namespace varsel::test {
namespace {

namespace fs = std::filesystem;

bool CanConnect(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

// Starts `start(port)` on free ports until one listens (another test may take a port between
// the asking and the binding).
template <class Start>
int StartListening(Child& child, Start&& start) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int port = FreePort();
    child = start(port);
    for (int i = 0; i < 100 && child.Running(); ++i) {
      if (CanConnect(port)) return port;
      usleep(50'000);
    }
  }
  throw std::runtime_error("the test hub did not start");
}

std::string Run(const std::string& command) {
  int status = 0;
  std::string out = RunCommand(command + " 2>&1", &status);
  if (status != 0) throw std::runtime_error(command + " failed: " + out);
  return out;
}

}  // namespace

Child::Child(const std::vector<std::string>& args) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
  pid_ = pid;
}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    this->~Child();
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

Child::~Child() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

bool Child::Running() const {
  if (pid_ <= 0) return false;
  int status;
  return waitpid(pid_, &status, WNOHANG) == 0;
}

int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(s);
    throw std::runtime_error("no free port");
  }
  const int port = ntohs(a.sin_port);
  close(s);
  return port;
}

HubAccount FtpTestAccount() {
  static HubAccount account{"varsel-gts-hub", ""};
  static std::once_flag once;
  std::call_once(once, [] {
    // Test processes run in parallel: one at a time changes the account database. The account
    // cannot log in anywhere but through the tests' own PAM service (no shell), and its password
    // is this machine's own, readable by root only, never one written in the sources.
    const int lock = open("/tmp/varsel-hub-account.lock", O_CREAT | O_RDWR, 0600);
    flock(lock, LOCK_EX);
    const std::string folder = "/var/lib/varsel-tests/";
    fs::create_directories(folder);
    chmod(folder.c_str(), 0700);
    // Changed only when it is not as wanted: a rewrite of the account files while another
    // test's hub checks a login there fails that login.
    const std::string passwordFile = folder + "hub-password";
    bool setPassword = false;
    if (!fs::exists(passwordFile)) {
      WriteBytes(passwordFile, Run("head -c 18 /dev/urandom | base64 | tr -d '+/=\\n'"));
      chmod(passwordFile.c_str(), 0600);
      setPassword = true;
    }
    account.password = ReadBytes(passwordFile);
    const passwd* pw = getpwnam(account.user.c_str());
    if (!pw) {
      Run("useradd -M -d /tmp -s /usr/sbin/nologin " + account.user);
      setPassword = true;
    } else if (std::string(pw->pw_shell) != "/usr/sbin/nologin") {
      Run("usermod -s /usr/sbin/nologin " + account.user);
    }
    if (setPassword) Run("echo '" + account.user + ":" + account.password + "' | chpasswd");
    const std::string pam = "# The GTS hub tests' vsftpd: the account's password, nothing else.\n"
                            "auth required pam_unix.so\naccount required pam_unix.so\nsession required pam_unix.so\n";
    if (!fs::exists("/etc/pam.d/varsel-hub-test") || ReadBytes("/etc/pam.d/varsel-hub-test") != pam) {
      WriteBytes("/etc/pam.d/varsel-hub-test", pam);
    }
    flock(lock, LOCK_UN);
    close(lock);
  });
  return account;
}

void GiveToFtpAccount(const std::string& folder) {
  const passwd* pw = getpwnam(FtpTestAccount().user.c_str());
  if (!pw || chown(folder.c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("chown " + folder);
  // Its parents (the test's private folder among them) must let the account through.
  for (fs::path p = fs::path(folder).parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
    struct stat st {};
    if (stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0) chmod(p.c_str(), st.st_mode | S_IXOTH);
  }
}

TestCa MakeTestCa(const std::string& folder, const std::string& name) {
  TestCa ca{folder + name + "-ca.crt", folder + name + "-server.crt", folder + name + "-server.key"};
  const std::string key = folder + name + "-ca.key", csr = folder + name + "-server.csr", ext = folder + name + ".ext";
  Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=" + name + " test CA' -keyout '" + key +
      "' -out '" + ca.caCert + "'");
  Run("openssl req -newkey rsa:2048 -nodes -subj '/CN=127.0.0.1' -keyout '" + ca.serverKey + "' -out '" + csr + "'");
  WriteBytes(ext, "subjectAltName=IP:127.0.0.1\n");
  Run("openssl x509 -req -in '" + csr + "' -CA '" + ca.caCert + "' -CAkey '" + key + "' -CAcreateserial -days 2 -extfile '" +
      ext + "' -out '" + ca.serverCert + "'");
  return ca;
}

FtpHub::FtpHub(const std::string& work, const std::string& root, const TestCa* tls) {
  const HubAccount account = FtpTestAccount();
  fs::create_directories(root);
  GiveToFtpAccount(root);
  fs::create_directories(work + "vsftpd-empty");
  port_ = StartListening(server_, [&](int port) {
    std::string conf =
        "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" + std::to_string(port) +
        "\nbackground=NO\nanonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\n"
        "local_umask=022\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
        "pam_service_name=varsel-hub-test\nxferlog_enable=NO\nlocal_root=" + root +
        "\nsecure_chroot_dir=" + work + "vsftpd-empty\npasv_address=127.0.0.1\nuserlist_enable=NO\n";
    if (tls) {
      conf += "ssl_enable=YES\nrsa_cert_file=" + tls->serverCert + "\nrsa_private_key_file=" + tls->serverKey +
              "\nforce_local_logins_ssl=YES\nforce_local_data_ssl=YES\nssl_tlsv1=YES\nssl_sslv2=NO\nssl_sslv3=NO\n";
    }
    const std::string path = work + "vsftpd-" + std::to_string(port) + ".conf";
    WriteBytes(path, conf);
    chmod(path.c_str(), 0600);  // vsftpd refuses a configuration others may write
    return Child({"/usr/sbin/vsftpd", path});
  });
}

void MakeKey(const std::string& path, const std::string& type) {
  Run("ssh-keygen -q -t " + type + (type == "rsa" ? " -b 2048" : "") + " -N '' -C varsel-test -f '" + path + "'");
}

SftpHub::SftpHub(const std::string& work) : work_(work) {
  fs::create_directories(work);
  mkdir("/run/sshd", 0755);  // sshd's privilege separation wants it
  const std::string hostKey = work + "ssh_host_ed25519_key";
  MakeKey(hostKey, "ed25519");
  const std::string pub = ReadBytes(hostKey + ".pub");
  hostKey_ = pub.substr(0, pub.find(' ', pub.find(' ') + 1));
  const std::string listing = Run("ssh-keygen -l -E sha256 -f '" + hostKey + ".pub'");
  fingerprint_ = listing.substr(listing.find("SHA256:"), listing.find(' ', listing.find("SHA256:")) - listing.find("SHA256:"));
  WriteBytes(work + "authorized_keys", "");
  port_ = StartListening(server_, [&](int port) {
    const std::string conf = "Port " + std::to_string(port) +
                             "\nListenAddress 127.0.0.1\nHostKey " + hostKey +
                             "\nPidFile none\nUsePAM no\nStrictModes no\nPermitRootLogin prohibit-password\n"
                             "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                             "AuthorizedKeysFile " + work + "authorized_keys\n"
                             "Subsystem sftp internal-sftp\nForceCommand internal-sftp\n";
    const std::string path = work + "sshd-" + std::to_string(port) + ".conf";
    WriteBytes(path, conf);
    return Child({"/usr/sbin/sshd", "-D", "-f", path});
  });
}

std::string SftpHub::KnownHostsLine(const std::string& key) const {
  return "[127.0.0.1]:" + std::to_string(port_) + " " + (key.empty() ? hostKey_ : key) + "\n";
}

void SftpHub::Authorize(const std::string& keyFile) const {
  WriteBytes(work_ + "authorized_keys", ReadBytes(work_ + "authorized_keys") + ReadBytes(keyFile + ".pub"));
}

CuttingProxy::CuttingProxy(int targetPort, Cut cut) : target_(targetPort), rule_(std::move(cut)) {
  listen_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 8) != 0 ||
      getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    throw std::runtime_error("proxy: no port");
  }
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

CuttingProxy::~CuttingProxy() {
  stop_ = true;
  thread_.join();
  close(listen_);
}

void CuttingProxy::Serve() {
  std::vector<std::thread> relays;
  bool first = true;
  while (!stop_) {
    pollfd p{listen_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const int client = accept(listen_, nullptr, nullptr);
    if (client < 0) continue;
    if (dropping_) {
      close(client);
      continue;
    }
    relays.emplace_back([this, client, first] { Relay(client, first); });
    first = false;
  }
  for (std::thread& t : relays) t.join();
}

void CuttingProxy::Relay(int client, bool first) {
  const bool cutting = cutting_ && (rule_.every || (first && !cut_));
  if (cutting && rule_.silent) {
    while (!stop_) usleep(20'000);
    cut_ = true;
    close(client);
    return;
  }
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(target_));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(client);
    close(server);
    return;
  }
  ++connections_;
  size_t fromClient = 0;
  std::string line;        // the client's current command line (cut at a command)
  bool awaitReply = false; // the command passed: the server's reply is swallowed, then the cut
  char buf[16384];
  while (!stop_) {
    pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (poll(p, 2, 50) <= 0) continue;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(client, buf, sizeof buf);
      if (n <= 0) break;
      if (cutting && rule_.afterClientBytes > 0 && fromClient + static_cast<size_t>(n) >= rule_.afterClientBytes) {
        const size_t pass = rule_.afterClientBytes - fromClient;
        if (pass > 0 && write(server, buf, pass) < 0) break;
        cut_ = true;
        break;
      }
      fromClient += static_cast<size_t>(n);
      if (cutting && !rule_.atCommand.empty()) {
        line.append(buf, static_cast<size_t>(n));
        if (line.rfind(rule_.atCommand + " ", 0) == 0 && line.find('\n') != std::string::npos) awaitReply = true;
        if (const size_t nl = line.rfind('\n'); nl != std::string::npos) line.erase(0, nl + 1);
      }
      if (write(server, buf, static_cast<size_t>(n)) < 0) break;
    }
    if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(server, buf, sizeof buf);
      if (n <= 0) break;
      if (awaitReply) {
        // The command reached the server and it answered: the answer is lost on the way back.
        cut_ = true;
        break;
      }
      if (write(client, buf, static_cast<size_t>(n)) < 0) break;
    }
  }
  close(client);
  close(server);
}

}  // namespace varsel::test
