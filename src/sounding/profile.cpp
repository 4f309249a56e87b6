// Profile reader: fixed columns whose first width (K) and last two positions (T1) follow the
// line itself, significance from the marks behind the depression, wind top at the end.
#include "sounding/profile.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "sounding/cloud.h"
#include "sounding/level_store.h"
#include "sounding/numbers.h"
#include "util/cp1251.h"
#include "util/datetime.h"
#include "util/error.h"
#include "util/fileio.h"
#include "util/misc.h"
#include "util/text_file.h"

namespace varsel {
namespace {

constexpr int kHeaderLines = 10;

// Characters `from` to `to` (1-based, inclusive), as far as the line reaches.
std::string_view Field(std::string_view line, size_t from, size_t to) {
  if (from > line.size() || to < from) return {};
  return line.substr(from - 1, std::min(to, line.size()) - from + 1);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A decimal number with "." and an optional exponent, blanks and tabs around it allowed;
// neither the locale nor "inf"/"nan" can slip through.
bool ToDecimal(std::string_view s, float& out) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return StrictSingle(s.substr(b, e - b), out);
}

// A whole number: leading blanks, an optional sign, digits, and nothing after the last digit.
bool ToInteger(std::string_view s, int64_t& out) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
    if (v > (UINT64_MAX - 9) / 10) return false;  // far beyond any field; avoids overflow
    v = v * 10 + static_cast<unsigned>(s[i] - '0');
  }
  if (v > static_cast<uint64_t>(INT64_MAX)) return false;
  out = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return true;
}

bool HoldsSlash(std::string_view f) { return f.find('/') != std::string_view::npos; }

// A field that holds "/" anywhere is missing; any other text must convert. A number never
// holds one, so the slash is looked for only when the text did not convert.
bool DecimalField(std::string_view f, float& out) {
  if (ToDecimal(f, out)) return true;
  out = kMissing;
  return HoldsSlash(f);
}

bool IntegerField(std::string_view f, float& out) {
  int64_t v = 0;
  if (ToInteger(f, v)) {
    out = static_cast<float>(v);
    return true;
  }
  out = kMissing;
  return HoldsSlash(f);
}

// The text behind the first ": "; a line without it is read from its second character.
std::string ValueOf(const std::string& line) {
  size_t p = line.find(": ");
  if (p == std::string::npos) return line.size() > 1 ? line.substr(1) : std::string();
  return line.substr(p + 2);
}

// The radiosonde code: the digits at the start of the value, as an unsigned 16-bit number.
uint16_t LeadingCode(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  uint32_t v = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) v = (v * 10 + static_cast<unsigned>(s[i] - '0')) & 0xFFFF;
  return static_cast<uint16_t>(v);
}

