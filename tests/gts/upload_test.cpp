// The upload against real hubs on loopback: vsftpd (FTP, FTPS with a test CA) and sshd
// (internal-sftp, key login, known_hosts), each started by the test; a proxy cuts connections.
// What must hold: a delivered file is under its final name byte for byte with nothing left under
// a lock name; a failure before the rename leaves no final file and is a passing one; a refusal
// of the login, the certificate or the host key is named and permanent; a rename whose answer
// is lost is an unknown outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "gts/bulletin_file.h"
#include "gts/hub_servers.h"
#include "gts/upload.h"
#include "support/moment.h"
#include "support/test_support.h"
#include "util/cp1251.h"
#include "util/inifile.h"

namespace varsel {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

struct Bulletin {
  std::string name, bytes;
};

// The products of a demo ascent as the desk makes them: the mailed TEMP parts and layer
// bulletin (the golden texts: subject, an empty line, the body) and the BUFR files, one
// high-resolution among them.
std::vector<Bulletin> DemoProducts() {
  std::vector<Bulletin> out;
  const std::string demo = test::Fixture("golden/expected/demo/14.12.2026-05.30/");
  for (const char* part : {"ttaa.txt", "ttbb.txt", "ttcc.txt", "ttdd.txt", "layer.txt"}) {
    const std::string golden = ReadBytes(demo + part);
    const std::string body = golden.substr(golden.find("\n\n") + 2);
    const std::string heading = body.substr(0, body.find_first_of("\r\n"));
    out.push_back({GtsBulletinFileName({heading, "26063", "RUSP", true, test::At(2026, 12, 14, 6, 40)}),
                   GtsTextBulletin(body)});
  }
  for (const std::string& file : {demo + "A_IUKS01RUSP140600_26063.bin", demo + "A_IUSS01RUSP140600_26063.bin",
                                 test::Fixture("golden/expected/profile/14.12.2026-05.30/A_IUSN01RUMS140600_26063_HR.bin")}) {
    out.push_back({fs::path(file).filename().string(), ReadBytes(file)});
  }
  return out;
}

// What a folder of the hub holds: name → bytes.
std::map<std::string, std::string> Holds(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename().string()] = ReadBytes(e.path().string());
  return files;
}

