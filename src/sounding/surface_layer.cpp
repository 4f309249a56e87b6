// Surface-layer reader: fixed columns that widen by one character for a pressure of
// 1000 hPa or more and for a humidity of 100 %.
#include "sounding/surface_layer.h"

#include <algorithm>
#include <string_view>

#include "sounding/level_store.h"
#include "sounding/numbers.h"
#include "util/cp1251.h"
#include "util/datetime.h"
#include "util/error.h"
#include "util/misc.h"

namespace varsel {

namespace {

std::string Cut(std::string_view text, size_t pos, size_t width) {
  if (pos - 1 >= text.size()) return {};
  return std::string(text.substr(pos - 1, width));
}

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 32) out += c;
  }
  return out;
}

bool HasSlash(const std::string& s) { return s.find('/') != std::string::npos; }

struct CloseOnExit {
  ReadingContext& ctx;
  ~CloseOnExit() { ctx.Close(); }
};

enum class Step { Next, Stop, TooMany };

// The wind columns: speed and direction, both missing unless both are present; calm is
// direction 0, a northerly wind 360. Raises on rubbish in either column.
void ReadWind(const std::string& line, size_t s, bool windMissing, float& speed, float& dir) {
  speed = kMissing;
  dir = kMissing;
  if (!windMissing) {
    const std::string ff = WithoutBlanks(Cut(line, 11 + s, 2));
    const std::string dd = WithoutBlanks(Cut(line, 14 + s, 3));
    if (!ff.empty() && !dd.empty()) {
      speed = ToSingle(static_cast<double>(ParseInteger(ff)), ff);
      dir = ToSingle(static_cast<double>(ParseInteger(dd)), dd);
    } else {
      // Still convert the present one, so that rubbish in it is reported.
      if (!ff.empty()) ParseInteger(ff);
      if (!dd.empty()) ParseInteger(dd);
    }
  }
  if (speed >= 0 && dir >= 0) {
    if (RoundClamped(speed) == 0) {
      dir = 0;
    } else if (dir == 0) {
      dir = 360;
    }
  } else {
    speed = kMissing;
    dir = kMissing;
  }
}

// Humidity and dew-point depression; a humidity of 100 pushes the depression one column right.
void ReadMoisture(const std::string& line, size_t s, float& humidity, float& depression) {
  const std::string hum = WithoutBlanks(Cut(line, 24 + s, 3));
  const size_t u = hum == "100" ? 1 : 0;
  const std::string dep = WithoutBlanks(Cut(line, 27 + s + u, 4));
  humidity = kMissing;
  depression = kMissing;
  if (!HasSlash(hum) && !HasSlash(dep)) {
    if (!hum.empty()) humidity = ToSingle(ParseDecimal(hum), hum);
    if (!dep.empty()) depression = ToSingle(ParseDecimal(dep), dep);
  }
}

// Puts `level` at index `k`, moving the levels from there up by one, and keeps the wind top on
// the same level (or on the new one when it brings the topmost wind).
void InsertLevel(const TLevel& level, size_t k, ReadingContext& ctx, LevelStore& levels) {
  levels.Insert(k, level);

  const int at = static_cast<int>(k);
  if (ctx.LastWindLevel >= 0 && at <= ctx.LastWindLevel) {
    ++ctx.LastWindLevel;
  } else if (Present(level.WindSpeed)) {
    ctx.LastWindLevel = at;
  }
}

