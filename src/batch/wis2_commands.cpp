// The record commands: [WIS2] read and checked first, so that a refused key is named before
// anything else is read.
#include "batch/wis2_commands.h"

#include <memory>
#include <vector>

#include "app/desk.h"
#include "app/publication.h"
#include "app/wis2_desk.h"
#include "batch/batch_dialogs.h"
#include "batch/options.h"
#include "station/clock.h"
#include "station/config.h"

namespace varsel {

int RunMetadataCommand(const Options& o, const std::string& home, std::ostream& out, std::ostream& err) {
  BatchDialogs dialogs(err, BatchAnswers{});
  Wis2Publication probe;
  if (const std::string refused = probe.Configure(home); !refused.empty()) {
    dialogs.Message(refused);
    return 1;
  }
  if (!probe.enabled()) {
    dialogs.Message("Публикация WIS2 выключена: в разделе [WIS2] файла " + home + kOstrelCnf +
                    " не задан Broker.");
    return 1;
  }
  SystemClock clock;
  Desk desk(home, dialogs, clock, DeskPolicy{false, false, true});
  if (!desk.Start().ok) return 1;
  const Wis2Publication& publication = desk.publication();
  DeliveryJournal* journal = nullptr;
  try {
    journal = desk.OpenJournal();
  } catch (const std::exception& e) {
    if (o.command == kPublishMetadata) {
      // Without its row nobody would learn that the record went out.
      dialogs.Message("Журнал отправок не открыт, запись метаданных не опубликована: " + ErrorLine(e));
      return 1;
    }
  }
  if (o.command == kMetadata) {
    std::vector<JournalEntry> rows;
    try {
      if (journal) rows = journal->List();
    } catch (const std::exception&) {
      // Only the start of the interval comes from it.
    }
    std::string why;
    const std::optional<std::string> record = DatasetRecord(publication, desk.record(), rows, 0, clock.NowUtc(), why);
    if (!record) {
      dialogs.Message(why);
      return 1;
    }
    out << *record;
    return out ? 0 : 1;
  }
  std::vector<std::string> messages;
  const RecordPublication r =
      PublishRecordIfDue(publication, journal, desk.record(), 0, clock, RecordWhen::Now, messages);
  for (const std::string& m : messages) dialogs.Message(m);
  if (!r.published) return 1;
  out << "Запись метаданных WIS2 опубликована.\n";
  return out ? 0 : 1;
}

}  // namespace varsel
