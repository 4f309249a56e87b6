// The preview's content: levels, findings and the texts of every product.
#include "app/preview_content.h"

#include <charconv>

#include "app/product_texts.h"
#include "bufr/product_run.h"
#include "bulletins/compose.h"
#include "sounding/reading_context.h"
#include "station/config.h"
#include "station/dialogs.h"
#include "station/templates.h"
#include "util/cp1251.h"
#include "util/misc.h"
#include "util/number_format.h"

namespace varsel {
namespace {

std::string Utf8Text(const ComposedMail& m) {
  if (m.outcome == ComposeOutcome::Composed) return Cp1251ToUtf8(m.body);
  if (m.failure) return m.failure->text();
  return "Не составлено.";
}

// A number of the preview's texts, in the Russian faces' decimal sign.
std::string Number(double v, int decimals) { return FormatFixed(v, decimals, DecimalSign::Comma); }

std::string TimeText(DateTime t) {
  return Cp1251ToUtf8(FormatDateTimeRu(Win1251("dd.mm.yyyy hh:nn"), t)) + " ВСВ";
}

// The main values of a BUFR message of `levels` (`product`): what the data centre will decode.
// BUFR-AB and BUFR-ABCD take the levels the product run takes (to 100 hPa for BUFR-AB; a
// denser ascent reduced as it is), BUFR-ВР all of them up to its limit.
std::string BufrSummary(const char* product, const std::string& heading, const SoundingRecord& rec,
                        const std::vector<TLevel>& levels, bool to100hPa, size_t limit,
                        const std::string& wigos) {
  std::vector<TLevel> in;
  for (const TLevel& l : levels) {
    if (to100hPa && Present(l.Pressure) && l.Pressure < 100.0f) break;
    in.push_back(l);
  }
  LevelSelection selection;
  if (limit == kMaxLevels) {
    selection = SelectLevels(in, product);
  } else {
    for (size_t i = 0; i < in.size() && i < limit; ++i) selection.kept.push_back(i);
  }
  size_t standard = 0;
  float top = kMissing;
  for (size_t i : selection.kept) {
    if (in[i].Sig & sfStandard) ++standard;
    if (Present(in[i].Pressure)) top = in[i].Pressure;
  }
  const size_t count = selection.kept.size();
  std::string s = "Заголовок: " + Cp1251ToUtf8(heading) + "\n";
  s += "Станция: " + rec.StationIndText + ", " + Number(rec.StationLat, 4) + " с.ш., " +
       Number(rec.StationLon, 4) + " в.д., " + Number(rec.StationGroundHeight, 0) + " м\n";
  if (!wigos.empty()) s += "Идентификатор WIGOS: " + Cp1251ToUtf8(wigos) + "\n";
  s += "Срок наблюдения: " + TimeText(rec.ObsTime) + "\n";
  s += "Выпуск зонда: " + TimeText(rec.LaunchTime) + "\n";
  s += "Уровней: " + std::to_string(count) + " из " + std::to_string(in.size()) +
       " (стандартных: " + std::to_string(standard) + ")\n";
  if (!selection.notice.empty()) s += selection.notice + "\n";
  if (Present(top)) s += "Верхний уровень: " + Number(top, 1) + " гПа\n";
  return s;
}

// The texts are composed as the send would; nothing is asked.
class Quiet final : public OperatorDialogs {
 public:
  void Message(const std::string&) override {}
  void MessageWithCaption(const std::string&, const std::string&) override {}
  Answer Question(QuestionId, const std::string&, const std::string&, Buttons b, Icon) override {
    return b == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
  }
  Answer Confirm(const std::string&) override { return Answer::Cancel; }
  void ErrorBox(const std::exception&) override {}
};

}  // namespace

AscentPreview PreviewOf(StationSession& session, int radiosondePosition, const Bbb& bbb) {
  AscentPreview p;
  const SoundingRecord& rec = session.record();
  const Settings& settings = session.settings();
  const DeskCheck& c = session.Check();
  p.caption = FileNamePart(rec.AscentPath);
  p.stationIndText = rec.StationIndText;
  p.obsTime = rec.ObsTime;
  p.stationLat = rec.StationLat;
  if (c.report) p.report = *c.report;
  if (c.error) {
    // An ascent that does not read is the read check's error, as the check itself reports a
    // line it cannot read.
    p.report.findings.push_back(Finding{Severity::Error, "read", std::nullopt,
                                        std::nullopt, std::nullopt, std::nullopt,
                                        ErrorLine(*c.error)});
  }
  if (const LoadedAscent* l = session.Loaded()) p.levels = l->levels;
  const std::string bbbText = bbb.Text();
  const int raRa = RadiosondeCode(radiosondePosition, rec.SoundingSystem);
  Quiet quiet;
  static constexpr const char* kParts[] = {"TTAA", "TTBB", "TTCC", "TTDD"};
  for (int part = 1; part <= 4; ++part) {
    std::string text;
    try {
      text = Utf8Text(ComposeTempPart(part, raRa, settings, rec, bbbText, quiet));
    } catch (const std::exception& e) {
      text = ErrorLine(e);
    }
    p.texts.push_back({kParts[part - 1], text});
  }
  try {
    p.texts.push_back({"СЛОЙ", Utf8Text(ComposeLayerBulletin(settings, rec, bbbText))});
  } catch (const std::exception& e) {
    p.texts.push_back({"СЛОЙ", ErrorLine(e)});
  }
  auto heading = [&](Product product) { return BufrHeading(product, settings, rec.ObsTime, bbbText); };
  p.texts.push_back({"BUFR-AB", BufrSummary("BUFR-AB", heading(Product::BufrAB), rec, p.levels, true, kMaxLevels, {})});
  p.texts.push_back(
      {"BUFR-ABCD", BufrSummary("BUFR-ABCD", heading(Product::BufrABCD), rec, p.levels, false, kMaxLevels, {})});
  if (!settings.WIGOSId.empty()) {
    p.texts.push_back({"BUFR-ВР", BufrSummary("BUFR-ВР", heading(Product::BufrHiRes), rec, p.levels, false,
                                              kMaxWideLevels, settings.WIGOSId)});
  }
  return p;
}

}  // namespace varsel
