// Several processes on one journal file at the same moment, as a window and batch jobs started
// together are: each child opens its own connection, waits at a common start line (a pipe the
// parent closes), then reserves.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include "journal/journal.h"
#include "journal_fixture.h"
#include "support/test_support.h"

namespace varsel {
namespace {

using test::At;
using test::Attempt;

enum ChildExit { kReserved = 10, kRefused = 11, kError = 12 };

// Whether children open the journal before the start line (an existing journal, as a window
// and batch jobs meet it) or after it (a fresh station where all of them start at once).
enum class OpenAt { BeforeStart, AfterStart };

// Forks one child per attempt; returns their exit codes in order.
std::vector<int> ReserveAtOnce(const std::string& path, const std::vector<DeliveryAttempt>& attempts,
                               OpenAt openAt = OpenAt::BeforeStart) {
  int startLine[2];
  if (pipe(startLine) != 0) throw std::runtime_error("pipe");
  std::vector<pid_t> children;
  for (const DeliveryAttempt& a : attempts) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
      close(startLine[1]);
      int code = kError;
      auto waitForStart = [&] {
        char c;
        while (read(startLine[0], &c, 1) > 0) {
        }
      };
      try {
        if (openAt == OpenAt::AfterStart) waitForStart();
        Journal j = Journal::Open(path);
        if (openAt == OpenAt::BeforeStart) waitForStart();
        code = j.Reserve(a, At(2024, 5, 1, 5, 31), 60).reserved() ? kReserved : kRefused;
      } catch (...) {
        code = kError;
      }
      _exit(code);
    }
    children.push_back(pid);
  }
  close(startLine[0]);
  usleep(200 * 1000);  // let every child reach the start line; a late one only weakens the race
  close(startLine[1]);
  std::vector<int> codes;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return codes;
}

int Count(const std::vector<int>& codes, int code) {
  int n = 0;
  for (int c : codes) n += c == code;
  return n;
}

TEST(JournalProcesses, SameProductAtOnceIsReservedExactlyOnce) {
  test::TempDir dir;
  const std::string path = dir / "journal.sqlite";
  Journal::Open(path);  // created beforehand, as the desk's journal normally is
  // Several rounds, each on its own ascent, so that an interleaving that slips through once
  // has more than one chance to show.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::string ascent = "0" + std::to_string(round + 1) + ".05.2024-05.30.info";
    const std::vector<int> codes =
        ReserveAtOnce(path, std::vector<DeliveryAttempt>(4, Attempt(Product::BufrAB, "", ascent)));
    EXPECT_EQ(Count(codes, kReserved), 1);
    EXPECT_EQ(Count(codes, kRefused), 3);
  }
  EXPECT_EQ(test::RowCount(path), 5);
}

TEST(JournalProcesses, DifferentProductsAtOnceAllGetTheirRows) {
  test::TempDir dir;
  const std::string path = dir / "journal.sqlite";  // not there yet: the children race to create it
  const std::vector<int> codes = ReserveAtOnce(
      path, {Attempt(Product::TTAA), Attempt(Product::TTBB), Attempt(Product::Layer),
             Attempt(Product::BufrAB), Attempt(Product::BufrABCD)});
  EXPECT_EQ(Count(codes, kReserved), 5);
  EXPECT_EQ(test::QueryText(path, "SELECT group_concat(product, ' ') FROM "
                                  "(SELECT product FROM deliveries ORDER BY product)"),
            "BUFR-AB BUFR-ABCD TTAA TTBB СЛОЙ");
}

// Workers (the watcher, the window, publish-pending) that take the same failed publication at
// the same moment: one of them gets it.
TEST(JournalProcesses, OneWorkerTakesAQueuedPublication) {
  test::TempDir dir;
  const std::string path = dir / "journal.sqlite";
  DeliveryAttempt publication = Attempt(Product::BufrAB);
  publication.route = "wis2";
  publication.messageId = "id-1";
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    int64_t queued = 0;
    {
      Journal j = Journal::Open(path);
      queued = j.Reserve(publication, At(2024, 5, 1, 5, 31), 60, true).id;
      DeliveryOutcome failed;
      failed.result = DeliveryResult::Failed;
      j.Complete(queued, failed, At(2024, 5, 1, 5, 31));
    }
    int startLine[2];
    ASSERT_EQ(pipe(startLine), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 6; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        close(startLine[1]);
        int code = kError;
        try {
          Journal j = Journal::Open(path);
          char c;
          while (read(startLine[0], &c, 1) > 0) {
          }
          code = j.ClaimPublication(publication, queued, At(2024, 5, 1, 5, 40)) != 0 ? kReserved : kRefused;
        } catch (...) {
        }
        _exit(code);
      }
      children.push_back(pid);
    }
    close(startLine[0]);
    usleep(100 * 1000);
    close(startLine[1]);
    std::vector<int> codes;
    for (pid_t pid : children) {
      int status = 0;
      waitpid(pid, &status, 0);
      codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    EXPECT_EQ(Count(codes, kReserved), 1);
    EXPECT_EQ(Count(codes, kRefused), 5);
    // The taken row stays "sending": settle it as a failure for the next round's queue.
    Journal j = Journal::Open(path);
    JournalEntry taken;
    for (const JournalEntry& e : j.List()) {
      if (e.id > taken.id) taken = e;
    }
    ASSERT_EQ(taken.result, DeliveryResult::Sending) << taken.id;
    DeliveryOutcome failed;
    failed.result = DeliveryResult::Failed;
    j.Complete(taken.id, failed, At(2024, 5, 1, 5, 41));
  }
}

