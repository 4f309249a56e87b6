// The BUFR product run: file naming, reuse of a file of the same data, loading and encoding.
#include "bufr/product_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "bufr/encoder.h"
#include "bufr/hires_encoder.h"
#include "bufr/wigos_id.h"
#include "sounding/load.h"
#include "sounding/profile.h"
#include "util/cp1251.h"
#include "util/datetime.h"
#include "util/fileio.h"
#include "util/misc.h"

namespace varsel {
namespace {

// Iterative matcher: a "*" is retried from one character further only when the rest fails,
// so even a long name against several stars stays linear in practice and never recurses.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || ToUpperAscii(pattern[p]) == ToUpperAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// A piece of configuration or heading text put into a file name must stay one name in the
// ascent's folder: path delimiters and the characters Windows forbids (which would also act
// as wildcards in the search) become "_". WMO headings never hold any of them.
std::string FileNameSafe(const std::string& utf8) {
  std::string out = utf8;
  for (char& c : out) {
    switch (c) {
      case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        c = '_';
        break;
      default:
        break;
    }
  }
  return out;
}

static_assert(kMaxHiResLevels == kMaxWideLevels, "the readers take what one message carries");

// The marks a level carries: a TAE-3 line without any (sfUnmarked) keeps the wind bits it is
// coded with, which mark nothing.
uint32_t Marks(const TLevel& level) {
  if (level.Sig & sfUnmarked) {
    return level.Sig & ~uint32_t{sfUnmarked | sfSigWindDir | sfSigWindSpeed};
  }
  return level.Sig;
}

// The operator's dialogs as the readers see them during one run: passed on as they are, with
// the last message and the last answer kept, so that a load that stops can say why.
class WatchedDialogs : public OperatorDialogs {
 public:
  explicit WatchedDialogs(OperatorDialogs& inner) : inner_(inner) {}
  void Message(const std::string& text) override {
    lastMessage = text;
    inner_.Message(text);
  }
  void MessageWithCaption(const std::string& text, const std::string& caption) override {
    lastMessage = text;
    inner_.MessageWithCaption(text, caption);
  }
  Answer Question(QuestionId id, const std::string& text, const std::string& caption,
                  Buttons buttons, Icon icon) override {
    const Answer a = inner_.Question(id, text, caption, buttons, icon);
    lastQuestion = id;
    lastAnswer = a;
    return a;
  }
  Answer Confirm(const std::string& text) override { return inner_.Confirm(text); }
  void ErrorBox(const std::exception& error) override { inner_.ErrorBox(error); }

  std::string lastMessage;
  std::optional<QuestionId> lastQuestion;
  Answer lastAnswer = Answer::Yes;

