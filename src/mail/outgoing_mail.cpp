// Checks and encodes one outgoing message as RFC 5322 text with MIME parts.
#include "mail/outgoing_mail.h"

#include <cstdio>
#include <random>

#include "util/datetime.h"
#include "util/fileio.h"
#include "util/misc.h"

namespace varsel {

VarselError MailFailure(int code, const std::string& text, std::string where) {
  const ErrorCode what = code == MAPI_USER_ABORT              ? ErrorCode::Cancelled
                         : code == MAPI_E_ATTACHMENT_NOT_FOUND ? ErrorCode::FileMissing
                                                               : ErrorCode::None;
  return VarselError(ErrorKind::Mail, what, text, std::move(where), code);
}

VarselError MailFailure(int code, ErrorCode what, const std::string& text, std::string where) {
  return VarselError(ErrorKind::Mail, what, text, std::move(where), code);
}

int MailCode(const std::exception& error) {
  if (auto* e = dynamic_cast<const VarselError*>(&error); e && e->kind() == ErrorKind::Mail) {
    return e->code();
  }
  return MAPI_E_FAILURE;
}

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Hex2(unsigned char c) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[c >> 4], digits[c & 15]};
}

std::string RandomHex(int bytes) {
  std::random_device rd;
  std::string out;
  for (int i = 0; i < bytes; ++i) out += Hex2(static_cast<unsigned char>(rd() & 0xFF));
  return out;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// What the operator sees of a refused field: controls shown as "?", so the box stays one line.
std::string Shown(const std::string& text, bool cp1251) {
  std::string s;
  for (unsigned char c : text) s += IsControl(c) ? '?' : static_cast<char>(c);
  return cp1251 ? Cp1251ToUtf8(s) : s;
}

void CheckAddress(const std::string& address, const char* what) {
  for (unsigned char c : address) {
    // A CR or LF would start a new header or SMTP command; "<" and ">" would end the envelope
    // path early; "," would add a recipient to the header that the envelope does not have.
    if (IsControl(c) || c >= 0x80 || c == '<' || c == '>' || c == ',' || c == ';') {
      throw MailFailure(MAPI_E_INVALID_RECIPS,
                      std::string("Недопустимый адрес ") + what + ": «" + Shown(address, true) + "».");
    }
  }
}

bool IsPlainAscii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80 || (IsControl(c) && c != '\r' && c != '\n' && c != '\t')) return false;
  }
  return true;
}

std::string JoinAddresses(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& a : list) {
    if (!out.empty()) out += ",\r\n ";
    out += a;
  }
  return out;
}

// A file name as a quoted MIME parameter, or RFC 2231 percent-encoding when it is not plain ASCII.
std::string FileNameParams(const std::string& name, const char* param) {
  bool plain = true;
  for (unsigned char c : name) {
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') plain = false;
  }
  if (plain) return std::string(param) + "=\"" + name + "\"";
  std::string out = std::string(param) + "*=utf-8''";
  for (unsigned char c : name) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '-' || c == '_';
    out += keep ? std::string(1, static_cast<char>(c)) : "%" + Hex2(c);
  }
  return out;
}

// Line ends of a bulletin text on the wire: a bare LF becomes CR LF, and a CR that ends no line
// stays a CR. The heading lines of a WMO bulletin end in CR CR LF; turning that first CR into a
// line end would put an empty line into the bulletin, so it travels quoted-printable as "=0D".
std::string BulletinLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

bool HasBareCr(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return true;
  }
  return false;
}

std::string TextPart(const Bytes& body) {
  std::string text = BulletinLineEnds(body);
  bool plain = IsPlainAscii(text) && !HasBareCr(text) && text.find('=') == std::string::npos;
  for (size_t start = 0; plain && start < text.size();) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end - start > 76) plain = false;
    start = end + 2;
  }
  std::string out = "Content-Type: text/plain; charset=windows-1251\r\n";
  if (plain) {
    out += "Content-Transfer-Encoding: 7bit\r\n\r\n" + text;
  } else {
    out += "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + QuotedPrintable(text);
  }
  return out;
}

bool EndsWithCrLf(const std::string& s) { return s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0; }

}  // namespace

