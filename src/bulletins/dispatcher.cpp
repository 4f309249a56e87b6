// Composes or makes a product and delivers it by mail, into the sending folder or to the GTS hub.
#include "bulletins/dispatcher.h"

#include <chrono>
#include <future>
#include <vector>

#include "bulletins/compose.h"
#ifdef VARSEL_GTS
#include "gts/route.h"
#endif
#include "station/config.h"
#include "station/dialogs.h"
#include "station/record.h"
#include "station/settings.h"
#include "station/templates.h"
#include "util/cp1251.h"
#include "util/fileio.h"
#include "util/inifile.h"
#include "util/misc.h"

namespace varsel {
namespace {

// A TEMP part's or layer bulletin's first non-empty line: its heading.
std::string FirstLine(const std::string& body) {
  size_t start = body.find_first_not_of("\r\n");
  if (start == std::string::npos) return {};
  return body.substr(start, body.find_first_of("\r\n", start) - start);
}

// The route of the mail client [MAIL] Client names, as the mail library chooses it.
Route MailRoute(const std::string& client) {
  const std::string name = Trim(client);
  if (SameTextAscii(name, "outbox")) return Route::Outbox;
#ifdef _WIN32
  if (name.empty() || SameTextAscii(name, "mapi")) return Route::Mapi;
#else
  if (name.empty() || SameTextAscii(name, "xdg-email")) return Route::XdgEmail;
  if (SameTextAscii(name, "smtp")) return Route::Smtp;
#endif
  return Route::UnknownClient;
}

}  // namespace

const char* RouteName(Route route) {
  switch (route) {
    case Route::None: return "";
    case Route::Smtp: return "smtp";
    case Route::Outbox: return "outbox";
    case Route::XdgEmail: return "xdg-email";
    case Route::Mapi: return "mapi";
    case Route::UnknownClient: return "unknown";
    case Route::Folder: return "folder";
    case Route::StoredOnly: return "file";
    case Route::Wis2: return "wis2";
    case Route::Gts: return "gts";
  }
  return "";
}

std::string BufrRunNotice(const BufrProduct& product) {
  return !product.ready && !product.path.empty() ? "Ошибка BUFR!" : "";
}

Dispatcher::Dispatcher(const Settings& settings, OperatorDialogs& dialogs, const Clock& clock,
                       bool mailDialog)
    : settings_(settings), dialogs_(dialogs), clock_(clock), mailDialog_(mailDialog) {}

#ifdef VARSEL_GTS
std::string Dispatcher::ConfigureGts(const std::string& home) {
  auto route = std::make_shared<const GtsRoute>(GtsRoute::Read(home));
  std::string refused = route->RefusalText();
  gts_ = route->configured() ? std::move(route) : nullptr;
  return refused;
}

SendOutcome Dispatcher::DeliverToHub(const std::string& text, const std::string& file,
                                     const SoundingRecord& rec, const Destination& destination) {
  SendOutcome o;
  o.destination = destination;
  o.bulletinFile = file;
  const DateTime created = clock_.NowUtc();
  auto deliver = [route = gts_, text, file, &rec, created] {
    return file.empty() ? route->DeliverText(text, rec, created) : route->DeliverFile(file);
  };
  GtsRoute::Delivery d;
  if (mail.processEvents) {
    // A hub that answers slowly holds the upload up to its Timeout: it runs on a thread of its
    // own while the window goes on taking events.
    std::future<GtsRoute::Delivery> task = std::async(std::launch::async, deliver);
    while (task.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) mail.processEvents();
    d = task.get();
  } else {
    d = deliver();
  }
  if (!d.failure) {
    o.status = SendStatus::Delivered;
    o.notice = "Бюллетень передан на узел ГСТ: " + gts_->Address() + d.name;
    return o;
  }
  o.status = SendStatus::Failed;
  o.notice = "Бюллетень не передан на узел ГСТ.\r\n" + ErrorLine(*d.failure);
  o.failure = d.failure;
  return o;
}
#else
std::string Dispatcher::ConfigureGts(const std::string& home) {
  const IniFile cnf(home + kOstrelCnf);
  if (Trim(cnf.ReadString("GTS", "URL", "")).empty()) return {};
  return "Передача на узел ГСТ ([GTS] в OSTREL.CNF) в этой сборке не поддерживается: продукты уходят "
         "почтой или в папку отправки.";
}

SendOutcome Dispatcher::DeliverToHub(const std::string&, const std::string&, const SoundingRecord&,
                                     const Destination& destination) {
  SendOutcome o;
  o.destination = destination;
  o.status = SendStatus::Failed;
  o.failure = VarselError(ErrorKind::Setting, "Передача на узел ГСТ в этой сборке не поддерживается.", "[GTS]");
  return o;
}
#endif

Destination Dispatcher::DestinationOf(Product product) const {
  const Settings& st = settings_;
  const bool bufr = IsBufr(product);
#ifdef VARSEL_GTS
  if (gts_ && gts_->Takes(product)) return {Route::Gts, {gts_->Address()}};
#endif
  if (bufr && !st.SendingEMail) {
    if (st.SendingBUFRPath.empty()) return {Route::StoredOnly, {}};
    return {Route::Folder, {Utf8ToCp1251(st.SendingBUFRPath)}};
  }
  // One main recipient, also when the setting is empty.
  Destination d{MailRoute(st.MailClient), {bufr ? st.MailToB : st.MailToT}};
  // Copies only when the first copy address is set; a second without a first is not used.
  const std::string& cc0 = bufr ? st.CCToB0 : st.CCToT0;
  const std::string& cc1 = bufr ? st.CCToB1 : st.CCToT1;
  if (!cc0.empty()) {
    d.recipients.push_back(cc0);
    if (!cc1.empty()) d.recipients.push_back(cc1);
  }
  return d;
}

SendOutcome Dispatcher::DeliverByMail(const Outgoing& out, const Destination& destination) {
  SendOutcome o;
  o.destination = destination;
  o.bulletinFile = out.attachment;
  const std::vector<std::string>& recipients = o.destination.recipients;
  std::vector<std::string> to{recipients.front()};
  std::vector<std::string> cc(recipients.begin() + 1, recipients.end());
  std::vector<std::string> attachments;
  if (!out.attachment.empty()) attachments.push_back(out.attachment);

  MailSession session = mail;
  session.settings = &settings_;
  MailResult r = sendMail(out.subject, out.body, nullptr, cc.empty() ? nullptr : &cc, to,
                          attachments.empty() ? nullptr : &attachments, mailDialog_, session);
  if (r.sent()) {
    o.status = SendStatus::Delivered;
    return o;
  }
  // The operator's cancel in the mail client is no failure, though the box is the same.
  o.status = r.code() == MAPI_USER_ABORT ? SendStatus::Cancelled : SendStatus::Failed;
  o.failure = std::move(r.failure);
  o.notice = "Ошибка отправки!";
  return o;
}

SendOutcome Dispatcher::DeliverToFolder(const std::string& file, const Destination& destination) {
  SendOutcome o;
  o.destination = destination;
  o.bulletinFile = file;
  o.status = SendStatus::Delivered;
  const std::string& folder = settings_.SendingBUFRPath;
  if (folder.empty()) return o;
  try {
    CopyFileReplacing(file, folder + FileNamePart(file));
  } catch (const std::exception& e) {
    // The bulletin reached no one.
    VarselError failure = AsVarselError(e);
    if (failure.where().empty()) {
      failure = VarselError(failure.kind(), failure.errorCode(), failure.text(), folder,
                            failure.code());
    }
    o.status = SendStatus::Failed;
    o.notice = "Ошибка копирования в папку:" + folder + "\r\n" + ErrorLine(failure);
    o.failure = std::move(failure);
  }
  return o;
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
  const bool hiRes = request.product == Product::BufrHiRes;
  bufr.kind = ab ? BufrKind::AB : hiRes ? BufrKind::HiRes : BufrKind::ABCD;
  if (hiRes) bufr.WigosId = st.WIGOSId;
  const std::string& head = ab ? st.IUKHead : hiRes ? st.HiResHead : st.IUSHead;
  bufr.envelope.BufrHeading =
      InsertBBB(ExpandDateFields(head, rec.ObsTime),
                BBBTextFor(BulletinKind::Bufr, st, request.bbb.Text()));
  bufr.envelope.BufrSeqNum = ZeroPadInt(request.sequenceNumber, 3);
  bufr.envelope.BufrUpdateSeq = request.bbb.UpdateSequence();
  return makeBufrProduct(bufr, rec, dialogs_, clock_);
}

SendOutcome Dispatcher::Send(const SendRequest& request, const Destination& destination,
                             SoundingRecord& rec) {
  const std::string bbb = request.bbb.Text();
  if (!IsBufr(request.product)) {
    const int part = static_cast<int>(request.product);
    ComposedMail m =
        request.product == Product::Layer
            ? ComposeLayerBulletin(settings_, rec, bbb)
            : ComposeTempPart(part, RadiosondeCode(request.radiosondePosition, rec.SoundingSystem),
                              settings_, rec, bbb, dialogs_);
    if (m.outcome != ComposeOutcome::Composed) {
      SendOutcome o;
      if (m.outcome == ComposeOutcome::Failed) {
        o.status = SendStatus::Failed;
        o.failure = m.failure;
        if (m.failure) o.notice = m.failure->text();
      }
      return o;
    }
    SendOutcome o = destination.route == Route::Gts ? DeliverToHub(m.body, {}, rec, destination)
                                                    : DeliverByMail({m.subject, m.body, {}}, destination);
    o.heading = FirstLine(m.body);
    // The composition's warning first, as it was shown before the mail.
    if (!m.notice.empty()) o.notice = o.notice.empty() ? m.notice : m.notice + "\r\n" + o.notice;
    return o;
  }

  const std::optional<BufrProduct> product = MakeBufr(request, rec);
  if (!product) return {};
  if (!product->ready) {
    SendOutcome o;
    o.bulletinFile = product->path;
    // The path is formed first, so a cancel at the existing-file question also counts as a
    // failure of the run; without a path nothing was started.
    o.notice = BufrRunNotice(*product);
    if (!o.notice.empty()) {
      o.status = SendStatus::Failed;
      // The run's own error, with its kind, code and place (a refused WIGOS identifier stays a
      // setting error of its key); the generic one only for a run that gave none.
      o.failure = product->failure
                      ? *product->failure
                      : VarselError(ErrorKind::InputOutput, ErrorCode::ReadError,
                                    "Бюллетень BUFR не сформирован.", product->path);
      // The run shows nothing itself: its error's line goes with the notice (a cancel says
      // nothing more).
      if (product->failure && product->failure->errorCode() != ErrorCode::Cancelled) {
        o.notice += "\r\n" + ErrorLine(*product->failure);
      }
    }
    return o;
  }
  SendOutcome o;
  if (destination.route == Route::Gts) {
    o = DeliverToHub({}, product->path, rec, destination);
  } else if (destination.route == Route::Folder || destination.route == Route::StoredOnly) {
    o = DeliverToFolder(product->path, destination);
  } else {
    const std::string& subject = request.product == Product::BufrAB      ? settings_.Subj2AB
                                 : request.product == Product::BufrHiRes ? settings_.Subj2HiRes
                                                                         : settings_.Subj2ABCD;
    o = DeliverByMail({InsertBBB(ExpandDateFields(subject, rec.ObsTime),
                                 BBBTextFor(BulletinKind::Bufr, settings_, bbb)),
                       "", product->path},
                      destination);
  }
  o.heading = product->heading;
  o.levelCount = product->levelCount;
  o.ascentLevelCount = product->ascentLevelCount;
  o.reduction = product->notice;
  // A reduced ascent is said once it left (a failure has its own notice).
  if (o.status == SendStatus::Delivered && o.notice.empty()) o.notice = product->notice;
  return o;
}

}  // namespace varsel
