// Launch time and observation hour of the chosen ascent, read from its index file's name.
#include "app/ascent.h"

#include "station/dialogs.h"
#include "station/record.h"
#include "station/settings.h"
#include "station/templates.h"
#include "util/cp1251.h"
#include "util/error.h"
#include "util/misc.h"

namespace varsel {
namespace {

// Characters `from` (counting from 1) to `from + count - 1`, as far as the text reaches.
std::string_view Slice(std::string_view s, size_t from, size_t count) {
  if (from < 1 || from > s.size()) return {};
  return s.substr(from - 1, count);
}

// A field of the name as a whole number from 0 to 65535; anything else is a conversion error,
// because a silently wrong hour would date every bulletin of the ascent wrongly.
int Field(std::string_view text, const char* what, std::string_view base) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool ok = i < text.size();
  long value = 0;
  for (; ok && i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') {
      ok = false;
    } else if (value <= 65535) {
      value = value * 10 + (text[i] - '0');
    }
  }
  if (ok && negative && value != 0) ok = false;
  if (!ok || value > 65535) {
    Raise(ErrorKind::Conversion,
          "Не могу определить срок по имени \"" + std::string(base) + "\": " + what + " \"" +
              std::string(text) + "\" не является целым числом от 0 до 65535.",
          std::string(base));
  }
  return static_cast<int>(value);
}

}  // namespace

LaunchTimeResult TimeFromFileName(std::string_view path) {
  LaunchTimeResult r;
  const std::string base = BaseFileName(path);
  const size_t dash = base.find('-');
  if (dash == std::string::npos) return r;
  const std::string_view name(base);
  const std::string_view date = name.substr(0, dash);
  const std::string_view time = name.substr(dash + 1);

  std::string_view year, month, day, hour, minute;
  const size_t firstDot = date.find('.');
  if (firstDot == std::string_view::npos) {
    r.compact = true;
    year = Slice(date, 1, 4);
    month = Slice(date, 5, 2);
    day = Slice(date, 7, 2);
    hour = Slice(name, 10, 2);
    minute = Slice(name, 12, 2);
  } else {
    const size_t lastDot = date.rfind('.');
    day = date.substr(0, firstDot);
    month = lastDot > firstDot ? date.substr(firstDot + 1, lastDot - firstDot - 1) : std::string_view{};
    year = date.substr(lastDot + 1);
    const size_t timeDot = time.find('.');
    // No "." in the time part leaves the hour empty, which does not convert.
    hour = timeDot == std::string_view::npos ? std::string_view{} : time.substr(0, timeDot);
    minute = timeDot == std::string_view::npos ? time : time.substr(timeDot + 1);
  }

  const int y = Field(year, "год", base);
  const int m = Field(month, "месяц", base);
  const int d = Field(day, "день", base);
  const int h = Field(hour, "час", base);
  const int n = Field(minute, "минута", base);
  DateTime datePart = 0, timePart = 0;
  if (!TryEncodeDate(y, m, d, datePart) || !TryEncodeTime(h, n, 0, 0, timePart)) return r;
  r.launchTime = datePart + timePart;
  return r;
}

DateTime ObsTimeFrom(DateTime launchTime) {
  // The extra second of an hour sends minute 30 up, as the station's other tools do.
  return RoundHalfEven(launchTime * 24 + 1.0 / 3600) / 24;
}

DateTime LayerTimeFrom(DateTime obsTime, const Settings& settings) {
  return settings.SLOYLoc ? obsTime + settings.UTCBias / 24.0 : obsTime;
}

bool CompactNamesAllowed(int soundingSystem) { return soundingSystem >= 5 && soundingSystem <= 7; }

bool HasInfoExtension(std::string_view path) {
  const std::string name = FileNamePart(path);
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && SameTextAscii(std::string_view(name).substr(dot), ".info");
}

std::string AscentLabel(std::string_view ascentPath, DateTime obsTime) {
  return BaseFileName(ascentPath) + "|" +
         Cp1251ToUtf8(FormatDateTimeRu(Win1251("dd.mm.yy hh:nn ВСВ"), obsTime));
}

std::string NoTimeMessage(std::string_view ascentPath) {
  return std::string(ascentPath) + " не могу определить срок!!!";
}

std::optional<std::string> AcceptAscent(const std::string& path, const Settings& settings,
                                        SoundingRecord& record, OperatorDialogs& dialogs) {
  if (!HasInfoExtension(path)) return std::nullopt;
  record.AscentPath = path;
  const LaunchTimeResult t = TimeFromFileName(path);
  record.LaunchTime = t.launchTime;
  if (t.launchTime == 0 || (t.compact && !CompactNamesAllowed(record.SoundingSystem))) {
    dialogs.Message(NoTimeMessage(path));
    return std::nullopt;
  }
  record.ObsTime = ObsTimeFrom(t.launchTime);
  record.LayerTime = LayerTimeFrom(record.ObsTime, settings);
  return AscentLabel(path, record.ObsTime);
}

}  // namespace varsel