bool Contains(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

// Each row tests its strings in order; the first found decides (an "R" form means the
// value was recomputed, not measured, and earns no bit).
uint32_t MarkBits(std::string marks) {
  struct Row {
    std::string_view measured, recomputed, plain;
    uint32_t bit;
  };
  static constexpr Row kBefore[] = {
      {"UI", "uR", "U", sfSigHum},
      {"DI", "dR", "D", sfSigWindDir},
      {"VI", "vR", "V", sfSigWindSpeed},
  };
  auto apply = [&](const Row& r) -> uint32_t {
    if (Contains(marks, r.measured)) return r.bit;
    if (Contains(marks, r.recomputed)) return 0;
    if (Contains(marks, r.plain)) return r.bit;
    return 0;
  };
  uint32_t sig = 0;
  for (const Row& r : kBefore) sig |= apply(r);
  if (Contains(marks, "M")) sig |= sfMaxWind;
  // The "T" of "TR" must not count as a temperature mark.
  size_t tr = marks.find("TR");
  if (tr != std::string::npos) {
    sig |= sfTropopause;
    marks.erase(tr, 2);
  }
  sig |= apply({"TI", "tR", "T", sfSigTemp});
  return sig;
}

enum class LineOutcome { Stored, ReadError, StopBelow100 };

struct LineState {
  int k = 0;
  bool testingK = true;
  size_t standardIndex = 0;
};

// The width of the first column (K) from where the first lines put their dot; once a line
// shows none of the three, K stays. False for a line too short to tell.
bool FindFirstColumnWidth(const std::string& line, LineState& st) {
  if (!st.testingK) return true;
  auto dotAt = [&](size_t pos) { return line.size() >= pos && line[pos - 1] == '.'; };
  if (dotAt(3)) {
    st.k = 0;
  } else if (dotAt(4)) {
    st.k = 1;
  } else if (dotAt(5)) {
    st.k = 2;
  } else if (line.size() < 5) {
    return false;
  } else {
    st.testingK = false;
  }
  return true;
}

// A negative direction or speed makes the wind missing; calm has direction 0 and a direction
// that rounds to 0 is 360. True when the level has a wind.
bool NormalizeWind(TLevel& lv) {
  if (lv.WindDir < 0 || lv.WindSpeed < 0) {
    lv.WindDir = kMissing;
    lv.WindSpeed = kMissing;
    return false;
  }
  if (RoundHalfEven(static_cast<double>(lv.WindSpeed) * 10) == 0) {
    lv.WindDir = 0;
  } else if (RoundHalfEven(lv.WindDir) == 0) {
    lv.WindDir = 360;
  }
  return true;
}

// Whether `pressure` is the next standard level. Pressures are compared in hundredths; the
// cursor only moves up, so each standard level marks at most one line. A line without
// pressure must not come here: it would run past every standard level and no later level
// would be marked.
bool AtNextStandardLevel(float pressure, LineState& st) {
  const double hundredths = RoundHalfEven(static_cast<double>(pressure) * 100);
  while (st.standardIndex < StandardLevels.size() &&
         StandardLevels[st.standardIndex] * 100.0 > hundredths) {
    ++st.standardIndex;
  }
  if (st.standardIndex < StandardLevels.size() &&
      StandardLevels[st.standardIndex] * 100.0 == hundredths) {
    ++st.standardIndex;
    return true;
  }
  return false;
}

// One level line into `lv`. Nothing reaches the record from here: the caller commits `lv`.
LineOutcome ParseLine(const std::string& line, bool stopAt100hPa, LineState& st, TLevel& lv,
                      bool& windValid) {
  if (!FindFirstColumnWidth(line, st)) return LineOutcome::ReadError;
  const size_t k = static_cast<size_t>(st.k);
  lv = TLevel{};
  if (!DecimalField(Field(line, 1, k + 4), lv.Time) ||
      !IntegerField(Field(line, k + 5, k + 11), lv.Range) ||
      !IntegerField(Field(line, k + 12, k + 17), lv.Height) ||
      !DecimalField(Field(line, k + 18, k + 25), lv.Pressure)) {
    return LineOutcome::ReadError;
  }
  if (stopAt100hPa && Present(lv.Pressure) && lv.Pressure < 100) return LineOutcome::StopBelow100;
  if (!DecimalField(Field(line, k + 26, k + 32), lv.Elevation) ||
      !DecimalField(Field(line, k + 33, k + 39), lv.Azimuth) ||
      !DecimalField(Field(line, k + 40, k + 46), lv.WindDir) ||
      !DecimalField(Field(line, k + 47, k + 52), lv.WindSpeed)) {
    return LineOutcome::ReadError;
  }
  windValid = NormalizeWind(lv);
  if (!DecimalField(Field(line, k + 53, k + 59), lv.Temperature)) return LineOutcome::ReadError;
  // A humidity of 100 is written one character wider and pushes the last columns right.
  if (line.size() < k + 63) return LineOutcome::ReadError;
  const size_t t1 = line[k + 62] == '0' ? 1 : 0;
  float depression = kMissing;
  if (!DecimalField(Field(line, k + 60 + t1, k + 62 + t1), lv.Humidity) ||
      !DecimalField(Field(line, k + 63 + t1, k + 68 + t1), depression)) {
    return LineOutcome::ReadError;
  }
  lv.DewPoint = Present(lv.Temperature) && Present(depression) ? lv.Temperature - depression
                                                                 : kMissing;
  lv.Sig = lv.Time == 0 ? uint32_t{sfSurface} : 0u;
  if (line.size() > k + t1 + 68) lv.Sig |= MarkBits(line.substr(k + t1 + 68));
  if (IsFixedHeight(lv.Height)) lv.Sig |= sfFixedHeight;
  if (Present(lv.Pressure) && AtNextStandardLevel(lv.Pressure, st)) lv.Sig |= sfStandard;
  return LineOutcome::Stored;
}

std::string ChooseProfile(const std::string& ascentPath) {
  for (const char* ext : {".prof.1", ".prof"}) {
    std::string path = FindAscentCompanion(ascentPath, ext);
    if (!path.empty()) return path;
  }
  return {};
}

// The radiosonde of the ascent: the one chosen at start-up, or the file's code when none was;
// when they differ the operator decides. False when the operator cancels the send.
bool ChooseRadiosonde(uint16_t code, SoundingRecord& rec, const ReadOptions& options,
                      OperatorDialogs& dialogs) {
  rec.RadiosondeType = options.radiosondeType;
  if (rec.RadiosondeType == 0) {
    rec.RadiosondeType = code;
    return true;
  }
  if (code == rec.RadiosondeType) return true;
  const std::string chosen = std::to_string(rec.RadiosondeType);
  const std::string found = std::to_string(code);
  Answer a = dialogs.Question(QuestionId::RadiosondeMismatch, "В файле prof код радиозонда:" + found +
                                  "\rне совпадает с заданным:" + chosen +
                                  "!\r\nИгнорировать?\rДа-оставить " + chosen +
                                  "\rНет-использовать " + found + "\rEsc-отменить отправку BUFR",
                              "Предупреждение", Buttons::YesNoCancel, Icon::Warning);
  if (a == Answer::Cancel) return false;
  if (a == Answer::No) rec.RadiosondeType = code;
  return true;
}

// The header lines: the station must be ours; the cloud group and the radiosonde are taken.
// False when the operator cancels or the header does not announce the levels ("SP").
bool ReadProfileHeader(TextFile& file, const std::string& path, SoundingRecord& rec,
                       const ReadOptions& options, OperatorDialogs& dialogs) {
  std::string header[kHeaderLines];
  for (std::string& line : header) line = file.ReadLine();

  const std::string station = ValueOf(header[0]);
  int64_t index = 0;
  if (!ToInteger(station, index)) {
    Raise(ErrorKind::Conversion,
          "«" + Cp1251ToUtf8(station) + "» не является целым числом (индекс станции, " + path +
              ", строка 1)",
          path + ":1");
  }
  if (index != static_cast<int64_t>(rec.StationInd)) {
    Raise(ErrorKind::Header, "Станция?", path + ":1");
  }

  rec.CloudGroup = ValueOf(header[4]).substr(0, 5);
  rec.CloudGroupInvalid = !CheckCloudGroup(rec.CloudGroup);

  if (!ChooseRadiosonde(LeadingCode(ValueOf(header[5])), rec, options, dialogs)) return false;
  return Contains(header[9], "SP");
}

// The level lines to the end (or to 100 hPa), each stored as read; the wind top at the end.
// A line that does not read asks the operator; false when the operator cancels the send.
bool ReadProfileLevels(TextFile& file, SoundingRecord& rec, const ReadOptions& options,
                       OperatorDialogs& dialogs) {
  LevelStore levels(rec, options);
  levels.Clear();
  LineState state;
  int lastWindLevel = -1;
  std::string line;  // one buffer for every line
  for (;;) {
    LineOutcome outcome;
    TLevel level;
    bool windValid = false;
    try {
      if (file.AtEnd()) break;
      file.ReadLine(line);
      outcome = ParseLine(line, options.stopAt100hPa, state, level, windValid);
      if (outcome == LineOutcome::ReadError && file.AtEnd()) break;  // a torn last line
    } catch (const VarselError& e) {
      if (e.kind() != ErrorKind::InputOutput) throw;
      dialogs.Message("!Ошибка ввода prof!");
      break;
    }
    if (outcome == LineOutcome::StopBelow100) break;
    if (outcome == LineOutcome::ReadError) {
      NoteUnreadLine(options, file, line, {});
      dialogs.Message("!Ошибка чтения prof!\r" + Cp1251ToUtf8(line));
      Answer a = dialogs.Question(QuestionId::ReadError,
          "Продолжить ввод?\rДа-продолжить\rНет-прервать,выпуск будет обрезан\r"
          "Esc-отменить отправку BUFR",
          "Ошибка чтения", Buttons::YesNoCancel, Icon::Question);
      if (a == Answer::Yes) continue;
      if (a == Answer::No) break;
      return false;
    }
    // The wind top is taken only from a stored line, so it never names a level without wind.
    if (levels.Full()) LevelStore::RefuseTooMany(file, levels.Count() + 1);
    if (windValid) lastWindLevel = static_cast<int>(levels.Count());
    levels.Append(level);
    if (!levels.Wide() && levels.Full()) {
      dialogs.Message("Слишком много уровней...\rвыпуск будет обрезан!");
      break;
    }
  }
  if (lastWindLevel > 0) levels[static_cast<size_t>(lastWindLevel)].Sig |= sfWindTop;
  return true;
}

// Reads the profile open in `file`, named `path` in messages.
bool ReadOpenProfile(TextFile& file, const std::string& path, SoundingRecord& rec,
                     const ReadOptions& options, OperatorDialogs& dialogs) {
  return ReadProfileHeader(file, path, rec, options, dialogs) &&
         ReadProfileLevels(file, rec, options, dialogs);
}

}  // namespace

bool ReadProfile(SoundingRecord& rec, const ReadOptions& options, OperatorDialogs& dialogs) {
  const std::string path = ChooseProfile(rec.AscentPath);
  if (path.empty()) {
    dialogs.Message("Нет файла prof!");
    return false;
  }
  TextFile file(path);
  return ReadOpenProfile(file, path, rec, options, dialogs);
}

bool ReadProfileBytes(std::string bytes, const std::string& name, SoundingRecord& rec,
                      const ReadOptions& options, OperatorDialogs& dialogs) {
  TextFile file(TextFile::InMemory{}, std::move(bytes), name);
  return ReadOpenProfile(file, name, rec, options, dialogs);
}

}  // namespace varsel
