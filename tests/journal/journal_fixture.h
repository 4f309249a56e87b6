// Shared pieces of the journal tests: UTC times, a typical attempt, and row counting through
// SQLite itself (so a test sees what is stored, not what the journal reads back).
#pragma once

#include <sqlite3.h>

#include <charconv>
#include <stdexcept>
#include <string>

#include "journal/journal.h"
#include "support/moment.h"
#include "util/cp1251.h"
#include "util/datetime.h"

namespace varsel::test {

inline DateTime PlusSeconds(DateTime t, int seconds) { return t + seconds / 86400.0; }

// TTAA of the 05:30 ascent of 26063, observation 06:00, no BBB, by smtp.
inline DeliveryAttempt Attempt(Product product = Product::TTAA, const Bytes& bbb = "",
                               const std::string& ascent = "01.05.2024-05.30.info") {
  DeliveryAttempt a;
  a.station = "26063";
  a.ascent = ascent;
  a.obsTime = At(2024, 5, 1, 6, 0);
  a.product = product;
  a.bbb = bbb;
  a.heading = "USRS01 RUMS 010600";
  a.route = "smtp";
  a.recipients = {"gts@ugms.example"};
  return a;
}

// Runs a query by hand and returns the first column of the first row as text ("" when none).
inline std::string QueryText(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path);
  }
  sqlite3_stmt* st = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
    std::string err = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(err);
  }
  if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
    out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

inline int RowCount(const std::string& path) {
  const std::string n = QueryText(path, "SELECT count(*) FROM deliveries");
  int v = -1;
  std::from_chars(n.data(), n.data() + n.size(), v);
  return v;
}

}  // namespace varsel::test
