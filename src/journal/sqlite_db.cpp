// SQLite for the journal: the connection, bound statements, transactions, the schema ladder
// and the Russian texts of its failures.
#include "journal/sqlite_db.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "util/error.h"

namespace varsel::journal_db {
namespace {

// The names of SQLite's primary result codes, for IT where the Russian words alone would not
// tell them which failure it was.
constexpr const char* kResultNames[] = {
    "SQLITE_OK",       "SQLITE_ERROR",    "SQLITE_INTERNAL", "SQLITE_PERM",     "SQLITE_ABORT",
    "SQLITE_BUSY",     "SQLITE_LOCKED",   "SQLITE_NOMEM",    "SQLITE_READONLY", "SQLITE_INTERRUPT",
    "SQLITE_IOERR",    "SQLITE_CORRUPT",  "SQLITE_NOTFOUND", "SQLITE_FULL",     "SQLITE_CANTOPEN",
    "SQLITE_PROTOCOL", "SQLITE_EMPTY",    "SQLITE_SCHEMA",   "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
    "SQLITE_MISMATCH", "SQLITE_MISUSE",   "SQLITE_NOLFS",    "SQLITE_AUTH",     "SQLITE_FORMAT",
    "SQLITE_RANGE",    "SQLITE_NOTADB",   "SQLITE_NOTICE",   "SQLITE_WARNING",
};

std::string ResultName(int rc) {
  const int primary = rc & 0xff;
  if (primary >= 0 && primary < static_cast<int>(std::size(kResultNames))) return kResultNames[primary];
  return {};
}

std::string CantOpenReason(int sysErrno, bool folder) {
  switch (sysErrno) {
    case EISDIR: return "на месте файла находится папка";
    case ENOENT: return "нет папки, в которой он должен лежать";
    case EACCES:
    case EPERM: return folder ? "нет прав на запись в папку журнала" : "нет прав доступа";
    case EROFS:
      return folder ? "папка журнала только для чтения (файловая система открыта только для чтения)"
                    : "файловая система открыта только для чтения";
    default:
      return "файл не открывается" + (sysErrno ? ": " + ErrnoText(sysErrno) : std::string()) +
             " (SQLITE_CANTOPEN)";
  }
}

// Why a journal not yet made could not be made in a folder that is there: SQLite tries again
// read-only when it cannot create the file, so such a folder ends in "no such file" as well.
// The folder's own errno (EACCES, EROFS), or 0 where the system's answer stands.
int FolderErrno(int rc, int sysErrno, const std::string& path) {
  if ((rc & 0xff) != SQLITE_CANTOPEN || sysErrno != ENOENT || path.empty()) return 0;
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::absolute(std::filesystem::path(path), ec).parent_path();
  if (ec || !std::filesystem::is_directory(folder, ec)) return 0;
  if (access(folder.string().c_str(), W_OK) == 0) return 0;
  return errno == ENOENT ? 0 : errno;
}

}  // namespace

std::string ReasonText(int rc, int sysErrno, bool folder) {
  switch (rc & 0xff) {
    case SQLITE_NOTADB: return "файл не является базой данных SQLite";
    case SQLITE_CORRUPT: return "файл базы данных повреждён (SQLITE_CORRUPT)";
    case SQLITE_CANTOPEN: return CantOpenReason(sysErrno, folder);
    case SQLITE_READONLY: return "запись запрещена (файл или папка только для чтения)";
    case SQLITE_FULL: return "диск заполнен";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "база занята другим процессом дольше времени ожидания (" + ResultName(rc) + ")";
    case SQLITE_PERM:
    case SQLITE_AUTH: return "нет прав доступа";
    case SQLITE_NOMEM: return "не хватает памяти";
    case SQLITE_IOERR:
      if (sysErrno == ENOSPC) return "диск заполнен";
      if (sysErrno == EACCES || sysErrno == EPERM) return "нет прав доступа";
      if (sysErrno == EROFS) return "файловая система открыта только для чтения";
      return "ошибка ввода-вывода" + (sysErrno ? ": " + ErrnoText(sysErrno) : std::string()) +
             " (SQLITE_IOERR)";
    default:
    {
      const std::string name = ResultName(rc);
      return "ошибка SQLite " + std::to_string(rc) + (name.empty() ? "" : " (" + name + ")");
    }
  }
}

std::string Reason(sqlite3* db, int rc, const std::string& path) {
  const int sysErrno = db ? sqlite3_system_errno(db) : 0;
  const int folderErrno = FolderErrno(rc, sysErrno, path);
  return folderErrno ? ReasonText(rc, folderErrno, true) : ReasonText(rc, sysErrno);
}

ErrorCode CodeOf(sqlite3* db, int rc, Action action, const std::string& path) {
  const int systemErrno = db ? sqlite3_system_errno(db) : 0;
  const int folderErrno = FolderErrno(rc, systemErrno, path);
  const int sysErrno = folderErrno ? folderErrno : systemErrno;
  const ErrorCode ioError = action == Action::Write ? ErrorCode::WriteError : ErrorCode::ReadError;
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ErrorCode::Timeout;
    case SQLITE_FULL: return ErrorCode::NoSpace;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return ErrorCode::NoAccess;
    case SQLITE_CANTOPEN: return ErrorCodeOfErrno(sysErrno, ErrorCode::ReadError);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return ErrorCode::ReadError;
    case SQLITE_IOERR: return ErrorCodeOfErrno(sysErrno, ioError);
    default: return ioError;
  }
}

