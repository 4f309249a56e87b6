// TAE-3 level table readers. The two layouts share the header scan and the level loop and
// differ in column positions and in a handful of rules, gathered in Layout below.
#include "sounding/tae3.h"

#include <string>
#include <string_view>

#include "sounding/cloud.h"
#include "sounding/level_store.h"
#include "sounding/numbers.h"
#include "util/cp1251.h"
#include "util/error.h"
#include "util/misc.h"

namespace varsel {

namespace {

// A wind with both parts present: calm is stored as direction 0, a northerly wind as 360.
// Otherwise both parts become missing. True when the level keeps a valid wind.
bool SettleWind(TLevel& lv) {
  if (lv.WindDir >= 0 && lv.WindSpeed >= 0) {
    if (lv.WindSpeed == 0) {
      lv.WindDir = 0;
    } else if (lv.WindDir == 0) {
      lv.WindDir = 360;
    }
    return true;
  }
  lv.WindDir = kMissing;
  lv.WindSpeed = kMissing;
  return false;
}

struct Layout {
  bool wide;
  size_t stationColumn;      // where the station index starts on the station line
  const char* heading;       // text that marks the column-heading line
  size_t marksWidth, heightWidth, pressureWidth, temperatureWidth;
  size_t shortestRemainder;  // a non-empty remainder shorter than this is a read error
};

constexpr size_t kRemainderWidth = 127;

const Layout kNarrow{false, 30, "H      P     T", 3, 6, 7, 6, 4};
const Layout kWide{true, 31, "H       P       T", 7, 6, 8, 7, 5};

// Characters at 1-based `pos`, `width` long, as far as the text reaches.
std::string_view Cut(std::string_view text, size_t pos, size_t width) {
  if (pos - 1 >= text.size()) return {};
  return text.substr(pos - 1, width);
}

// Repeats reading whole lines until one contains `sought`, stopping when nothing but blanks
// is left. Returns whether the line buffer then holds the text.
bool ScanFor(ReadingContext& ctx, const std::string& sought) {
  TextFile& file = *ctx.File;
  while (!file.OnlyBlanksLeft()) {
    ctx.Line = file.ReadLine();
    if (ctx.Line.find(sought) != std::string::npos) return true;
  }
  return ctx.Line.find(sought) != std::string::npos;
}

void ReadHeader(const Layout& layout, ReadingContext& ctx, SoundingRecord& rec) {
  TextFile& file = *ctx.File;
  const std::string headerError = rec.AscentPath + ":Ошибка заголовка!";
  if (!ScanFor(ctx, Win1251("СИНОПТИЧЕСКИЙ ИНДЕКС СТАНЦИИ"))) {
    Raise(ErrorKind::Header, headerError, file.path());
  }
  const std::string where = file.path() + ":" + std::to_string(file.lineNumber());
  int64_t station = 0;
  try {
    station = ParseInteger(Cut(ctx.Line, layout.stationColumn, std::string::npos));
  } catch (const VarselError& e) {
    Raise(ErrorKind::Conversion, e.text(), where);
  }
  if (station < 0 || static_cast<uint64_t>(station) != rec.StationInd) {
    Raise(ErrorKind::Header, rec.AscentPath + ":Не та станция!", where);
  }

  // The cloud line follows at once, even when it is blank.
  ctx.Line = file.ReadLine();
  std::string group = ctx.Line;
  size_t colon = group.find(": ");
  group.erase(0, colon == std::string::npos ? 1 : colon + 2);
  rec.CloudGroup = group.substr(0, 5);
  rec.CloudGroupInvalid = !CheckCloudGroup(rec.CloudGroup);

  if (!ScanFor(ctx, layout.heading)) Raise(ErrorKind::Header, headerError, file.path());
}

enum class Outcome { Store, Drop, EndReading };

struct LoopState {
  bool surface = false;
  int standardCursor = 0;  // narrow layout only
};

// A numeric field of the wide layout: "/" anywhere makes it missing.
bool WideMissing(const Layout& layout, std::string_view field) {
  return layout.wide && field.find('/') != std::string_view::npos;
}

// Significance of the first level with a temperature: the surface, with every element
// significant.
constexpr uint32_t kSurfaceLevelSig = sfSurface | sfSigTemp | sfSigHum | sfSigWindDir | sfSigWindSpeed;

// The columns after the temperature: humidity, wind and dew-point depression. The wide layout
// settles its wind and marks the surface here; `windPassed` tells whether the wind survived.
void ReadRemainder(const Layout& layout, std::string_view rem, LoopState& state, TLevel& lv,
                   bool& windPassed) {
  if (rem.size() < layout.shortestRemainder) {
    Raise(ErrorKind::Conversion, "Строка уровня слишком коротка");
  }
  const size_t s = layout.wide ? (IsDigit(rem[3]) ? 1 : 0) : (rem[3] == '0' ? 1 : 0);
  std::string_view u, dd, ff, d;
  if (layout.wide) {
    u = TrimmedView(Cut(rem, 3, 3));
    dd = TrimmedView(Cut(rem, 5 + s, 5));
    ff = TrimmedView(Cut(rem, 10 + s, 5));
    d = TrimmedView(Cut(rem, 15 + s, 7));
  } else {
    u = TrimmedView(Cut(rem, 1 + s, 3 + s)).substr(0, 3);
    dd = TrimmedView(Cut(rem, 4 + s, 4));
    ff = TrimmedView(Cut(rem, 8 + s, 5));
    d = TrimmedView(Cut(rem, 13 + s, 5));
  }
  auto integer = [&](std::string_view f) {
    return ToSingle(static_cast<double>(ParseInteger(f)), f);
  };
  if (!u.empty() && !WideMissing(layout, u)) lv.Humidity = integer(u);
  if (!dd.empty() && !WideMissing(layout, dd)) lv.WindDir = integer(dd);
  if (!ff.empty() && !WideMissing(layout, ff)) lv.WindSpeed = integer(ff);

  if (layout.wide) {
    // A digit in the 23rd character means the columns slid: the speed cannot be trusted.
    if (rem.size() > 22 && IsDigit(rem[22])) lv.WindSpeed = kMissing;
    if (lv.WindSpeed > 300) lv.WindSpeed = kMissing;
    windPassed = SettleWind(lv);
  }

  float depression = kMissing;
  if (!d.empty() && !WideMissing(layout, d)) depression = ToSingle(ParseDecimal(d), d);
  lv.DewPoint = (Present(lv.Temperature) && Present(depression))
                    ? lv.Temperature - depression
                    : kMissing;

  if (layout.wide && !state.surface && lv.Temperature > -99) {
    state.surface = true;
    lv.Sig = kSurfaceLevelSig;
    if (lv.WindSpeed < 0 || lv.WindDir < 0) {
      lv.WindSpeed = 0;
      lv.WindDir = 0;
    }
  }
}

// The narrow layout's wind and surface rule, which runs even on an empty remainder.
void NarrowWindAndSurface(LoopState& state, TLevel& lv, bool& windPassed) {
  if (lv.WindSpeed < 2 && lv.WindDir < 0) {
    lv.WindSpeed = 0;
    lv.WindDir = 0;
  }
  windPassed = SettleWind(lv);
  if (!state.surface && lv.Temperature > -99) {
    state.surface = true;
    lv.Sig = kSurfaceLevelSig;
  }
}

// Significance from the marks column, the height and (narrow layout) the standard levels.
void MarkLevel(const Layout& layout, std::string_view marks, LoopState& state, TLevel& lv) {
  static const std::string kTropopauseWide = Win1251("НГ"), kStandardWide = Win1251("ИП"),
                           kTropopauseNarrow = Win1251("ТР");
  if (marks.find('U') != std::string_view::npos) lv.Sig |= sfSigHum;
  if (marks.find('T') != std::string_view::npos) lv.Sig |= sfSigTemp;
  if (layout.wide) {
    if (marks.find(kTropopauseWide) != std::string_view::npos) lv.Sig |= sfTropopause;
    if (marks.find(kStandardWide) != std::string_view::npos) lv.Sig |= sfStandard;
  } else if (marks.find(kTropopauseNarrow) != std::string_view::npos) {
    lv.Sig |= sfTropopause;
  }

  if (IsFixedHeight(lv.Height)) lv.Sig |= sfFixedHeight;

  if (!layout.wide) {
    // Compared to 0.01 hPa; the cursor only moves up, so each standard level marks one line.
    const int64_t p100 = RoundClamped(static_cast<double>(lv.Pressure) * 100.0);
    int& c = state.standardCursor;
    while (c < 16 && StandardLevels[c] * 100LL > p100) ++c;
    if (c < 16 && StandardLevels[c] * 100LL == p100) {
      lv.Sig |= sfStandard;
      ++c;
    }
  }

  if (lv.Sig == 0) lv.Sig = sfSigWindDir | sfSigWindSpeed | sfUnmarked;
}

// Turns one level line into `lv`. Conversion failures raise; the caller turns them into the
// operator's question. `windPassed` tells whether the wind survived the normalisation.
Outcome ParseLevel(const Layout& layout, const std::string& line, const ReadOptions& options,
                   LoopState& state, TLevel& lv, bool& windPassed) {
  windPassed = false;
  lv = TLevel{};
  size_t pos = 1;
  const std::string_view marks = TrimmedView(Cut(line, pos, layout.marksWidth));
  pos += layout.marksWidth;
  const std::string_view h = TrimmedView(Cut(line, pos, layout.heightWidth));
  pos += layout.heightWidth;
  const std::string_view p = TrimmedView(Cut(line, pos, layout.pressureWidth));
  pos += layout.pressureWidth;
  const std::string_view t = TrimmedView(Cut(line, pos, layout.temperatureWidth));
  pos += layout.temperatureWidth;
  std::string_view rem = Cut(line, pos, kRemainderWidth);
  while (!rem.empty() && static_cast<unsigned char>(rem.back()) <= 32) rem.remove_suffix(1);

  lv.Height = h.empty() ? kMissing : ToSingle(ParseDecimal(h) * 1000.0, h);
  lv.Pressure = p.empty() ? kMissing : ToSingle(ParseDecimal(p), p);

  if (lv.Pressure < 0 && (!layout.wide || lv.Height < -500)) return Outcome::Drop;
  if (options.stopAt100hPa && lv.Pressure < 100) return Outcome::EndReading;
  // The wide writer marks an unknown height above a 100000 hPa placeholder this way.
  if (layout.wide && lv.Pressure == 100000.0f && lv.Height > 500) lv.Height = 500 - lv.Height;

  if (!t.empty() && !WideMissing(layout, t)) lv.Temperature = ToSingle(ParseDecimal(t), t);

  if (rem.empty()) {
    if (layout.wide && (lv.Pressure < 0 || lv.Height < -500)) return Outcome::Drop;
  } else {
    ReadRemainder(layout, rem, state, lv, windPassed);
  }
  if (!layout.wide) NarrowWindAndSurface(state, lv, windPassed);
  MarkLevel(layout, marks, state, lv);
  return Outcome::Store;
}

bool ReadTae3(const Layout& layout, ReadingContext& ctx, const ReadOptions& options,
              SoundingRecord& rec, OperatorDialogs& dialogs) {
  if (!ctx.File) Raise(ErrorKind::InputOutput, "Таблица ТАЭ-3 не открыта");
  ReadHeader(layout, ctx, rec);
  TextFile& file = *ctx.File;
  bool inputFailed = false;
  auto atEnd = [&] {
    try {
      return file.AtEnd();
    } catch (const VarselError&) {
      inputFailed = true;
      return true;
    }
  };
  LoopState state;
  LevelStore levels(rec, options);
  std::string line;  // one buffer for every line
  while ((levels.Wide() || !levels.Full()) && !atEnd()) {
    TLevel lv;
    bool windPassed = false;
    Outcome outcome = Outcome::Drop;
    try {
      file.ReadLine(line);
      outcome = ParseLevel(layout, line, options, state, lv, windPassed);
    } catch (const VarselError& e) {
      if (e.kind() == ErrorKind::InputOutput) {
        inputFailed = true;
        break;
      }
      // A failing last line (a footer, say) ends the table quietly.
      if (atEnd()) break;
      NoteUnreadLine(options, file, line, e.text());
      dialogs.Message("!Ошибка чтения ТАЭ-3!\r" + Cp1251ToUtf8(line));
      Answer a = dialogs.Question(QuestionId::ReadError, "Продолжить ввод?\rДа-продолжить\rНет-прекратить\rОтмена-отменить",
                                  "Ошибка чтения", Buttons::YesNoCancel, Icon::Question);
      if (a == Answer::Yes) continue;
      if (a == Answer::No) break;
      return false;
    }
    if (outcome == Outcome::Drop) continue;
    if (outcome == Outcome::EndReading) break;
    // The wind top only moves to a level that is actually kept.
    if (levels.Full()) LevelStore::RefuseTooMany(file, levels.Count() + 1);
    if (windPassed) ctx.LastWindLevel = static_cast<int>(levels.Count());
    levels.Append(lv);
    if (!levels.Wide() && levels.Full()) {
      dialogs.Message("Слишком много уровней...?!");
      break;
    }
  }
  if (inputFailed) dialogs.Message("!Ошибка ввода ТАЭ-3!");
  return layout.wide || levels.Count() > 0;
}

}  // namespace

bool ReadTae3Narrow(ReadingContext& ctx, const ReadOptions& options, SoundingRecord& rec,
                    OperatorDialogs& dialogs) {
  return ReadTae3(kNarrow, ctx, options, rec, dialogs);
}

bool ReadTae3Wide(ReadingContext& ctx, const ReadOptions& options, SoundingRecord& rec,
                  OperatorDialogs& dialogs) {
  return ReadTae3(kWide, ctx, options, rec, dialogs);
}

}  // namespace varsel