OutgoingMail MailFromMapi(const MapiMessage& message) {
  OutgoingMail mail;
  if (message.lpszSubject) mail.subject = message.lpszSubject;
  if (message.lpszNoteText) mail.body = message.lpszNoteText;
  for (MapiULong i = 0; i < message.nRecipCount; ++i) {
    const MapiRecipDesc& r = message.lpRecips[i];
    std::string address = r.lpszAddress ? r.lpszAddress : "";
    if (address.size() >= 5 && SameTextAscii(address.substr(0, 5), "SMTP:")) {
      address.erase(0, 5);
    } else if (address.empty() && r.lpszName) {
      address = r.lpszName;
    }
    std::vector<std::string>* list = r.ulRecipClass == MAPI_CC    ? &mail.cc
                                     : r.ulRecipClass == MAPI_BCC ? &mail.bcc
                                                                  : &mail.to;
    for (std::string& a : SplitAddressList(address)) list->push_back(std::move(a));
  }
  for (MapiULong i = 0; i < message.nFileCount; ++i) {
    const MapiFileDesc& f = message.lpFiles[i];
    MailAttachment a;
    a.path = f.lpszPathName ? f.lpszPathName : "";
    a.name = f.lpszFileName && *f.lpszFileName ? f.lpszFileName : FileNamePart(a.path);
    mail.attachments.push_back(std::move(a));
  }
  return mail;
}

std::vector<std::string> SplitAddressList(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(",;", start);
    if (end == std::string::npos) end = text.size();
    // Only blanks are trimmed: a CR or LF stays in the address so that the check refuses it.
    size_t b = text.find_first_not_of(" \t", start);
    size_t e = text.find_last_not_of(" \t", end == 0 ? 0 : end - 1);
    if (b != std::string::npos && b < end && e != std::string::npos && e >= b) {
      out.push_back(text.substr(b, e - b + 1));
    }
    start = end + 1;
  }
  return out;
}

void CheckMailFields(const OutgoingMail& mail, bool needRecipient) {
  for (const auto* list : {&mail.to, &mail.cc, &mail.bcc}) {
    for (const std::string& a : *list) CheckAddress(a, "получателя");
  }
  if (needRecipient && mail.to.empty() && mail.cc.empty() && mail.bcc.empty()) {
    throw MailFailure(MAPI_E_FAILURE, "Не указан ни один получатель.");
  }
  for (unsigned char c : mail.subject) {
    if (IsControl(c) && c != '\t') {
      throw MailFailure(MAPI_E_FAILURE,
                      "Тема письма содержит перевод строки или другой управляющий символ: «" +
                          Shown(mail.subject, true) + "».");
    }
  }
  for (const MailAttachment& a : mail.attachments) {
    for (unsigned char c : a.name) {
      if (IsControl(c)) {
        throw MailFailure(MAPI_E_ATTACHMENT_OPEN_FAILURE,
                        "Имя вложенного файла содержит управляющий символ: «" + Shown(a.name, false) + "».");
      }
    }
  }
}

