#include "app/templates.h"

#include <array>
#include <cstdio>

#include "app/settings.h"
#include "util/cp1251.h"

namespace varsel {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Names of the Russian regional settings, as the station's Windows shows them.
struct RuNames {
  std::array<std::string, 7> shortDay, longDay;     // Sunday first
  std::array<std::string, 12> shortMonth, longMonth;
  std::string shortDate = "dd/mm/yyyy";
  std::string longDate = "d mmmm yyyy '" + W("г.") + "'";
  std::string shortTime = "h:nn";
  std::string longTime = "h:nn:ss";
  std::string am, pm;  // the Russian settings have none
};

const RuNames& Names() {
  static const RuNames n = [] {
    RuNames r;
    const char* sd[] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
    const char* ld[] = {"воскресенье", "понедельник", "вторник", "среда",
                        "четверг",     "пятница",     "суббота"};
    const char* sm[] = {"янв", "фев", "мар", "апр", "май", "июн",
                        "июл", "авг", "сен", "окт", "ноя", "дек"};
    const char* lm[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                        "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    for (int i = 0; i < 7; ++i) {
      r.shortDay[i] = W(sd[i]);
      r.longDay[i] = W(ld[i]);
    }
    for (int i = 0; i < 12; ++i) {
      r.shortMonth[i] = W(sm[i]);
      r.longMonth[i] = W(lm[i]);
    }
    return r;
  }();
  return n;
}

bool StartsNoCase(std::string_view s, size_t pos, std::string_view what) {
  if (pos + what.size() > s.size()) return false;
  for (size_t i = 0; i < what.size(); ++i) {
    char a = s[pos + i], b = what[i];
    if (a >= 'a' && a <= 'z') a -= 32;
    if (b >= 'a' && b <= 'z') b -= 32;
    if (a != b) return false;
  }
  return true;
}

void AppendNumber(std::string& out, int value, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*d", digits, value);
  out += buf;
}

// Letters in the run of f[at]'s exact character that starts at `at`.
size_t RunLength(std::string_view f, size_t at) {
  size_t end = at;
  while (end < f.size() && f[end] == f[at]) ++end;
  return end - at;
}

void Format(std::string& out, std::string_view f, const DateParts& p, DateTime time, int level) {
  if (level >= 2) return;
  const RuNames& n = Names();
  char lastToken = ' ';
  bool use12 = false;
  size_t i = 0;
  auto count = [&](char starter) {
    size_t c = 1;
    while (i < f.size() && f[i] == starter) {
      ++i;
      ++c;
    }
    return static_cast<int>(c);
  };
  while (i < f.size()) {
    char starter = f[i++];
    char token = starter;
    if (token >= 'a' && token <= 'z') token -= 32;
    if (token >= 'A' && token <= 'Z') {
      // Only "m" and "mm" right after an hour are minutes: "hh mmm" still names the month.
      if (token == 'M' && lastToken == 'H' && RunLength(f, i - 1) <= 2) token = 'N';
      lastToken = token;
    }
    switch (token) {
      case 'Y': {
        int c = count(starter);
        if (c <= 2) AppendNumber(out, p.year % 100, 2);
        else AppendNumber(out, p.year, 4);
        break;
      }
      case 'G':  // era name: the Russian settings have no eras
        count(starter);
        break;
      case 'E': {
        int c = count(starter);
        AppendNumber(out, p.year, c > 2 ? 4 : 1);
        break;
      }
      case 'M': {
        int c = count(starter);
        if (c <= 2) AppendNumber(out, p.month, c);
        else if (c == 3) out += n.shortMonth[p.month - 1];
        else out += n.longMonth[p.month - 1];
        break;
      }
      case 'D': {
        int c = count(starter);
        if (c <= 2) AppendNumber(out, p.day, c);
        else if (c == 3) out += n.shortDay[p.dayOfWeek - 1];
        else if (c == 4) out += n.longDay[p.dayOfWeek - 1];
        else if (c == 5) Format(out, n.shortDate, p, time, level + 1);
        else Format(out, n.longDate, p, time, level + 1);
        break;
      }
      case 'H': {
        int c = count(starter);
        // A following am/pm form (before the next "h") asks for the 12-hour clock.
        bool quoted = false;
        for (size_t k = i; k < f.size(); ++k) {
          char ch = f[k];
          if ((ch == 'A' || ch == 'a') && !quoted) {
            if (StartsNoCase(f, k, "AM/PM") || StartsNoCase(f, k, "A/P") ||
                StartsNoCase(f, k, "AMPM")) {
              use12 = true;
            }
            break;
          }
          if (ch == 'H' || ch == 'h') break;
          if (ch == '\'' || ch == '"') quoted = !quoted;
        }
        int h = p.hour;
        if (use12) {
          if (h == 0) h = 12;
          else if (h > 12) h -= 12;
        }
        AppendNumber(out, h, c > 2 ? 2 : c);
        break;
      }
      case 'N': {
        int c = count(starter);
        AppendNumber(out, p.minute, c > 2 ? 2 : c);
        break;
      }
      case 'S': {
        int c = count(starter);
        AppendNumber(out, p.second, c > 2 ? 2 : c);
        break;
      }
      case 'Z': {
        int c = count(starter);
        AppendNumber(out, p.msec, c > 3 ? 3 : c);
        break;
      }
      case 'T': {
        int c = count(starter);
        Format(out, c == 1 ? n.shortTime : n.longTime, p, time, level + 1);
        break;
      }
      case 'C': {
        count(starter);
        Format(out, n.shortDate, p, time, level + 1);
        if (p.hour != 0 || p.minute != 0 || p.second != 0 || p.msec != 0) {
          out += ' ';
          Format(out, n.longTime, p, time, level + 1);
        }
        break;
      }
      case 'A': {
        size_t at = i - 1;
        bool pm = p.hour >= 12;
        if (StartsNoCase(f, at, "AM/PM")) {
          out += f.substr(at + (pm ? 3 : 0), 2);
          i = at + 5;
          use12 = true;
        } else if (StartsNoCase(f, at, "A/P")) {
          out += f.substr(at + (pm ? 2 : 0), 1);
          i = at + 3;
          use12 = true;
        } else if (StartsNoCase(f, at, "AMPM")) {
          out += pm ? n.pm : n.am;
          i = at + 4;
          use12 = true;
        } else if (StartsNoCase(f, at, "AAAA")) {
          out += n.longDay[p.dayOfWeek - 1];
          i = at + 4;
        } else if (StartsNoCase(f, at, "AAA")) {
          out += n.shortDay[p.dayOfWeek - 1];
          i = at + 3;
        } else {
          out += starter;
        }
        break;
      }
      case '/':
        out += '.';
        break;
      case ':':
        out += ':';
        break;
      case '\'':
      case '"': {
        size_t close = f.find(starter, i);
        if (close == std::string_view::npos) close = f.size();
        out += f.substr(i, close - i);
        i = close < f.size() ? close + 1 : close;
        break;
      }
      default:
        out += starter;
    }
  }
}

}  // namespace

