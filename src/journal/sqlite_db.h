// A thin layer over SQLite for the journal: one connection, statements with bound parameters
// only, immediate transactions, the schema version ladder, and Russian failure texts naming
// the file. Nothing here knows the journal's table.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/error.h"

namespace varsel::journal_db {

// What was being done when SQLite failed; picks the opening words of the text.
enum class Action { Open, Read, Write };

// Russian reason for an SQLite result code and the system error SQLite kept with it (0 none),
// with the code's name in brackets where the words alone would not tell IT which it was
// («… (SQLITE_BUSY)»); never SQLite's own English text. `folder`: the system error is the
// journal's folder's (it could not be made there), not the file's.
std::string ReasonText(int rc, int sysErrno, bool folder = false);
// The same for a failure of connection `db` on the journal at `path`: a journal that could not
// be made in a folder that is there is told as the folder's lack of access, not as a missing
// folder.
std::string Reason(sqlite3* db, int rc, const std::string& path);
// What a retry can make of an SQLite result: Timeout for a busy or locked database, NoSpace,
// NoAccess (read-only file or folder), FileMissing, ReadError for a damaged file, else the
// read or write error of the action.
ErrorCode CodeOf(sqlite3* db, int rc, Action action, const std::string& path);
// Raises VarselError(InputOutput, code): «Не удалось <открыть|прочитать|записать> журнал
// отправок <path>: <reason>.»; code None stands for the read or write error of the action.
[[noreturn]] void Raise(const std::string& path, Action action, const std::string& reason,
                        ErrorCode code = ErrorCode::None);
[[noreturn]] void RaiseSqlite(sqlite3* db, int rc, const std::string& path, Action action);
// A failure because another connection held the database past the wait.
bool IsBusy(const VarselError& error);

class Db {
 public:
  // Opens (or creates) the database file, sets the busy timeout; raises on failure.
  explicit Db(const std::string& path, int busyTimeoutMs);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  sqlite3* handle() const { return db_; }
  const std::string& path() const { return path_; }
  // Runs statements without parameters (schema, pragmas); raises on failure.
  void Exec(const char* sql, Action action);
  int UserVersion();

 private:
  sqlite3* db_ = nullptr;
  std::string path_;
};

class Statement {
 public:
  Statement(Db& db, const char* sql, Action action);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters are numbered from 1.
  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, int64_t value);
  Statement& BindNull(int index);
  Statement& BindOptional(int index, const std::optional<std::string>& text);  // NULL when absent
  // Steps once: true when a row is ready, false when done; raises on failure.
  bool Step();
  std::string Text(int column) const;
  int64_t Int(int column) const;
  bool IsNull(int column) const;

 private:
  Db& db_;
  sqlite3_stmt* stmt_ = nullptr;
  Action action_;
};

// BEGIN IMMEDIATE: takes the write lock at once (waiting up to the busy timeout), so that a
// look-up and the insert that depends on it cannot interleave with another process. Rolled
// back unless committed.
class Transaction {
 public:
  explicit Transaction(Db& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Db& db_;
  bool open_ = false;
};

// One rung of the schema ladder: the statements that bring a database from version - 1 to
// `version`. Rungs are listed in ascending order, starting at 1.
struct SchemaStep {
  int version;
  const char* sql;
};

// The database's version; raises when it is above the last rung (written by a newer program).
int CheckSchemaVersion(Db& db, std::span<const SchemaStep> steps);

// Brings the database (PRAGMA user_version) up to the last rung in one immediate transaction,
// running only the rungs above its version; a failed rung leaves the file as it was. Raises
// as CheckSchemaVersion does.
void UpgradeSchema(Db& db, std::span<const SchemaStep> steps);

}  // namespace varsel::journal_db
