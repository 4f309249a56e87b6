#include "check/load_ascent.h"

#include <memory>

#include "sounding/load.h"
#include "station/dialogs.h"
#include "util/error.h"
#include "util/fileio.h"

namespace varsel {
namespace {

// Reads on without asking: the check wants as much of the ascent as can be read, and the
// operator is asked when a product is made, not when an ascent is looked at.
class QuietDialogs final : public OperatorDialogs {
 public:
  explicit QuietDialogs(std::vector<std::string>& notes) : notes_(notes) {}
  void Message(const std::string& text) override { notes_.push_back(text); }
  void MessageWithCaption(const std::string& text, const std::string&) override {
    notes_.push_back(text);
  }
  Answer Question(QuestionId id, const std::string& text, const std::string&, Buttons,
                  Icon) override {
    notes_.push_back(text);
    switch (id) {
      // On past the bad line, as far as the readers go: the line is a finding of its own, and
      // the levels above it are checked too.
      case QuestionId::ReadError: return Answer::Yes;
      case QuestionId::NoSurfaceLayer:
      case QuestionId::RadiosondeMismatch:
      default: return Answer::Yes;
    }
  }
  Answer Confirm(const std::string& text) override {
    notes_.push_back(text);
    return Answer::Ok;
  }
  void ErrorBox(const std::exception& error) override { notes_.push_back(ErrorLine(error)); }

 private:
  std::vector<std::string>& notes_;
};

}  // namespace

LoadedAscent LoadAscentForCheck(const SoundingRecord& rec) {
  LoadedAscent loaded;
  // The readers fill the record's own fields (radiosonde type, cloud group) too: a copy keeps
  // the session's record as it is.
  auto copy = std::make_unique<SoundingRecord>(rec);
  QuietDialogs quiet(loaded.notes);
  ReadOptions options;
  options.radiosondeType = rec.RadiosondeType;
  options.wideLevels = &loaded.levels;
  options.unreadLines = &loaded.unreadLines;
  if (!LoadSounding(*copy, options, quiet)) {
    Raise(ErrorKind::InputOutput, "Данные выпуска не прочитаны: нет файла с уровнями (таблицы ТАЭ-3 или профиля)", rec.AscentPath);
  }
  const std::string kn4 = FindAscentFile(rec, ".KN4", ".KN04");
  if (!kn4.empty()) {
    loaded.tempParts = ReadWholeFile(kn4);
    loaded.tempPartsPath = kn4;
    MarkLevelsOfTempParts(loaded.levels, *loaded.tempParts);
  }
  return loaded;
}

AscentToCheck AscentToCheckOf(const SoundingRecord& rec, const Settings& settings,
                              const LoadedAscent& loaded) {
  AscentToCheck a;
  a.stationIndText = rec.StationIndText;
  a.stationLat = rec.StationLat;
  a.stationLon = rec.StationLon;
  a.stationHeight = rec.StationRSReleaseHeight;
  a.launchTime = rec.LaunchTime;
  a.obsTime = rec.ObsTime;
  a.levels = loaded.levels;
  a.tempParts = loaded.tempParts;
  a.tempPartsPath = loaded.tempPartsPath;
  a.unreadLines = loaded.unreadLines;
  a.wigosId = settings.WIGOSId;
  return a;
}

}  // namespace varsel