// A payload a cut can fall into the middle of.
std::string Payload(size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class GtsUpload : public ::testing::Test {
 protected:
  GtsUpload() : home_("HOME", dir_ / "home") { fs::create_directories(dir_ / "home/.ssh"); }

  // The settings of a [GTS] section with these keys (UTF-8), as the desk reads them.
  GtsSettings Settings(const std::map<std::string, std::string>& keys) {
    std::string text = "[GTS]\r\nProducts=TTAA\r\n";
    for (const auto& [k, v] : keys) text += k + "=" + Utf8ToCp1251(v) + "\r\n";
    const GtsSettingsResult r = ReadGtsSettings(IniFile::FromBytes(text, dir_ / "OSTREL.CNF"), dir_.path(), dir_ / "home");
    if (!r.refused.empty()) ADD_FAILURE() << r.refused.front().text();
    return r.settings;
  }
  void Netrc(const std::string& text) { WriteBytes(dir_ / "home/.netrc", text); }

  // A hub folder (made the FTP account's), empty.
  std::string Folder(const std::string& name) {
    const std::string folder = dir_ / ("hub/" + name + "/");
    fs::create_directories(folder);
    chmod((dir_ / "hub").c_str(), 0755);
    test::GiveToFtpAccount(folder);
    return folder;
  }

  // FTP and FTPS hubs serving dir/hub, logged in by .netrc.
  void StartFtp() {
    ca_ = test::MakeTestCa(dir_.path(), "hub");
    Folder("");
    ftp_.emplace(dir_.path(), dir_ / "hub");
    ftps_.emplace(dir_.path(), dir_ / "hub", &*ca_);
    const test::HubAccount account = test::FtpTestAccount();
    Netrc("machine 127.0.0.1 login " + account.user + " password " + account.password + "\n");
  }
  // The SFTP hub, root's login by an ed25519 key of the test's home, its key in known_hosts.
  void StartSftp() {
    sftp_.emplace(dir_ / "sshd/");
    key_ = dir_ / "home/.ssh/id_ed25519";
    test::MakeKey(key_, "ed25519");
    sftp_->Authorize(key_);
    WriteBytes(dir_ / "home/.ssh/known_hosts", sftp_->KnownHostsLine());
  }
  std::string FtpUrl(int port, const std::string& folder, bool tls = false) {
    return std::string(tls ? "ftps" : "ftp") + "://127.0.0.1:" + std::to_string(port) + "/" + folder + "/";
  }
  std::string SftpUrl(int port, const std::string& folder) {
    return "sftp://root@127.0.0.1:" + std::to_string(port) + (dir_ / ("hub/" + folder + "/"));
  }

  TempDir dir_;
  test::ScopedEnv home_;
  std::optional<test::TestCa> ca_;
  std::optional<test::FtpHub> ftp_, ftps_;
  std::optional<test::SftpHub> sftp_;
  std::string key_;
};

TEST_F(GtsUpload, EveryProductReachesTheHubUnderItsFinalNameByteForByte) {
  fs::create_directories(dir_ / "sshd");
  StartFtp();
  StartSftp();
  const std::vector<Bulletin> products = DemoProducts();
  std::map<std::string, std::string> expected;
  for (const Bulletin& b : products) expected[b.name] = b.bytes;
  ASSERT_EQ(expected.size(), products.size()) << "names unique";

  struct Case {
    const char* what;
    std::string url;
    std::map<std::string, std::string> extra;
    std::string folder;
  };
  const Case cases[] = {
      {"ftp, dot", FtpUrl(ftp_->port(), "ftp-dot"), {}, "ftp-dot"},
      {"ftps, tmp", FtpUrl(ftps_->port(), "ftps-tmp", true), {{"Lock", "tmp"}, {"CAFile", ca_->caCert}}, "ftps-tmp"},
      {"sftp, dot", SftpUrl(sftp_->port(), "sftp-dot"), {}, "sftp-dot"},
      {"sftp, tmp", SftpUrl(sftp_->port(), "sftp-tmp"), {{"Lock", "tmp"}}, "sftp-tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = Folder(c.folder);
    std::map<std::string, std::string> keys = c.extra;
    keys["URL"] = c.url;
    const GtsSettings s = Settings(keys);
    for (const Bulletin& b : products) {
      const std::optional<VarselError> failure = UploadToHub(s, b.name, b.bytes);
      EXPECT_FALSE(failure) << b.name << ": " << ErrorLine(*failure);
    }
    // Nothing else: no file left under a lock name.
    EXPECT_EQ(Holds(folder), expected);
  }
}

TEST_F(GtsUpload, RefusedLoginCertificateAndHostKeyAreNamedAndPermanent) {
  fs::create_directories(dir_ / "sshd");
  StartFtp();
  StartSftp();
  const test::TestCa other = test::MakeTestCa(dir_.path(), "other");
  const std::string rsaKey = dir_ / "home/.ssh/id_rsa";
  test::MakeKey(rsaKey, "rsa");
  sftp_->Authorize(rsaKey);
  const std::string strangerKey = dir_ / "stranger";
  test::MakeKey(strangerKey, "ed25519");
  const std::string stranger = ReadBytes(strangerKey + ".pub");
  WriteBytes(dir_ / "home/.ssh/unknown_hosts", "[127.0.0.1]:1 " + sftp_->hostKey() + "\n");
  WriteBytes(dir_ / "home/.ssh/changed_hosts", sftp_->KnownHostsLine(stranger.substr(0, stranger.find(" varsel-test"))));
  const test::HubAccount account = test::FtpTestAccount();

  struct Case {
    const char* what;
    std::string url;
    std::map<std::string, std::string> extra;
    std::string netrc;  // empty: the right one
    ErrorCode code;
    std::vector<std::string> told;  // pieces of the text
  };
  const std::string rightNetrc = "machine 127.0.0.1 login " + account.user + " password " + account.password + "\n";
  const Case cases[] = {
      {"ftp, wrong password", FtpUrl(ftp_->port(), "a"), {}, "machine 127.0.0.1 login " + account.user + " password wrong\n",
       ErrorCode::LoginRefused, {"Узел ГСТ не принял вход"}},
      {"ftps, certificate of another CA", FtpUrl(ftps_->port(), "a", true), {{"CAFile", other.caCert}}, "",
       ErrorCode::Certificate, {"Сертификат узла ГСТ не прошёл проверку"}},
      {"ftps, the system's store only", FtpUrl(ftps_->port(), "a", true), {}, "", ErrorCode::Certificate,
       {"Сертификат узла ГСТ не прошёл проверку"}},
      {"sftp, host key unknown", SftpUrl(sftp_->port(), "a"), {{"KnownHosts", "~/.ssh/unknown_hosts"}}, "",
       ErrorCode::Certificate, {"не найден в " + (dir_ / "home/.ssh/unknown_hosts"), "ssh-ed25519 " + sftp_->fingerprint()}},
      {"sftp, host key changed", SftpUrl(sftp_->port(), "a"), {{"KnownHosts", "~/.ssh/changed_hosts"}}, "",
       ErrorCode::Certificate, {"не совпадает с записанным", "ssh-ed25519 " + sftp_->fingerprint()}},
      {"sftp, RSA key", SftpUrl(sftp_->port(), "a"), {{"KeyFile", rsaKey}}, "", ErrorCode::LoginRefused,
       {"Узел ГСТ не принял вход", "ssh-rsa (SHA-1)", "OpenSSH 9", "ssh-keygen -t ed25519"}},
      {"sftp, key not authorized", SftpUrl(sftp_->port(), "a"), {{"KeyFile", strangerKey}}, "", ErrorCode::LoginRefused,
       {"Узел ГСТ не принял вход"}},
  };
  const std::string folder = Folder("a");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Netrc(c.netrc.empty() ? rightNetrc : c.netrc);
    std::map<std::string, std::string> keys = c.extra;
    keys["URL"] = c.url;
    const GtsSettings s = Settings(keys);
    const std::string knownBefore = s.protocol == GtsProtocol::Sftp ? ReadBytes(s.knownHosts) : "";
    const std::optional<VarselError> failure = UploadToHub(s, "A_USRS01RUSP140600_26063.txt", "TTAA\r\r\n");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), ErrorKind::Mail);
    EXPECT_EQ(failure->errorCode(), c.code) << failure->text();
    EXPECT_EQ(failure->where(), GtsAddress(s));
    for (const std::string& piece : c.told) EXPECT_NE(failure->text().find(piece), std::string::npos) << failure->text();
    EXPECT_EQ(failure->text().find(account.password), std::string::npos);
    EXPECT_TRUE(Holds(folder).empty());
    // An unknown or changed key is never taken into the file.
    if (s.protocol == GtsProtocol::Sftp) {
      EXPECT_EQ(ReadBytes(s.knownHosts), knownBefore);
    }
  }
}