void Raise(const std::string& path, Action action, const std::string& reason, ErrorCode code) {
  const char* verb = action == Action::Open ? "открыть" : action == Action::Read ? "прочитать" : "записать";
  if (code == ErrorCode::None) code = action == Action::Write ? ErrorCode::WriteError : ErrorCode::ReadError;
  throw VarselError(ErrorKind::InputOutput, code,
                    std::string("Не удалось ") + verb + " журнал отправок " + path + ": " + reason + ".",
                    path);
}

void RaiseSqlite(sqlite3* db, int rc, const std::string& path, Action action) {
  Raise(path, action, Reason(db, rc, path), CodeOf(db, rc, action, path));
}

bool IsBusy(const VarselError& error) {
  return error.kind() == ErrorKind::InputOutput && error.errorCode() == ErrorCode::Timeout;
}

Db::Db(const std::string& path, int busyTimeoutMs) : path_(path) {
  // SQLite here is built to read names starting with "file:" as URIs, whose query part could
  // switch the mode or the VFS; a plain relative name is made to look like one.
  std::string name = path;
  if (name.size() >= 5 && (name.compare(0, 5, "file:") == 0 || name.compare(0, 5, "FILE:") == 0))
    name = "./" + name;
  const int rc = sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    const std::string reason = Reason(db_, rc, path_);
    const ErrorCode code = CodeOf(db_, rc, Action::Open, path_);
    sqlite3_close(db_);
    db_ = nullptr;
    Raise(path_, Action::Open, reason, code);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busyTimeoutMs);
}

Db::~Db() { sqlite3_close(db_); }

void Db::Exec(const char* sql, Action action) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) RaiseSqlite(db_, rc, path_, action);
}

int Db::UserVersion() {
  Statement st(*this, "PRAGMA user_version", Action::Open);
  return st.Step() ? static_cast<int>(st.Int(0)) : 0;
}

Statement::Statement(Db& db, const char* sql, Action action) : db_(db), action_(action) {
  const int rc = sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr);
  if (rc != SQLITE_OK) RaiseSqlite(db.handle(), rc, db.path(), action);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int index, std::string_view text) {
  const int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) RaiseSqlite(db_.handle(), rc, db_.path(), action_);
  return *this;
}

Statement& Statement::Bind(int index, int64_t value) {
  const int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) RaiseSqlite(db_.handle(), rc, db_.path(), action_);
  return *this;
}

Statement& Statement::BindNull(int index) {
  const int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) RaiseSqlite(db_.handle(), rc, db_.path(), action_);
  return *this;
}

Statement& Statement::BindOptional(int index, const std::optional<std::string>& text) {
  return text ? Bind(index, std::string_view(*text)) : BindNull(index);
}

bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  RaiseSqlite(db_.handle(), rc, db_.path(), action_);
}

std::string Statement::Text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!p) return {};
  return std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Transaction::Transaction(Db& db) : db_(db) {
  db_.Exec("BEGIN IMMEDIATE", Action::Write);
  open_ = true;
}

Transaction::~Transaction() {
  if (open_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
  db_.Exec("COMMIT", Action::Write);
  open_ = false;
}

int CheckSchemaVersion(Db& db, std::span<const SchemaStep> steps) {
  const int target = steps.empty() ? 0 : steps.back().version;
  const int version = db.UserVersion();
  if (version > target)
    Raise(db.path(), Action::Open,
          "его записала более новая версия программы (версия схемы " + std::to_string(version) +
              ", эта программа знает до " + std::to_string(target) + ")",
          ErrorCode::ReadError);
  return version;
}

void UpgradeSchema(Db& db, std::span<const SchemaStep> steps) {
  const int target = steps.empty() ? 0 : steps.back().version;
  if (CheckSchemaVersion(db, steps) == target) return;

  Transaction tx(db);
  // Another process may have upgraded it meanwhile.
  const int version = CheckSchemaVersion(db, steps);
  if (version == target) return;
  for (const SchemaStep& step : steps) {
    if (step.version > version) db.Exec(step.sql, Action::Write);
  }
  // PRAGMA takes no bound parameters; the number is this program's own constant.
  db.Exec(("PRAGMA user_version = " + std::to_string(target)).c_str(), Action::Write);
  tx.Commit();
}

}  // namespace varsel::journal_db