std::string BuildMimeMessage(const OutgoingMail& mail, const MailEnvelope& envelope) {
  CheckMailFields(mail);
  CheckAddress(envelope.from, "отправителя");

  std::string h;
  h += "Date: " + envelope.date + "\r\n";
  h += "From: " + envelope.from + "\r\n";
  if (!mail.to.empty()) h += "To: " + JoinAddresses(mail.to) + "\r\n";
  if (!mail.cc.empty()) h += "Cc: " + JoinAddresses(mail.cc) + "\r\n";
  if (envelope.bccHeader && !mail.bcc.empty()) h += "Bcc: " + JoinAddresses(mail.bcc) + "\r\n";
  if (!mail.subject.empty()) {
    bool plain = IsPlainAscii(mail.subject) && mail.subject.size() <= 900 &&
                 mail.subject.find("=?") == std::string::npos;
    h += "Subject: " + (plain ? mail.subject : EncodeHeaderWords(mail.subject)) + "\r\n";
  }
  h += "Message-ID: " + envelope.messageId + "\r\n";
  h += "MIME-Version: 1.0\r\n";

  if (mail.attachments.empty()) {
    // Text lines end with CR LF, the last one too.
    std::string m = h + TextPart(mail.body);
    return EndsWithCrLf(m) ? m : m + "\r\n";
  }

  // "=_" never occurs in quoted-printable or base64 text, so the boundary cannot either.
  const std::string boundary = "=_varsel_" + RandomHex(12);
  std::string m = h + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n" +
                  "This is a multi-part message in MIME format.\r\n";
  // The CR LF before each delimiter belongs to the delimiter, so a part's text keeps its own.
  if (!mail.body.empty()) m += "--" + boundary + "\r\n" + TextPart(mail.body) + "\r\n";
  for (const MailAttachment& a : mail.attachments) {
    std::string data;
    try {
      data = ReadWholeFile(a.path);
    } catch (const std::exception&) {
      throw MailFailure(MAPI_E_ATTACHMENT_NOT_FOUND, "Не удалось прочитать вложение: " + a.path);
    }
    m += "--" + boundary + "\r\n";
    m += "Content-Type: application/octet-stream; " + FileNameParams(a.name, "name") + "\r\n";
    m += "Content-Disposition: attachment; " + FileNameParams(a.name, "filename") + "\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    m += Base64(data, 76) + "\r\n";
  }
  m += "--" + boundary + "--\r\n";
  return m;
}

std::string Base64(std::string_view data, size_t lineLength) {
  std::string out;
  size_t col = 0;
  auto put = [&](char c) {
    out += c;
    if (lineLength && ++col == lineLength) {
      out += "\r\n";
      col = 0;
    }
  };
  size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                 (static_cast<unsigned char>(data[i + 1]) << 8) | static_cast<unsigned char>(data[i + 2]);
    put(kBase64Alphabet[(v >> 18) & 63]);
    put(kBase64Alphabet[(v >> 12) & 63]);
    put(kBase64Alphabet[(v >> 6) & 63]);
    put(kBase64Alphabet[v & 63]);
  }
  if (i < data.size()) {
    unsigned v = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    put(kBase64Alphabet[(v >> 18) & 63]);
    put(kBase64Alphabet[(v >> 12) & 63]);
    put(i + 1 < data.size() ? kBase64Alphabet[(v >> 6) & 63] : '=');
    put('=');
  }
  if (lineLength && col != 0) out += "\r\n";
  return out;
}

std::string EncodeHeaderWords(const Bytes& cp1251Text) {
  // 42 bytes make 56 base64 characters: with "=?windows-1251?B?" and "?=" a word stays within
  // the 75 characters an encoded word may have.
  std::string out;
  for (size_t i = 0; i < cp1251Text.size(); i += 42) {
    if (!out.empty()) out += "\r\n ";
    out += "=?windows-1251?B?" + Base64(std::string_view(cp1251Text).substr(i, 42)) + "?=";
  }
  return out;
}

std::string NormalizeLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string QuotedPrintable(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find("\r\n", start);
    bool last = end == std::string::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    size_t col = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      bool atEnd = i + 1 == line.size();
      std::string piece;
      if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !atEnd)) {
        piece = std::string(1, static_cast<char>(c));
      } else {
        piece = "=" + Hex2(c);
      }
      if (col + piece.size() > 75) {  // soft break keeps every line within 76 characters
        out += "=\r\n";
        col = 0;
      }
      out += piece;
      col += piece.size();
    }
    if (last) break;
    out += "\r\n";
    start = end + 2;
  }
  return out;
}

std::string RfcDate(long long unixSeconds) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  DateParts p = DecodeDateTime(25569.0 + static_cast<double>(unixSeconds) / 86400.0);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[p.dayOfWeek - 1], p.day,
                kMonths[p.month - 1], p.year, p.hour, p.minute, p.second);
  return buf;
}

std::string NewMessageId(const std::string& from) {
  std::string domain = "localhost";
  size_t at = from.rfind('@');
  if (at != std::string::npos && at + 1 < from.size()) domain = from.substr(at + 1);
  return "<varsel." + RandomHex(12) + "@" + domain + ">";
}

}  // namespace varsel