// One data line: inserts it, skips it, or says that reading stops. Raises on a bad field.
Step MergeLine(const std::string& line, size_t& k, ReadingContext& ctx, const SoundingRecord& rec,
               LevelStore& levels) {
  if (WithoutBlanks(line).empty()) return Step::Next;

  const size_t s = (line.size() >= 31 && static_cast<unsigned char>(line[9]) > 32) ? 1 : 0;
  const std::string temperature = WithoutBlanks(Cut(line, 18 + s, 5));
  const size_t slash = line.find('/');
  const bool windMissing = slash != std::string::npos && slash + 1 >= 11 + s && slash + 1 <= 16 + s;
  const bool temperatureMissing = temperature == "///./";
  if (temperatureMissing && windMissing) return Step::Next;

  const std::string pressureText = Cut(line, 5, 5 + s);
  const double p = ParseDecimal(pressureText);
  const float pSingle = ToSingle(p, pressureText);

  while (k < levels.Count() && p <= levels[k].Pressure) ++k;
  if (k == levels.Count()) return Step::Stop;
  // Same pressure to 0.1 hPa as the level right above, or exactly that of the level just
  // passed: the table already holds this level.
  if (RoundClamped(p * 10) == RoundClamped(static_cast<double>(levels[k].Pressure) * 10)) {
    return Step::Next;
  }
  if (k > 0 && pSingle == levels[k - 1].Pressure) return Step::Next;

  const std::string heightText = Cut(line, 1, 3);
  const int64_t height = ParseInteger(heightText);
  float speed = kMissing, dir = kMissing;
  ReadWind(line, s, windMissing, speed, dir);
  float t = kMissing;
  if (!temperatureMissing && !temperature.empty()) t = ToSingle(ParseDecimal(temperature), temperature);
  float hum = kMissing, dep = kMissing;
  ReadMoisture(line, s, hum, dep);

  if (levels.Full()) return levels.Wide() ? Step::TooMany : Step::Stop;

  TLevel level = levels[k];  // Time, Range, Azimuth, Elevation of the level above
  level.Height = static_cast<float>(RoundHalfEven(10.0 * static_cast<double>(height) +
                                                  rec.StationBarometerHeight));
  level.Pressure = pSingle;
  level.WindSpeed = speed;
  level.WindDir = dir;
  level.Temperature = t;
  level.Humidity = hum;
  level.DewPoint = (Present(t) && Present(dep)) ? t - dep : kMissing;
  level.Sig = sfFixedHeight;
  InsertLevel(level, k, ctx, levels);
  return Step::Next;
}

// Reads the table open in ctx.File, named `path` in messages.
bool ReadOpenSurfaceLayer(ReadingContext& ctx, const std::string& path, SoundingRecord& rec,
                          OperatorDialogs& dialogs, const ReadOptions& options) {
  CloseOnExit closer{ctx};
  TextFile& file = *ctx.File;

  const std::string header = Win1251("ПРИЗЕМНЫЙ СЛОЙ");
  bool found = false;
  while (!file.OnlyBlanksLeft()) {
    ctx.Line = file.ReadLine();
    if (ctx.Line.find(header) != std::string::npos) {
      found = true;
      break;
    }
  }
  if (!found) Raise(ErrorKind::Header, path + ":Ошибка заголовка!", path);

  LevelStore levels(rec, options);
  size_t k = 0;  // resumes where the previous line's search ended
  std::string line;  // one buffer for every line
  for (;;) {
    Step step = Step::Next;
    try {
      if (file.AtEnd()) break;
      file.ReadLine(line);
      step = MergeLine(line, k, ctx, rec, levels);
    } catch (const VarselError& e) {
      if (e.kind() == ErrorKind::InputOutput) {
        dialogs.Message("!Ошибка ввода ПРИЗЕМНЫЙ!");
        break;
      }
      NoteUnreadLine(options, file, line, e.text());
      dialogs.Message("!Ошибка чтения ПРИЗЕМНЫЙ!\r" + Cp1251ToUtf8(line));
      Answer a = dialogs.Question(QuestionId::ReadError, "Продолжить ввод?\rДа-продолжить\rНет-прекратить\rОтмена-отменить",
                                  "Ошибка чтения", Buttons::YesNoCancel, Icon::Question);
      if (a == Answer::Yes) continue;
      if (a == Answer::No) break;
      return false;
    }
    if (step == Step::Stop) break;
    if (step == Step::TooMany) LevelStore::RefuseTooMany(file, levels.Count() + 1);
  }
  return true;
}

}  // namespace

bool ReadSurfaceLayer(ReadingContext& ctx, const std::string& path, SoundingRecord& rec,
                      OperatorDialogs& dialogs, const ReadOptions& options) {
  ctx.Open(path);
  return ReadOpenSurfaceLayer(ctx, path, rec, dialogs, options);
}

bool ReadSurfaceLayerBytes(ReadingContext& ctx, std::string bytes, const std::string& name,
                           SoundingRecord& rec, OperatorDialogs& dialogs,
                           const ReadOptions& options) {
  ctx.OpenBytes(std::move(bytes), name);
  return ReadOpenSurfaceLayer(ctx, name, rec, dialogs, options);
}

}  // namespace varsel
