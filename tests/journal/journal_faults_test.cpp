// A journal that cannot be used: damaged files are refused and left byte for byte as they were,
// a path that cannot be opened is named with its reason, and the schema ladder upgrades in
// place, all or nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "journal/journal.h"
#include "journal/sqlite_db.h"
#include "journal_fixture.h"
#include "support/test_support.h"
#include "util/error.h"

namespace varsel {
namespace {

namespace fs = std::filesystem;
using test::At;
using test::Attempt;

// The text Open raised, or "" when it did not raise.
std::string OpenError(const std::string& path) {
  try {
    Journal::Open(path);
  } catch (const VarselError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::InputOutput);
    return e.text();
  }
  return "";
}

// The first 100 bytes of a real journal with the rest cut off and the page size spoiled.
std::string DamagedDatabase() {
  test::TempDir dir;
  const std::string path = dir / "real.sqlite";
  Journal::Open(path).Reserve(Attempt(), At(2024, 5, 1, 5, 31), 60);
  sqlite3* db = nullptr;  // fold the WAL back so that the main file holds everything
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::string bytes = test::ReadBytes(path);
  bytes[16] = 0x7f;  // page size 0x7f?? is not a power of two
  bytes[17] = 0x13;
  return bytes;
}

TEST(JournalFaults, NotADatabaseIsRefusedAndLeftUntouched) {
  struct Row {
    const char* name;
    std::string bytes;
    const char* reason;
  } rows[] = {
      {"text file", std::string("time,station\r\n2024-05-01T05:31:12Z,26063\r\n") + std::string(600, 'x'),
       "файл не является базой данных SQLite"},
      {"short binary file", std::string("\x01\x02\x03garbage", 10), "файл не является базой данных SQLite"},
      {"header with a broken page size", DamagedDatabase(), "файл не является базой данных SQLite"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir;
    const std::string path = dir / "journal.sqlite";
    test::WriteBytes(path, row.bytes);
    EXPECT_EQ(OpenError(path), "Не удалось открыть журнал отправок " + path + ": " + row.reason + ".");
    EXPECT_TRUE(test::ReadBytes(path) == row.bytes) << "the file was changed";
    EXPECT_FALSE(fs::exists(path + "-wal"));
  }
}

TEST(JournalFaults, PathThatCannotBeOpenedNamesTheReason) {
  test::TempDir dir;
  const std::string folderInPlace = dir / "journal.sqlite";
  fs::create_directory(folderInPlace);
  EXPECT_EQ(OpenError(folderInPlace), "Не удалось открыть журнал отправок " + folderInPlace +
                                          ": на месте файла находится папка.");
  EXPECT_TRUE(fs::is_directory(folderInPlace));
  EXPECT_TRUE(fs::is_empty(folderInPlace));

  const std::string noFolder = dir / "absent/journal.sqlite";
  EXPECT_EQ(OpenError(noFolder),
            "Не удалось открыть журнал отправок " + noFolder + ": нет папки, в которой он должен лежать.");
}

// A folder that may not be written to: bind-mounted onto itself read-only when the tests run as
// root (whom file modes do not stop), else its mode taken down to 0555. Empty when neither works.
struct ReadOnlyFolder {
  explicit ReadOnlyFolder(const std::string& path) : path(path) {
    if (geteuid() == 0) {
      const std::string quoted = "'" + path + "'";
      mounted = std::system(("mount --bind " + quoted + " " + quoted + " 2>/dev/null").c_str()) == 0;
      if (mounted && std::system(("mount -o remount,bind,ro " + quoted + " " + quoted + " 2>/dev/null").c_str()) != 0)
        why = "the bind mount could not be made read-only";
    } else {
      fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    }
    if (why.empty() && access(path.c_str(), W_OK) == 0) why = "the folder stays writable";
  }
  ~ReadOnlyFolder() {
    if (mounted) {
      if (std::system(("umount '" + path + "' 2>/dev/null").c_str()) != 0)
        (void)std::system(("umount -l '" + path + "' 2>/dev/null").c_str());
    } else {
      fs::permissions(path, fs::perms::owner_all);
    }
  }
  std::string path, why;
  bool mounted = false;
};

// The operator is told what is true of the folder: there but not writable is no missing folder,
// and nothing is left in it.
TEST(JournalFaults, ReadOnlyFolderIsToldAsSuchNotAsMissing) {
  test::TempDir dir;
  const std::string folder = dir / "journal";
  fs::create_directory(folder);
  const std::string path = folder + "/journal.sqlite";
  try {
    ReadOnlyFolder readOnly(folder);
    if (!readOnly.why.empty()) GTEST_SKIP() << readOnly.why;
    Journal::Open(path);
    FAIL() << "a journal was made in a read-only folder";
  } catch (const VarselError& e) {
    EXPECT_EQ(e.errorCode(), ErrorCode::NoAccess) << e.text();
    const std::string lead = "Не удалось открыть журнал отправок " + path + ": ";
    ASSERT_EQ(e.text().rfind(lead, 0), 0u) << e.text();
    const std::string reason = e.text().substr(lead.size());
    EXPECT_TRUE(reason.rfind("папка журнала только для чтения", 0) == 0 ||
                reason.rfind("нет прав на запись в папку журнала", 0) == 0)
        << reason;
  }
  EXPECT_TRUE(fs::is_empty(folder));
}

// The reasons of the results that matter are Russian; the code's name stays in brackets where it
// tells IT more than the words, and a code without words of its own is named, never SQLite's
// English text.
TEST(JournalFaults, SqliteResultsHaveRussianReasons) {
  struct Row {
    int rc, sysErrno;
    bool folder;
    const char* reason;
  } rows[] = {
      {SQLITE_BUSY, 0, false, "база занята другим процессом дольше времени ожидания (SQLITE_BUSY)"},
      {SQLITE_BUSY_SNAPSHOT, 0, false, "база занята другим процессом дольше времени ожидания (SQLITE_BUSY)"},
      {SQLITE_LOCKED, 0, false, "база занята другим процессом дольше времени ожидания (SQLITE_LOCKED)"},
      {SQLITE_READONLY, 0, false, "запись запрещена (файл или папка только для чтения)"},
      {SQLITE_READONLY_DBMOVED, 0, false, "запись запрещена (файл или папка только для чтения)"},
      {SQLITE_FULL, 0, false, "диск заполнен"},
      {SQLITE_IOERR_WRITE, ENOSPC, false, "диск заполнен"},
      {SQLITE_IOERR_WRITE, EIO, false, "ошибка ввода-вывода: ошибка ввода-вывода устройства (SQLITE_IOERR)"},
      {SQLITE_IOERR_FSYNC, 0, false, "ошибка ввода-вывода (SQLITE_IOERR)"},
      {SQLITE_IOERR_READ, EACCES, false, "нет прав доступа"},
      {SQLITE_NOTADB, 0, false, "файл не является базой данных SQLite"},
      {SQLITE_CORRUPT, 0, false, "файл базы данных повреждён (SQLITE_CORRUPT)"},
      {SQLITE_CANTOPEN, ENOENT, false, "нет папки, в которой он должен лежать"},
      {SQLITE_CANTOPEN, EISDIR, false, "на месте файла находится папка"},
      {SQLITE_CANTOPEN, EACCES, false, "нет прав доступа"},
      {SQLITE_CANTOPEN, EACCES, true, "нет прав на запись в папку журнала"},
      {SQLITE_CANTOPEN, EROFS, true, "папка журнала только для чтения (файловая система открыта только для чтения)"},
      {SQLITE_CANTOPEN, EMFILE, false, "файл не открывается: открыто слишком много файлов (SQLITE_CANTOPEN)"},
      {SQLITE_PERM, 0, false, "нет прав доступа"},
      {SQLITE_CONSTRAINT_UNIQUE, 0, false, "ошибка SQLite 2067 (SQLITE_CONSTRAINT)"},
      {SQLITE_ERROR, 0, false, "ошибка SQLite 1 (SQLITE_ERROR)"},
      {255, 0, false, "ошибка SQLite 255"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rc);
    EXPECT_EQ(journal_db::ReasonText(row.rc, row.sysErrno, row.folder), row.reason);
  }
}

TEST(JournalFaults, PathStartingWithFileIsAFileNotAUri) {
  // "file:" names are URIs to SQLite; a query such as ?mode=memory must not turn the journal
  // into one that forgets everything.
  test::TempDir dir;
  struct InFolder {
    explicit InFolder(const std::string& folder) : old(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(old); }
    fs::path old;
  };
  {
    InFolder here(dir.path());
    Journal j = Journal::Open("file:journal.sqlite?mode=memory");
    j.Reserve(Attempt(), At(2024, 5, 1, 5, 31), 60);
  }
  EXPECT_EQ(test::RowCount(dir / "file:journal.sqlite?mode=memory"), 1);
}

TEST(JournalFaults, NewerSchemaIsRefusedAndLeftUntouched) {
  test::TempDir dir;
  const std::string path = dir / "journal.sqlite";
  {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE deliveries (x); PRAGMA user_version = 7", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  const std::string before = test::ReadBytes(path);
  EXPECT_EQ(OpenError(path), "Не удалось открыть журнал отправок " + path +
                                 ": его записала более новая версия программы (версия схемы 7, "
                                 "эта программа знает до 3).");
  EXPECT_TRUE(test::ReadBytes(path) == before) << "the file was changed";
}

TEST(JournalSchema, OpenUpgradesAnUnversionedDatabaseInPlace) {
  // An SQLite file with version 0 and something of its own in it (a table a station added by
  // hand): the journal's table is added beside it, nothing of the file is lost.
  test::TempDir dir;
  const std::string path = dir / "journal.sqlite";
  {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE notes (text); INSERT INTO notes VALUES ('ночная смена')", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
  }
  Journal j = Journal::Open(path);
  j.Reserve(Attempt(), At(2024, 5, 1, 5, 31), 60);
  EXPECT_EQ(test::QueryText(path, "PRAGMA user_version"), "3");
  EXPECT_EQ(test::QueryText(path, "SELECT text FROM notes"), "ночная смена");
  EXPECT_EQ(test::RowCount(path), 1);
}

class SchemaLadder : public ::testing::Test {
 protected:
  // A database at version 1 of a small ladder, made by hand, with one row.
  void SetUp() override {
    path_ = dir_ / "ladder.sqlite";
    sqlite3* db = nullptr;
    sqlite3_open(path_.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('kept'); PRAGMA user_version = 1",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  test::TempDir dir_;
  std::string path_;
};

// Rung 1 would fail if it ran again ("table t already exists"), so a passing upgrade also
// shows that only the missing rungs ran.
constexpr journal_db::SchemaStep kRung1 = {1, "CREATE TABLE t (a TEXT)"};
constexpr journal_db::SchemaStep kRung2 = {2, "ALTER TABLE t ADD COLUMN b TEXT NOT NULL DEFAULT 'new'"};
constexpr journal_db::SchemaStep kRung3 = {3, "CREATE INDEX t_b ON t (b)"};

TEST_F(SchemaLadder, RunsOnlyTheMissingRungsAndKeepsTheRows) {
  const journal_db::SchemaStep ladder[] = {kRung1, kRung2, kRung3};
  {
    journal_db::Db db(path_, 1000);
    journal_db::UpgradeSchema(db, ladder);
    journal_db::UpgradeSchema(db, ladder);  // at the top: nothing to do
  }
  EXPECT_EQ(test::QueryText(path_, "PRAGMA user_version"), "3");
  EXPECT_EQ(test::QueryText(path_, "SELECT a || '/' || b FROM t"), "kept/new");
  EXPECT_EQ(test::QueryText(path_, "SELECT name FROM sqlite_master WHERE type = 'index'"), "t_b");
}

TEST_F(SchemaLadder, AFailingRungLeavesTheDatabaseAsItWas) {
  const journal_db::SchemaStep ladder[] = {kRung1, kRung2, {3, "CREATE INDEX broken ON missing_table (x)"}};
  const std::string before = test::ReadBytes(path_);
  {
    journal_db::Db db(path_, 1000);
    try {
      journal_db::UpgradeSchema(db, ladder);
      FAIL() << "the broken rung went through";
    } catch (const VarselError& e) {
      EXPECT_EQ(e.text().rfind("Не удалось записать журнал отправок " + path_ + ": ", 0), 0u) << e.text();
    }
  }
  EXPECT_EQ(test::QueryText(path_, "PRAGMA user_version"), "1");
  EXPECT_EQ(test::QueryText(path_, "SELECT group_concat(name) FROM pragma_table_info('t')"), "a");
  EXPECT_TRUE(test::ReadBytes(path_) == before) << "the file was changed";
}

}  // namespace
}  // namespace varsel
