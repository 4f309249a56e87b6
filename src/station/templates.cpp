// Heading and subject templates: the "#$hh" escapes, the Russian date fields and the BBB mark.
#include "station/templates.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "station/settings.h"
#include "util/cp1251.h"
#include "util/misc.h"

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
  std::string longDate = "d mmmm yyyy '" + Win1251("г.") + "'";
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
      r.shortDay[i] = Win1251(sd[i]);
      r.longDay[i] = Win1251(ld[i]);
    }
    for (int i = 0; i < 12; ++i) {
      r.shortMonth[i] = Win1251(sm[i]);
      r.longMonth[i] = Win1251(lm[i]);
    }
    return r;
  }();
  return n;
}

bool StartsNoCase(std::string_view s, size_t pos, std::string_view what) {
  return pos + what.size() <= s.size() && SameTextAscii(s.substr(pos, what.size()), what);
}

void AppendNumber(std::string& out, int value, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*d", digits, value);
  out += buf;
}

// One pass over a format text. The date and time shortcuts ("ddddd", "t", "c" ...) format
// their own format texts one level down; deeper nesting is cut off.
class Formatter {
 public:
  Formatter(std::string& out, std::string_view format, const DateParts& p, int level)
      : out_(out), f_(format), p_(p), level_(level) {}

  void Run() {
    if (level_ >= 2) return;
    char lastToken = ' ';
    while (i_ < f_.size()) {
      const char starter = f_[i_++];
      char token = ToUpperAscii(starter);
      if (token >= 'A' && token <= 'Z') {
        // Only "m" and "mm" right after an hour are minutes: "hh mmm" still names the month.
        if (token == 'M' && lastToken == 'H' && RunLength(i_ - 1) <= 2) token = 'N';
        lastToken = token;
      }
      if (!DateToken(token, starter) && !TimeToken(token, starter)) Other(token, starter);
    }
  }

 private:
  // Letters in the run of f_[at]'s exact character that starts at `at`.
  size_t RunLength(size_t at) const {
    size_t end = at;
    while (end < f_.size() && f_[end] == f_[at]) ++end;
    return end - at;
  }

  // Length of the run of `starter` that began one character back; moves past it.
  int Count(char starter) {
    int c = 1;
    for (; i_ < f_.size() && f_[i_] == starter; ++i_) ++c;
    return c;
  }

  void Nested(std::string_view format) { Formatter(out_, format, p_, level_ + 1).Run(); }

  bool DateToken(char token, char starter) {
    const RuNames& n = Names();
    switch (token) {
      case 'Y': {
        const int c = Count(starter);
        if (c <= 2) AppendNumber(out_, p_.year % 100, 2);
        else AppendNumber(out_, p_.year, 4);
        return true;
      }
      case 'G':  // era name: the Russian settings have no eras
        Count(starter);
        return true;
      case 'E':
        AppendNumber(out_, p_.year, Count(starter) > 2 ? 4 : 1);
        return true;
      case 'M': {
        const int c = Count(starter);
        if (c <= 2) AppendNumber(out_, p_.month, c);
        else if (c == 3) out_ += n.shortMonth[p_.month - 1];
        else out_ += n.longMonth[p_.month - 1];
        return true;
      }
      case 'D': {
        const int c = Count(starter);
        if (c <= 2) AppendNumber(out_, p_.day, c);
        else if (c == 3) out_ += n.shortDay[p_.dayOfWeek - 1];
        else if (c == 4) out_ += n.longDay[p_.dayOfWeek - 1];
        else Nested(c == 5 ? n.shortDate : n.longDate);
        return true;
      }
      default:
        return false;
    }
  }

  bool TimeToken(char token, char starter) {
    const RuNames& n = Names();
    switch (token) {
      case 'H': {
        const int c = Count(starter);
        if (AmPmAhead()) use12_ = true;
        int h = p_.hour;
        if (use12_) {
          if (h == 0) h = 12;
          else if (h > 12) h -= 12;
        }
        AppendNumber(out_, h, c > 2 ? 2 : c);
        return true;
      }
      case 'N':
        AppendNumber(out_, p_.minute, std::min(Count(starter), 2));
        return true;
      case 'S':
        AppendNumber(out_, p_.second, std::min(Count(starter), 2));
        return true;
      case 'Z':
        AppendNumber(out_, p_.msec, std::min(Count(starter), 3));
        return true;
      case 'T':
        Nested(Count(starter) == 1 ? n.shortTime : n.longTime);
        return true;
      case 'C':
        Count(starter);
        Nested(n.shortDate);
        if (p_.hour != 0 || p_.minute != 0 || p_.second != 0 || p_.msec != 0) {
          out_ += ' ';
          Nested(n.longTime);
        }
        return true;
      default:
        return false;
    }
  }

  // Whether an am/pm form follows (before the next "h", outside quotes): the hour is then
  // on the 12-hour clock.
  bool AmPmAhead() const {
    bool quoted = false;
    for (size_t k = i_; k < f_.size(); ++k) {
      const char ch = f_[k];
      if ((ch == 'A' || ch == 'a') && !quoted) {
        return StartsNoCase(f_, k, "AM/PM") || StartsNoCase(f_, k, "A/P") ||
               StartsNoCase(f_, k, "AMPM");
      }
      if (ch == 'H' || ch == 'h') return false;
      if (ch == '\'' || ch == '"') quoted = !quoted;
    }
    return false;
  }

  // "AM/PM", "A/P", "AMPM", "AAAA", "AAA"; a lone "a" is copied.
  void AmPmOrDayName(char starter) {
    const RuNames& n = Names();
    const size_t at = i_ - 1;
    const bool pm = p_.hour >= 12;
    if (StartsNoCase(f_, at, "AM/PM")) {
      out_ += f_.substr(at + (pm ? 3 : 0), 2);
      i_ = at + 5;
      use12_ = true;
    } else if (StartsNoCase(f_, at, "A/P")) {
      out_ += f_.substr(at + (pm ? 2 : 0), 1);
      i_ = at + 3;
      use12_ = true;
    } else if (StartsNoCase(f_, at, "AMPM")) {
      out_ += pm ? n.pm : n.am;
      i_ = at + 4;
      use12_ = true;
    } else if (StartsNoCase(f_, at, "AAAA")) {
      out_ += n.longDay[p_.dayOfWeek - 1];
      i_ = at + 4;
    } else if (StartsNoCase(f_, at, "AAA")) {
      out_ += n.shortDay[p_.dayOfWeek - 1];
      i_ = at + 3;
    } else {
      out_ += starter;
    }
  }

  // Separators, quoted text and every other character.
  void Other(char token, char starter) {
    switch (token) {
      case 'A':
        AmPmOrDayName(starter);
        break;
      case '/':
        out_ += '.';
        break;
      case '\'':
      case '"': {
        size_t close = f_.find(starter, i_);
        if (close == std::string_view::npos) close = f_.size();
        out_ += f_.substr(i_, close - i_);
        i_ = close < f_.size() ? close + 1 : close;
        break;
      }
      default:  // ":" is the time separator of the Russian settings
        out_ += starter;
    }
  }

  std::string& out_;
  std::string_view f_;
  const DateParts& p_;
  int level_;
  size_t i_ = 0;
  bool use12_ = false;
};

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
  Formatter(out, format, p, 0).Run();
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
