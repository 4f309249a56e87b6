// Write faults and hostile names through varsel-batch: a full disk while the bulletin file, the
// copy into the sending folder or the outbox mail is written (injected through the file
// layer's test seam, since CI runs as root and permission bits stop nothing), and ascent names
// and files that must be refused rather than waited on or followed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "batch/batch.h"
#include "support/test_support.h"
#include "util/fileio.h"
#include "util/error.h"
#include "util/inifile.h"

namespace fs = std::filesystem;

namespace varsel {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// A copy of the demo station with its today-ascent dated 14.12.2026.
struct Station {
  test::TempDir dir;
  std::string info;
  Station() {
    const std::string src = std::string(VARSEL_SOURCE_DIR) + "/demo/";
    WriteBytes(dir / "OSTREL.CNF", ReadBytes(src + "OSTREL.CNF"));
    WriteBytes(dir / "ASCVAR.CNF", ReadBytes(src + "ASCVAR.CNF"));
    Set("OPTIONS", "SendingBUFRPath", "");
    Set("OPTIONS", "Src", dir.path());
    for (const auto& e : fs::directory_iterator(src + "ascents")) {
      std::string name = e.path().filename().string();
      if (name.rfind("D0-", 0) == 0) {
        WriteBytes(dir / ("ascents/14.12.2026-" + name.substr(3)), ReadBytes(e.path().string()));
      }
    }
    info = dir / "ascents/14.12.2026-05.30.info";
  }
  void Set(const char* section, const char* key, const std::string& value) {
    IniFile cnf(dir / "OSTREL.CNF");
    cnf.WriteString(section, key, value);
    cnf.Save();
  }
  long Nnn() const { return IniFile(dir / "ASCVAR.CNF").ReadInteger("BUFR", "NNN", -1); }
};

struct Result {
  int status;
  std::string err;
};

Result Batch(const Station& s, std::vector<std::string> args) {
  args.insert(args.begin(), {"--home", s.dir.path()});
  std::ostringstream out, err;
  int status = RunBatch(args, "", out, err);
  return {status, err.str()};
}

// Names in a folder that are the desk's temporary files.
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (e.path().filename().string().rfind(".varsel-", 0) == 0) found.push_back(e.path().string());
  }
  return found;
}

// A full disk for every write whose target contains `where`.
struct DiskFullFor {
  explicit DiskFullFor(std::string where) {
    SetWriteFaultForTests([where](const std::string& path) {
      return path.find(where) != std::string::npos ? ENOSPC : 0;
    });
  }
  ~DiskFullFor() { SetWriteFaultForTests(nullptr); }
};

const std::string kBulletin = "A_IUKS01RUSP140600_26063.bin";

