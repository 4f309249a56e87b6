// The xdg-email client: the stand-in xdg-email of this folder, first on PATH, records the
// arguments it was started with, so the test sees exactly what a desktop mail client would get.
#include <gtest/gtest.h>

#include <cstdlib>

#include "mail/send_mail.h"
#include "mail_test_support.h"
#include "support/test_support.h"
#include "util/fileio.h"

namespace varsel {
namespace {

using test::Fixture;
using test::Said;
using test::ScopedEnv;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

std::vector<std::string> LoggedArguments(const std::string& log) {
  std::vector<std::string> args;
  const std::string bytes = ReadBytes(log);
  size_t start = 0;
  for (size_t end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', start)) {
    args.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

class XdgEmail : public ::testing::Test {
 protected:
  XdgEmail()
      : path_("PATH", Fixture("mail") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")),
        log_("XDG_EMAIL_LOG", dir_ / "args"),
        status_("XDG_EMAIL_STATUS", "0") {
    settings_.MailClient = "xdg-email";
  }
  TempDir dir_;
  ScopedEnv path_, log_, status_;
  Settings settings_;
};

TEST_F(XdgEmail, EveryFieldIsItsOwnArgumentAndNoShellSeesIt) {
  const std::string marker = dir_ / "shell-ran";
  // Quotes, a command substitution and a command separator: a shell would run `touch`.
  const Bytes subject = Win1251("ТЕМП \"27612\" $(touch ") + marker + "); touch " + marker + " `touch " + marker + "`";
  const Bytes body = Win1251("ТТАА 73001 27612\r\nNNNN");
  const std::string bufr = dir_ / "A_IUKA01UUWW140600.bufr";
  WriteBytes(bufr, "BUFR7777");
  const std::vector<std::string> to = {"temp@meteo-centre.example"}, cc = {"a@x", "b@y"}, bcc = {"c@z"},
                                  files = {bufr};
  ASSERT_EQ(SendMail(subject, body, &bcc, &cc, to, &files, true, {&settings_}).code(), 0);
  EXPECT_FALSE(FileExists(marker));
  EXPECT_EQ(LoggedArguments(dir_ / "args"),
            (std::vector<std::string>{"--utf8", "--subject",
                                      "ТЕМП \"27612\" $(touch " + marker + "); touch " + marker + " `touch " + marker + "`",
                                      "--body", "ТТАА 73001 27612\r\nNNNN", "--cc", "a@x", "--cc", "b@y", "--bcc", "c@z",
                                      "--attach", bufr, "temp@meteo-centre.example"}));
}

TEST_F(XdgEmail, TheWindowKeepsTakingEventsWhileTheComposerIsOpen) {
  ScopedEnv sleep("XDG_EMAIL_SLEEP", "0.4");
  int rounds = 0;
  MailSession session{&settings_};
  session.processEvents = [&rounds] { ++rounds; };
  const std::vector<std::string> to = {"temp@meteo-centre.example"};
  ASSERT_EQ(SendMail("TTAA", "x", nullptr, nullptr, to, nullptr, true, session).code(), 0);
  EXPECT_GT(rounds, 5);  // the window was served all along, not blocked until the client ended
}

TEST_F(XdgEmail, EmptyFieldsAreLeftOutAndTheComposerGetsNoEmptyAddress) {
  const std::vector<std::string> to = {""};
  ASSERT_EQ(SendMail("", "", nullptr, nullptr, to, nullptr, true, {&settings_}).code(), 0);
  EXPECT_EQ(LoggedArguments(dir_ / "args"), std::vector<std::string>{"--utf8"});
}

TEST_F(XdgEmail, FailuresAndRefusals) {
  struct Row {
    const char* name;
    std::string exitStatus;
    std::vector<std::string> to;
    bool missingAttachment;
    int code;
    std::string error;
    bool started;
  };
  const std::vector<Row> rows = {
      {"xdg-email fails", "3", {"temp@c.example"}, false, MAPI_E_FAILURE, "xdg-email завершилась с кодом 3.", true},
      {"address read as an option", "0", {"--attach=/etc/shadow"}, false, MAPI_E_INVALID_RECIPS,
       "Недопустимый адрес получателя: «--attach=/etc/shadow».", false},
      {"line break in an address", "0", {"a@x\nb"}, false, MAPI_E_INVALID_RECIPS,
       "Недопустимый адрес получателя: «a@x?b».", false},
      {"attachment gone", "0", {"temp@c.example"}, true, MAPI_E_ATTACHMENT_NOT_FOUND, "Не найдено вложение: ", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedEnv status("XDG_EMAIL_STATUS", row.exitStatus);
    std::remove((dir_ / "args").c_str());
    const std::vector<std::string> files = {dir_ / "gone.bufr"};
    std::string error;
    EXPECT_EQ(Said(error, SendMail("TTAA", "", nullptr, nullptr, row.to, row.missingAttachment ? &files : nullptr, true,
                       {&settings_, nullptr, 0, {}})),
              row.code);
    EXPECT_EQ(error, row.missingAttachment ? row.error + files[0] : row.error);
    EXPECT_EQ(FileExists(dir_ / "args"), row.started);
  }
}

TEST_F(XdgEmail, MissingProgramMeansTheClientCannotLoad) {
  ScopedEnv path("PATH", dir_.path());
  std::string error;
  const std::vector<std::string> to = {"temp@c.example"};
  EXPECT_EQ(Said(error, SendMail("TTAA", "x", nullptr, nullptr, to, nullptr, true, {&settings_, nullptr, 0, {}})), -1);
  EXPECT_EQ(error, "Программа xdg-email не установлена (пакет xdg-utils).");
}

}  // namespace
}  // namespace varsel