 private:
  OperatorDialogs& inner_;
};

// Why a load stopped without an error: the operator's answer, or a file of the ascent that is
// not there (the readers' own message has already said which kind).
VarselError StoppedLoad(const SoundingRecord& rec, const WatchedDialogs& dialogs) {
  if (dialogs.lastQuestion && dialogs.lastAnswer != Answer::Yes) {
    if (*dialogs.lastQuestion == QuestionId::NoSurfaceLayer) {
      return VarselError(ErrorKind::InputOutput, ErrorCode::FileMissing,
                         "Нет файла приземного слоя выпуска " + rec.AscentPath +
                             ": BUFR не сформирован.",
                         rec.AscentPath);
    }
    return VarselError(ErrorKind::Other, ErrorCode::Cancelled, "Формирование BUFR отменено.",
                       rec.AscentPath);
  }
  switch (rec.SoundingSystem) {
    case 0: case 1: case 4: case 6: case 7: {
      const bool narrow = rec.SoundingSystem == 0 || rec.SoundingSystem == 7;
      const bool found = !FindAscentCompanion(rec.AscentPath, ".tae3").empty() ||
                         (!narrow && !FindAscentCompanion(rec.AscentPath, ".tae03").empty());
      if (found) {
        return VarselError(ErrorKind::InputOutput, ErrorCode::ReadError,
                           "Таблица ТАЭ-3 выпуска " + rec.AscentPath +
                               " не прочитана: BUFR не сформирован.",
                           rec.AscentPath);
      }
      return VarselError(ErrorKind::InputOutput, ErrorCode::FileMissing,
                         "Нет файла " + ChangeFileExt(rec.AscentPath, ".tae3") +
                             (narrow ? "" : " (или .tae03)") + ": BUFR не сформирован.",
                         rec.AscentPath);
    }
    case 2: case 3: case 5:
      return VarselError(ErrorKind::InputOutput, ErrorCode::FileMissing,
                         "Нет файла " + ChangeFileExt(rec.AscentPath, ".prof") +
                             ": BUFR не сформирован.",
                         rec.AscentPath);
    default:
      return VarselError(ErrorKind::Setting,
                         "Неизвестная система зондирования ARVK=" +
                             std::to_string(rec.SoundingSystem) + ": BUFR не сформирован.",
                         std::string("OSTREL.CNF [Station] ARVK"));
  }
}

// An error of the run with a code a retry can go by: a file error without one is a read error
// (the readers') unless it says otherwise.
VarselError RunFailure(const std::exception& e) {
  VarselError v = AsVarselError(e);
  if (v.kind() == ErrorKind::InputOutput && v.errorCode() == ErrorCode::None) {
    v = VarselError(v.kind(), ErrorCode::ReadError, v.text(), v.where(), v.code());
  }
  return v;
}

// Loads every level of the ascent into a table of its own and stores the 3 09 057 bulletin.
// The WIGOS identifier is checked first, so a bad one reads nothing.
bool MakeHiRes(const BufrRequest& request, SoundingRecord& rec, ReadOptions options,
               OperatorDialogs& dialogs, BufrProduct& product) {
  const WigosId wigos = ParseWigosId(request.WigosId);
  std::vector<TLevel> levels;
  levels.reserve(8192);  // a one-second ascent to 30 km, without regrowing
  options.wideLevels = &levels;
  if (!LoadSounding(rec, options, dialogs)) return false;
  EncodeHiResBufr(HiResAscentOf(rec, wigos, levels, request.envelope.BufrUpdateSeq),
                  request.envelope.BufrSeqNum, request.envelope.BufrHeading, product.path);
  product.levelCount = static_cast<uint16_t>(levels.size());
  product.ascentLevelCount = static_cast<uint32_t>(levels.size());
  return true;
}

// Loads the whole ascent (to 100 hPa for BUFR-AB), puts it into the record's 2,000 levels,
// reduced when it has more, and stores the 3 09 052 bulletin.
bool MakeParts(const BufrRequest& request, SoundingRecord& rec, ReadOptions options,
               OperatorDialogs& dialogs, BufrProduct& product) {
  std::vector<TLevel> levels;
  levels.reserve(4096);
  options.wideLevels = &levels;
  if (!LoadSounding(rec, options, dialogs)) return false;
  LevelSelection selection =
      SelectLevels(levels, request.kind == BufrKind::AB ? "BUFR-AB" : "BUFR-ABCD");
  rec.LevelCount = 0;
  for (size_t i : selection.kept) rec.Levels[rec.LevelCount++] = levels[i];
  product.ascentLevelCount = static_cast<uint32_t>(levels.size());
  product.notice = std::move(selection.notice);
  // 2,000 levels of 3 09 052 fit the 65,535 bytes of Section 4 (42,000): EncodeBufr's refusal
  // of a longer message cannot come from here.
  if (!EncodeBufr(rec, request.envelope, product.path, dialogs)) {
    Raise(ErrorKind::Range, "Превышен предел размера сообщения BUFR!");
  }
  product.levelCount = rec.LevelCount;
  return true;
}

std::string TimeStamp(DateTime t) {
  DateParts d = DecodeDateTime(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", d.year, d.month, d.day, d.hour,
                d.minute, d.second);
  return buf;
}

}  // namespace

std::string CompactHeading(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 32) out += c;
  }
  return out;
}

std::string FindFirstName(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names = ListFolder(folder);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // Only a file of the run's own can be delivered again; a folder, or a link that would mail
    // whatever it points to, is not a match.
    if (WildcardMatch(pattern, name) && IsRegularFileNotLink(folder + name)) return name;
  }
  return {};
}

HiResAscent HiResAscentOf(const SoundingRecord& rec, const WigosId& wigos,
                          std::span<const TLevel> levels, uint16_t updateSeq) {
  HiResAscent a;
  HiResStation& s = a.Station;
  s.StationInd = rec.StationInd;
  s.Lat = rec.StationLat;
  s.Lon = rec.StationLon;
  s.GroundHeight = rec.StationGroundHeight;
  s.BarometerHeight = rec.StationBarometerHeight;
  s.ReleaseHeight = rec.StationRSReleaseHeight;
  s.Wigos = wigos;
  s.Center = rec.Center;
  s.SubCenter = rec.SubCenter;
  s.RadiosondeType = rec.RadiosondeType;
  s.SolarCorrection = rec.SolarCorrection;
  s.TrackingTechnique = rec.TrackingTechnique;
  s.MeasuringEquipment = rec.MeasuringEquipment;
  a.ObsTime = rec.ObsTime;
  a.LaunchTime = rec.LaunchTime;
  a.UpdateSeq = updateSeq;
  a.CloudGroup = rec.CloudGroup;
  a.CloudGroupInvalid = rec.CloudGroupInvalid;
  a.Levels = levels;
  return a;
}