TEST(BatchWriteFaults, FullDiskLeavesTheOldFileAndNoTemporaryAndSaysWhereAndWhy) {
  const std::string reason = varsel::ErrnoText(ENOSPC);  // the system's reason, in Russian
  struct Row {
    const char* name;
    std::string client;        // [MAIL] Client
    bool sendingFolder;        // SendingEMail=0 and a sending folder "send"
    std::string command;
    std::string faultIn;       // the folder part of the failing target
    std::string oldFile;       // relative to the station, "" when none
  } rows[] = {
      {"the BUFR bulletin file", "outbox", false, "send-bufr-ab", "/ascents/" + kBulletin,
       "ascents/" + kBulletin},
      {"the copy into the sending folder", "outbox", true, "send-bufr-ab", "/send/", "send/" + kBulletin},
      {"the outbox mail of a BUFR bulletin", "outbox", false, "send-bufr-ab", ".eml", ""},
      {"the outbox mail of a TEMP part", "outbox", false, "send-ttaa", ".eml", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Station s;
    s.Set("MAIL", "Client", r.client);
    if (r.sendingFolder) {
      fs::create_directory(s.dir / "send");
      s.Set("OPTIONS", "SendingEMail", "0");
      s.Set("OPTIONS", "SendingBUFRPath", s.dir / "send");
    }
    if (!r.oldFile.empty()) WriteBytes(s.dir / r.oldFile, "old bulletin");
    const long nnn = s.Nnn();
    Result res;
    {
      DiskFullFor fault(r.faultIn);
      res = Batch(s, {"--existing", "replace", r.command, s.info});
    }
    EXPECT_EQ(res.status, 1) << res.err;
    EXPECT_NE(res.err.find(reason), std::string::npos) << res.err;
    if (!r.oldFile.empty()) {
      EXPECT_NE(res.err.find(s.dir / r.oldFile), std::string::npos) << res.err;
      EXPECT_EQ(ReadBytes(s.dir / r.oldFile), "old bulletin");
    } else {
      EXPECT_NE(res.err.find(s.dir / "outbox/"), std::string::npos) << res.err;
      size_t mails = 0;
      for (const auto& e : fs::directory_iterator(s.dir / "outbox")) mails += e.path().extension() == ".eml";
      EXPECT_EQ(mails, 0u);
    }
    for (const char* folder : {"ascents", "send", "outbox", ""}) {
      EXPECT_TRUE(Temporaries(s.dir / folder).empty()) << folder;
    }
    // (A failed copy into the sending folder still advances NNN here; the reservation rule
    // that gives the number back is built separately.)
    if (!r.sendingFolder) {
      EXPECT_EQ(s.Nnn(), nnn) << "nothing was delivered";
    }
  }
}

TEST(BatchWriteFaults, AnOutboxThatIsAFileIsRefusedWithTheReason) {
  Station s;
  WriteBytes(s.dir / "outbox", "not a folder");
  Result res = Batch(s, {"send-ttaa", s.info});
  EXPECT_EQ(res.status, 1);
  EXPECT_NE(res.err.find("Нет папки исходящей почты: " + s.dir / "outbox/: "), std::string::npos)
      << res.err;
  EXPECT_EQ(ReadBytes(s.dir / "outbox"), "not a folder");
}

TEST(BatchHostileInput, RefusedNamedAndNeverWaitedOn) {
  // Each case breaks one file of the ascent or its name; the run must end (a FIFO is refused,
  // not waited on), say what was wrong, and write nothing outside the station's folders.
  struct Row {
    const char* name;
    std::function<std::string(Station&)> prepare;  // returns the ascent path to pass
    std::string command;
    std::string said;  // part of stderr; "$" stands for the station folder
  } rows[] = {
      {"a FIFO in place of the TAE-3 table",
       [](Station& s) {
         fs::remove(s.dir / "ascents/14.12.2026-05.30.tae3");
         ::mkfifo((s.dir / "ascents/14.12.2026-05.30.tae3").c_str(), 0600);
         return s.info;
       },
       "bufr-ab", "Нет файлов tae3/tae03!"},
      {"a folder in place of the surface layer",
       [](Station& s) {
         fs::remove(s.dir / "ascents/14.12.2026-05.30.GROUND");
         fs::create_directory(s.dir / "ascents/14.12.2026-05.30.GROUND");
         return s.info;
       },
       "bufr-ab", "GLAYER"},
      {"a FIFO in place of the TEMP file",
       [](Station& s) {
         fs::remove(s.dir / "ascents/14.12.2026-05.30.KN4");
         ::mkfifo((s.dir / "ascents/14.12.2026-05.30.KN4").c_str(), 0600);
         return s.info;
       },
       "ttaa", "KN4"},
      {"a symlink loop as the TAE-3 table",
       [](Station& s) {
         fs::remove(s.dir / "ascents/14.12.2026-05.30.tae3");
         fs::create_symlink("14.12.2026-05.30.tae3", s.dir / "ascents/14.12.2026-05.30.tae3");
         return s.info;
       },
       "bufr-ab", "tae3"},
      {"a 10 MB line in the TAE-3 table",
       [](Station& s) {
         WriteBytes(s.dir / "ascents/14.12.2026-05.30.tae3", std::string(10 << 20, '7'));
         return s.info;
       },
       "bufr-ab", "Ошибка заголовка"},
      {"a 4096-byte name", [](Station&) { return "/" + std::string(4096, 'a') + ".info"; },
       "bufr-ab", "aaaa"},
      {"control characters in the name",
       [](Station& s) { return s.dir / "ascents/14.12.2026-05.30\n\x01.info"; }, "ttaa",
       "14.12.2026-05.30"},
      {"a name that climbs out with ..",
       [](Station& s) { return s.dir / "ascents/../../14.12.2026-05.30.info"; }, "bufr-ab",
       "файл выпуска не найден: "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Station s;
    const std::string ascent = r.prepare(s);
    const auto outside = fs::path(s.dir.path()).parent_path().parent_path();
    const size_t before = std::distance(fs::directory_iterator(outside), fs::directory_iterator());
    Result res = Batch(s, {r.command, ascent});
    EXPECT_EQ(res.status, 1) << res.err;
    EXPECT_NE(res.err.find(r.said), std::string::npos) << res.err;
    const size_t after = std::distance(fs::directory_iterator(outside), fs::directory_iterator());
    EXPECT_EQ(after, before) << "a file appeared beside the station";
  }
}

}  // namespace
}  // namespace varsel
