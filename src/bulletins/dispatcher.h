// The send dispatcher behind the send buttons: composes or makes the product asked for, delivers
// it by mail, into the sending folder or to the GTS hub, and says what happened: the status, the route taken,
// the heading, the bulletin file and, when it did not go, why. It only delivers: the sequence
// number, the journal and the operator's word are the desk's.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bufr/product_run.h"
#include "mail/send_mail.h"
#include "station/bbb.h"
#include "station/clock.h"
#include "station/product.h"
#include "util/error.h"

namespace varsel {

struct Settings;
struct SoundingRecord;
class OperatorDialogs;
class GtsRoute;

// How a product leaves the desk.
enum class Route {
  None,           // it reached no route (not made, or cancelled before delivery)
  Smtp,           // the mail clients of [MAIL] Client
  Outbox,
  XdgEmail,
  Mapi,
  UnknownClient,  // [MAIL] Client names no client this program knows
  Folder,         // BUFR copied into the sending folder (SendingEMail=0)
  StoredOnly,     // BUFR with no mail and no sending folder: the file is only stored
  Wis2,           // a WIS2 publication of a delivered bulletin
  Gts,            // uploaded to the GTS hub of [GTS] (FTP, FTPS, SFTP)
};

// The journal's name of a route: "smtp", "outbox", "xdg-email", "mapi", "unknown", "folder",
// "file", "wis2", "gts"; empty for None.
const char* RouteName(Route route);

// What the operator is told of a BUFR run that did not make its file: «Ошибка BUFR!» once the
// run had formed the file's name (a cancel at the existing-file question included); empty for
// a finished run, or one that never started. The run's error (BufrProduct::failure) goes with
// it in SendOutcome.
std::string BufrRunNotice(const BufrProduct& product);

// Where a product goes with the current settings: the route and its recipients (mail
// addresses or the sending folder, Windows-1251; the hub's address without credentials).
struct Destination {
  Route route = Route::None;
  std::vector<std::string> recipients;
};

struct SendRequest {
  Product product = Product::TTAA;
  Bbb bbb;                      // the BBB indicator; off by default
  int radiosondePosition = -1;  // selected entry of the radiosonde list, -1 = none
  unsigned sequenceNumber = 0;  // NNN: the sequence number a BUFR bulletin gets
};

enum class SendStatus {
  Delivered,  // mailed, or the BUFR file stored and copied into the sending folder
  Failed,     // `failure` says why
  Cancelled,  // nothing to send or given up: no radiosonde, the operator cancelled the mail
};

struct SendOutcome {
  SendStatus status = SendStatus::Cancelled;
  // The route the product took (None when it reached none) and its recipients.
  Destination destination;
  // The bulletin's heading (Windows-1251; a TEMP part's or layer bulletin's first line).
  std::string heading;
  std::string bulletinFile;  // BUFR: the bulletin file made or reused; empty otherwise
  // Why it was not delivered: for a mail, the client's error (kind Mail, its code 1 when the
  // operator cancelled); none for a silent cancel.
  std::optional<VarselError> failure;
  // What the operator is shown about it («Ошибка отправки!», «Ошибка BUFR!» with the run's
  // error line, the reduction of a dense ascent once delivered, ...); empty when nothing is to
  // be shown.
  std::string notice;
  // BUFR-AB and BUFR-ABCD: levels coded of the levels the ascent has (equal unless a dense
  // ascent was reduced), and the reduction's line («Уровней 4500: в BUFR-ABCD взяты ...»),
  // empty when nothing was left out. Zero for a reused file and for the other products.
  uint32_t levelCount = 0;
  uint32_t ascentLevelCount = 0;
  std::string reduction;
};

class Dispatcher {
 public:
  // The mail client and the product run; tests put recorders in their place.
  using SendMailFn = std::function<decltype(SendMail)>;
  using MakeBufrFn = std::function<BufrProduct(const BufrRequest&, SoundingRecord&,
                                               OperatorDialogs&, const Clock&)>;

  // `settings` is read at every request, so it may change between them. `mailDialog`: whether
  // the mail client shows its send dialog (the window's does, varsel-batch's does not).
  Dispatcher(const Settings& settings, OperatorDialogs& dialogs, const Clock& clock,
             bool mailDialog);

  // Composes or makes the product of `request` for the ascent of `rec` and delivers it to
  // `destination` (what DestinationOf gave for it). The levels of a BUFR product are loaded
  // into `rec`.
  SendOutcome Send(const SendRequest& request, const Destination& destination,
                   SoundingRecord& rec);
  // The same, to where the current settings send the product.
  SendOutcome Send(const SendRequest& request, SoundingRecord& rec) {
    return Send(request, DestinationOf(request.product), rec);
  }

  // The route and recipients a product takes with the current settings.
  Destination DestinationOf(Product product) const;

  // Reads [GTS] of OSTREL.CNF in `home`: the products it names go to the hub from then on.
  // The refusals as one text for the operator; empty when there is none.
  std::string ConfigureGts(const std::string& home);

  // Makes the BUFR product of `request` without delivering it. Nothing when no radiosonde is
  // chosen; otherwise the product (see BufrProduct::ready).
  std::optional<BufrProduct> MakeBufr(const SendRequest& request, SoundingRecord& rec);

  // The compose window and the event pump of the mail client (no window by default).
  MailSession mail;
  SendMailFn sendMail = SendMail;
  MakeBufrFn makeBufrProduct = MakeBufrProduct;

 private:
  struct Outgoing {
    std::string subject, body;  // Windows-1251
    std::string attachment;     // the BUFR bulletin file, or empty
  };
  SendOutcome DeliverByMail(const Outgoing& out, const Destination& destination);
  SendOutcome DeliverToFolder(const std::string& file, const Destination& destination);
  // To the hub: the mailed text as a bulletin file of its own, or the BUFR bulletin file.
  SendOutcome DeliverToHub(const std::string& text, const std::string& file, const SoundingRecord& rec,
                           const Destination& destination);

  const Settings& settings_;
  OperatorDialogs& dialogs_;
  const Clock& clock_;
  bool mailDialog_;
  std::shared_ptr<const GtsRoute> gts_;  // none: no [GTS] section (or a build without the upload)
};

}  // namespace varsel
