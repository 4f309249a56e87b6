// Whole submissions through SendMail: the outbox file as a mail reader reads it, the same
// message at a real SMTP server, the compose window's paths, and the clients that cannot load.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include <algorithm>
#include <functional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "mail/send_mail.h"
#include "mail_test_support.h"
#include "support/test_support.h"
#include "util/fileio.h"

namespace varsel {
namespace {

using test::FakeComposeUi;
using test::Said;
using test::MailSummary;
using test::ReadBytes;
using test::ScopedEnv;
using test::SmtpSink;
using test::TempDir;
using test::WriteBytes;

// A BUFR-AB delivery as the dispatcher makes it, with a text and a blind copy added so that every
// field is exercised. The file holds every byte value and the sequences SMTP treats specially.
struct StationMessage {
  explicit StationMessage(const TempDir& dir) {
    attachment = dir / "A_IUKA01UUWW140600_C_UUWW_20261214060500.bufr";
    std::string bufr = std::string("BUFR\0\x01\x2C\x04", 8);
    for (int i = 0; i < 256; ++i) bufr += static_cast<char>(i);
    bufr += "\r\n.\r\n\n.\nFrom x\r\n7777";
    attachmentBytes = bufr;
    WriteBytes(attachment, bufr);
    attachments = {attachment};
  }
  Bytes subject = Win1251("Бюллетень BUFR TEMP 27612, срок 06 ВСВ");
  // LF and CR LF mixed, as texts built from files and templates are; a line that is a lone "."
  // would end the SMTP data if it were not escaped.
  Bytes body = Win1251("ИУКА01 УУВВ 140600\r\nTTAA 73001 83746 99017 25838 15003=\n.\r\nNNNN\r\n");
  std::vector<std::string> to = {"bufr@meteo-centre.example"};
  std::vector<std::string> cc = {"bufr-archive@meteo-centre.example", "rsmc@meteo.example"};
  std::vector<std::string> bcc = {"watch@ugms.example"};
  std::string attachment, attachmentBytes;
  std::vector<std::string> attachments;
};

std::string ExpectedSummary(const std::string& bcc) {
  return "From: station@ugms.example\n"
         "To: bufr@meteo-centre.example\n"
         "Cc: bufr-archive@meteo-centre.example, rsmc@meteo.example\n"
         "Bcc: " + bcc + "\n"
         "Subject: Бюллетень BUFR TEMP 27612, срок 06 ВСВ\n"
         "MIME-Version: 1.0\n"
         "Date parses: yes\n"
         "Message-ID: yes\n"
         "part 1: text/plain charset=windows-1251 file=\n"
         "part 2: application/octet-stream charset= file=A_IUKA01UUWW140600_C_UUWW_20261214060500.bufr\n"
         "defects: 0\n";
}

// A mail reader hands text parts back with its own line ends ("\n"); a CR that ends no line
// (the CR CR LF of a bulletin heading) comes back as it was sent. The wire form is checked apart.
std::string ReaderText(const Bytes& body) {
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
    out += body[i];
  }
  return out;
}

Settings OutboxSettings(const TempDir& dir) {
  Settings s;
  s.MailClient = "outbox";
  s.OutboxPath = dir / "outbox/";
  s.SMTPFrom = "station@ugms.example";
  return s;
}

Settings SmtpSettings(const std::string& url) {
  Settings s;
  s.MailClient = "smtp";
  s.SMTPServer = url;
  s.SMTPFrom = "station@ugms.example";
  s.SMTPTLS = false;
  s.SMTPTimeout = 10;
  return s;
}

std::vector<std::string> EmlFiles(const std::string& folder) {
  std::vector<std::string> names = ListFolder(folder);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutboxDelivery, WholeMessageIsAnEmlFileThatAMailReaderParses) {
  TempDir dir;
  StationMessage msg(dir);
  Settings settings = OutboxSettings(dir);
  std::string error;
  MailSession parent{&settings, nullptr, 0, {}};
  ASSERT_EQ(Said(error, SendMail(msg.subject, msg.body, &msg.bcc, &msg.cc, msg.to, &msg.attachments, true, parent)), 0) << error;

  std::vector<std::string> files = EmlFiles(settings.OutboxPath);
  ASSERT_EQ(files.size(), 1u);  // no temporary file left beside it
  EXPECT_EQ(files[0].substr(files[0].size() - 4), ".eml");
  const std::string eml = settings.OutboxPath + files[0];
  // The outbox is read by a gateway that has no envelope: the blind copy travels in the file.
  EXPECT_EQ(MailSummary(eml, dir.path()), ExpectedSummary("watch@ugms.example"));
  EXPECT_EQ(ReadBytes(dir / "part-1"), ReaderText(msg.body));
  EXPECT_EQ(ReadBytes(dir / "part-2"), msg.attachmentBytes);
}

TEST(OutboxDelivery, NonAsciiAttachmentNameReachesTheReader) {
  TempDir dir;
  const std::string path = dir / "слой 14.12.2026.txt";
  WriteBytes(path, "SLOY");
  Settings settings = OutboxSettings(dir);
  const std::vector<std::string> to = {"temp@c.example"}, files = {path};
  ASSERT_EQ(SendMail("SLOY", "", nullptr, nullptr, to, &files, false, {&settings}).code(), 0);
  std::vector<std::string> out = EmlFiles(settings.OutboxPath);
  ASSERT_EQ(out.size(), 1u);
  const std::string summary = MailSummary(settings.OutboxPath + out[0], dir.path());
  EXPECT_NE(summary.find("part 1: application/octet-stream charset= file=слой 14.12.2026.txt\n"), std::string::npos)
      << summary;
  EXPECT_NE(summary.find("defects: 0"), std::string::npos) << summary;
}

TEST(OutboxDelivery, FailuresLeaveNoFileAndSayWhy) {
  struct Row {
    const char* name;
    Bytes subject;
    std::vector<std::string> to;
    bool missingAttachment;
    int code;
    std::string error;
  };
  const std::vector<Row> rows = {
      {"attachment gone", "IUKA01", {"bufr@c.example"}, true, MAPI_E_ATTACHMENT_NOT_FOUND, "Не удалось прочитать вложение: "},
      {"subject with a header in it", "IUKA01\r\nBcc: spy@evil.example", {"bufr@c.example"}, false, MAPI_E_FAILURE,
       "Тема письма содержит перевод строки или другой управляющий символ: «IUKA01??Bcc: spy@evil.example»."},
      {"empty main address only", "IUKA01", {""}, false, MAPI_E_FAILURE, "Не указан ни один получатель."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    Settings settings = OutboxSettings(dir);
    const std::vector<std::string> files = {dir / "gone.bufr"};
    std::string error;
    EXPECT_EQ(Said(error, SendMail(row.subject, "", nullptr, nullptr, row.to, row.missingAttachment ? &files : nullptr, false,
                       {&settings, nullptr, 0, {}})),
              row.code);
    EXPECT_EQ(error, row.missingAttachment ? row.error + files[0] : row.error);
    EXPECT_TRUE(EmlFiles(settings.OutboxPath).empty());
  }
}

// A file gateway's folder that is full or gone: the mail failure carries the file's code, so a
// retry is known to be able to help, and the reason in Russian.
TEST(OutboxDelivery, AFolderFaultKeepsItsCode) {
  TempDir dir;
  Settings settings = OutboxSettings(dir);
  const std::vector<std::string> to = {"bufr@c.example"};
  SetWriteFaultForTests([](const std::string&) { return ENOSPC; });
  const MailResult full = SendMail("IUKA01", "x", nullptr, nullptr, to, nullptr, false, {&settings, nullptr, 0, {}});
  SetWriteFaultForTests(nullptr);
  ASSERT_TRUE(full.failure);
  EXPECT_EQ(full.code(), MAPI_E_FAILURE);
  EXPECT_EQ(full.failure->errorCode(), ErrorCode::NoSpace);
  EXPECT_NE(full.failure->text().find(": нет места на диске"), std::string::npos) << full.failure->text();
  EXPECT_TRUE(EmlFiles(settings.OutboxPath).empty());
}

TEST(ComposeWindow, CancelEditAndRetryDecideTheResult) {
  struct Row {
    const char* name;
    std::vector<FakeComposeUi::Step> steps;
    int code;
    size_t files;
    std::string error;
  };
  auto badSubject = [](OutgoingMail& m) { m.subject = "X\nY"; };
  auto fixSubject = [](OutgoingMail& m) { m.subject = "IUKA01 UUWW 140600"; };
  const std::string badSubjectText = "Тема письма содержит перевод строки или другой управляющий символ: «X?Y».";
  const std::vector<Row> rows = {
      {"Отмена at once", {{false, nullptr}}, MAPI_USER_ABORT, 0, "Отправка отменена."},
      {"window closed at once", {}, MAPI_USER_ABORT, 0, "Отправка отменена."},
      {"sent as shown", {{true, nullptr}}, 0, 1, ""},
      {"failure, then closed", {{true, badSubject}}, MAPI_E_FAILURE, 0, badSubjectText},
      {"failure, then Отмена", {{true, badSubject}, {false, nullptr}}, MAPI_E_FAILURE, 0, badSubjectText},
      {"failure, corrected, sent", {{true, badSubject}, {true, fixSubject}}, 0, 1, ""},
      {"Отмена during the transfer", {{true, nullptr, true}}, MAPI_USER_ABORT, 0, "Отправка прервана."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    StationMessage msg(dir);
    Settings settings = OutboxSettings(dir);
    FakeComposeUi window;
    window.steps.assign(row.steps.begin(), row.steps.end());
    std::string error;
    EXPECT_EQ(Said(error, SendMail(msg.subject, msg.body, nullptr, &msg.cc, msg.to, &msg.attachments, true,
                       {&settings, &window, 0, {}})),
              row.code);
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(EmlFiles(settings.OutboxPath).size(), row.files);
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].subject, msg.subject);
    EXPECT_EQ(window.shown[0].to, msg.to);
    EXPECT_EQ(window.shown[0].cc, msg.cc);
    ASSERT_EQ(window.shown[0].attachments.size(), 1u);
    EXPECT_EQ(window.shown[0].attachments[0].name, "A_IUKA01UUWW140600_C_UUWW_20261214060500.bufr");
  }
}

TEST(ComposeWindow, OperatorsCorrectionIsWhatGoesOut) {
  TempDir dir;
  SmtpSink sink(dir.path());
  Settings settings = SmtpSettings(sink.url());
  FakeComposeUi window;
  window.steps.push_back({true, [](OutgoingMail& m) {
                            m.to = SplitAddressList("temp@c.example; duty@c.example");
                            m.subject = Win1251("TTAA исправленный");
                          }});
  const std::vector<std::string> to = {""};
  ASSERT_EQ(SendMail("TTAA", "TTAA 73001=", nullptr, nullptr, to, nullptr, true, {&settings, &window}).code(), 0);
  EXPECT_EQ(ReadBytes(dir / "msg-1.env"), "from station@ugms.example\nrcpt temp@c.example\nrcpt duty@c.example\n");
  const std::string summary = MailSummary(dir / "msg-1.eml", dir.path());
  EXPECT_NE(summary.find("Subject: TTAA исправленный\n"), std::string::npos) << summary;
}

TEST(ComposeWindow, WithoutTheDialogFlagTheMessageGoesOutAsBuilt) {
  TempDir dir;
  Settings settings = OutboxSettings(dir);
  FakeComposeUi window;
  window.steps.push_back({false, nullptr});  // would cancel, were it asked
  const std::vector<std::string> to = {"temp@c.example"};
  EXPECT_EQ(SendMail("TTAA", "x", nullptr, nullptr, to, nullptr, false, {&settings, &window}).code(), 0);
  EXPECT_TRUE(window.shown.empty());
  EXPECT_EQ(EmlFiles(settings.OutboxPath).size(), 1u);
}

TEST(SmtpDelivery, WholeMessageArrivesIntactAtARealServer) {
  TempDir dir;
  StationMessage msg(dir);
  SmtpSink sink(dir.path());
  Settings settings = SmtpSettings(sink.url());
  FakeComposeUi window;
  window.steps.push_back({true, nullptr});
  std::string error;
  ASSERT_EQ(Said(error, SendMail(msg.subject, msg.body, &msg.bcc, &msg.cc, msg.to, &msg.attachments, true,
                     {&settings, &window, 0, {}})),
            0)
      << error;

  EXPECT_EQ(ReadBytes(dir / "msg-1.env"),
            "from station@ugms.example\n"
            "rcpt bufr@meteo-centre.example\n"
            "rcpt bufr-archive@meteo-centre.example\n"
            "rcpt rsmc@meteo.example\n"
            "rcpt watch@ugms.example\n");
  const std::string raw = ReadBytes(dir / "msg-1.eml");
  for (size_t i = raw.find('\n'); i != std::string::npos; i = raw.find('\n', i + 1)) {
    ASSERT_TRUE(i > 0 && raw[i - 1] == '\r') << "bare LF at byte " << i;
  }
  // The blind copy is in the envelope only.
  EXPECT_EQ(MailSummary(dir / "msg-1.eml", dir.path()), ExpectedSummary(""));
  EXPECT_EQ(ReadBytes(dir / "part-1"), ReaderText(msg.body));
  EXPECT_EQ(ReadBytes(dir / "part-2"), msg.attachmentBytes);
}

// A port on 127.0.0.1 that accepts connections into its backlog and never says a word.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 4);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A free port with nobody listening.
int ClosedPort() {
  SilentServer s;
  return s.port();
}

TEST(SmtpDelivery, RefusedRecipientDownOrSilentServerFailWithoutHanging) {
  TempDir dir;
  SmtpSink sink(dir.path(), {"rsmc@meteo.example"});
  SilentServer silent;
  struct Row {
    const char* name;
    std::string url;
    bool tls;
    std::string errorStart;
    ErrorCode code;  // what a retry may do
  };
  const std::vector<Row> rows = {
      {"one copy refused fails the whole message", sink.url(), false,
       "Сервер отказал: 550 5.1.1 <rsmc@meteo.example>: Recipient address rejected: User unknown",
       ErrorCode::RefusedPermanent},
      {"STARTTLS required, server has none", sink.url(), true,
       "Не удалось отправить письмо: STARTTLS: сервер не предлагает шифрование, а [MAIL] SMTPTLS "
       "его требует",
       ErrorCode::RefusedPermanent},
      {"server down", "smtp://127.0.0.1:" + std::to_string(ClosedPort()), false,
       "Не удалось отправить письмо: сервер не принимает соединение", ErrorCode::Unreachable},
      {"server never greets", "smtp://127.0.0.1:" + std::to_string(silent.port()), false,
       "Не удалось отправить письмо: сервер не ответил за 2 с ([MAIL] SMTPTimeout)",
       ErrorCode::Timeout},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StationMessage msg(dir);
    Settings settings = SmtpSettings(row.url);
    settings.SMTPTLS = row.tls;
    settings.SMTPTimeout = 2;
    const MailResult r = SendMail(msg.subject, msg.body, &msg.bcc, &msg.cc, msg.to,
                                  &msg.attachments, false, {&settings, nullptr, 0, {}});
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(r.code(), MAPI_E_FAILURE);
    EXPECT_EQ(r.failure->text(), row.errorStart);
    EXPECT_EQ(r.failure->errorCode(), row.code);
    EXPECT_EQ(r.failure->where(), row.url);
  }
  EXPECT_FALSE(FileExists(dir / "msg-1.eml"));  // nothing was delivered to anyone
}

// The end of the message: its reply is awaited up to SMTPDataTimeout, every other step only
// SMTPTimeout. Once the whole message is handed over, a reply that never comes leaves the
// outcome unknown (the relay may be delivering it), never a failure to retry; a refusal at the
// end is a refusal; a relay that never answers DATA fails as a timeout before anything went.
TEST(SmtpDelivery, TheEndOfTheMessageHasItsOwnLimitAndAnUnknownOutcome) {
  struct Row {
    const char* name;
    std::vector<std::string> faults;  // smtp_sink.py's options
    int stepSeconds, dataSeconds;
    int code;
    ErrorCode what;
    std::string text;
    bool stored;  // the relay holds the message
  };
  const std::string unknownEnd = ". Письмо могло уйти; повторять его без проверки нельзя.";
  const std::vector<Row> rows = {
      {"reply later than SMTPTimeout, within SMTPDataTimeout", {"--reply-delay", "3"}, 1, 30,
       SUCCESS_SUCCESS, ErrorCode::None, "", true},
      {"reply never comes", {"--reply-never"}, 1, 3, MAPI_E_FAILURE, ErrorCode::OutcomeUnknown,
       "Неизвестно, принято ли письмо: сервер не ответил на конец письма за 3 с ([MAIL] "
       "SMTPDataTimeout)" + unknownEnd,
       true},
      {"connection dropped instead of the reply", {"--reply-drop"}, 5, 30, MAPI_E_FAILURE,
       ErrorCode::OutcomeUnknown,
       "Неизвестно, принято ли письмо: соединение оборвалось до ответа сервера на конец письма" +
           unknownEnd,
       true},
      {"refused at the end, for now", {"--reply", "451 4.3.0 Try again later"}, 5, 30,
       MAPI_E_FAILURE, ErrorCode::RefusedTemporary, "Сервер отказал: 451 4.3.0 Try again later",
       true},
      {"refused at the end, for good", {"--reply", "554 5.6.0 Message rejected"}, 5, 30,
       MAPI_E_FAILURE, ErrorCode::RefusedPermanent, "Сервер отказал: 554 5.6.0 Message rejected",
       true},
      {"DATA never answered", {"--stall-data"}, 2, 600, MAPI_E_FAILURE, ErrorCode::Timeout,
       "Не удалось отправить письмо: сервер не ответил за 2 с ([MAIL] SMTPTimeout)", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    SmtpSink sink(dir.path(), {}, {}, row.faults);
    StationMessage msg(dir);
    Settings settings = SmtpSettings(sink.url());
    settings.SMTPTimeout = row.stepSeconds;
    settings.SMTPDataTimeout = row.dataSeconds;
    const auto start = std::chrono::steady_clock::now();
    const MailResult r = SendMail(msg.subject, msg.body, &msg.bcc, &msg.cc, msg.to,
                                  &msg.attachments, false, {&settings, nullptr, 0, {}});
    const auto held = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.code(), row.code) << (r.failure ? r.failure->text() : "");
    if (r.failure) {
      EXPECT_EQ(r.failure->errorCode(), row.what);
      EXPECT_EQ(r.failure->text(), row.text);
      EXPECT_EQ(r.failure->where(), sink.url());
    }
    EXPECT_EQ(FileExists(dir / "msg-1.eml"), row.stored);
    // The promise is the limits, not a speed: a relay that never answers never holds the send
    // past the limit that applies (plus the second the client's clock ticks by, and slack for a
    // loaded machine), where the old whole-transfer limit let it hang.
    const int limit = row.stored ? row.dataSeconds : row.stepSeconds;
    EXPECT_LT(held, std::chrono::seconds(limit + 30));
  }
}

TEST(SmtpDelivery, ServerFailureIsShownInTheComposeWindow) {
  TempDir dir;
  SmtpSink sink(dir.path(), {"bufr@meteo-centre.example"});
  Settings settings = SmtpSettings(sink.url());
  FakeComposeUi window;
  window.steps.push_back({true, nullptr});
  const std::vector<std::string> to = {"bufr@meteo-centre.example"};
  const MailResult r = SendMail("IUKA01", "", nullptr, nullptr, to, nullptr, true, {&settings, &window});
  EXPECT_EQ(r.code(), MAPI_E_FAILURE);
  // The refusal's code survives the window: what a retry may do is decided from it.
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(r.failure->errorCode(), ErrorCode::RefusedPermanent);
  ASSERT_EQ(window.attempts.size(), 1u);
  EXPECT_EQ(window.attempts[0].code(), MAPI_E_FAILURE);
  EXPECT_EQ(window.attempts[0].text(),
            "Сервер отказал: 550 5.1.1 <bufr@meteo-centre.example>: Recipient address rejected: User unknown");
}

TEST(SmtpDelivery, LoginComesFromNetrcAndNeverShows) {
  struct Row {
    const char* name;
    std::string netrc;
    int code;
  };
  const std::vector<Row> rows = {
      {"right password", "machine 127.0.0.1\n  login station\n  password Kv7-secret\n", 0},
      {"wrong password", "machine 127.0.0.1 login station password Wrong-secret\n", MAPI_E_FAILURE},
      {"no .netrc", "", MAPI_E_FAILURE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    if (!row.netrc.empty()) WriteBytes(dir / ".netrc", row.netrc);
    ScopedEnv home("HOME", dir.path());
    SmtpSink sink(dir.path(), {}, "station:Kv7-secret");
    Settings settings = SmtpSettings(sink.url());
    FakeComposeUi window;
    window.steps.push_back({true, nullptr});
    std::string error;
    const std::vector<std::string> to = {"temp@c.example"};
    const MailResult result =
        SendMail("TTAA", "x", nullptr, nullptr, to, nullptr, true, {&settings, &window, 0, {}});
    EXPECT_EQ(Said(error, result), row.code);
    // A refused login is told apart from a refused message: no retry helps until .netrc does.
    if (result.failure) EXPECT_EQ(result.failure->errorCode(), ErrorCode::LoginRefused);
    EXPECT_EQ(FileExists(dir / "msg-1.eml"), row.code == 0);
    for (const std::string& shown : {error, window.attempts.empty() ? std::string() : window.attempts[0].text()}) {
      EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
      EXPECT_EQ(shown.find("station:"), std::string::npos) << shown;
    }
    if (row.code != 0) {
      EXPECT_EQ(error.rfind("Сервер отказал: 5", 0), 0u) << error;
    }
  }
}

TEST(MailClientChoice, ClientsThatCannotLoadGiveMinusOne) {
  TempDir dir;
  struct Row {
    const char* name;
    std::function<void(Settings&)> set;
    std::string error;
  };
  const std::vector<Row> rows = {
      {"unknown client", [](Settings& s) { s.MailClient = "lotus"; }, "Неизвестная почтовая программа в [MAIL] Client: «lotus»."},
      {"smtp without a server", [](Settings& s) { s.MailClient = "smtp"; s.SMTPServer = ""; },
       "Не задан почтовый сервер ([MAIL] SMTPServer)."},
      {"smtp with another scheme", [](Settings& s) { s.MailClient = "smtp"; s.SMTPServer = "file:///etc/passwd"; },
       "Адрес почтового сервера ([MAIL] SMTPServer) должен начинаться с smtp:// или smtps://."},
      {"password in the server setting",
       [](Settings& s) { s.MailClient = "smtp"; s.SMTPServer = "smtp://station:Secret42@mail.ugms.example"; },
       "Имя и пароль для почтового сервера задаются только в файле .netrc, не в [MAIL] SMTPServer."},
      {"smtp without a sender", [](Settings& s) { s.MailClient = "smtp"; s.SMTPServer = "smtp://127.0.0.1"; s.SMTPFrom = ""; },
       "Не задан адрес отправителя ([MAIL] SMTPFrom)."},
      {"outbox without a folder", [](Settings& s) { s.MailClient = "outbox"; s.OutboxPath = ""; },
       "Не задана папка исходящей почты ([MAIL] OutboxPath)."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Settings settings;
    settings.SMTPFrom = "station@ugms.example";
    row.set(settings);
    FakeComposeUi window;
    window.steps.push_back({true, nullptr});
    std::string error;
    const std::vector<std::string> to = {"temp@c.example"};
    EXPECT_EQ(Said(error, SendMail("TTAA", "x", nullptr, nullptr, to, nullptr, true, {&settings, &window, 0, {}})), -1);
    EXPECT_EQ(error, row.error);
    EXPECT_TRUE(window.shown.empty());  // nothing is shown for a client that is not there
  }
  const std::vector<std::string> to = {"temp@c.example"};
  EXPECT_EQ(SendMail("TTAA", "x", nullptr, nullptr, to, nullptr, true, MailSession{}).code(), -1);
}

}  // namespace
}  // namespace varsel
