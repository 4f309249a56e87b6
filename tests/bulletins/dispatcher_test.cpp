// The send dispatcher: what each button hands to the mail client or the sending folder,
// the recipients' rules, the BUFR run inputs, the failure messages and the NNN advance.
#include "bulletins/dispatcher.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/settings.h"
#include "station_fixture.h"
#include "util/cp1251.h"
#include "util/fileio.h"

namespace varsel {
namespace {

using test::Station;

struct SentMail {
  std::string subject, body;
  std::optional<std::vector<std::string>> bcc, cc, attachments;
  std::vector<std::string> to;
  bool dialog = false;
  bool inProgressDuringCall = false;
};

struct RunInputs {
  bool ab = false;
  std::string heading, seqNum;
  uint16_t updateSeq = 0, radiosondeType = 0;
};

// A dispatcher context over the fixture station, with the mail client and the product run
// replaced by recorders.
struct Desk {
  Station station;
  FixedClock clock{test::At(2026, 12, 14, 6, 40)};
  bool mailInProgress = false, closeRequested = false, ascVarChanged = false;
  bool terminated = false;
  int mailResult = 0;
  bool productResult = true;
  bool productSetsPath = true;
  std::vector<SentMail> sent;
  std::vector<RunInputs> runs;
  SendContext ctx{station.st, *station.rec, station.dialogs, clock};

