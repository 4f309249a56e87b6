#include "app/send_service.h"

#include "station/clock.h"
#include "station/config.h"
#include "station/record.h"
#include "station/settings.h"
#include "util/fileio.h"
#include "util/misc.h"

namespace varsel {

void RecordingDialogs::Message(const std::string& text) {
  texts_.push_back(text);
  inner_.Message(text);
}
void RecordingDialogs::MessageWithCaption(const std::string& text, const std::string& caption) {
  texts_.push_back(text);
  inner_.MessageWithCaption(text, caption);
}
Answer RecordingDialogs::Question(const std::string& text, const std::string& caption,
                                  Buttons buttons, Icon icon) {
  return inner_.Question(text, caption, buttons, icon);
}
Answer RecordingDialogs::Confirm(const std::string& text) { return inner_.Confirm(text); }
void RecordingDialogs::ErrorBox(const std::exception& error) {
  texts_.push_back(ErrorKindText(error) + ": " + ErrorMessageText(error));
  inner_.ErrorBox(error);
}
std::string RecordingDialogs::Recorded() const {
  std::string all;
  for (const std::string& t : texts_) {
    if (!all.empty()) all += "\n";
    all += t;
  }
  return all;
}

SendService::SendService(const std::string& home, const Settings& settings,
                         OperatorDialogs& dialogs, const Clock& clock)
    : journalPath(JournalPath(home)),
      settings_(settings),
      dialogs_(dialogs),
      clock_(clock),
      recorder_(dialogs),
      dispatcher_(settings, recorder_, clock),
      sequence_(home + kAscVarCnf) {
  confirmResend = [this](const std::string& question) {
    return dialogs_.Question(question, "", Buttons::YesNo, Icon::Warning) == Answer::Yes;
  };
  confirmMailSent = [this](const std::string& fileName) {
    return dialogs_.Question("Письмо с бюллетенем " + fileName + " отправлено?", "",
                             Buttons::YesNo, Icon::Question) == Answer::Yes;
  };
}

void SendService::Warn(const std::string& what, const std::exception& e) {
  dialogs_.Message("Журнал отправок " + journalPath + ": " + what + ".\r\n" + ErrorMessageText(e));
}

DeliveryJournal* SendService::Journal(bool warn) {
  if (journal_ || journalPath.empty()) return journal_.get();
  if (journalTried_) return nullptr;  // this build keeps no journal
  try {
    journal_ = OpenDeliveryJournal(journalPath);
    if (!journal_) journalTried_ = true;
  } catch (const std::exception& e) {
    if (warn) Warn("не открыт, повторная отправка не проверяется, результат не записывается", e);
  }
  return journal_.get();
}

std::map<Product, std::string> SendService::SentMarks(const SoundingRecord& rec) {
  DeliveryJournal* j = Journal(false);
  if (!j) return {};
  try {
    return j->SentTooltips(rec.StationIndText, FileNamePart(rec.AscentPath), rec.ObsTime);
  } catch (const std::exception& e) {
    Warn("не прочитан", e);
    return {};
  }
}

void SendService::Finish(int64_t row, const DeskOutcome& out, const std::string& detail) {
  if (row == 0 || !journal_) return;
  JournalCompletion c;
  switch (out.sent.status) {
    case SendStatus::Delivered: c.result = JournalResult::Sent; break;
    case SendStatus::Failed: c.result = JournalResult::Failed; break;
    case SendStatus::Cancelled: c.result = JournalResult::Cancelled; break;
  }
  if (c.result != JournalResult::Sent) c.detail = detail;
  if (out.sequenceNumber) c.nnn = ZeroPadInt(*out.sequenceNumber, 3);
  c.heading = out.sent.heading;
  c.file = out.sent.bulletinFile;
  try {
    journal_->Complete(row, c, clock_.NowUtc());
  } catch (const std::exception& e) {
    Warn("результат отправки не записан", e);
  }
}

void SendService::SettleSequenceNumber(DeskOutcome& out, unsigned reserved) {
  out.sent.nextSequenceNumber = NextSequenceNumber(reserved);
  out.sent.sequenceAdvanced = true;
  if (out.sent.status == SendStatus::Delivered) return;
  // Not delivered: the number goes back unless someone has taken the next one meanwhile.
  try {
    if (sequence_.GiveBack(reserved)) {
      out.sent.sequenceAdvanced = false;
      out.sent.nextSequenceNumber = reserved;
    }
  } catch (const std::exception& e) {
    dialogs_.Message("Номер NNN " + ZeroPadInt(reserved, 3) +
                     " не возвращён и будет пропущен.\r\n" + ErrorMessageText(e));
  }
}

namespace {

JournalAttempt AttemptOf(const SendRequest& request, const SoundingRecord& rec) {
  JournalAttempt a;
  a.station = rec.StationIndText;
  a.ascent = FileNamePart(rec.AscentPath);
  a.obsTime = rec.ObsTime;
  a.product = request.product;
  a.bbb = request.bbb.Text();
  return a;
}

}  // namespace

DeskOutcome SendService::Send(SendRequest request, SoundingRecord& rec) {
  DeskOutcome out;
  const bool bufr = IsBufr(request.product);

  // The duplicate guard: the look-up and the "sending" row in one transaction.
  int64_t row = 0;
  if (DeliveryJournal* j = Journal()) {
    JournalAttempt a = AttemptOf(request, rec);
    const DeliveryRoute route = dispatcher_.RouteOf(request.product);
    a.route = route.route;
    a.recipients = route.recipients;
    try {
      JournalGuard g = j->Reserve(a, clock_.NowUtc(), settings_.SMTPTimeout, false);
      if (g.row == 0) {
        if (!confirmResend(g.text)) {
          out.refused = true;
          return out;
        }
        g = j->Reserve(a, clock_.NowUtc(), settings_.SMTPTimeout, true);
      } else if (g.finding == JournalFinding::Interrupted) {
        dialogs_.Message(g.text);
      }
      row = g.row;
    } catch (const std::exception& e) {
      Warn("не записан, повторная отправка не проверена", e);
    }
  }

  // The number is written to ASCVAR.CNF before the bulletin leaves; without it nothing leaves.
  if (bufr) {
    try {
      out.sequenceNumber = sequence_.Reserve();
    } catch (const std::exception& e) {
      const std::string text = "Бюллетень не отправлен: номер NNN не удалось зарезервировать.\r\n" +
                               ErrorMessageText(e);
      dialogs_.Message(text);
      out.sent.status = SendStatus::Failed;
      Finish(row, out, text);
      return out;
    }
    request.sequenceNumber = *out.sequenceNumber;
  }

  recorder_.Arm();
  try {
    out.sent = dispatcher_.Send(request, rec);
  } catch (const std::exception& e) {
    out.sent = SendOutcome{SendStatus::Failed};
    if (out.sequenceNumber) SettleSequenceNumber(out, *out.sequenceNumber);
    Finish(row, out, ErrorKindText(e) + ": " + ErrorMessageText(e));
    throw;
  }
  std::string detail = recorder_.Recorded();
  if (!out.sent.mailError.empty()) detail += (detail.empty() ? "" : "\n") + out.sent.mailError;

  if (bufr && out.sent.status == SendStatus::Delivered) {
    if (out.sent.route.route == "xdg-email" && !confirmMailSent(FileNamePart(out.sent.bulletinFile))) {
      // The composer was closed without sending: cancelled by the operator, no error box.
      out.sent.status = SendStatus::Cancelled;
      detail = "Письмо не отправлено (ответ оператора)";
    } else if (out.sent.route.route == "file" && !storedOnlyIsDelivered) {
      detail = "Бюллетень " + out.sent.bulletinFile +
               " сохранён, но никому не доставлен: почта выключена (SendingEMail=0), а папка "
               "отправки не задана или не найдена.";
      dialogs_.Message(detail);
      out.sent.status = SendStatus::Failed;
    }
  }
  if (out.sequenceNumber) SettleSequenceNumber(out, *out.sequenceNumber);
  Finish(row, out, detail);
  return out;
}

void SendService::RecordPublication(const SendRequest& request, const SoundingRecord& rec,
                                    const DeskOutcome& out, const std::string& broker,
                                    const std::optional<std::string>& failure) {
  DeliveryJournal* j = Journal();
  if (!j) return;
  JournalAttempt a = AttemptOf(request, rec);
  a.route = "wis2";
  a.recipients = {broker};
  int64_t row = 0;
  try {
    row = j->Reserve(a, clock_.NowUtc(), settings_.SMTPTimeout, true).row;
  } catch (const std::exception& e) {
    Warn("публикация WIS2 не записана", e);
    return;
  }
  DeskOutcome published = out;
  published.sent.status = failure ? SendStatus::Failed : SendStatus::Delivered;
  Finish(row, published, failure.value_or(std::string()));
}

}  // namespace varsel
