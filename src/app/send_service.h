// The desk's delivery pipeline around the dispatcher, shared by the window and varsel-batch:
// the duplicate guard of the journal, the reservation of the sequence number NNN in
// ASCVAR.CNF, the dispatcher's compose-and-deliver step, the operator's word on a mail handed
// to the desktop mail client, the journal row completed with the result, and NNN given back
// when the bulletin was not delivered. The journal never blocks nor undoes a delivery: when it
// cannot be opened or written the operator gets a warning naming the file and the reason.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/delivery_journal.h"
#include "bulletins/dispatcher.h"
#include "station/dialogs.h"
#include "station/sequence_store.h"

namespace varsel {

struct Settings;
struct SoundingRecord;
class Clock;

// Passes every box on and keeps the texts shown while armed: the failure text of the journal.
class RecordingDialogs : public OperatorDialogs {
 public:
  explicit RecordingDialogs(OperatorDialogs& inner) : inner_(inner) {}
  void Message(const std::string& text) override;
  void MessageWithCaption(const std::string& text, const std::string& caption) override;
  Answer Question(const std::string& text, const std::string& caption, Buttons buttons,
                  Icon icon) override;
  Answer Confirm(const std::string& text) override;
  void ErrorBox(const std::exception& error) override;

  // Starts recording afresh.
  void Arm() { texts_.clear(); }
  // What was shown since Arm, one text per line.
  std::string Recorded() const;

 private:
  OperatorDialogs& inner_;
  std::vector<std::string> texts_;
};

struct DeskOutcome {
  // What became of the product. For BUFR, `sent.sequenceAdvanced` and
  // `sent.nextSequenceNumber` say whether the number is used up (delivered, or skipped because
  // it could not be given back) and what NNN ASCVAR.CNF holds now.
  SendOutcome sent;
  // Not sent: the journal holds it as sent or being sent and the operator (or --resend) did
  // not confirm. Nothing was written and no number was used.
  bool refused = false;
  std::optional<unsigned> sequenceNumber;  // the NNN the BUFR bulletin carried
};

class SendService {
 public:
  // `home`: the configuration folder (ends in a delimiter): ASCVAR.CNF and the journal.
  SendService(const std::string& home, const Settings& settings, OperatorDialogs& dialogs,
              const Clock& clock);
  SendService(const SendService&) = delete;
  SendService& operator=(const SendService&) = delete;

  // The compose-and-deliver step; tests replace its mail client and product run.
  Dispatcher& dispatcher() { return dispatcher_; }
  SequenceStore& sequence() { return sequence_; }

  // Asked when the journal holds the product as sent or being sent, with the journal's text:
  // true sends it again. By default the window's question box (Да/Нет, warning icon).
  std::function<bool(const std::string& question)> confirmResend;
  // Asked after the desktop mail client (xdg-email) took a BUFR bulletin, with the bulletin's
  // file name: true when the operator sent the mail. By default the question box
  // «Письмо с бюллетенем <file name> отправлено?» (Да/Нет, question icon).
  std::function<bool(const std::string& fileName)> confirmMailSent;
  // BUFR with SendingEMail off and no sending folder: the file is only stored. The window
  // counts that as delivered (the operator was told at start-up); varsel-batch does not.
  bool storedOnlyIsDelivered = true;
  // Where the journal is; empty = no journal.
  std::string journalPath;

  // Sends one product of the ascent of `rec` through the whole pipeline.
  DeskOutcome Send(SendRequest request, SoundingRecord& rec);

  // The journal, opened at first use. Nothing when this build has none, or (after the
  // warning naming the file and the reason, when `warn`) when it cannot be opened; tried
  // again next time.
  DeliveryJournal* Journal(bool warn = true);
  // Tooltips «Отправлено дд.мм.гг чч:мм ВСВ» of the products of the ascent of `rec` already
  // sent; empty when there is no journal (a journal that cannot be opened is warned about
  // at the send, not here).
  std::map<Product, std::string> SentMarks(const SoundingRecord& rec);
  // The WIS2 publication of a delivered bulletin, journaled as an attempt of its own (route
  // "wis2", the broker as recipient): sent, or failed with `failure`. Never refused as a
  // duplicate: the bulletin itself was already let through.
  void RecordPublication(const SendRequest& request, const SoundingRecord& rec,
                         const DeskOutcome& out, const std::string& broker,
                         const std::optional<std::string>& failure);

 private:
  void Warn(const std::string& what, const std::exception& e);
  void Finish(int64_t row, const DeskOutcome& out, const std::string& detail);
  void SettleSequenceNumber(DeskOutcome& out, unsigned reserved);

  const Settings& settings_;
  OperatorDialogs& dialogs_;
  const Clock& clock_;
  RecordingDialogs recorder_;
  Dispatcher dispatcher_;
  SequenceStore sequence_;
  std::unique_ptr<DeliveryJournal> journal_;
  bool journalTried_ = false;
};

}  // namespace varsel