  Desk() {
    station.PutFixture(".KN4", "26063-four-parts.KN4");
    station.PutFixture(".LAYER", "26063-arvk1.LAYER");
    ctx.raRaPosition = 3;  // 58:МРЗ-3АК1 for the ARVK 1 station
    ctx.mailInProgress = &mailInProgress;
    ctx.closeRequested = &closeRequested;
    ctx.ascVarChanged = &ascVarChanged;
    ctx.terminate = [this] { terminated = true; };
    ctx.sendMail = [this](const std::string& subject, const std::string& body,
                          const std::vector<std::string>* bcc,
                          const std::vector<std::string>* cc,
                          const std::vector<std::string>& to,
                          const std::vector<std::string>* att, bool dialog, const MailParent&) {
      SentMail m{subject, body, {}, {}, {}, to, dialog, mailInProgress};
      if (bcc) m.bcc = *bcc;
      if (cc) m.cc = *cc;
      if (att) m.attachments = *att;
      sent.push_back(m);
      return mailResult;
    };
    ctx.makeBufrProduct = [this](SoundingRecord& rec, OperatorDialogs&, const Clock&) {
      runs.push_back({rec.BufrAB, rec.BufrHeading, rec.BufrSeqNum, rec.BufrUpdateSeq,
                      rec.RadiosondeType});
      if (productSetsPath) {
        rec.BufrFilePath = station.dir / ("A_" + rec.BufrSeqNum + ".bin");
        test::WriteBytes(rec.BufrFilePath, "BUFR...7777");
      }
      return productResult;
    };
  }
  Settings& st() { return station.st; }
  std::vector<std::string> Texts() const { return station.dialogs.Texts(); }
};

using Strings = std::vector<std::string>;

TEST(Dispatcher, TempPartsAndLayerGoToTheTempRecipientsWithTheDialog) {
  struct Row {
    int tag;
    const char* subject;
    const char* bodyStart;
  } rows[] = {
      {kTagTTAA, "TTAA 1406 26063 ", "USRS01 RUMS 140600 \r\r\nTTAA 14061 26063"},
      {kTagTTBB, "TTBB 1406 26063 ", "UKRS01 RUMS 140600 \r\r\nTTBB 1406/ 26063"},
      {kTagTTCC, "TTCC 1406 26063 ", "ULRS01 RUMS 140600 \r\r\nTTCC"},
      {kTagTTDD, "TTDD 1406 26063 ", "UERS01 RUMS 140600 \r\r\nTTDD"},
      {kTagLayer, "СЛОЙ 14.12.2026 06 26063 ", "UXRS45 RUMS 140600 \r\r\nСЛОЙ"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tag);
    Desk d;
    EXPECT_EQ(btnSendClick(r.tag, d.ctx), SendOutcome::Delivered);
    ASSERT_EQ(d.sent.size(), 1u);
    const SentMail& m = d.sent[0];
    EXPECT_EQ(Cp1251ToUtf8(m.subject), r.subject);
    EXPECT_EQ(Cp1251ToUtf8(m.body).substr(0, std::string(r.bodyStart).size()), r.bodyStart);
    EXPECT_EQ(m.to, Strings{"temp@rums.meteo.example"});
    EXPECT_EQ(m.cc, Strings{"archive@spb.meteo.example"});
    EXPECT_FALSE(m.bcc.has_value());
    EXPECT_FALSE(m.attachments.has_value());
    EXPECT_TRUE(m.dialog);
    EXPECT_TRUE(m.inProgressDuringCall);
    EXPECT_FALSE(d.mailInProgress);
    EXPECT_FALSE(d.ascVarChanged);  // TEMP parts never step NNN
    EXPECT_TRUE(d.Texts().empty());
  }
}

TEST(Dispatcher, RecipientRules) {
  struct Row {
    const char* name;
    int tag;
    std::string to, cc0, cc1;
    Strings wantTo;
    std::optional<Strings> wantCc;
  } rows[] = {
      {"empty MailToT is still one recipient", kTagTTAA, "", "", "", Strings{""}, std::nullopt},
      {"CCToT1 without CCToT0 is not used", kTagLayer, "t@x", "", "c1@x", Strings{"t@x"},
       std::nullopt},
      {"both copies", kTagTTCC, "t@x", "c0@x", "c1@x", Strings{"t@x"}, Strings{"c0@x", "c1@x"}},
      {"BUFR: empty MailToB", kTagBufrAB, "", "", "", Strings{""}, std::nullopt},
      {"BUFR: CCToB1 without CCToB0", kTagBufrABCD, "b@x", "", "c1@x", Strings{"b@x"},
       std::nullopt},
      {"BUFR: both copies", kTagBufrAB, "b@x", "c0@x", "c1@x", Strings{"b@x"},
       Strings{"c0@x", "c1@x"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Desk d;
    bool bufr = r.tag >= kTagBufrAB;
    (bufr ? d.st().MailToB : d.st().MailToT) = r.to;
    (bufr ? d.st().CCToB0 : d.st().CCToT0) = r.cc0;
    (bufr ? d.st().CCToB1 : d.st().CCToT1) = r.cc1;
    btnSendClick(r.tag, d.ctx);
    ASSERT_EQ(d.sent.size(), 1u);
    EXPECT_EQ(d.sent[0].to, r.wantTo);
    EXPECT_EQ(d.sent[0].cc, r.wantCc);
  }
}

TEST(Dispatcher, BufrRunInputsHeadingSubjectAndAttachment) {
  struct Row {
    const char* name;
    int tag;
    bool bbbOn, correction;
    const char* bbbText;
    int letter;
    const char* heading;
    const char* subject;
    uint16_t updateSeq;
  } rows[] = {
      {"AB, indicator off", kTagBufrAB, false, false, "", 0, "IUKN01 RUMS 140600 ",
       "BUFR AB 1406 26063 ", 0},
      {"ABCD, RRA", kTagBufrABCD, true, false, "RRA", 0, "IUSN01 RUMS 140600 RRA",
       "BUFR ABCD 1406 26063 RRA", 0},
      {"AB, CCC", kTagBufrAB, true, true, "CCC", 2, "IUKN01 RUMS 140600 CCC",
       "BUFR AB 1406 26063 CCC", 3},
      {"AB, CCZ", kTagBufrAB, true, true, "CCZ", 25, "IUKN01 RUMS 140600 CCZ",
       "BUFR AB 1406 26063 CCZ", 26},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Desk d;
    d.st().NNN = 7;
    d.ctx.bbbOn = r.bbbOn;
    d.ctx.bbbCorrection = r.correction;
    d.ctx.bbbText = r.bbbText;
    d.ctx.bbbLetter = r.letter;
    d.station.rec->BufrFilePath = "/stale/path";
    EXPECT_EQ(btnSendClick(r.tag, d.ctx), SendOutcome::Delivered);
    ASSERT_EQ(d.runs.size(), 1u);
    EXPECT_EQ(d.runs[0].ab, r.tag == kTagBufrAB);
    EXPECT_EQ(d.runs[0].heading, r.heading);
    EXPECT_EQ(d.runs[0].seqNum, "007");
    EXPECT_EQ(d.runs[0].updateSeq, r.updateSeq);
    EXPECT_EQ(d.runs[0].radiosondeType, 58);
    ASSERT_EQ(d.sent.size(), 1u);
    EXPECT_EQ(d.sent[0].subject, r.subject);
    EXPECT_EQ(d.sent[0].body, "");
    EXPECT_EQ(d.sent[0].attachments, Strings{d.station.dir / "A_007.bin"});
    EXPECT_EQ(d.st().NNN, 8u);
    EXPECT_TRUE(d.ascVarChanged);
  }
}

TEST(Dispatcher, RadiosondeCodeBySystemAndSelection) {
  struct Row {
    const char* name;
    int system;
    bool raRaOn;
    int position;
    std::optional<uint16_t> wantType;  // nothing: the click does nothing at all
  } rows[] = {
      {"system 2, list off: code 0", 2, false, 3, 0},
      {"system 3, list off: code 0", 3, false, 3, 0},
      {"system 5, list off: code 0 even with no selection", 5, false, -1, 0},
      {"system 2, list on: the selection", 2, true, 3, 58},
      {"system 3, list on: second list", 3, true, 3, 88},
      {"system 1, list off: the restored selection", 1, false, 0, 16},
      {"system 7, list off: second list", 7, false, 5, 90},
      {"system 4, no selection: nothing", 4, true, -1, std::nullopt},
      {"system 0, no selection, list off: nothing", 0, false, -1, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Desk d;
    d.station.rec->SoundingSystem = static_cast<uint8_t>(r.system);
    d.st().RaRaOn = r.raRaOn;
    d.ctx.raRaPosition = r.position;
    d.station.rec->BufrFilePath = "/kept";
    SendOutcome o = btnSendClick(kTagBufrABCD, d.ctx);
    if (!r.wantType) {
      EXPECT_EQ(o, SendOutcome::Abandoned);
      EXPECT_TRUE(d.runs.empty());
      EXPECT_TRUE(d.sent.empty());
      EXPECT_TRUE(d.Texts().empty());
      EXPECT_EQ(d.station.rec->BufrFilePath, "/kept");  // untouched
      EXPECT_EQ(d.st().NNN, 0u);
      continue;
    }
    ASSERT_EQ(d.runs.size(), 1u);
    EXPECT_EQ(d.runs[0].radiosondeType, *r.wantType);
  }
}

TEST(Dispatcher, FailuresAndWhatTheyLeave) {
  struct Row {
    const char* name;
    int tag;
    bool productResult, productSetsPath;
    int mailResult;
    bool closeRequested;
    Strings messages;
    SendOutcome outcome;
    bool terminated;
  } rows[] = {
      {"product run fails with a path", kTagBufrAB, false, true, 0, false, {"Ошибка BUFR!"},
       SendOutcome::Failed, false},
      {"product run fails without a path", kTagBufrAB, false, false, 0, false, {},
       SendOutcome::Abandoned, false},
      {"mail client refuses BUFR", kTagBufrABCD, true, true, 2, false, {"Ошибка отправки!"},
       SendOutcome::Failed, false},
      {"operator cancels TEMP", kTagTTBB, true, true, 1, false, {"Ошибка отправки!"},
       SendOutcome::Failed, false},
      {"failure after a close request ends the program", kTagTTAA, true, true, 2, true,
       {"Ошибка отправки!"}, SendOutcome::Failed, true},
      {"no client", kTagLayer, true, true, -1, false, {"Ошибка отправки!"}, SendOutcome::Failed,
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Desk d;
    d.st().NNN = 41;
    d.productResult = r.productResult;
    d.productSetsPath = r.productSetsPath;
    d.mailResult = r.mailResult;
    d.closeRequested = r.closeRequested;
    EXPECT_EQ(btnSendClick(r.tag, d.ctx), r.outcome);
    EXPECT_EQ(d.Texts(), r.messages);
    EXPECT_EQ(d.terminated, r.terminated);
    EXPECT_EQ(d.st().NNN, 41u);  // a failed delivery reuses its number next time
    EXPECT_FALSE(d.ascVarChanged);
    EXPECT_FALSE(d.mailInProgress);
  }
}

TEST(Dispatcher, SequenceNumberAdvancesOnlyAfterDeliveryAndWraps) {
  Desk d;
  d.st().NNN = 998;
  btnSendClick(kTagBufrAB, d.ctx);
  btnSendClick(kTagBufrAB, d.ctx);
  btnSendClick(kTagBufrABCD, d.ctx);
  ASSERT_EQ(d.runs.size(), 3u);
  EXPECT_EQ(d.runs[0].seqNum, "998");
  EXPECT_EQ(d.runs[1].seqNum, "999");
  EXPECT_EQ(d.runs[2].seqNum, "000");
  EXPECT_EQ(d.st().NNN, 1u);
  d.mailResult = 2;
  btnSendClick(kTagBufrAB, d.ctx);
  d.mailResult = 0;
  btnSendClick(kTagBufrAB, d.ctx);
  EXPECT_EQ(d.runs[3].seqNum, "001");
  EXPECT_EQ(d.runs[4].seqNum, "001");  // the failed attempt's number is used again
  EXPECT_EQ(d.st().NNN, 2u);
}

TEST(Dispatcher, FolderDeliveryWhenBufrIsNotMailed) {
  struct Row {
    const char* name;
    bool folderSet, folderMissing;
    Strings messages;
  } rows[] = {
      {"copied into the sending folder", true, false, {}},
      {"no sending folder: stored only", false, false, {}},
      {"copy fails", true, true, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Desk d;
    d.st().SendingEMail = false;
    d.st().NNN = 12;
    std::string folder = d.station.dir / "send/";
    if (r.folderSet) {
      d.st().SendingBUFRPath = r.folderMissing ? d.station.dir / "gone/" : folder;
      if (!r.folderMissing) test::WriteBytes(folder + "old.bin", "");
    }
    btnSendClick(kTagBufrAB, d.ctx);
    EXPECT_TRUE(d.sent.empty());  // no mail in this mode
    EXPECT_EQ(d.st().NNN, 13u);    // advances whatever the copy did
    EXPECT_TRUE(d.ascVarChanged);
    if (r.folderMissing) {
      EXPECT_EQ(d.Texts(), Strings{"Ошибка копирования в папку:" + d.st().SendingBUFRPath});
    } else {
      EXPECT_TRUE(d.Texts().empty());
    }
    if (r.folderSet && !r.folderMissing) {
      EXPECT_EQ(test::ReadBytes(folder + "A_012.bin"), "BUFR...7777");
    }
  }
}

}  // namespace
}  // namespace varsel