TEST_F(GtsUpload, AConnectionCutBeforeTheRenameLeavesNoFinalFileAndARetryDeliversOnce) {
  fs::create_directories(dir_ / "sshd");
  StartFtp();
  StartSftp();
  const std::string bytes = Payload(200'000);
  const std::string name = "A_IUSS01RUSP140600_26063_HR.bin";

  // SFTP: one connection carries everything; cut in the key exchange, in the login (which
  // libssh2 reports as a refused login) and inside the file's data.
  {
    const std::string folder = Folder("sftp");
    std::vector<size_t> cuts;
    for (size_t at = 500; at <= 4'000; at += 250) cuts.push_back(at);
    cuts.insert(cuts.end(), {60'000, 120'000, 180'000});
    for (size_t at : cuts) {
      SCOPED_TRACE("sftp cut after " + std::to_string(at) + " bytes");
      test::CuttingProxy proxy(sftp_->port(), {.afterClientBytes = at});
      WriteBytes(dir_ / "home/.ssh/known_hosts", sftp_->KnownHostsLine() + "[127.0.0.1]:" + std::to_string(proxy.port()) +
                                                     " " + sftp_->hostKey() + "\n");
      const GtsSettings s = Settings({{"URL", SftpUrl(proxy.port(), "sftp")}, {"Timeout", "5"}});
      const std::optional<VarselError> failure = UploadToHub(s, name, bytes);
      ASSERT_TRUE(failure);
      EXPECT_TRUE(proxy.cutDone());
      EXPECT_TRUE(failure->errorCode() == ErrorCode::Unreachable || failure->errorCode() == ErrorCode::Timeout)
          << ErrorLine(*failure);
      EXPECT_EQ(Holds(folder).count(name), 0u);
    }
    const GtsSettings s = Settings({{"URL", SftpUrl(sftp_->port(), "sftp")}});
    EXPECT_FALSE(UploadToHub(s, name, bytes));
    EXPECT_EQ(Holds(folder), (std::map<std::string, std::string>{{name, bytes}}));
  }
  // FTP: the control connection cut as the upload starts (FTPS hides its commands from a proxy).
  for (const bool tls : {false}) {
    SCOPED_TRACE(tls ? "ftps cut at STOR" : "ftp cut at STOR");
    const std::string folder = Folder(tls ? "ftps" : "ftp");
    test::CuttingProxy proxy(tls ? ftps_->port() : ftp_->port(), {.atCommand = "STOR"});
    std::map<std::string, std::string> keys{{"URL", FtpUrl(proxy.port(), tls ? "ftps" : "ftp", tls)}, {"Timeout", "5"}};
    if (tls) keys["CAFile"] = ca_->caCert;
    const GtsSettings s = Settings(keys);
    const std::optional<VarselError> failure = UploadToHub(s, name, bytes);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(proxy.cutDone());
    EXPECT_TRUE(failure->errorCode() == ErrorCode::Unreachable || failure->errorCode() == ErrorCode::Timeout)
        << ErrorLine(*failure);
    EXPECT_EQ(Holds(folder).count(name), 0u);
    keys["URL"] = FtpUrl(tls ? ftps_->port() : ftp_->port(), tls ? "ftps" : "ftp", tls);
    EXPECT_FALSE(UploadToHub(Settings(keys), name, bytes));
    EXPECT_EQ(Holds(folder), (std::map<std::string, std::string>{{name, bytes}}));
  }
}

// Wherever the connection breaks, a failure that lets a retry follow leaves nothing under the
// final name, and a delivery is the file byte for byte: a retry can never deliver twice.
TEST_F(GtsUpload, WhereverTheConnectionBreaksAPassingFailureLeavesNoFinalFile) {
  fs::create_directories(dir_ / "sshd");
  StartFtp();
  StartSftp();
  const std::string bytes = Payload(20'000);
  struct Sweep {
    const char* what;
    bool sftp;
    size_t from, to, step;  // the client's bytes after which the connection is cut
  };
  // FTP: the control connection's commands (the data goes its own way); SFTP: from the last
  // part of the file's data past the rename and the goodbye.
  const Sweep sweeps[] = {{"ftp", false, 10, 260, 6}, {"sftp", true, 19'000, 27'000, 200}};
  for (const Sweep& sweep : sweeps) {
    int delivered = 0, passing = 0, unknown = 0;
    for (size_t at = sweep.from; at <= sweep.to; at += sweep.step) {
      SCOPED_TRACE(std::string(sweep.what) + " cut after " + std::to_string(at) + " bytes");
      const std::string folder = Folder(std::string(sweep.what) + "-" + std::to_string(at));
      test::CuttingProxy proxy(sweep.sftp ? sftp_->port() : ftp_->port(), {.afterClientBytes = at});
      GtsSettings s;
      if (sweep.sftp) {
        WriteBytes(dir_ / "home/.ssh/known_hosts", "[127.0.0.1]:" + std::to_string(proxy.port()) + " " + sftp_->hostKey() + "\n");
        s = Settings({{"URL", SftpUrl(proxy.port(), std::string(sweep.what) + "-" + std::to_string(at))}, {"Timeout", "3"}});
      } else {
        s = Settings({{"URL", FtpUrl(proxy.port(), std::string(sweep.what) + "-" + std::to_string(at))}, {"Timeout", "3"}});
      }
      const std::string name = "A_IUSS01RUSP140600_26063.bin";
      const std::optional<VarselError> failure = UploadToHub(s, name, bytes);
      const std::map<std::string, std::string> held = Holds(folder);
      if (!failure) {
        ++delivered;
        EXPECT_EQ(held.count(name) ? held.at(name) : "", bytes);
      } else if (failure->errorCode() == ErrorCode::OutcomeUnknown) {
        ++unknown;
      } else {
        ++passing;
        EXPECT_TRUE(failure->errorCode() == ErrorCode::Unreachable || failure->errorCode() == ErrorCode::Timeout ||
                    failure->errorCode() == ErrorCode::RefusedTemporary)
            << ErrorLine(*failure);
        EXPECT_EQ(held.count(name), 0u) << ErrorLine(*failure);
      }
    }
    // The sweep did reach past the rename and stopped before it.
    EXPECT_GT(passing, 0) << sweep.what;
    EXPECT_GT(delivered + unknown, 0) << sweep.what;
  }
}

TEST_F(GtsUpload, ARenameWhoseAnswerIsLostIsAnUnknownOutcome) {
  StartFtp();
  const std::string folder = Folder("in");
  test::CuttingProxy proxy(ftp_->port(), {.atCommand = "RNTO"});
  const GtsSettings s = Settings({{"URL", FtpUrl(proxy.port(), "in")}, {"Timeout", "5"}});
  const std::optional<VarselError> failure = UploadToHub(s, "A_USRS01RUSP140600_26063.txt", "TTAA\r\r\n");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->errorCode(), ErrorCode::OutcomeUnknown) << ErrorLine(*failure);
  EXPECT_NE(failure->text().find("неизвестно"), std::string::npos);
  // The hub did rename it: a retry would have delivered it twice.
  EXPECT_EQ(Holds(folder), (std::map<std::string, std::string>{{"A_USRS01RUSP140600_26063.txt", "TTAA\r\r\n"}}));
}

TEST_F(GtsUpload, ACancelledUploadLeavesNoFinalFile) {
  fs::create_directories(dir_ / "sshd");
  StartFtp();
  StartSftp();
  const std::atomic<bool> cancelled{true};
  for (const bool sftp : {false, true}) {
    SCOPED_TRACE(sftp ? "sftp" : "ftp");
    const std::string folder = Folder(sftp ? "sftp" : "ftp");
    const GtsSettings s = Settings({{"URL", sftp ? SftpUrl(sftp_->port(), "sftp") : FtpUrl(ftp_->port(), "ftp")}});
    const std::optional<VarselError> failure = UploadToHub(s, "A_X_26063.txt", Payload(100'000), &cancelled);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCode(), ErrorCode::Cancelled) << ErrorLine(*failure);
    EXPECT_EQ(Holds(folder).count("A_X_26063.txt"), 0u);
  }
}

TEST_F(GtsUpload, AnSftpHubThatKeepsAFileOfTheNameRefusesForGood) {
  fs::create_directories(dir_ / "sshd");
  StartSftp();
  const std::string folder = Folder("in");
  WriteBytes(folder + "A_USRS01RUSP140600_26063.txt", "earlier");
  const GtsSettings s = Settings({{"URL", SftpUrl(sftp_->port(), "in")}});
  const std::optional<VarselError> failure = UploadToHub(s, "A_USRS01RUSP140600_26063.txt", "TTAA\r\r\n");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->errorCode(), ErrorCode::RefusedPermanent) << ErrorLine(*failure);
  EXPECT_EQ(ReadBytes(folder + "A_USRS01RUSP140600_26063.txt"), "earlier");
}

TEST_F(GtsUpload, AHubThatIsAwayOrSilentIsAPassingFailure) {
  const int closed = test::FreePort();
  GtsSettings s = Settings({{"URL", "ftp://127.0.0.1:" + std::to_string(closed) + "/"}, {"Timeout", "2"}});
  std::optional<VarselError> failure = UploadToHub(s, "A_X_26063.txt", "x");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->errorCode(), ErrorCode::Unreachable) << ErrorLine(*failure);
  EXPECT_EQ(failure->text().rfind("Узел ГСТ недоступен: ", 0), 0u);

  for (const char* scheme : {"ftp://", "sftp://root@"}) {
    SCOPED_TRACE(scheme);
    // Accepts the connection and never says a word.
    test::CuttingProxy silent(closed, {.silent = true});
    const std::string url = scheme + std::string("127.0.0.1:") + std::to_string(silent.port()) + "/in/";
    WriteBytes(dir_ / "home/.ssh/known_hosts", "");
    s = Settings({{"URL", url}, {"Timeout", "1"}});
    failure = UploadToHub(s, "A_X_26063.txt", "x");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCode(), ErrorCode::Timeout) << ErrorLine(*failure);
    EXPECT_EQ(failure->text().rfind("Узел ГСТ не ответил за 1 с", 0), 0u) << failure->text();
  }
}

TEST(GtsSftpRename, WhatTheLookAtTheHubDecides) {
  struct Case {
    bool renameFailed;
    RemoteFile lock, final;
    ErrorCode outcome;
  };
  const Case cases[] = {
      {true, RemoteFile::Absent, RemoteFile::Present, ErrorCode::None},  // renamed; the answer was lost
      {false, RemoteFile::Absent, RemoteFile::Present, ErrorCode::None},
      {true, RemoteFile::Present, RemoteFile::Absent, ErrorCode::RefusedTemporary},
      {false, RemoteFile::Present, RemoteFile::Absent, ErrorCode::Unreachable},
      {true, RemoteFile::Present, RemoteFile::Present, ErrorCode::RefusedPermanent},
      {true, RemoteFile::Absent, RemoteFile::Absent, ErrorCode::OutcomeUnknown},  // the hub may have taken it away
      {true, RemoteFile::Unknown, RemoteFile::Absent, ErrorCode::OutcomeUnknown},
      {false, RemoteFile::Absent, RemoteFile::Unknown, ErrorCode::OutcomeUnknown},
      {true, RemoteFile::Unknown, RemoteFile::Unknown, ErrorCode::OutcomeUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.renameFailed << " " << static_cast<int>(c.lock) << " " << static_cast<int>(c.final));
    EXPECT_EQ(SftpRenameOutcome(c.renameFailed, c.lock, c.final), c.outcome);
  }
}

}  // namespace
}  // namespace varsel
