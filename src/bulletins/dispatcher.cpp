#include "bulletins/dispatcher.h"

#include <vector>

#include "bulletins/compose.h"
#include "station/config.h"
#include "station/dialogs.h"
#include "station/record.h"
#include "station/settings.h"
#include "station/templates.h"
#include "util/fileio.h"
#include "util/misc.h"

namespace varsel {
namespace {

SendOutcome Advanced(SendStatus status, const std::string& file, unsigned sequenceNumber) {
  SendOutcome o;
  o.status = status;
  o.bulletinFile = file;
  o.sequenceAdvanced = true;
  o.nextSequenceNumber = NextSequenceNumber(sequenceNumber);
  return o;
}

SendOutcome FromCompose(ComposeOutcome outcome) {
  SendOutcome o;
  o.status = outcome == ComposeOutcome::Failed ? SendStatus::Failed : SendStatus::Cancelled;
  return o;
}

}  // namespace

std::optional<Product> ProductOfTag(int tag) {
  if (tag < static_cast<int>(Product::TTAA) || tag > static_cast<int>(Product::BufrABCD)) {
    return std::nullopt;
  }
  return static_cast<Product>(tag);
}

bool IsBufr(Product product) { return product == Product::BufrAB || product == Product::BufrABCD; }

Dispatcher::Dispatcher(const Settings& settings, OperatorDialogs& dialogs, const Clock& clock)
    : settings_(settings), dialogs_(dialogs), clock_(clock) {}

SendOutcome Dispatcher::DeliverByMail(const Outgoing& out, unsigned sequenceNumber) {
  const Settings& st = settings_;
  const bool bufr = !out.attachment.empty();
  // One main recipient, also when the setting is empty.
  std::vector<std::string> to{bufr ? st.MailToB : st.MailToT};
  // Copies only when the first copy address is set; a second without a first is not used.
  const std::string& cc0 = bufr ? st.CCToB0 : st.CCToT0;
  const std::string& cc1 = bufr ? st.CCToB1 : st.CCToT1;
  std::vector<std::string> cc;
  if (!cc0.empty()) {
    cc.push_back(cc0);
    if (!cc1.empty()) cc.push_back(cc1);
  }
  std::vector<std::string> attachments;
  if (bufr) attachments.push_back(out.attachment);

  SendOutcome outcome;
  MailSession session = mail;
  session.settings = &settings_;
  session.error = &outcome.mailError;
  const int result = sendMail(out.subject, out.body, nullptr, cc.empty() ? nullptr : &cc, to,
                              bufr ? &attachments : nullptr, mailDialog, session);
  if (result != 0) {
    dialogs_.Message("Ошибка отправки!");
    outcome.status = SendStatus::Failed;
    outcome.bulletinFile = out.attachment;
    return outcome;
  }
  if (!bufr) {
    outcome.status = SendStatus::Delivered;
    return outcome;
  }
  return Advanced(SendStatus::Delivered, out.attachment, sequenceNumber);
}

SendOutcome Dispatcher::DeliverToFolder(const std::string& file, unsigned sequenceNumber) {
  const std::string& folder = settings_.SendingBUFRPath;
  SendStatus status = SendStatus::Delivered;
  if (!folder.empty()) {
    try {
      CopyFileReplacing(file, folder + FileNamePart(file));
    } catch (const std::exception& e) {
      dialogs_.Message("Ошибка копирования в папку:" + folder + ": " + ErrorMessageText(e));
      status = SendStatus::Failed;
    }
  }
  // The file was stored and numbered: the next product takes the next number whatever the copy did.
  return Advanced(status, file, sequenceNumber);
}

std::optional<BufrProduct> Dispatcher::MakeBufr(const SendRequest& request, SoundingRecord& rec) {
  const Settings& st = settings_;
  BufrRequest bufr;
  if (!st.RaRaOn &&
      (rec.SoundingSystem == 2 || rec.SoundingSystem == 3 || rec.SoundingSystem == 5)) {
    bufr.RadiosondeType = 0;  // no code chosen: the profile's own radiosonde code is used
  } else {
    // The list keeps the choice restored at start-up even while it is disabled.
    const int code = RadiosondeCode(request.radiosondePosition, rec.SoundingSystem);
    if (code < 0) return std::nullopt;
    bufr.RadiosondeType = static_cast<uint16_t>(code);
  }
  const bool ab = request.product == Product::BufrAB;
  bufr.kind = ab ? BufrKind::AB : BufrKind::ABCD;
  bufr.envelope.BufrHeading =
      InsertBBB(ExpandDateFields(ab ? st.IUKHead : st.IUSHead, rec.ObsTime),
                BBBTextFor(BulletinKind::Bufr, st, request.bbb.Text()));
  bufr.envelope.BufrSeqNum = ZeroPadInt(request.sequenceNumber, 3);
  bufr.envelope.BufrUpdateSeq = request.bbb.UpdateSequence();

  BufrProduct product = makeBufrProduct(bufr, rec, dialogs_, clock_);
  // The path is formed first, so a cancel at the existing-file question also shows the message.
  if (!product.ready && !product.path.empty()) dialogs_.Message("Ошибка BUFR!");
  return product;
}

SendOutcome Dispatcher::Send(const SendRequest& request, SoundingRecord& rec) {
  const std::string bbb = request.bbb.Text();
  if (!IsBufr(request.product)) {
    const int part = static_cast<int>(request.product);
    ComposedMail m =
        request.product == Product::Layer
            ? ComposeLayerBulletin(settings_, rec, bbb, dialogs_)
            : ComposeTempPart(part, RadiosondeCode(request.radiosondePosition, rec.SoundingSystem),
                              settings_, rec, bbb, dialogs_);
    if (m.outcome != ComposeOutcome::Composed) return FromCompose(m.outcome);
    return DeliverByMail({m.subject, m.body, {}}, request.sequenceNumber);
  }

  const std::optional<BufrProduct> product = MakeBufr(request, rec);
  if (!product) return {};
  if (!product->ready) {
    SendOutcome o;
    o.status = product->path.empty() ? SendStatus::Cancelled : SendStatus::Failed;
    o.bulletinFile = product->path;
    return o;
  }
  if (!settings_.SendingEMail) return DeliverToFolder(product->path, request.sequenceNumber);
  const std::string& subject =
      request.product == Product::BufrAB ? settings_.Subj2AB : settings_.Subj2ABCD;
  return DeliverByMail({InsertBBB(ExpandDateFields(subject, rec.ObsTime),
                                  BBBTextFor(BulletinKind::Bufr, settings_, bbb)),
                        "", product->path},
                       request.sequenceNumber);
}

}  // namespace varsel