BufrProduct MakeBufrProduct(const BufrRequest& request, SoundingRecord& rec,
                            OperatorDialogs& dialogs, const Clock& clock) {
  BufrProduct product;
  product.heading = request.envelope.BufrHeading;
  const std::string folder = FolderPart(rec.AscentPath);
  const std::string heading = FileNameSafe(Cp1251ToUtf8(CompactHeading(product.heading)));
  // The high-resolution bulletin ends its name with "_HR": its heading is BUFR-ABCD's unless
  // the station gives it one of its own, and the two files must never be taken for each other
  // (nor replace each other in the sending folder, nor share a WIS2 data id).
  const std::string tail = "_" + FileNameSafe(Cp1251ToUtf8(rec.StationIndText)) +
                           (request.kind == BufrKind::HiRes ? "_HR.bin" : ".bin");
  std::string name, pattern;
  if (rec.ShortName) {
    name = "A_" + heading + tail;
    pattern = name;
  } else {
    const std::string centre = FileNameSafe(Cp1251ToUtf8(rec.CCCC));
    const std::string prefix = "A_" + heading + "_C_" + centre + "_";
    name = prefix + TimeStamp(clock.NowUtc()) + tail;
    pattern = prefix + "*" + tail;
  }
  product.path = folder + name;

  const std::string found = FindFirstName(folder, pattern);
  if (!found.empty()) {
    Answer a = dialogs.Question(QuestionId::ExistingBulletin, "Файл с этими данными уже существует:" + found +
                                    "\rСоздать новый?\rДа-создать\rНет-использовать уже "
                                    "существующий\rEsc-отменить отправку BUFR",
                                "Предупреждение", Buttons::YesNoCancel, Icon::Question);
    if (a != Answer::Yes && a != Answer::No) {
      product.failure = VarselError(ErrorKind::Other, ErrorCode::Cancelled,
                                    "Отправка BUFR отменена.", folder + found);
      return product;
    }
    product.path = folder + found;
    if (a == Answer::No) {
      // Checked again: the folder may be shared, and the question may have stood for minutes.
      if (!IsRegularFileNotLink(product.path)) {
        product.failure =
            VarselError(ErrorKind::InputOutput, ErrorCode::ReadError,
                        "Файл " + product.path + " больше не обычный файл: отправка отменена.",
                        product.path);
        return product;
      }
      product.ready = true;
      return product;
    }
  }

  const ReadOptions options{request.kind == BufrKind::AB, request.RadiosondeType};
  WatchedDialogs watched(dialogs);
  try {
    product.ready = request.kind == BufrKind::HiRes
                        ? MakeHiRes(request, rec, options, watched, product)
                        : MakeParts(request, rec, options, watched, product);
    if (!product.ready) product.failure = StoppedLoad(rec, watched);
  } catch (const std::exception& e) {
    product.ready = false;
    product.failure = RunFailure(e);
  }
  if (!product.ready) product.notice.clear();
  return product;
}

std::vector<size_t> ReducedLevels(std::span<const TLevel> levels, size_t capacity) {
  std::vector<size_t> kept;
  const size_t n = levels.size();
  if (n <= capacity) {
    kept.resize(n);
    for (size_t i = 0; i < n; ++i) kept[i] = i;
    return kept;
  }
  if (capacity == 0) return kept;
  // The levels every product must keep; the other marked ones come next, the unmarked last.
  constexpr uint32_t kFirst = sfSurface | sfStandard | sfTropopause | sfMaxWind | sfWindTop;
  std::vector<char> take(n, 0);
  std::vector<size_t> marked, plain;
  size_t first = 0;
  for (size_t i = 0; i < n; ++i) {
    const bool top = i + 1 == n;
    const uint32_t marks = Marks(levels[i]);
    if ((marks & kFirst) != 0 || top) {
      take[i] = 1;
      ++first;
    } else if (marks != 0) {
      marked.push_back(i);
    } else {
      plain.push_back(i);
    }
  }
  // `count` of `from`, evenly spread: the j-th pick is the middle one of the j-th of `count`
  // equal runs.
  auto spread = [&](const std::vector<size_t>& from, size_t count) {
    count = std::min(count, from.size());
    for (size_t j = 0; j < count; ++j) take[from[(2 * j + 1) * from.size() / (2 * count)]] = 1;
  };
  size_t room = capacity > first ? capacity - first : 0;
  spread(marked, room);
  room -= std::min(room, marked.size());
  spread(plain, room);
  for (size_t i = 0; i < n && kept.size() < capacity; ++i) {
    if (take[i]) kept.push_back(i);
  }
  return kept;
}

LevelSelection SelectLevels(std::span<const TLevel> levels, const char* product) {
  LevelSelection s;
  s.kept = ReducedLevels(levels, kMaxLevels);
  if (s.kept.size() < levels.size()) {
    size_t marked = 0;
    for (size_t i : s.kept) marked += Marks(levels[i]) != 0 ? 1 : 0;
    s.notice = ReductionNotice(levels.size(), s.kept.size(), marked, product);
  }
  return s;
}

std::string ReductionNotice(size_t all, size_t kept, size_t marked, const char* product) {
  std::string text = "Уровней " + std::to_string(all) + ": в " + product + " взяты ";
  const size_t plainAll = all - std::min(all, marked);
  const size_t plainKept = kept - std::min(kept, marked);
  if (plainKept == 0) {
    text += "не все особые";
  } else {
    // The unmarked levels are taken every `lo`-th or every `hi`-th.
    const size_t lo = plainAll / plainKept;
    const size_t hi = (plainAll + plainKept - 1) / plainKept;
    text += "все стандартные и особые и каждый " + std::to_string(lo) +
            (hi != lo ? "–" + std::to_string(hi) : std::string()) + "-й";
  }
  return text + ", всего " + std::to_string(kept);
}

}  // namespace varsel