std::string DecodeEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '#' && i + 3 < text.size() && text[i + 1] == '$') {
      int hi = HexDigit(text[i + 2]), lo = HexDigit(text[i + 3]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 4;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

std::string FormatDateTimeRu(std::string_view format, DateTime time) {
  std::string out;
  DateParts p = DecodeDateTime(time);
  Format(out, format, p, time, 0);
  return out;
}

std::string ExpandDateFields(std::string_view text, DateTime time) {
  std::string s(text);
  for (;;) {
    size_t open = s.find('{');
    if (open == std::string::npos) break;
    size_t close = s.find('}');
    if (close == std::string::npos || close < open + 2) break;  // left as written
    std::string value = FormatDateTimeRu(std::string_view(s).substr(open + 1, close - open - 1), time);
    s.replace(open, close - open + 1, value);
    if (value.find('{') != std::string::npos) break;  // never expand what a field produced
  }
  return s;
}

std::string InsertBBB(std::string_view text, std::string_view bbb) {
  std::string s(text);
  size_t p = s.find("<BBB>");
  if (p != std::string::npos) s.replace(p, 5, bbb);
  return s;
}

std::string BBBTextFor(BulletinKind kind, const Settings& st, std::string_view bbbText) {
  switch (kind) {
    case BulletinKind::Temp: return st.TEMPBBBHead + std::string(bbbText) + st.TEMPBBBTail;
    case BulletinKind::Layer: return st.SLOYBBBHead + std::string(bbbText) + st.SLOYBBBTail;
    case BulletinKind::Bufr: return st.BUFRBBBHead + std::string(bbbText) + st.BUFRBBBTail;
  }
  return std::string(bbbText);
}

}  // namespace varsel
