// The send dispatcher behind the seven send buttons: composes or makes the product asked for,
// delivers it by mail or into the sending folder, and says what became of it. It holds no state
// of its caller: the desk (the window model or varsel-batch) hands it a request and applies the
// outcome to its own state, the sequence number NNN included.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bufr/product_run.h"
#include "mail/send_mail.h"
#include "station/bbb.h"
#include "station/clock.h"

namespace varsel {

struct Settings;
struct SoundingRecord;
class OperatorDialogs;

// The products of the send buttons, numbered as the buttons' tags.
enum class Product { TTAA = 1, TTBB, TTCC, TTDD, Layer, BufrAB, BufrABCD, BufrHiRes };

// The product of a button's tag (1 to 8); nothing for any other number.
std::optional<Product> ProductOfTag(int tag);
bool IsBufr(Product product);

struct SendRequest {
  Product product = Product::TTAA;
  Bbb bbb;                      // the BBB indicator; off by default
  int radiosondePosition = -1;  // selected entry of the radiosonde list, -1 = none
  unsigned sequenceNumber = 0;  // NNN: the sequence number a BUFR bulletin gets
};

enum class SendStatus {
  Delivered,  // mailed, or the BUFR file stored and copied into the sending folder
  Failed,     // its message has been shown
  Cancelled,  // nothing to send or given up, nothing shown (no radiosonde, compose abandoned)
};

// Where a product goes: the route's name and its recipients, as the journal records them.
struct DeliveryRoute {
  // The mail client ("smtp", "outbox", "xdg-email", "mapi"), "folder" for the sending folder,
  // or "file" when BUFR goes by no mail and no sending folder is set (the file is only stored).
  std::string route;
  std::vector<std::string> recipients;  // mail addresses, or the sending folder (Windows-1251)
};

struct SendOutcome {
  SendStatus status = SendStatus::Cancelled;
  std::string bulletinFile;  // BUFR: the bulletin file made or reused; empty otherwise
  // What left, for the journal: the route actually taken (empty when nothing reached one) and
  // the bulletin's heading (Windows-1251; a TEMP part's or layer bulletin's first line).
  DeliveryRoute route;
  std::string heading;
  // The sequence number was used up (a BUFR bulletin went out or was stored): the desk keeps
  // nextSequenceNumber from now on.
  bool sequenceAdvanced = false;
  unsigned nextSequenceNumber = 0;
  std::string mailError;  // why the mail client failed, when it said (UTF-8)
};

class Dispatcher {
 public:
  // The mail client and the product run; tests put recorders in their place.
  using SendMailFn = std::function<decltype(SendMail)>;
  using MakeBufrFn = std::function<BufrProduct(const BufrRequest&, SoundingRecord&,
                                               OperatorDialogs&, const Clock&)>;

  // `settings` is read at every request, so it may change between them.
  Dispatcher(const Settings& settings, OperatorDialogs& dialogs, const Clock& clock);

  // Composes or makes the product of `request` for the ascent of `rec` and delivers it. The
  // levels of a BUFR product are loaded into `rec`.
  SendOutcome Send(const SendRequest& request, SoundingRecord& rec);

  // The route and recipients a product takes with the current settings.
  DeliveryRoute RouteOf(Product product) const;

  // Makes the BUFR product of `request` without delivering it. Nothing when no radiosonde is
  // chosen (nothing shown); otherwise the product, after "Ошибка BUFR!" when it is not ready.
  std::optional<BufrProduct> MakeBufr(const SendRequest& request, SoundingRecord& rec);

  // The compose window and the event pump of the mail client (no window by default).
  MailSession mail;
  // Whether the mail client shows its send dialog (the window does, varsel-batch does not).
  bool mailDialog = true;
  SendMailFn sendMail = SendMail;
  MakeBufrFn makeBufrProduct = MakeBufrProduct;

 private:
  struct Outgoing {
    std::string subject, body;  // Windows-1251
    std::string attachment;     // the BUFR bulletin file, or empty
  };
  SendOutcome DeliverByMail(const Outgoing& out, Product product, unsigned sequenceNumber);
  SendOutcome DeliverToFolder(const std::string& file, unsigned sequenceNumber);

  const Settings& settings_;
  OperatorDialogs& dialogs_;
  const Clock& clock_;
};

}  // namespace varsel
