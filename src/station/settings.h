// The window's settings, one member per configuration key, as read at start-up.
// Texts are Windows-1251 bytes; paths are native.
#pragma once

#include <string>
#include <vector>

#include "util/error.h"

namespace varsel {

struct Settings {
  // OPTIONS
  std::string Src;  // starting folder of the ascent dialog, expanded, ends in a delimiter
  bool RaRaOn = false;
  bool SendingEMail = true;
  std::string SendingBUFRPath;  // empty, or ends in a delimiter (or ":")

  // BUFR
  std::string IUKHead, IUSHead;
  // The high-resolution product: its heading template (default: IUSHead's value) and the
  // station's WIGOS identifier as written (empty: the product is not offered).
  std::string HiResHead;
  std::string WIGOSId;
  std::string BUFRBBBHead, BUFRBBBTail;

  // FM35
  std::string AHead, BHead, CHead, DHead;
  std::string ASecHead, BSecHead, CSecHead, DSecHead;
  std::string TEMPSep;
  std::string TEMPTail = "NNNN";
  std::string TEMPBBBHead, TEMPBBBTail;
  bool InjectRaRa = false;
  std::string SLOYBBBHead, SLOYBBBTail;

  // SLOY
  std::string SLOYHEAD, SloySecHead, SLOYSep, SlOYTail;
  bool SLOYLoc = false;
  bool SLOYYYGG = false;
  bool SLOYYYGG1st = false;
  bool SLOYNoIndex = false;
  std::string YYGGChar = "0";
  bool SLOYmph = false;
  int UTCBias = 0;

  // MAIL
  std::string SubjA, SubjB, SubjC, SubjD, SubjSloy, Subj2AB, Subj2ABCD;
  std::string Subj2HiRes;  // default: Subj2ABCD's value
  std::string MailToT, CCToT0, CCToT1;
  std::string MailToB, CCToB0, CCToB1;

  // MAIL: which client SendMail hands a message to off Windows, and that client's settings.
  std::string MailClient;   // "xdg-email" (default), "smtp", "outbox"
  std::string SMTPServer;   // smtp:// or smtps:// URL
  std::string SMTPFrom;
  bool SMTPTLS = true;      // STARTTLS required on smtp://
  std::string OutboxPath;   // folder of the outbox client, ends in a delimiter
  // Seconds the SMTP client waits at each step (connection, greeting, each command's reply, the
  // 354 after DATA, the upload's progress); always positive: see MailTimeoutSeconds.
  int SMTPTimeout = 60;
  // Seconds it waits for the reply to the end of the message (RFC 5321 § 4.5.3.2: 10 minutes).
  int SMTPDataTimeout = 600;

  // QC: the check of the ascent before it leaves.
  // Confirm: the window asks before sending while the check finds errors.
  bool QcConfirm = true;
  // Block: varsel-batch refuses to send while the check finds errors (unless --qc ignore);
  // off by default, so that an unattended station loses no report to a false flag.
  bool QcBlock = false;

  // ASCVAR.CNF
  int RaRa = 0;        // selected position of the radiosonde list as read; 6 = none
  unsigned NNN = 0;    // 0..999

  // Derived
  std::string RecentMask;  // "13.12.2026-*.info;14.12.2026-*.info"
  // Values of OSTREL.CNF refused at start-up, each naming its key ([QC], SMTPDataTimeout): the
  // safe value stands in meanwhile, and a face that runs unattended refuses to run on them.
  std::vector<VarselError> Refused;
};

// The one rule of [MAIL] SMTPTimeout: zero, negative or missing means 60 seconds; more than a
// day is taken as a day. Every user of the setting (the SMTP client, the age after which a
// 'sending' journal row counts as interrupted) goes through it.
inline constexpr int kDefaultMailTimeoutSeconds = 60;
inline constexpr int kMaxMailTimeoutSeconds = 86400;
constexpr int MailTimeoutSeconds(long long configuredSeconds) {
  return configuredSeconds <= 0                        ? kDefaultMailTimeoutSeconds
         : configuredSeconds > kMaxMailTimeoutSeconds ? kMaxMailTimeoutSeconds
                                                       : static_cast<int>(configuredSeconds);
}
inline int MailTimeoutSeconds(const Settings& settings) {
  return MailTimeoutSeconds(settings.SMTPTimeout);
}

// Built-in mailboxes used when OSTREL.CNF names none.
inline constexpr const char* kDefaultMailToT = "temp@meteo-centre.example";
inline constexpr const char* kDefaultMailToB = "bufr@meteo-centre.example";
inline constexpr const char* kDefaultCCToB0 = "bufr-archive@meteo-centre.example";

}  // namespace varsel
