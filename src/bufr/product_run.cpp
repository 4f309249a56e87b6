// The BUFR product run: file naming, reuse of a file of the same data, loading and encoding.
#include "bufr/product_run.h"

#include <algorithm>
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

// Loads every level of the ascent into a table of its own and stores the 3 09 057 bulletin.
// The WIGOS identifier is checked first, so a bad one reads nothing.
bool MakeHiRes(const BufrRequest& request, SoundingRecord& rec, ReadOptions options,
               OperatorDialogs& dialogs, const std::string& path, uint16_t& levelCount) {
  const WigosId wigos = ParseWigosId(request.WigosId);
  std::vector<TLevel> levels;
  levels.reserve(8192);  // a one-second ascent to 30 km, without regrowing
  options.wideLevels = &levels;
  if (!LoadSounding(rec, options, dialogs)) return false;
  EncodeHiResBufr(HiResAscentOf(rec, wigos, levels, request.envelope.BufrUpdateSeq),
                  request.envelope.BufrSeqNum, request.envelope.BufrHeading, path);
  levelCount = static_cast<uint16_t>(levels.size());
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
    if (a != Answer::Yes && a != Answer::No) return product;
    product.path = folder + found;
    if (a == Answer::No) {
      // Checked again: the folder may be shared, and the question may have stood for minutes.
      if (!IsRegularFileNotLink(product.path)) {
        dialogs.Message("Файл " + product.path + " больше не обычный файл: отправка отменена.");
        return product;
      }
      product.ready = true;
      return product;
    }
  }

  const ReadOptions options{request.kind == BufrKind::AB, request.RadiosondeType};
  try {
    if (request.kind == BufrKind::HiRes) {
      product.ready = MakeHiRes(request, rec, options, dialogs, product.path, product.levelCount);
      return product;
    }
    product.ready = LoadSounding(rec, options, dialogs) &&
                    EncodeBufr(rec, request.envelope, product.path, dialogs);
  } catch (const std::exception& e) {
    dialogs.ErrorBox(e);
    product.ready = false;
    return product;
  }
  if (product.ready) product.levelCount = rec.LevelCount;
  return product;
}

}  // namespace varsel
