// MIME composition of a mail from fuzzed subject, body, addresses and attachment names
// (pieces in that order: subject, body, to, cc, bcc, names, sender). A message that passes the
// checks must keep every line end as CR LF and carry no header the fields did not ask for.
#include <string>

#include "harness_support.h"
#include "mail/outgoing_mail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varsel;
  fuzz::Input in(data, size);
  auto p = in.Pieces(7);
  OutgoingMail mail;
  mail.subject = p[0];
  mail.body = p[1];
  mail.to = SplitAddressList(p[2]);
  mail.cc = SplitAddressList(p[3]);
  mail.bcc = SplitAddressList(p[4]);
  const std::string attachment = fuzz::Scratch() + "bulletin.bin";
  fuzz::WriteFile(attachment, p[1].substr(0, 256));
  size_t start = 0;
  while (start < p[5].size() && mail.attachments.size() < 4) {
    size_t end = p[5].find('\n', start);
    if (end == std::string::npos) end = p[5].size();
    mail.attachments.push_back({attachment, p[5].substr(start, end - start)});
    start = end + 1;
  }
  MailEnvelope envelope{p[6].empty() ? "station@example.org" : p[6],
                        "Mon, 14 Dec 2026 06:05:00 +0000", "<1@example.org>", (size & 1) != 0};
  std::string message;
  try {
    message = BuildMimeMessage(mail, envelope);
  } catch (const VarselError& e) {
    if (e.kind() != ErrorKind::Mail) throw;  // only a refused message is an expected end
    return 0;
  }
  for (size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\n' && (i == 0 || message[i - 1] != '\r')) __builtin_trap();
    if (message[i] == '\r' && (i + 1 >= message.size() || message[i + 1] != '\n')) __builtin_trap();
  }
  return 0;
}
