// Composes the alphanumeric bulletins of an ascent (the four TEMP parts and the layer
// bulletin) from the files the sounding software leaves beside the ascent's .info file.
// Builds subject and body only; mailing them is the dispatcher's job.
#pragma once

#include <optional>
#include <string>

#include "util/cp1251.h"
#include "util/error.h"

namespace varsel {

struct Settings;
struct SoundingRecord;
class OperatorDialogs;

enum class ComposeOutcome {
  Composed,
  Failed,     // `failure` says why; the caller shows it
  Cancelled,  // silently: nothing shown, nothing to send
};

struct ComposedMail {
  ComposeOutcome outcome = ComposeOutcome::Failed;
  Bytes subject;  // Windows-1251
  Bytes body;     // Windows-1251
  // Failed: the operator's text («Файл KN4 не найден!», «Часть не найдена», «Ошибка формата»)
  // with the file as its place.
  std::optional<VarselError> failure;
  // Composed, with a word for the operator that the caller shows («Не могу исправить
  // 31313!?»: the radiosonde type could not be put into TTBB); empty otherwise.
  std::string notice;
};

// One TEMP part, 1..4 = TTAA, TTBB, TTCC, TTDD, cut from the ascent's ".KN4" (or ".KN04")
// file and framed by the part's headings, TEMPSep and TEMPTail. `raRaCode` is the two-digit
// radiosonde type selected by the operator, or -1 when none is selected; it goes into the
// 31313 group of TTBB when InjectRaRa is on. `bbbText` is empty or "CC"/"RR" plus a letter.
// Errors while opening or reading the file are raised (VarselError, InputOutput). Nothing is
// shown: a warning comes back in `notice`; `dialogs` is not used.
ComposedMail ComposeTempPart(int part, int raRaCode, const Settings& settings,
                             const SoundingRecord& rec, const std::string& bbbText,
                             OperatorDialogs& dialogs);

// The layer bulletin ("СЛОЙ") from the ascent's ".LAYER" (or ".LAYERS") file, with the
// station index and the day-hour group put in front as the settings ask.
// Errors while opening or reading the file are raised (VarselError, InputOutput).
ComposedMail ComposeLayerBulletin(const Settings& settings, const SoundingRecord& rec,
                                  const std::string& bbbText);

}  // namespace varsel
