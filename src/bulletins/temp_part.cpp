// Cuts one part of the TEMP report out of the ascent's TEMP text file and frames it as a
// bulletin; for TTBB it can write the operator's radiosonde type into the 31313 group.
#include <string>
#include <string_view>

#include "bulletins/compose.h"
#include "sounding/load.h"
#include "station/dialogs.h"
#include "station/record.h"
#include "station/settings.h"
#include "station/templates.h"
#include "util/error.h"
#include "util/misc.h"
#include "util/text_file.h"

namespace varsel {
namespace {

struct PartSettings {
  const char* name;
  const std::string& head;
  const std::string& secHead;
  const std::string& subject;
};

PartSettings ForPart(int part, const Settings& st) {
  switch (part) {
    case 1: return {"TTAA", st.AHead, st.ASecHead, st.SubjA};
    case 2: return {"TTBB", st.BHead, st.BSecHead, st.SubjB};
    case 3: return {"TTCC", st.CHead, st.CSecHead, st.SubjC};
    case 4: return {"TTDD", st.DHead, st.DSecHead, st.SubjD};
  }
  Raise(ErrorKind::Range, "Неверный номер части TEMP: " + std::to_string(part) +
                              " (допустимо от 1 до 4)");
}

enum class ScanResult { Found, NoStart, NoEnd };

// The part's text: from behind its name on the start line up to the end of the first line
// with "=", the file's line breaks written as CR LF. The file is closed on return.
ScanResult ScanPart(const std::string& path, std::string_view name, std::string& text) {
  TextFile file(path);
  bool started = false;
  while (!file.AtEnd()) {
    std::string line = file.ReadLine();
    if (!started) {
      if (line.size() < name.size() || line.compare(0, name.size(), name) != 0) continue;
      started = true;
      text = TrimLeft(std::string_view(line).substr(name.size()));
    } else {
      text += "\r\n";
      text += line;
    }
    if (line.find('=') != std::string::npos) return ScanResult::Found;
  }
  return started ? ScanResult::NoEnd : ScanResult::NoStart;
}

enum class RaRaFix { Applies, DoesNotApply };

// The group after "31313" is s_r r_a r_a s_a s_a; only a "5 r_a r_a 0 3" group (a
// radiosonde with its type to be set) is rewritten. The group follows a blank, or a line
// break of two characters when "31313" ends a line.
RaRaFix FindRaRa(const std::string& text, size_t& raRaAt) {
  size_t p = text.find("31313");
  if (p == std::string::npos || p + 5 >= text.size()) return RaRaFix::DoesNotApply;
  size_t q = text[p + 5] == ' ' ? p + 6 : p + 7;
  if (q + 4 >= text.size()) return RaRaFix::DoesNotApply;
  if (text[q] != '5' || text[q + 3] != '0' || text[q + 4] != '3') return RaRaFix::DoesNotApply;
  raRaAt = q + 1;
  return RaRaFix::Applies;
}

}  // namespace

ComposedMail ComposeTempPart(int part, int raRaCode, const Settings& st,
                             const SoundingRecord& rec, const std::string& bbbText,
                             OperatorDialogs&) {
  const PartSettings ps = ForPart(part, st);
  ComposedMail mail;

  std::string path = FindAscentFile(rec, ".KN4", ".KN04");
  if (path.empty()) {
    mail.failure = VarselError(ErrorKind::InputOutput, ErrorCode::FileMissing, "Файл KN4 не найден!",
                               rec.AscentPath);
    return mail;
  }

  const std::string bbb = BBBTextFor(BulletinKind::Temp, st, bbbText);
  const std::string heading = InsertBBB(ExpandDateFields(ps.head, rec.ObsTime), bbb);
  const std::string secHeading = ExpandDateFields(ps.secHead, rec.ObsTime);

  std::string text;
  switch (ScanPart(path, ps.name, text)) {
    case ScanResult::NoStart:
      mail.failure = VarselError(ErrorKind::Header, "Часть не найдена", path + ": " + ps.name);
      return mail;
    case ScanResult::NoEnd:
      mail.failure = VarselError(ErrorKind::Header, "Ошибка формата", path + ": " + ps.name);
      return mail;
    case ScanResult::Found:
      break;
  }
  // Cut in the part's own text, so that a "=" or "31313" in a heading template can never
  // swallow or rewrite the report.
  text.erase(text.find('='));

  if (part == 2 && st.InjectRaRa) {
    size_t raRaAt = 0;
    if (FindRaRa(text, raRaAt) == RaRaFix::Applies) {
      if (raRaCode < 0) {
        mail.outcome = ComposeOutcome::Cancelled;
        return mail;
      }
      text.replace(raRaAt, 2, ZeroPadInt(static_cast<unsigned>(raRaCode), 2));
    } else {
      mail.notice = "Не могу исправить 31313!?";
    }
  }

  mail.body = heading + secHeading + text + st.TEMPSep + st.TEMPTail;
  mail.subject = InsertBBB(ExpandDateFields(ps.subject, rec.ObsTime), bbb);
  mail.outcome = ComposeOutcome::Composed;
  return mail;
}

}  // namespace varsel
