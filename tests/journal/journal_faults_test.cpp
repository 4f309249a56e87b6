// A journal that cannot be used: damaged files are refused and left byte for byte as they were,
// a path that cannot be opened is named with its reason, and the schema ladder upgrades in
// place, all or nothing.
#include <gtest/gtest.h>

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
