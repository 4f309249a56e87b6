#include "app/publication.h"

#include "station/clock.h"
#include "station/config.h"
#include "station/record.h"
#include "util/inifile.h"
#include "util/misc.h"

#ifdef VARSEL_WIS2
#include "wis2/notification.h"
#include "wis2/publish.h"
#include "wis2/settings.h"
#endif

namespace varsel {
namespace {

constexpr const char* kOff = "Публикация WIS2 выключена.";
constexpr const char* kFailed = "Публикация WIS2 не удалась: ";

#ifdef VARSEL_WIS2
std::optional<std::string> Publish(const Wis2Settings& settings, const std::string& path,
                                   const SoundingRecord& rec, DateTime obsTime, bool correction,
                                   DateTime now) {
  const Wis2Bulletin bulletin{path, obsTime, rec.StationLon, rec.StationLat,
                              rec.StationGroundHeight, correction};
  Wis2Result r = PublishBulletin(settings, bulletin, now);
  if (r.ok) return std::nullopt;
  return r.message.empty() ? std::string(kFailed) + "причина неизвестна." : r.message;
}
#endif

}  // namespace

std::string Wis2Publication::broker() const {
#ifdef VARSEL_WIS2
  if (settings_) return settings_->broker;
#endif
  return {};
}

std::string Wis2Publication::Configure(const std::string& home) {
  settings_.reset();
  const IniFile cnf(home + kOstrelCnf);
#ifdef VARSEL_WIS2
  Wis2SettingsResult r = ReadWis2Settings(cnf, home);
  if (!r.messages.empty()) {
    std::string text = kOff;
    for (const std::string& m : r.messages) text += "\r\n" + m;
    return text;
  }
  if (r.settings.enabled) settings_ = std::make_shared<const Wis2Settings>(std::move(r.settings));
  return {};
#else
  if (Trim(cnf.ReadString("WIS2", "Broker", "")).empty()) return {};
  return std::string(kOff) + "\r\n[WIS2] Broker: эта сборка программы не умеет публиковать в WIS2.";
#endif
}

std::optional<std::string> Wis2Publication::PublishDelivered(const SendOutcome& outcome,
                                                             const SoundingRecord& rec,
                                                             const Bbb& bbb,
                                                             const Clock& clock) const {
  if (!settings_ || outcome.status != SendStatus::Delivered || outcome.bulletinFile.empty()) {
    return std::nullopt;
  }
#ifdef VARSEL_WIS2
  return Publish(*settings_, outcome.bulletinFile, rec, rec.ObsTime,
                 bbb.kind() == Bbb::Kind::Correction, clock.NowUtc());
#else
  (void)rec, (void)bbb, (void)clock;
  return std::nullopt;
#endif
}

std::optional<std::string> Wis2Publication::PublishFile(const std::string& path,
                                                        const SoundingRecord& station,
                                                        DateTime obsTime, DateTime now) const {
  if (!settings_) {
    return std::string(kFailed) + "публикация не настроена (раздел [WIS2] файла " + kOstrelCnf + ").";
  }
#ifdef VARSEL_WIS2
  return Publish(*settings_, path, station, obsTime, IsCorrectionFileName(FileNamePart(path)),
                 now);
#else
  (void)path, (void)station, (void)obsTime, (void)now;
  return std::nullopt;
#endif
}

}  // namespace varsel
