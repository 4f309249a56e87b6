#include "bulletins/dispatcher.h"

#include <vector>

#include "app/config.h"
#include "app/dialogs.h"
#include "app/settings.h"
#include "app/templates.h"
#include "bufr/product_run.h"
#include "bulletins/compose.h"
#include "sounding/record.h"
#include "util/fileio.h"
#include "util/misc.h"

namespace varsel {
namespace {

struct Outgoing {
  std::string subject;
  std::string body;
  bool bufr = false;
};

void AdvanceSequence(SendContext& ctx) {
  ctx.settings.NNN = NextSequenceNumber(ctx.settings.NNN);
  if (ctx.ascVarChanged) *ctx.ascVarChanged = true;
  if (ctx.onSequenceAdvanced) ctx.onSequenceAdvanced();
}

SendOutcome DeliverByMail(const Outgoing& out, SendContext& ctx) {
  const Settings& st = ctx.settings;
  // One main recipient, also when the setting is empty.
  std::vector<std::string> to{out.bufr ? st.MailToB : st.MailToT};
  // Copies only when the first copy address is set; a second without a first is not used.
  const std::string& cc0 = out.bufr ? st.CCToB0 : st.CCToT0;
  const std::string& cc1 = out.bufr ? st.CCToB1 : st.CCToT1;
  std::vector<std::string> cc;
  if (!cc0.empty()) {
    cc.push_back(cc0);
    if (!cc1.empty()) cc.push_back(cc1);
  }
  std::vector<std::string> attachments;
  if (out.bufr) attachments.push_back(ctx.record.BufrFilePath);

  // Cleared on every way out, including an exception from the client.
  struct InProgress {
    bool* flag;
    explicit InProgress(bool* f) : flag(f) {
      if (flag) *flag = true;
    }
    ~InProgress() {
      if (flag) *flag = false;
    }
  } guard(ctx.mailInProgress);

  int result = ctx.sendMail(out.subject, out.body, nullptr, cc.empty() ? nullptr : &cc, to,
                        out.bufr ? &attachments : nullptr, ctx.mailDialog, ctx.mailParent);
  if (result != 0) {
    ctx.dialogs.Message("Ошибка отправки!");
    if (ctx.closeRequested && *ctx.closeRequested && ctx.terminate) ctx.terminate();
    return SendOutcome::Failed;
  }
  if (out.bufr) AdvanceSequence(ctx);
  return SendOutcome::Delivered;
}

SendOutcome DeliverToFolder(SendContext& ctx) {
  const std::string& folder = ctx.settings.SendingBUFRPath;
  SendOutcome outcome = SendOutcome::Delivered;
  if (!folder.empty()) {
    try {
      CopyFileReplacing(ctx.record.BufrFilePath,
                        folder + FileNamePart(ctx.record.BufrFilePath));
    } catch (const std::exception&) {
      ctx.dialogs.Message("Ошибка копирования в папку:" + folder);
      outcome = SendOutcome::Failed;
    }
  }
  // The file was stored and numbered: the next product takes the next number whatever the copy did.
  AdvanceSequence(ctx);
  return outcome;
}

SendOutcome SendBufr(int tag, SendContext& ctx) {
  SendOutcome made = MakeBufrForTag(tag, ctx);
  if (made != SendOutcome::Delivered) return made;
  if (!ctx.settings.SendingEMail) return DeliverToFolder(ctx);
  const Settings& st = ctx.settings;
  Outgoing out;
  out.bufr = true;
  out.subject = InsertBBB(
      ExpandDateFields(tag == kTagBufrAB ? st.Subj2AB : st.Subj2ABCD, ctx.record.ObsTime),
      BBBTextFor(BulletinKind::Bufr, st, ctx.bbbOn ? ctx.bbbText : std::string()));
  return DeliverByMail(out, ctx);
}

}  // namespace

unsigned NextSequenceNumber(unsigned nnn) { return (nnn + 1) % 1000; }

SendOutcome MakeBufrForTag(int tag, SendContext& ctx) {
  Settings& st = ctx.settings;
  SoundingRecord& rec = ctx.record;
  int code;
  if (!st.RaRaOn &&
      (rec.SoundingSystem == 2 || rec.SoundingSystem == 3 || rec.SoundingSystem == 5)) {
    code = 0;  // no code chosen: the profile's own radiosonde code is used
  } else {
    // The list keeps the choice restored at start-up even while it is disabled.
    code = RadiosondeCode(ctx.raRaPosition, rec.SoundingSystem);
    if (code < 0) return SendOutcome::Abandoned;
  }
  rec.BufrFilePath.clear();
  bool ab = tag == kTagBufrAB;
  rec.BufrAB = ab;
  std::string bbb = BBBTextFor(BulletinKind::Bufr, st, ctx.bbbOn ? ctx.bbbText : std::string());
  rec.BufrHeading = InsertBBB(ExpandDateFields(ab ? st.IUKHead : st.IUSHead, rec.ObsTime), bbb);
  // Only a correction carries an update number: "CCA" is 1, "CCZ" 26; "RR" leaves 0.
  rec.BufrUpdateSeq =
      (ctx.bbbOn && ctx.bbbCorrection) ? static_cast<uint16_t>(ctx.bbbLetter + 1) : 0;
  rec.BufrSeqNum = ZeroPadInt(st.NNN, 3);
  rec.RadiosondeType = static_cast<uint16_t>(code);

  if (!ctx.makeBufrProduct(rec, ctx.dialogs, ctx.clock)) {
    // The path is formed first, so a cancel at the existing-file question also lands here.
    if (rec.BufrFilePath.empty()) return SendOutcome::Abandoned;
    ctx.dialogs.Message("Ошибка BUFR!");
    return SendOutcome::Failed;
  }
  return SendOutcome::Delivered;
}

SendOutcome btnSendClick(int tag, SendContext& ctx) {
  const std::string bbbText = ctx.bbbOn ? ctx.bbbText : std::string();
  if (tag >= kTagTTAA && tag <= kTagTTDD) {
    int code = RadiosondeCode(ctx.raRaPosition, ctx.record.SoundingSystem);
    ComposedMail m =
        ComposeTempPart(tag, code, ctx.settings, ctx.record, bbbText, ctx.dialogs);
    if (m.outcome != ComposeOutcome::Composed) {
      return m.outcome == ComposeOutcome::Failed ? SendOutcome::Failed : SendOutcome::Abandoned;
    }
    return DeliverByMail({m.subject, m.body, false}, ctx);
  }
  if (tag == kTagLayer) {
    ComposedMail m = ComposeLayerBulletin(ctx.settings, ctx.record, bbbText, ctx.dialogs);
    if (m.outcome != ComposeOutcome::Composed) {
      return m.outcome == ComposeOutcome::Failed ? SendOutcome::Failed : SendOutcome::Abandoned;
    }
    return DeliverByMail({m.subject, m.body, false}, ctx);
  }
  if (tag == kTagBufrAB || tag == kTagBufrABCD) return SendBufr(tag, ctx);
  return SendOutcome::Abandoned;
}

}  // namespace varsel
