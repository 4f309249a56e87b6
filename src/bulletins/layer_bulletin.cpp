// Builds the layer bulletin ("СЛОЙ") from the report line of the ascent's layer file: the
// report's own leading groups are dropped, the station index and the day-hour group are put
// in front as the station's settings ask.
#include <string>

#include "bulletins/compose.h"
#include "sounding/load.h"
#include "station/dialogs.h"
#include "station/record.h"
#include "station/settings.h"
#include "station/templates.h"
#include "util/cp1251.h"
#include "util/misc.h"
#include "util/text_file.h"

namespace varsel {
namespace {

// What the sounding software writes between "СЛОЙ" and the layer groups (its own index and
// time); the bulletin carries the station's index and time instead.
constexpr size_t kDroppedChars = 12;

// Finds the report line (or the line after it, for stations whose report follows the
// "СЛОЙ" line) and returns false when the file has no "СЛОЙ" line. The file is closed on
// return.
bool ReadReportLine(const std::string& path, bool nextLine, std::string& line) {
  const Bytes marker = Win1251("СЛОЙ");
  TextFile file(path);
  while (!file.AtEnd()) {
    line = file.ReadLine();
    if (line.compare(0, marker.size(), marker) == 0) {
      if (nextLine) line = file.ReadLine();  // empty at the end of the file
      return true;
    }
  }
  return false;
}

}  // namespace

ComposedMail ComposeLayerBulletin(const Settings& st, const SoundingRecord& rec,
                                  const std::string& bbbText) {
  ComposedMail mail;

  std::string path = FindAscentFile(rec, ".LAYER", ".LAYERS");
  if (path.empty()) {
    // The names looked for, as FindAscentFile tries them (any case of the letters).
    const bool both = rec.SoundingSystem >= 1 && rec.SoundingSystem <= 6;
    mail.failure = VarselError(ErrorKind::InputOutput, ErrorCode::FileMissing,
                               "Файл LAYER(S) не найден: " + ChangeFileExt(rec.AscentPath, ".LAYER") +
                                   (both ? " или .LAYERS" : ""),
                               rec.AscentPath);
    return mail;
  }

  std::string line;
  if (!ReadReportLine(path, st.SLOYmph, line)) {
    mail.failure = VarselError(ErrorKind::Header, "Ошибка формата", path);
    return mail;
  }

  std::string text = Trim(line.size() > 4 ? std::string_view(line).substr(4) : std::string_view());
  text.erase(0, kDroppedChars);

  // These systems end the report with "="; a "=" anywhere else means a damaged line.
  if (rec.SoundingSystem >= 1 && rec.SoundingSystem <= 6 && !text.empty()) {
    if (text.find('=') != text.size() - 1) {
      mail.failure = VarselError(ErrorKind::Header, "Ошибка формата", path);
      return mail;
    }
    text.pop_back();
  }

  const std::string index = rec.StationIndText + " ";
  const std::string group =
      FormatDateTimeRu("ddhh", rec.LayerTime) + st.YYGGChar.substr(0, 1) + " ";
  if (st.SLOYYYGG) {
    if (st.SLOYNoIndex) {
      text = group + text;
    } else if (st.SLOYYYGG1st) {
      text = group + index + text;
    } else {
      text = index + group + text;
    }
  } else if (!st.SLOYNoIndex) {
    text = index + text;
  }

  const std::string bbb = BBBTextFor(BulletinKind::Layer, st, bbbText);
  const std::string heading = InsertBBB(ExpandDateFields(st.SLOYHEAD, rec.ObsTime), bbb);
  mail.body = heading + st.SloySecHead + text + st.SLOYSep + st.SlOYTail;
  mail.subject = InsertBBB(ExpandDateFields(st.SubjSloy, rec.ObsTime), bbb);
  mail.outcome = ComposeOutcome::Composed;
  return mail;
}

}  // namespace varsel
