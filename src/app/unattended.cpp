// The unattended station's rules: [AUTO], failure classes, the watcher's decision per product,
// pending publications and the status for monitoring.
#include "app/unattended.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "app/wis2_desk.h"
#include "station/config.h"
#include "station/templates.h"
#include "util/cp1251.h"
#include "util/inifile.h"
#include "util/misc.h"
#include "util/process_claim.h"

namespace varsel {
namespace {

constexpr double kSecond = 1.0 / 86400.0;
// A running watcher that has not scanned for this long is reported as silent.
constexpr int kSilentWatcherSeconds = 600;

[[noreturn]] void Refuse(const std::string& key, const std::string& value, const std::string& takes) {
  throw VarselError(ErrorKind::Setting,
                    "Неверное значение [AUTO] " + key + "=" + value + ": " + takes,
                    std::string(kOstrelCnf) + " [AUTO] " + key);
}

int ReadWhole(const IniFile& cnf, const char* key, int def, int min, int max) {
  const std::string text = Trim(Cp1251ToUtf8(cnf.ReadString("AUTO", key, "")));
  if (text.empty()) return def;
  long long v = 0;
  if (!IniFile::ParseInteger(text, v) || v < min || v > max) {
    Refuse(key, text,
           "нужно целое число от " + std::to_string(min) + " до " + std::to_string(max));
  }
  return static_cast<int>(v);
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    out.push_back(Trim(std::string_view(text).substr(start, end - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

DateTime Plus(DateTime t, double seconds) { return t + seconds * kSecond; }

}  // namespace

AutoSettings ReadAutoSettings(const IniFile& cnf) {
  AutoSettings s;
  const std::string products = Trim(Cp1251ToUtf8(cnf.ReadString("AUTO", "Products", "")));
  if (!products.empty()) {
    for (const std::string& name : SplitList(products)) {
      const std::optional<Product> p = ProductOfSetting(name);
      if (!p) {
        Refuse("Products", products,
               "неизвестный продукт «" + name +
                   "» (TTAA, TTBB, TTCC, TTDD, СЛОЙ, BUFR-AB, BUFR-ABCD, BUFR-ВР через запятую)");
      }
      if (std::find(s.products.begin(), s.products.end(), *p) != s.products.end()) {
        Refuse("Products", products, "продукт «" + name + "» указан дважды");
      }
      s.products.push_back(*p);
    }
  }
  s.settleSeconds = ReadWhole(cnf, "SettleSeconds", s.settleSeconds, 0, 86400);
  s.maxAgeHours = ReadWhole(cnf, "MaxAgeHours", s.maxAgeHours, 1, 48);
  s.retryHours = ReadWhole(cnf, "RetryHours", s.retryHours, 0, 48);
  // At most half the 10 minutes after which a running watcher is reported silent.
  s.rescanSeconds = ReadWhole(cnf, "RescanSeconds", s.rescanSeconds, 1, 300);
  const std::string retry = Trim(Cp1251ToUtf8(cnf.ReadString("AUTO", "RetryMinutes", "")));
  if (!retry.empty()) {
    s.retryMinutes.clear();
    for (const std::string& item : SplitList(retry)) {
      long long v = 0;
      if (!IniFile::ParseInteger(item, v) || v < 1 || v > 1440) {
        Refuse("RetryMinutes", retry, "нужны минуты от 1 до 1440 через запятую");
      }
      s.retryMinutes.push_back(static_cast<int>(v));
    }
  }
  return s;
}

bool IsPublicationRow(const JournalEntry& row) { return row.route == "wis2"; }

namespace {

// A "sending" row whose process is gone (or, without a claim of this machine, too old).
bool Interrupted(const JournalEntry& e, DateTime now, int staleSeconds, const ClaimLookup& claims) {
  if (e.result != DeliveryResult::Sending) return false;
  switch (claims(e.claim)) {
    case ClaimState::Alive: return false;
    case ClaimState::Dead: return true;
    case ClaimState::Unknown: break;
  }
  return (now - e.time) / kSecond > staleSeconds + 0.5;
}

}  // namespace

AutoDecision DecideProduct(const std::vector<JournalEntry>& attempts, DateTime now,
                           const AutoSettings& settings, int staleSeconds,
                           const ClaimLookup& claims) {
  AutoDecision d;
  if (attempts.empty()) return d;
  d.latest = attempts.front();
  // The latest attempt may have left, even after an earlier one that did: reported until
  // someone settles it, never sent again here.
  if (attempts.front().result == DeliveryResult::Unknown) {
    d.step = AutoStep::OutcomeUnknown;
    return d;
  }
  for (const JournalEntry& e : attempts) {
    if (e.result == DeliveryResult::Sent || e.result == DeliveryResult::Skipped) {
      d.step = AutoStep::Done;
      d.latest = e;
      return d;
    }
  }
  const JournalEntry& latest = attempts.front();
  switch (latest.result) {
    case DeliveryResult::Sending:
      d.step = Interrupted(latest, now, staleSeconds, claims) ? AutoStep::Interrupted : AutoStep::InProgress;
      return d;
    case DeliveryResult::Cancelled:
      d.step = AutoStep::Done;  // the operator's decision stands
      return d;
    case DeliveryResult::Failed:
      if (!latest.retry) {
        d.step = AutoStep::Failed;
        return d;
      }
      break;
    default:
      break;
  }
  // A run of transient failures: the first of the run starts the RetryHours clock, their
  // number picks the pause.
  size_t failures = 0;
  DateTime first = latest.time;
  for (const JournalEntry& e : attempts) {
    if (e.result != DeliveryResult::Failed || !e.retry) break;
    ++failures;
    first = e.time;
  }
  if (now > Plus(first, settings.retryHours * 3600.0)) {
    d.step = AutoStep::GaveUp;
    return d;
  }
  const std::vector<int>& pauses = settings.retryMinutes;
  const int pause = pauses.empty() ? 1 : pauses[std::min(failures, pauses.size()) - 1];
  d.due = Plus(latest.time, pause * 60.0);
  d.step = now >= d.due ? AutoStep::Send : AutoStep::Wait;
  return d;
}

namespace {

using RowKey = std::tuple<std::string, std::string, DateTime, std::string, std::string>;

RowKey KeyOf(const JournalEntry& e) { return {e.station, e.ascent, e.obsTime, e.product, e.bbb}; }

}  // namespace

std::vector<PendingPublication> PendingPublications(const std::vector<JournalEntry>& rows,
                                                    DateTime now, const AutoSettings& settings) {
  std::map<RowKey, std::vector<const JournalEntry*>> byKey;  // newest first
  std::vector<RowKey> order;
  for (const JournalEntry& e : rows) {
    // The dataset's record is published again before the next bulletin, not from the queue.
    if (!IsPublicationRow(e) || IsRecordRow(e)) continue;
    auto [it, added] = byKey.try_emplace(KeyOf(e));
    if (added) order.push_back(it->first);
    it->second.push_back(&e);
  }
  std::vector<PendingPublication> out;
  for (const RowKey& key : order) {
    const std::vector<const JournalEntry*>& list = byKey[key];
    const JournalEntry& latest = *list.front();
    if (latest.result != DeliveryResult::Failed || latest.file.empty()) continue;
    PendingPublication p;
    p.row = latest;
    p.firstFailure = latest.time;
    for (const JournalEntry* e : list) {
      if (e->result != DeliveryResult::Failed) break;
      p.firstFailure = e->time;
    }
    p.expired = now > Plus(p.firstFailure, settings.retryHours * 3600.0);
    out.push_back(std::move(p));
  }
  return out;
}

bool WatcherRunning(const WatcherEntry& w, const ClaimLookup& claims) {
  switch (claims(w.claim)) {
    case ClaimState::Alive: return true;
    case ClaimState::Dead: return false;
    case ClaimState::Unknown: break;
  }
  return !w.stopped;
}

WatcherState WatcherStateAt(const WatcherEntry& w, DateTime now, const ClaimLookup& claims) {
  WatcherState ws{w, WatcherRunning(w, claims), false};
  ws.silent = ws.running && (now - w.lastScan) / kSecond > kSilentWatcherSeconds;
  return ws;
}

namespace {

std::string ShortTime(DateTime t) {
  return FormatDateTimeRu("dd.mm.yy hh:nn", t) + " ВСВ";
}

const char* StateText(const std::string& state) {
  static const std::map<std::string, const char*> kTexts = {
      {"sent", "отправлен"},           {"skipped", "пропущен"},
      {"waiting", "не отправлялся"},   {"retrying", "ждёт повтора"},
      {"sending", "отправляется"},     {"interrupted", "прерванная отправка"},
      {"failed", "ошибка"},            {"gave-up", "ошибка, повторы исчерпаны"},
      {"unknown", "исход неизвестен"},
      {"cancelled", "отменён оператором"}};
  auto it = kTexts.find(state);
  return it == kTexts.end() ? "" : it->second;
}

void Raise(StationStatus& s, StatusLevel level, const std::string& reason) {
  if (static_cast<int>(level) > static_cast<int>(s.level)) s.level = level;
  s.reasons.push_back(reason);
}

}  // namespace

StationStatus EvaluateStatus(const std::vector<JournalEntry>& rows,
                             const std::vector<WatcherEntry>& watchers, DateTime now,
                             const AutoSettings& settings, int staleSeconds,
                             const ClaimLookup& claims, const std::vector<AscentOnDisk>& onDisk) {
  StationStatus s;
  // Each product's delivery rows, newest first, in the order the keys were first met.
  std::map<RowKey, std::vector<JournalEntry>> byKey;
  std::vector<RowKey> order;
  std::set<RowKey> publicationKeys;
  for (const JournalEntry& e : rows) {
    if (IsPublicationRow(e)) {
      // A publication left "sending" by a process that died may or may not have gone out: it
      // is as interrupted as a delivery (publish-wis2 settles it), never published again here.
      if (publicationKeys.insert(KeyOf(e)).second && e.result == DeliveryResult::Sending &&
          Interrupted(e, now, staleSeconds, claims)) {
        s.interrupted.push_back(e);
      }
      continue;
    }
    auto [it, added] = byKey.try_emplace(KeyOf(e));
    if (added) order.push_back(it->first);
    it->second.push_back(e);
  }
  for (const JournalEntry& e : rows) {
    if (!IsPublicationRow(e)) {
      s.ascent = e.ascent;
      s.obsTime = e.obsTime;
      break;
    }
  }
  for (const RowKey& key : order) {
    const std::vector<JournalEntry>& attempts = byKey[key];
    const AutoDecision d = DecideProduct(attempts, now, settings, staleSeconds, claims);
    const JournalEntry& latest = attempts.front();
    switch (d.step) {
      case AutoStep::Interrupted: s.interrupted.push_back(latest); break;
      case AutoStep::OutcomeUnknown: s.unknown.push_back(latest); break;
      case AutoStep::InProgress: s.sending.push_back(latest); break;
      case AutoStep::GaveUp:
      case AutoStep::Failed:  // refused for good: a 5xx, a refused login, a bad setting
        s.gaveUp.push_back(latest);
        break;
      case AutoStep::Wait:
      case AutoStep::Send:
        s.retries.push_back(latest);
        break;
      default: break;
    }
    if (latest.ascent == s.ascent && latest.obsTime == s.obsTime && latest.bbb.empty()) {
      ProductState p;
      if (auto product = ProductFromName(latest.product)) p.product = *product;
      p.latest = d.latest;
      p.due = d.due;
      switch (d.step) {
        case AutoStep::Done:
          p.state = d.latest->result == DeliveryResult::Sent      ? "sent"
                    : d.latest->result == DeliveryResult::Skipped ? "skipped"
                                                                  : "cancelled";
          break;
        case AutoStep::Send:
        case AutoStep::Wait: p.state = "retrying"; break;
        case AutoStep::InProgress: p.state = "sending"; break;
        case AutoStep::Interrupted: p.state = "interrupted"; break;
        case AutoStep::OutcomeUnknown: p.state = "unknown"; break;
        case AutoStep::GaveUp: p.state = "gave-up"; break;
        case AutoStep::Failed: p.state = "failed"; break;
      }
      s.products.push_back(std::move(p));
    }
  }
  std::sort(s.products.begin(), s.products.end(),
            [](const ProductState& a, const ProductState& b) { return a.product < b.product; });
  // The products of [AUTO] Products the journal does not hold yet.
  for (Product p : settings.products) {
    if (s.ascent.empty()) break;
    const bool known = std::any_of(s.products.begin(), s.products.end(),
                                   [&](const ProductState& x) { return x.product == p; });
    if (!known) s.products.push_back({p, "waiting", std::nullopt, 0});
  }
  // Every ascent within MaxAgeHours that the journal knows: each product of [AUTO] Products is
  // delivered or skipped, or accounted for above (retrying, failed, interrupted, unknown).
  auto seconds = [](DateTime t) { return std::llround(t * 86400.0); };
  std::set<std::pair<std::string, long long>> ascents;
  for (const JournalEntry& e : rows) {
    if (!IsPublicationRow(e) && e.obsTime >= now - settings.maxAgeHours / 24.0) {
      ascents.insert({e.ascent, seconds(e.obsTime)});
    }
  }
  for (const AscentOnDisk& a : onDisk) ascents.insert({a.name, seconds(a.obsTime)});
  for (const auto& [ascent, obsSeconds] : ascents) {
    for (Product p : settings.products) {
      const JournalEntry* latest = nullptr;
      for (const RowKey& k : order) {
        if (std::get<1>(k) == ascent && seconds(std::get<2>(k)) == obsSeconds &&
            std::get<3>(k) == ProductName(p) && std::get<4>(k).empty()) {
          latest = &byKey[k].front();
          break;
        }
      }
      if (!latest || latest->result == DeliveryResult::Cancelled) {
        s.undelivered.push_back(std::string(ProductName(p)) + " выпуска " + ascent +
                                (latest ? " (отменён оператором)" : ""));
      }
    }
  }
  s.publications = PendingPublications(rows, now, settings);
  for (const WatcherEntry& w : watchers) {
    const WatcherState ws = WatcherStateAt(w, now, claims);
    if (ws.running || &w == &watchers.front()) s.watchers.push_back(ws);
  }

  for (const JournalEntry& e : s.interrupted) {
    if (IsRecordRow(e)) {
      // A record announced twice does no harm: it goes again before the next bulletin.
      Raise(s, StatusLevel::Pending,
            "прервана публикация записи метаданных WIS2 " + e.ascent + ", начата " + ShortTime(e.time) +
                "; она уйдёт снова перед следующим бюллетенем или командой varsel-batch publish-metadata");
      continue;
    }
    if (IsPublicationRow(e)) {
      Raise(s, StatusLevel::Critical,
            "прерванная публикация WIS2: " + e.file + ", начата " + ShortTime(e.time) +
                "; дошла ли она, неизвестно — решите командой varsel-batch publish-wis2");
      continue;
    }
    Raise(s, StatusLevel::Critical,
          "прерванная отправка: " + e.product + " выпуска " + e.ascent + ", начата " +
              ShortTime(e.time) + "; дошла ли она, неизвестно — решите в окне или "
              "varsel-batch --resend yes send-…");
  }
  for (const JournalEntry& e : s.unknown) {
    Raise(s, StatusLevel::Critical,
          "исход неизвестен: " + e.product + " выпуска " + e.ascent + ", " + ShortTime(e.time) +
              (e.nnn.empty() ? "" : " (NNN " + e.nnn + ")") +
              ": сервер не ответил, принял ли он отправку; дошла ли она, неизвестно — решите в окне "
              "или varsel-batch --resend yes send-…");
  }
  for (const JournalEntry& e : s.gaveUp) {
    Raise(s, StatusLevel::Critical,
          e.product + " выпуска " + e.ascent +
              (e.retry ? " не отправлен за " + std::to_string(settings.retryHours) + " ч: "
                       : " не отправлен, повтора не будет: ") +
              e.detail);
  }
  for (const PendingPublication& p : s.publications) {
    if (p.expired) {
      Raise(s, StatusLevel::Critical,
            "публикация WIS2 " + p.row.file + " не удалась за " +
                std::to_string(settings.retryHours) + " ч: " + p.row.detail);
    }
  }
  for (const WatcherState& w : s.watchers) {
    if (w.silent) {
      Raise(s, StatusLevel::Critical,
            "наблюдение (varsel-batch watch) не проверяло папку выпусков с " +
                ShortTime(w.entry.lastScan));
    }
  }
  if (!s.retries.empty()) {
    Raise(s, StatusLevel::Pending, "ждут повтора отправки: " + std::to_string(s.retries.size()));
  }
  if (!s.sending.empty()) {
    std::string list;
    for (const JournalEntry& e : s.sending) list += (list.empty() ? "" : ", ") + e.product + " выпуска " + e.ascent;
    Raise(s, StatusLevel::Pending, "отправляются сейчас: " + list);
  }
  if (!s.undelivered.empty()) {
    std::string list;
    for (const std::string& u : s.undelivered) list += (list.empty() ? "" : ", ") + u;
    Raise(s, StatusLevel::Pending, "не отправлены: " + list);
  }
  const size_t queued = static_cast<size_t>(std::count_if(
      s.publications.begin(), s.publications.end(), [](const auto& p) { return !p.expired; }));
  if (queued > 0) {
    Raise(s, StatusLevel::Pending, "публикаций в очереди: " + std::to_string(queued));
  }
  return s;
}

StationStatus JournalFailureStatus(const std::string& path, const std::string& error) {
  StationStatus s;
  s.journalPath = path;
  s.journalError = error;
  Raise(s, StatusLevel::Critical, "журнал отправок не читается: " + error);
  return s;
}

std::string StatusText(const StationStatus& s) {
  static const char* kLevels[] = {"ВСЁ В ПОРЯДКЕ", "ЕСТЬ ОЖИДАЮЩИЕ", "ТРЕБУЕТ ВНИМАНИЯ",
                                  "НЕИЗВЕСТНО"};
  std::string out = std::string("Состояние: ") + kLevels[static_cast<int>(s.level)] + "\n";
  for (const std::string& r : s.reasons) out += "  " + r + "\n";
  out += "Журнал: " + s.journalPath + (s.journalError ? " — не читается" : "") + "\n";
  if (!s.ascent.empty()) {
    out += "Последний выпуск: " + s.ascent + " (срок " + ShortTime(s.obsTime) + ")\n";
    for (const ProductState& p : s.products) {
      out += std::string("  ") + ProductName(p.product) + ": " + StateText(p.state);
      if (p.latest && p.state != "waiting") out += " " + ShortTime(p.latest->time);
      if (p.state == "retrying" && p.due > 0) out += ", повтор " + ShortTime(p.due);
      // A product skipped says why it cannot be made from this ascent.
      if (p.state == "skipped" && p.latest && !p.latest->detail.empty()) {
        out += ": " + OneLine(p.latest->detail);
      }
      out += "\n";
    }
  } else if (!s.journalError) {
    out += "Последний выпуск: отправок не было\n";
  }
  size_t queued = 0;
  for (const PendingPublication& p : s.publications) queued += p.expired ? 0 : 1;
  out += "Ждут повтора: " + std::to_string(s.retries.size()) +
         "; публикаций в очереди: " + std::to_string(queued) +
         "; прерванных отправок: " + std::to_string(s.interrupted.size()) +
         "; с неизвестным исходом: " + std::to_string(s.unknown.size()) + "\n";
  bool any = false;
  for (const WatcherState& w : s.watchers) {
    if (!w.running) continue;
    any = true;
    out += "Наблюдение: работает (" + w.entry.claim + "), последняя проверка " +
           ShortTime(w.entry.lastScan) + "\n";
  }
  if (!any) {
    out += s.watchers.empty() ? "Наблюдение: не запускалось\n"
                              : "Наблюдение: не работает, последняя проверка " +
                                    ShortTime(s.watchers.front().entry.lastScan) + "\n";
  }
  return out;
}

namespace {

std::string Json(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonTime(DateTime t) { return t > 0 ? Json(FormatIsoUtc(t)) : "null"; }

std::string JsonRow(const JournalEntry& e) {
  return "{\"product\":" + Json(e.product) + ",\"ascent\":" + Json(e.ascent) +
         ",\"obs_time\":" + JsonTime(e.obsTime) + ",\"time\":" + JsonTime(e.time) +
         ",\"bbb\":" + Json(e.bbb) + ",\"route\":" + Json(e.route) + ",\"file\":" + Json(e.file) +
         ",\"detail\":" + Json(e.detail) + "}";
}

template <class T, class F>
std::string JsonList(const std::vector<T>& items, F&& one) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ",";
    out += one(items[i]);
  }
  return out + "]";
}

}  // namespace

std::string StatusJson(const StationStatus& s) {
  static const char* kLevels[] = {"ok", "pending", "critical", "unknown"};
  std::string out = "{\"status\":" + std::to_string(static_cast<int>(s.level)) +
                    ",\"state\":" + Json(kLevels[static_cast<int>(s.level)]);
  out += ",\"reasons\":" + JsonList(s.reasons, [](const std::string& r) { return Json(r); });
  out += ",\"journal\":{\"path\":" + Json(s.journalPath) + ",\"readable\":" +
         (s.journalError ? "false,\"error\":" + Json(*s.journalError) : std::string("true")) + "}";
  out += ",\"last_ascent\":";
  if (s.ascent.empty()) {
    out += "null";
  } else {
    out += "{\"ascent\":" + Json(s.ascent) + ",\"obs_time\":" + JsonTime(s.obsTime) +
           ",\"products\":" + JsonList(s.products, [](const ProductState& p) {
             return "{\"product\":" + Json(ProductName(p.product)) + ",\"state\":" + Json(p.state) +
                    ",\"time\":" + (p.latest ? JsonTime(p.latest->time) : "null") +
                    ",\"retry_at\":" + (p.due > 0 && p.state == "retrying" ? JsonTime(p.due) : "null") +
                    "}";
           }) +
           "}";
  }
  out += ",\"pending_retries\":" + JsonList(s.retries, JsonRow);
  out += ",\"failed\":" + JsonList(s.gaveUp, JsonRow);
  out += ",\"interrupted\":" + JsonList(s.interrupted, JsonRow);
  out += ",\"outcome_unknown\":" + JsonList(s.unknown, JsonRow);
  out += ",\"pending_publications\":" + JsonList(s.publications, [](const PendingPublication& p) {
    return "{\"file\":" + Json(p.row.file) + ",\"product\":" + Json(p.row.product) +
           ",\"first_failure\":" + JsonTime(p.firstFailure) + ",\"expired\":" +
           (p.expired ? "true" : "false") + ",\"detail\":" + Json(p.row.detail) + "}";
  });
  out += ",\"watchers\":" + JsonList(s.watchers, [](const WatcherState& w) {
    return "{\"claim\":" + Json(w.entry.claim) + ",\"running\":" + (w.running ? "true" : "false") +
           ",\"silent\":" + (w.silent ? "true" : "false") + ",\"started\":" +
           JsonTime(w.entry.started) + ",\"last_scan\":" + JsonTime(w.entry.lastScan) + "}";
  });
  return out + "}\n";
}

}  // namespace varsel
