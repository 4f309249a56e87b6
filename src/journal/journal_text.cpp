// The journal's texts: operator questions, the button tooltip, ISO times, CSV and the terminal
// listing. Digits are written by hand (ZeroPadInt), never through a stream or printf, so that
// no locale can group or translate them.
#include <charconv>

#include "journal/journal.h"
#include "util/misc.h"

namespace varsel {
namespace {

struct Seconds {
  int year, month, day, hour, minute, second;
};

Seconds Split(DateTime t) {
  const DateParts p = DecodeDateTime(t);
  return {p.year, p.month, p.day, p.hour, p.minute, p.second};
}

std::string Two(int v) { return ZeroPadInt(static_cast<unsigned long long>(v), 2); }

// "01.05.24 05:31"
std::string ShortRu(DateTime t) {
  const Seconds s = Split(t);
  return Two(s.day) + "." + Two(s.month) + "." + Two(s.year % 100) + " " + Two(s.hour) + ":" +
         Two(s.minute);
}

// "01.05.2024 05:31:12"
std::string LongRu(DateTime t) {
  const Seconds s = Split(t);
  return Two(s.day) + "." + Two(s.month) + "." + ZeroPadInt(static_cast<unsigned long long>(s.year), 4) +
         " " + Two(s.hour) + ":" + Two(s.minute) + ":" + Two(s.second);
}

bool ParseFixed(std::string_view text, size_t pos, size_t len, int& out) {
  if (pos + len > text.size()) return false;
  for (size_t i = pos; i < pos + len; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return std::from_chars(text.data() + pos, text.data() + pos + len, out).ec == std::errc();
}

std::string CsvField(std::string_view v) {
  if (v.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(v);
  std::string out = "\"";
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A field on one line of the listing: line breaks and tabs become spaces.
std::string OneLine(std::string_view v) {
  std::string out(v);
  for (char& c : out) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  return out;
}

const char* ResultRu(DeliveryResult r) {
  switch (r) {
    case DeliveryResult::Sending: return "отправляется";
    case DeliveryResult::Sent: return "отправлен";
    case DeliveryResult::Cancelled: return "отменён";
    case DeliveryResult::Failed: return "ошибка";
    case DeliveryResult::Skipped: return "пропущен";
    case DeliveryResult::Unknown: return "исход неизвестен";
  }
  return "";
}

// The result in words as the journal window shows it.
const char* ResultWindowRu(DeliveryResult r) {
  switch (r) {
    case DeliveryResult::Sending: return "отправляется";
    case DeliveryResult::Sent: return "отправлено";
    case DeliveryResult::Cancelled: return "отменено";
    case DeliveryResult::Failed: return "ошибка";
    case DeliveryResult::Skipped: return "пропущено";
    case DeliveryResult::Unknown: return "исход неизвестен";
  }
  return "";
}

// "05:31", the receipt's time of day.
std::string HourMinute(DateTime t) {
  const Seconds s = Split(t);
  return Two(s.hour) + ":" + Two(s.minute);
}

}  // namespace

std::string FormatIsoUtc(DateTime utc) {
  const Seconds s = Split(utc);
  return ZeroPadInt(static_cast<unsigned long long>(s.year), 4) + "-" + Two(s.month) + "-" +
         Two(s.day) + "T" + Two(s.hour) + ":" + Two(s.minute) + ":" + Two(s.second) + "Z";
}

std::optional<DateTime> ParseIsoUtc(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SSZ
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z')
    return std::nullopt;
  int y, mo, d, h, mi, s;
  if (!ParseFixed(text, 0, 4, y) || !ParseFixed(text, 5, 2, mo) || !ParseFixed(text, 8, 2, d) ||
      !ParseFixed(text, 11, 2, h) || !ParseFixed(text, 14, 2, mi) || !ParseFixed(text, 17, 2, s))
    return std::nullopt;
  DateTime date, time;
  if (!TryEncodeDate(y, mo, d, date) || !TryEncodeTime(h, mi, s, 0, time)) return std::nullopt;
  return date + time;
}

std::string AlreadySentQuestion(const JournalEntry& sent) {
  std::string nnn = sent.nnn.empty() ? "" : " (NNN " + sent.nnn + ")";
  return sent.product + " этого выпуска уже отправлен " + ShortRu(sent.time) + " ВСВ" + nnn +
         ". Отправить ещё раз?";
}

std::string InProgressQuestion(const JournalEntry& sending) {
  return sending.product + " этого выпуска уже отправляется (начато " + ShortRu(sending.time) +
         " ВСВ). Отправить ещё раз?";
}

std::string InterruptedNotice(const JournalEntry& sending) {
  return "Отправка " + sending.product + " этого выпуска, начатая " + ShortRu(sending.time) +
         " ВСВ, была прервана; дошла ли она до адресатов, неизвестно.";
}

std::string OutcomeUnknownNotice(const JournalEntry& unknown) {
  return "Отправка " + unknown.product + " этого выпуска " + ShortRu(unknown.time) +
         " ВСВ окончилась без ответа сервера; дошла ли она до адресатов, неизвестно.";
}

std::string GuardText(const Reservation& reservation) {
  if (!reservation.previous) return {};
  switch (reservation.finding) {
    case GuardFinding::Sent: return AlreadySentQuestion(*reservation.previous);
    case GuardFinding::InProgress: return InProgressQuestion(*reservation.previous);
    case GuardFinding::Interrupted: return InterruptedNotice(*reservation.previous);
    case GuardFinding::OutcomeUnknown: return OutcomeUnknownNotice(*reservation.previous);
    case GuardFinding::Clear: break;
  }
  return {};
}

std::string SentTooltip(const JournalEntry& sent) {
  return "Отправлено " + ShortRu(sent.time) + " ВСВ";
}

std::string JournalCsv(const std::vector<JournalEntry>& rows) {
  std::string out = kJournalCsvHeader;
  for (const JournalEntry& e : rows) {
    const std::string fields[] = {FormatIsoUtc(e.time), e.station, e.ascent, FormatIsoUtc(e.obsTime),
                                  e.product, e.bbb, e.nnn, e.heading, e.file, e.sha256, e.route,
                                  e.recipients, DeliveryResultName(e.result), e.detail,
                                  e.messageId, e.received ? FormatIsoUtc(*e.received) : ""};
    bool first = true;
    for (const std::string& f : fields) {
      if (!first) out += ',';
      first = false;
      out += CsvField(f);
    }
    out += "\r\n";
  }
  return out;
}

std::string JournalText(const std::vector<JournalEntry>& rows) {
  std::string out;
  for (const JournalEntry& e : rows) {
    out += LongRu(e.time) + " ВСВ  " + ResultRu(e.result) + "  " + OneLine(e.product);
    if (!e.bbb.empty()) out += " " + OneLine(e.bbb);
    if (!e.nnn.empty()) out += " NNN " + OneLine(e.nnn);
    out += "  " + OneLine(e.station) + " " + OneLine(e.ascent) + ", срок " + ShortRu(e.obsTime) + " ВСВ\n";
    if (!e.heading.empty()) out += "    заголовок: " + OneLine(e.heading) + "\n";
    if (!e.route.empty() || !e.recipients.empty()) {
      out += "    маршрут: " + OneLine(e.route);
      if (!e.recipients.empty()) out += "; адресаты: " + OneLine(e.recipients);
      out += "\n";
    }
    if (!e.file.empty()) out += "    файл: " + OneLine(e.file) + "\n";
    if (!e.sha256.empty()) out += "    SHA-256: " + OneLine(e.sha256) + "\n";
    if (!e.messageId.empty()) out += "    id сообщения: " + OneLine(e.messageId) + "\n";
    if (e.received) out += "    в глобальном кэше " + HourMinute(*e.received) + "\n";
    if (!e.detail.empty()) {
      // A multi-line text keeps its lines, each indented under the row. A sent row's text is
      // what the check found, not why it failed.
      const bool findings = e.result == DeliveryResult::Sent;
      out += findings ? "    замечания: " : "    причина: ";
      const std::string indent(findings ? 15 : 13, ' ');
      std::string_view detail = e.detail;
      while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.remove_suffix(1);
      for (char c : detail) {
        if (c == '\r') continue;
        out += c;
        if (c == '\n') out += indent;
      }
      out += "\n";
    }
  }
  return out;
}

const std::array<const char*, kJournalWindowColumns> kJournalWindowTitles = {
    "Время (ВСВ)", "Выпуск", "Продукт", "BBB", "NNN", "Путь", "Результат"};

std::array<std::string, kJournalWindowColumns> JournalWindowCells(const JournalEntry& r) {
  const char* result = ResultWindowRu(r.result);
  const std::string iso = FormatIsoUtc(r.time);  // yyyy-mm-ddThh:mm:ssZ
  const std::string time = iso.size() < 19 ? iso
                                           : iso.substr(8, 2) + "." + iso.substr(5, 2) + "." +
                                                 iso.substr(2, 2) + " " + iso.substr(11, 8);
  return {time, r.ascent, r.product, r.bbb, r.nnn, r.route, result};
}

std::string JournalWindowDetail(const JournalEntry& r, const char* eol, std::string_view resultWords) {
  const std::string time = FormatIsoUtc(r.time), obsTime = FormatIsoUtc(r.obsTime);
  const std::string result = resultWords.empty() ? ResultWindowRu(r.result) : std::string(resultWords);
  const std::string received = r.received ? FormatIsoUtc(*r.received) : "";
  const bool findings = r.result == DeliveryResult::Sent;
  const std::pair<const char*, const std::string*> fields[] = {
      {"Время", &time},       {"Станция", &r.station},   {"Выпуск", &r.ascent},
      {"Срок", &obsTime},     {"Продукт", &r.product},   {"BBB", &r.bbb},
      {"NNN", &r.nnn},        {"Заголовок", &r.heading}, {"Файл", &r.file},
      {"SHA-256", &r.sha256}, {"Путь", &r.route},        {"Адресаты", &r.recipients},
      {"Результат", &result}, {findings ? "Замечания" : "Причина", &r.detail},
      {"Id сообщения", &r.messageId}, {"В глобальном кэше", &received}};
  std::string text;
  for (const auto& [name, value] : fields) {
    if (value->empty()) continue;
    text += std::string(name) + ": " + *value + eol;
  }
  return text;
}

JournalRowLook JournalWindowLook(const JournalEntry& row, DateTime nowUtc, int staleSeconds) {
  // Light enough that the black text reads on them; the amber is far from both the red and
  // the selection's blue.
  constexpr uint32_t kFailedBackground = 0xFFCDCD, kUncertainBackground = 0xFFDC96;
  JournalRowLook look;
  look.result = ResultWindowRu(row.result);
  switch (row.result) {
    case DeliveryResult::Failed:
      look.mark = JournalRowMark::Failed;
      look.background = kFailedBackground;
      break;
    case DeliveryResult::Unknown:
      look.mark = JournalRowMark::Uncertain;
      look.background = kUncertainBackground;
      break;
    case DeliveryResult::Sending:
      if (StillSending(row, nowUtc, staleSeconds)) break;
      look.mark = JournalRowMark::Uncertain;
      look.background = kUncertainBackground;
      look.result = "прервано";
      break;
    case DeliveryResult::Sent:
    case DeliveryResult::Cancelled:
    case DeliveryResult::Skipped: break;
  }
  return look;
}

}  // namespace varsel
