// One outgoing message as the non-MAPI clients handle it, and its RFC 5322 / MIME form:
// a windows-1251 text/plain body with CR LF line ends, non-ASCII subjects as RFC 2047 words,
// attachments in base64. Header fields are checked here because nothing below us does:
// libcurl passes header text and envelope addresses through as given.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "mail/mapi.h"
#include "util/cp1251.h"
#include "util/error.h"

namespace varsel {

struct MailAttachment {
  std::string path;  // native path
  std::string name;  // the file name the receiver sees (native encoding)
};

struct OutgoingMail {
  Bytes subject;  // Windows-1251
  Bytes body;     // Windows-1251
  std::vector<std::string> to, cc, bcc;  // plain addresses, none empty
  std::vector<MailAttachment> attachments;
};

// A message that cannot go out: the error of kind Mail with the MAPI-style result code, a
// Russian text (UTF-8) and, where it helps, the server or folder it was for.
// Its ErrorCode follows the result: Cancelled for 1, FileMissing for 11 (attachment not found),
// None otherwise.
VarselError MailFailure(int code, const std::string& text, std::string where = {});
// The same with the ErrorCode given (the SMTP client's Unreachable, Timeout, OutcomeUnknown ...).
VarselError MailFailure(int code, ErrorCode what, const std::string& text, std::string where = {});

// The MAPI-style result a caught error stands for: a Mail error's own code, MAPI_E_FAILURE
// for any other error.
int MailCode(const std::exception& error);

// The message a MAPI client would receive: the address is lpszAddress without "SMTP:" (or the
// name when there is no address); empty addresses are dropped.
OutgoingMail MailFromMapi(const MapiMessage& message);

// Splits an address field as the operator types it ("a@x, b@y; c@z") into addresses.
std::vector<std::string> SplitAddressList(const std::string& text);

// Raises MailError(2) when an address, the subject or a file name could start a new header or
// break the envelope: a CR, LF or other control character, and in addresses also "<", ">", ","
// or ";" and bytes outside ASCII. With `needRecipient`, a message without recipients is refused.
void CheckMailFields(const OutgoingMail& mail, bool needRecipient = true);

struct MailEnvelope {
  std::string from;       // plain address
  std::string date;       // RFC 5322 date-time
  std::string messageId;  // "<...@...>"
  bool bccHeader = false; // a Bcc field for a file gateway; never on the wire to a server
};

// The complete message with CR LF line ends. Reads the attachments; raises MailFailure(11) when one
// cannot be read, and whatever CheckMailFields raises.
std::string BuildMimeMessage(const OutgoingMail& mail, const MailEnvelope& envelope);

// Pieces of the message, reachable for tests.
std::string Base64(std::string_view data, size_t lineLength = 0);
std::string EncodeHeaderWords(const Bytes& cp1251Text);   // RFC 2047, windows-1251, folded
std::string NormalizeLineEnds(std::string_view text);     // every CR, LF and CR LF becomes CR LF
std::string QuotedPrintable(std::string_view text);       // text already with CR LF line ends
std::string RfcDate(long long unixSeconds);               // "Mon, 14 Dec 2026 06:05:00 +0000"
std::string NewMessageId(const std::string& from);

}  // namespace varsel
