// The message text on the wire: line ends, encodings, and the refusal of anything that could
// start a header of its own.
#include <gtest/gtest.h>

#include <functional>

#include "mail/outgoing_mail.h"

namespace varsel {
namespace {

TEST(MimeText, EveryLineEndBecomesCrLf) {
  struct Row {
    const char* name;
    std::string in, out;
  };
  const std::vector<Row> rows = {
      {"bare LF", "TTAA\nNNNN\n", "TTAA\r\nNNNN\r\n"},
      {"CR LF kept", "TTAA\r\nNNNN", "TTAA\r\nNNNN"},
      {"lone CR", "TTAA\rNNNN", "TTAA\r\nNNNN"},
      {"CR CR LF is two line ends", "a\r\r\nb", "a\r\n\r\nb"},
      {"LF CR is two line ends", "a\n\rb", "a\r\n\r\nb"},
      {"no line end", "83746", "83746"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(NormalizeLineEnds(row.in), row.out);
  }
}

TEST(MimeText, QuotedPrintableEscapesWhatCouldBeMisread) {
  struct Row {
    const char* name;
    std::string in, out;
  };
  const std::vector<Row> rows = {
      {"plain text unchanged", "TTAA 73001 83746", "TTAA 73001 83746"},
      {"equals sign", "a=b", "a=3Db"},
      {"space before a line end", "a \r\nb\t", "a=20\r\nb=09"},
      {"Cyrillic bytes", Win1251("СЛОЙ"), "=D1=CB=CE=C9"},
      {"inner spaces stay", "99017 25838", "99017 25838"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(QuotedPrintable(row.in), row.out);
  }
}

TEST(MimeText, QuotedPrintableLinesStayWithinSeventySixCharacters) {
  const std::string longLine = std::string(200, 'Z') + Win1251("ЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯ");
  const std::string qp = QuotedPrintable(longLine + "\r\n" + longLine);
  size_t start = 0;
  while (start < qp.size()) {
    size_t end = qp.find("\r\n", start);
    if (end == std::string::npos) end = qp.size();
    EXPECT_LE(end - start, 76u) << qp.substr(start, end - start);
    start = end + 2;
  }
}

TEST(MimeText, Base64MatchesTheStandardVectors) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [in, out] : rows) {
    SCOPED_TRACE(in);
    EXPECT_EQ(Base64(in), out);
  }
  EXPECT_EQ(Base64(std::string(60, '\xFF'), 76), std::string(76, '/') + "\r\n" + std::string(4, '/') + "\r\n");
}

TEST(MimeText, LongRussianSubjectSplitsIntoShortEncodedWords) {
  const Bytes subject = Win1251("Бюллетень BUFR TEMP станции 27612 за 14 декабря 2026 года, срок 06 ВСВ, исправленный");
  const std::string encoded = EncodeHeaderWords(subject);
  size_t start = 0;
  int words = 0;
  while (start < encoded.size()) {
    size_t end = encoded.find("\r\n ", start);
    if (end == std::string::npos) end = encoded.size();
    const std::string word = encoded.substr(start, end - start);
    EXPECT_LE(word.size(), 75u) << word;
    EXPECT_EQ(word.rfind("=?windows-1251?B?", 0), 0u) << word;
    ++words;
    start = end + 3;
  }
  EXPECT_GT(words, 1);
}

TEST(MimeText, DateIsInTheInternetFormat) {
  EXPECT_EQ(RfcDate(0), "Thu, 01 Jan 1970 00:00:00 +0000");
  EXPECT_EQ(RfcDate(1797228300), "Mon, 14 Dec 2026 06:05:00 +0000");
}

TEST(MimeAddresses, OperatorListSplitsOnCommaAndSemicolon) {
  struct Row {
    const char* name;
    std::string in;
    std::vector<std::string> out;
  };
  const std::vector<Row> rows = {
      {"one", "temp@meteo-centre.example", {"temp@meteo-centre.example"}},
      {"comma and semicolon, blanks around", " a@x , b@y;c@z ", {"a@x", "b@y", "c@z"}},
      {"empty pieces dropped", ";, ,a@x,,", {"a@x"}},
      {"empty", "", {}},
      {"line break stays for the check to refuse", "a@x\r\nRCPT TO:<e@v>", {"a@x\r\nRCPT TO:<e@v>"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SplitAddressList(row.in), row.out);
  }
}

TEST(MimeAddresses, MapiAddressesLoseTheirPrefixAndEmptyOnesGo) {
  MapiRecipDesc r[4];
  r[0] = {0, MAPI_TO, "", "SMTP:", 0, nullptr};
  r[1] = {0, MAPI_TO, "temp@c.example", "SMTP:temp@c.example", 0, nullptr};
  r[2] = {0, MAPI_CC, "a@x; b@y", "smtp:a@x; b@y", 0, nullptr};
  r[3] = {0, MAPI_BCC, "arch@x", nullptr, 0, nullptr};
  MapiFileDesc f[1];
  f[0].lpszPathName = "/data/IUKA01.bufr";
  f[0].lpszFileName = "IUKA01.bufr";
  MapiMessage m;
  m.lpszSubject = "S";
  m.nRecipCount = 4;
  m.lpRecips = r;
  m.nFileCount = 1;
  m.lpFiles = f;
  OutgoingMail mail = MailFromMapi(m);
  EXPECT_EQ(mail.subject, "S");
  EXPECT_EQ(mail.body, "");
  EXPECT_EQ(mail.to, std::vector<std::string>{"temp@c.example"});
  EXPECT_EQ(mail.cc, (std::vector<std::string>{"a@x", "b@y"}));
  EXPECT_EQ(mail.bcc, std::vector<std::string>{"arch@x"});
  ASSERT_EQ(mail.attachments.size(), 1u);
  EXPECT_EQ(mail.attachments[0].path, "/data/IUKA01.bufr");
  EXPECT_EQ(mail.attachments[0].name, "IUKA01.bufr");
}

TEST(MimeRefusals, NothingFromAFieldCanStartAHeaderOrCommand) {
  struct Row {
    const char* name;
    std::function<void(OutgoingMail&)> change;
    int code;
    std::string text;
  };
  const std::vector<Row> rows = {
      {"CR LF in the subject", [](OutgoingMail& m) { m.subject = "TTAA\r\nBcc: spy@evil.example"; },
       MAPI_E_FAILURE,
       "Тема письма содержит перевод строки или другой управляющий символ: «TTAA??Bcc: spy@evil.example»."},
      {"bare LF in the subject", [](OutgoingMail& m) { m.subject = Win1251("СЛОЙ\nX-Evil: 1"); }, MAPI_E_FAILURE,
       "Тема письма содержит перевод строки или другой управляющий символ: «СЛОЙ?X-Evil: 1»."},
      {"SMTP command in a main address", [](OutgoingMail& m) { m.to = {"a@x\r\nRCPT TO:<spy@evil.example>"}; },
       MAPI_E_INVALID_RECIPS, "Недопустимый адрес получателя: «a@x??RCPT TO:<spy@evil.example>»."},
      {"angle bracket closes the envelope path", [](OutgoingMail& m) { m.cc = {"a@x> NOTIFY=NEVER"}; },
       MAPI_E_INVALID_RECIPS, "Недопустимый адрес получателя: «a@x> NOTIFY=NEVER»."},
      {"Cyrillic in an address", [](OutgoingMail& m) { m.bcc = {Win1251("почта@центр")}; }, MAPI_E_INVALID_RECIPS,
       "Недопустимый адрес получателя: «почта@центр»."},
      {"LF in an attachment name", [](OutgoingMail& m) { m.attachments = {{"/tmp/a", "a\nContent-Type: text/html"}}; },
       MAPI_E_ATTACHMENT_OPEN_FAILURE, "Имя вложенного файла содержит управляющий символ: «a?Content-Type: text/html»."},
      {"no recipient", [](OutgoingMail& m) { m.to.clear(); }, MAPI_E_FAILURE, "Не указан ни один получатель."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OutgoingMail mail;
    mail.subject = "IUKA01 UUWW 140600";
    mail.to = {"bufr@meteo-centre.example"};
    row.change(mail);
    MailEnvelope env{"station@ugms.example", RfcDate(0), "<1@ugms.example>", false};
    try {
      BuildMimeMessage(mail, env);
      ADD_FAILURE() << "not refused";
    } catch (const VarselError& e) {
      EXPECT_EQ(e.code(), row.code);
      EXPECT_EQ(std::string(e.what()), row.text);
    }
  }
}

TEST(MimeRefusals, SenderFromTheSettingsIsCheckedToo) {
  OutgoingMail mail;
  mail.to = {"bufr@meteo-centre.example"};
  MailEnvelope env{"station@ugms.example\r\nX-Evil: 1", RfcDate(0), "<1@x>", false};
  try {
    BuildMimeMessage(mail, env);
    ADD_FAILURE() << "not refused";
  } catch (const VarselError& e) {
    EXPECT_EQ(std::string(e.what()), "Недопустимый адрес отправителя: «station@ugms.example??X-Evil: 1».");
  }
}

TEST(MimeMessage, PlainMessageHasItsHeadersAndNoBareLineFeed) {
  OutgoingMail mail;
  mail.subject = "TTAA 14061 27612";
  mail.body = "TTAA 73001 83746 99017=\nNNNN\n";
  mail.to = {"temp@c.example"};
  mail.cc = {"a@x", "b@y"};
  mail.bcc = {"hidden@z"};
  MailEnvelope env{"station@ugms.example", "Mon, 14 Dec 2026 06:05:00 +0000", "<m1@ugms.example>", false};
  const std::string text = BuildMimeMessage(mail, env);
  EXPECT_EQ(text,
            "Date: Mon, 14 Dec 2026 06:05:00 +0000\r\n"
            "From: station@ugms.example\r\n"
            "To: temp@c.example\r\n"
            "Cc: a@x,\r\n b@y\r\n"
            "Subject: TTAA 14061 27612\r\n"
            "Message-ID: <m1@ugms.example>\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=windows-1251\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n"
            "\r\n"
            "TTAA 73001 83746 99017=3D\r\nNNNN\r\n");
  env.bccHeader = true;
  EXPECT_NE(BuildMimeMessage(mail, env).find("Bcc: hidden@z\r\n"), std::string::npos);
}

}  // namespace
}  // namespace varsel