// A fresh station where many processes (more than the machine has cores) start at the same
// moment: each of them creates or opens the journal, waiting for the others instead of failing
// on their locks, and each gets its row.
TEST(JournalProcesses, ManyProcessesOpenAFreshJournalAtOnce) {
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  const size_t processes = static_cast<size_t>(std::max(12L, 3 * cores));
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    test::TempDir dir;
    const std::string path = dir / "journal.sqlite";
    std::vector<DeliveryAttempt> attempts;
    for (size_t i = 0; i < processes; ++i) {
      attempts.push_back(Attempt(Product::TTAA, "", "0" + std::to_string(i) + ".05.2024-05.30.info"));
    }
    const std::vector<int> codes = ReserveAtOnce(path, attempts, OpenAt::AfterStart);
    EXPECT_EQ(Count(codes, kReserved), static_cast<int>(processes));
    EXPECT_EQ(test::RowCount(path), static_cast<int>(processes));
    EXPECT_EQ(test::QueryText(path, "PRAGMA journal_mode"), "wal");
  }
}

// The same product from processes that all start on a fresh station: one row goes through, the
// others are refused by the guard, none fails to open.
TEST(JournalProcesses, SameProductOnAFreshJournalIsReservedOnce) {
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    test::TempDir dir;
    const std::string path = dir / "journal.sqlite";
    const std::vector<int> codes =
        ReserveAtOnce(path, std::vector<DeliveryAttempt>(6, Attempt(Product::BufrAB)), OpenAt::AfterStart);
    EXPECT_EQ(Count(codes, kReserved), 1);
    EXPECT_EQ(Count(codes, kRefused), 5);
    EXPECT_EQ(test::RowCount(path), 1);
  }
}

// An old station: a journal of the second schema, opened by many processes at the same moment
// (the first start after an upgrade, a watcher and batch jobs together). One of them brings it up
// to the current schema, the others wait for it: no process fails, the old rows are neither lost
// nor copied twice, and the old "sent" row still guards its product.
TEST(JournalProcesses, ManyProcessesUpgradeAnOldJournalAtOnce) {
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  const size_t processes = static_cast<size_t>(std::max(12L, 3 * cores));
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    test::TempDir dir;
    const std::string path = dir / "journal.sqlite";
    {
      sqlite3* db = nullptr;
      sqlite3_open(path.c_str(), &db);
      ASSERT_EQ(sqlite3_exec(
                    db,
                    "CREATE TABLE deliveries (id INTEGER PRIMARY KEY, time TEXT NOT NULL, station TEXT "
                    "NOT NULL, ascent TEXT NOT NULL, obs_time TEXT NOT NULL, product TEXT NOT NULL, bbb "
                    "TEXT NOT NULL DEFAULT '', nnn TEXT NOT NULL DEFAULT '', heading TEXT NOT NULL "
                    "DEFAULT '', file TEXT NOT NULL DEFAULT '', sha256 TEXT NOT NULL DEFAULT '', route "
                    "TEXT NOT NULL DEFAULT '', recipients TEXT NOT NULL DEFAULT '', result TEXT NOT NULL "
                    "CHECK (result IN ('sending', 'sent', 'cancelled', 'failed', 'skipped')), detail TEXT "
                    "NOT NULL DEFAULT '', claim TEXT NOT NULL DEFAULT '', retry INTEGER NOT NULL DEFAULT "
                    "0);"
                    "CREATE TABLE watchers (claim TEXT PRIMARY KEY, started TEXT NOT NULL, last_scan "
                    "TEXT NOT NULL, stopped INTEGER NOT NULL DEFAULT 0);"
                    "INSERT INTO deliveries (time, station, ascent, obs_time, product, nnn, route, "
                    "result) VALUES ('2024-05-01T05:31:12Z', '26063', '01.05.2024-05.30.info', "
                    "'2024-05-01T06:00:00Z', 'BUFR-AB', '017', 'smtp', 'sent');"
                    "PRAGMA user_version = 2",
                    nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_close(db);
    }
    // Half of them send the product the old row holds as sent, half a product of their own.
    std::vector<DeliveryAttempt> attempts;
    for (size_t i = 0; i < processes; ++i) {
      attempts.push_back(i % 2 == 0 ? Attempt(Product::BufrAB)
                                    : Attempt(Product::TTAA, "", "0" + std::to_string(i) + ".05.2024-05.30.info"));
    }
    const std::vector<int> codes = ReserveAtOnce(path, attempts, OpenAt::AfterStart);
    const int own = static_cast<int>(processes / 2);
    EXPECT_EQ(Count(codes, kError), 0);
    EXPECT_EQ(Count(codes, kReserved), own);
    EXPECT_EQ(Count(codes, kRefused), static_cast<int>(processes) - own);
    EXPECT_EQ(test::RowCount(path), 1 + own);
    EXPECT_EQ(test::QueryText(path, "SELECT count(*) FROM deliveries WHERE product = 'BUFR-AB'"), "1");
    EXPECT_EQ(test::QueryText(path, "PRAGMA user_version"), "3");
  }
}

}  // namespace
}  // namespace varsel
