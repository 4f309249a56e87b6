// The send dispatcher: what each product hands to the mail client or the sending folder, the
// recipients' rules, the BUFR request, the failure messages and the NNN advance it reports.
#include "bulletins/dispatcher.h"
#include "station/config.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <optional>

#include "station/settings.h"
#include "station_fixture.h"
#include "support/fixed_clock.h"
#include "util/cp1251.h"
#include "util/fileio.h"

namespace varsel {
namespace {

using test::Station;

// One call to the mail client, copied whole so that a test can check it after Send returns. The
// three optional lists keep a null pointer apart from an empty list: nullopt means the dispatcher
// passed no list.
struct SentMail {
  std::string subject, body;
  std::optional<std::vector<std::string>> bcc, cc, attachments;
  std::vector<std::string> to;
  bool dialog = false;
};

// The parts of a BufrRequest the tests check, copied out because the request is only lent to the
// recorder by reference. ab is false for every kind other than BufrKind::AB.
struct RunInputs {
  bool ab = false;
  std::string heading, seqNum;
  uint16_t updateSeq = 0, radiosondeType = 0;
};

// The dispatcher over the fixture station, with the mail client and the product run replaced
// by recorders, and a desk's sequence number that a delivered BUFR bulletin uses up.
struct Desk {
  // The order of these members matters: the dispatcher's initializer uses station and clock, so
  // both must be declared, and thus constructed, before it.
  Station station;
  FixedClock clock{test::At(2026, 12, 14, 6, 40)};
  Dispatcher dispatcher{station.st, station.dialogs, clock, true};
  // What the mail recorder answers, turned into a result by MailResultOf. The tests below use 0
  // for delivered, 1 for the operator's cancel, and 2 and -1 for failures.
  int mailResult = 0;
  // Whether the recorded run reports itself ready. It is separate from productSetsPath because a
  // failed run ends differently with a path (Failed, with a message) and without one (Cancelled,
  // silent).
  bool productResult = true;
  bool productSetsPath = true;
  std::vector<SentMail> sent;
  std::vector<RunInputs> runs;
  // The request's other fields.
  Bbb bbb;
  // Index into the radiosonde list, from 0; -1 stands for no selection. The same index gives
  // another code in the second list: 3 is 58 in the first and 88 in the second.
  int position = 3;  // 58:МРЗ-3АК1 for the ARVK 1 station
  unsigned nnn = 0;
  bool advanced = false;

  // Both recorders capture this, so a Desk has to stay where it was built: in a copy they would go
  // on writing to the first object. The tests therefore make a fresh local Desk for each row.
  Desk() {
    station.PutFixture(".KN4", "26063-four-parts.KN4");
    station.PutFixture(".LAYER", "26063-arvk1.LAYER");
    // The pointers are followed during the call and the lists copied, so nothing in sent depends
    // on the caller's vectors. A null pointer leaves the optional empty.
    dispatcher.sendMail = [this](const std::string& subject, const std::string& body,
                                 const std::vector<std::string>* bcc,
                                 const std::vector<std::string>* cc,
                                 const std::vector<std::string>& to,
                                 const std::vector<std::string>* att, bool dialog,
                                 const MailSession&) {
      SentMail m{subject, body, {}, {}, {}, to, dialog};
      if (bcc) m.bcc = *bcc;
      if (cc) m.cc = *cc;
      if (att) m.attachments = *att;
      sent.push_back(m);
      return MailResultOf(mailResult);
    };
    dispatcher.makeBufrProduct = [this](const BufrRequest& request, SoundingRecord&,
                                        OperatorDialogs&, const Clock&) {
      const BufrEnvelope& e = request.envelope;
      // Recorded before the outcome is decided, so a run that fails, or whose mail is refused
      // later, still shows which number and heading it was given.
      runs.push_back({request.kind == BufrKind::AB, e.BufrHeading, e.BufrSeqNum, e.BufrUpdateSeq,
                      request.RadiosondeType});
      BufrProduct product;
      // A real file goes with the path, since folder delivery has to copy it. The name carries the
      // sequence number: number 7 gives A_007.bin. The file is written even when productResult is
      // false.
      if (productSetsPath) {
        product.path = station.dir / ("A_" + e.BufrSeqNum + ".bin");
        test::WriteBytes(product.path, "BUFR...7777");
      }
      product.ready = productResult;
      return product;
    };
  }
  // Plays the desk's part around the dispatcher: passes the current selection, then steps NNN only
  // for a BUFR product that was delivered. TEMP parts and the layer bulletin leave the number
  // alone, as does a BUFR bulletin that failed or was cancelled.
  SendOutcome Send(Product product) {
    SendOutcome o = dispatcher.Send({product, bbb, position, nnn}, *station.rec);
    if (IsBufr(product) && o.status == SendStatus::Delivered) {
      nnn = NextSequenceNumber(nnn);
      advanced = true;
    }
    // Empty notices are dropped, so that Texts().empty() means the operator saw nothing.
    if (!o.notice.empty()) notices.push_back(o.notice);
    return o;
  }
  Settings& st() { return station.st; }
  // What the operator saw: the boxes of the product run, then the outcome's notices.
  std::vector<std::string> Texts() const {
    // Over several sends this is not the order of time: the boxes of all the runs come first, then
    // all the notices.
    std::vector<std::string> all = station.dialogs.Texts();
    all.insert(all.end(), notices.begin(), notices.end());
    return all;
  }
  std::vector<std::string> notices;
};

using Strings = std::vector<std::string>;

// Each row takes a new Desk, so sent holds just that product's mail. Subjects end in a space even
// with no indicator after the station number, and the expected strings keep it.
TEST(Dispatcher, TempPartsAndLayerGoToTheTempRecipientsWithTheDialog) {
  struct Row {
    Product tag;
    const char* subject;
    const char* bodyStart;
  } rows[] = {
      {Product::TTAA, "TTAA 1406 26063 ", "USRS01 RUMS 140600 \r\r\nTTAA 14061 26063"},
      {Product::TTBB, "TTBB 1406 26063 ", "UKRS01 RUMS 140600 \r\r\nTTBB 1406/ 26063"},
      {Product::TTCC, "TTCC 1406 26063 ", "ULRS01 RUMS 140600 \r\r\nTTCC"},
      {Product::TTDD, "TTDD 1406 26063 ", "UERS01 RUMS 140600 \r\r\nTTDD"},
      {Product::Layer, "СЛОЙ 14.12.2026 06 26063 ", "UXRS45 RUMS 140600 \r\r\nСЛОЙ"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.tag));
    Desk d;
    EXPECT_EQ(d.Send(r.tag).status, SendStatus::Delivered);
    ASSERT_EQ(d.sent.size(), 1u);
    const SentMail& m = d.sent[0];
    // The mail carries CP1251 while the literals here are UTF-8. The body is converted before it
    // is cut, because the length of bodyStart counts UTF-8 bytes and a Cyrillic letter takes two
    // of them.
    EXPECT_EQ(Cp1251ToUtf8(m.subject), r.subject);
    EXPECT_EQ(Cp1251ToUtf8(m.body).substr(0, std::string(r.bodyStart).size()), r.bodyStart);
    EXPECT_EQ(m.to, Strings{"temp@rums.meteo.example"});
    EXPECT_EQ(m.cc, Strings{"archive@spb.meteo.example"});
    EXPECT_FALSE(m.bcc.has_value());
    EXPECT_FALSE(m.attachments.has_value());
    EXPECT_TRUE(m.dialog);
    EXPECT_FALSE(d.advanced);  // TEMP parts never step NNN
    EXPECT_TRUE(d.Texts().empty());
  }
}

// TEMP products and BUFR read separate sets of addresses, and both follow the same rules. An empty
// main address is passed on as one empty string, not as an empty list. The second copy counts only
// when the first is filled, so cc1 alone gives no copy list at all.
TEST(Dispatcher, RecipientRules) {
  struct Row {
    const char* name;
    Product tag;
    std::string to, cc0, cc1;
    Strings wantTo;
    std::optional<Strings> wantCc;
  } rows[] = {
      {"empty MailToT is still one recipient", Product::TTAA, "", "", "", Strings{""}, std::nullopt},
      {"CCToT1 without CCToT0 is not used", Product::Layer, "t@x", "", "c1@x", Strings{"t@x"},
       std::nullopt},
      {"both copies", Product::TTCC, "t@x", "c0@x", "c1@x", Strings{"t@x"}, Strings{"c0@x", "c1@x"}},
      {"BUFR: empty MailToB", Product::BufrAB, "", "", "", Strings{""}, std::nullopt},
      {"BUFR: CCToB1 without CCToB0", Product::BufrABCD, "b@x", "", "c1@x", Strings{"b@x"},
       std::nullopt},
      {"BUFR: both copies", Product::BufrAB, "b@x", "c0@x", "c1@x", Strings{"b@x"},
       Strings{"c0@x", "c1@x"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Desk d;
    bool bufr = IsBufr(r.tag);
    (bufr ? d.st().MailToB : d.st().MailToT) = r.to;
    (bufr ? d.st().CCToB0 : d.st().CCToT0) = r.cc0;
    (bufr ? d.st().CCToB1 : d.st().CCToT1) = r.cc1;
    d.Send(r.tag);
    ASSERT_EQ(d.sent.size(), 1u);
    EXPECT_EQ(d.sent[0].to, r.wantTo);
    EXPECT_EQ(d.sent[0].cc, r.wantCc);
  }
}

// Follows one BBB indicator through the request and the mail. The update number is 0 with no
// indicator or a delay, and the letter's index plus one for a correction: CCC has index 2 and
// gives 3, CCZ has index 25 and gives 26.
TEST(Dispatcher, BufrRunInputsHeadingSubjectAndAttachment) {
  struct Row {
    const char* name;
    Product tag;
    bool bbbOn, correction;
    const char* bbbText;
    int letter;
    const char* heading;
    const char* subject;
    uint16_t updateSeq;
  } rows[] = {
      {"AB, indicator off", Product::BufrAB, false, false, "", 0, "IUKN01 RUMS 140600 ",
       "BUFR AB 1406 26063 ", 0},
      {"ABCD, RRA", Product::BufrABCD, true, false, "RRA", 0, "IUSN01 RUMS 140600 RRA",
       "BUFR ABCD 1406 26063 RRA", 0},
      {"AB, CCC", Product::BufrAB, true, true, "CCC", 2, "IUKN01 RUMS 140600 CCC",
       "BUFR AB 1406 26063 CCC", 3},
      {"AB, CCZ", Product::BufrAB, true, true, "CCZ", 25, "IUKN01 RUMS 140600 CCZ",
       "BUFR AB 1406 26063 CCZ", 26},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Desk d;
    d.nnn = 7;
    // Without bbbOn the default Bbb stays, whose text is empty; the heading and the subject then
    // end with their space.
    if (r.bbbOn) d.bbb = r.correction ? Bbb::Correction(r.letter) : Bbb::Delayed(r.letter);
    // Checks the row's own input first, so a wrong letter index shows here and not as a puzzling
    // heading.
    EXPECT_EQ(d.bbb.Text(), r.bbbText);
    EXPECT_EQ(d.Send(r.tag).status, SendStatus::Delivered);
    ASSERT_EQ(d.runs.size(), 1u);
    EXPECT_EQ(d.runs[0].ab, r.tag == Product::BufrAB);
    EXPECT_EQ(d.runs[0].heading, r.heading);
    // The run gets the number as it stood before the send, padded to three digits; the step to 8
    // comes only after delivery.
    EXPECT_EQ(d.runs[0].seqNum, "007");
    EXPECT_EQ(d.runs[0].updateSeq, r.updateSeq);
    EXPECT_EQ(d.runs[0].radiosondeType, 58);
    ASSERT_EQ(d.sent.size(), 1u);
    EXPECT_EQ(d.sent[0].subject, r.subject);
    EXPECT_EQ(d.sent[0].body, "");
    EXPECT_EQ(d.sent[0].attachments, Strings{d.station.dir / "A_007.bin"});
    EXPECT_EQ(d.nnn, 8u);
    EXPECT_TRUE(d.advanced);
  }
}

// With the list switched off, systems 2, 3 and 5 send code 0 and need no selection, while systems
// 1 and 7 use the selection all the same. Systems 3 and 7 read the second list. Where a selection
// is needed and there is none, nothing is run or mailed.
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
    d.position = r.position;
    SendOutcome o = d.Send(Product::BufrABCD);
    // An empty wantType is not the same as 0: code 0 is still a full request, but here the send
    // must end as Cancelled with no message and no file name.
    if (!r.wantType) {
      EXPECT_EQ(o.status, SendStatus::Cancelled);
      EXPECT_TRUE(d.runs.empty());
      EXPECT_TRUE(d.sent.empty());
      EXPECT_TRUE(d.Texts().empty());
      EXPECT_TRUE(o.bulletinFile.empty());
      EXPECT_EQ(d.nnn, 0u);
      continue;
    }
    ASSERT_EQ(d.runs.size(), 1u);
    EXPECT_EQ(d.runs[0].radiosondeType, *r.wantType);
  }
}

// The mail rows share one message whether the operator cancelled or the client failed, so only the
// status and the error's code tell them apart: 1 is Cancelled, 2 and -1 are Failed.
TEST(Dispatcher, FailuresAndWhatTheyLeave) {
  struct Row {
    const char* name;
    Product tag;
    bool productResult, productSetsPath;
    int mailResult;
    Strings messages;
    SendStatus status;
  } rows[] = {
      {"product run fails with a path", Product::BufrAB, false, true, 0, {"Ошибка BUFR!"},
       SendStatus::Failed},
      {"product run fails without a path", Product::BufrAB, false, false, 0, {},
       SendStatus::Cancelled},
      {"mail client refuses BUFR", Product::BufrABCD, true, true, 2, {"Ошибка отправки!"},
       SendStatus::Failed},
      {"operator cancels TEMP", Product::TTBB, true, true, 1, {"Ошибка отправки!"},
       SendStatus::Cancelled},
      {"no client", Product::Layer, true, true, -1, {"Ошибка отправки!"}, SendStatus::Failed},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Desk d;
    d.nnn = 41;
    d.productResult = r.productResult;
    d.productSetsPath = r.productSetsPath;
    d.mailResult = r.mailResult;
    const SendOutcome o = d.Send(r.tag);
    EXPECT_EQ(o.status, r.status);
    EXPECT_EQ(d.Texts(), r.messages);
    // Rows where the product run itself fails keep mailResult at 0 and so skip this check.
    if (r.mailResult != 0) {
      // The mail client's result travels as the error's code: the desk tells a cancel by it.
      ASSERT_TRUE(o.failure.has_value());
      EXPECT_EQ(o.failure->kind(), ErrorKind::Mail);
      EXPECT_EQ(o.failure->code(), r.mailResult);
    }
    EXPECT_EQ(d.nnn, 41u);  // a failed delivery reuses its number next time
    EXPECT_FALSE(d.advanced);
  }
}

// The product run's own failure reaches the desk as it was raised: its kind, code and place
// (a refused WIGOS identifier stays the setting's error of its key, a missing file a missing
// file), with its line after «Ошибка BUFR!»; a reduced ascent's line goes with the delivery.
TEST(Dispatcher, TheProductRunsFailureAndNoticeAreWhatItSaid) {
  struct Row {
    const char* name;
    // The cancel row has a failure and a path, so it ends as Failed, unlike a run that fails
    // without a path; its own line is left out and only the general message is shown.
    std::optional<VarselError> failure;  // none: ready
    std::string notice;                  // the run's notice
    SendStatus status;
    Strings texts;
  } rows[] = {
      {"a refused WIGOS identifier",
       VarselError(ErrorKind::Setting, "Идентификатор станции WIGOS «0-20000-26063» не принят",
                   "OSTREL.CNF [BUFR] WIGOSId"),
       "", SendStatus::Failed,
       {"Ошибка BUFR!\r\nОшибка настройки: Идентификатор станции WIGOS «0-20000-26063» не "
        "принят [OSTREL.CNF [BUFR] WIGOSId]"}},
      {"a file of the ascent missing",
       VarselError(ErrorKind::InputOutput, ErrorCode::FileMissing, "Нет файла x.prof", "x.info"),
       "", SendStatus::Failed,
       {"Ошибка BUFR!\r\nОшибка ввода-вывода: Нет файла x.prof [x.info]"}},
      {"the operator's cancel", VarselError(ErrorKind::Other, ErrorCode::Cancelled, "отменена"),
       "", SendStatus::Failed, {"Ошибка BUFR!"}},
      {"a reduced ascent delivered", std::nullopt,
       "Уровней 4500: в BUFR-ABCD взяты все стандартные и особые и каждый 2–3-й, всего 2000",
       SendStatus::Delivered,
       {"Уровней 4500: в BUFR-ABCD взяты все стандартные и особые и каждый 2–3-й, всего 2000"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Desk d;
    // The lambda refers to d and r of this pass of the loop, which is enough because it is called
    // only by the Send below.
    d.dispatcher.makeBufrProduct = [&](const BufrRequest&, SoundingRecord&, OperatorDialogs&,
                                       const Clock&) {
      BufrProduct product;
      product.path = d.station.dir / "A_017.bin";
      if (!r.failure) test::WriteBytes(product.path, "BUFR...7777");
      product.ready = !r.failure;
      product.failure = r.failure;
      product.notice = r.notice;
      // Set in every row, but checked only on delivery, where the outcome must repeat both counts:
      // 2000 levels taken out of 4500.
      product.levelCount = 2000;
      product.ascentLevelCount = 4500;
      return product;
    };
    const SendOutcome o = d.Send(Product::BufrABCD);
    EXPECT_EQ(o.status, r.status);
    EXPECT_EQ(d.Texts(), r.texts);
    if (r.failure) {
      ASSERT_TRUE(o.failure);
      EXPECT_EQ(o.failure->kind(), r.failure->kind());
      EXPECT_EQ(o.failure->errorCode(), r.failure->errorCode());
      // The error is compared field by field as well as through the shown text, since the text
      // alone would not prove that kind and code survived.
      EXPECT_EQ(o.failure->text(), r.failure->text());
      EXPECT_EQ(o.failure->where(), r.failure->where());
    } else {
      EXPECT_FALSE(o.failure);
      EXPECT_EQ(o.reduction, r.notice);
      EXPECT_EQ(o.levelCount, 2000u);
      EXPECT_EQ(o.ascentLevelCount, 4500u);
    }
  }
}

// End to end with the real product run: the high-resolution bulletin of a station whose
// [BUFR] WIGOSId does not read.
TEST(Dispatcher, ABadWigosIdentifierStaysASettingsErrorWithItsPlace) {
  Desk d;
  // Puts the real run in place of the recorder, so runs stays empty here and only the mail is
  // still recorded.
  d.dispatcher.makeBufrProduct = MakeBufrProduct;
  // A WIGOS identifier has four parts joined by hyphens; this one has three, so it cannot be read.
  d.st().WIGOSId = "0-20000-26063";
  d.st().HiResHead = "IUSD01 RUMS {dd}{hh}00";
  const SendOutcome o = d.Send(Product::BufrHiRes);
  EXPECT_EQ(o.status, SendStatus::Failed);
  ASSERT_TRUE(o.failure);
  EXPECT_EQ(o.failure->kind(), ErrorKind::Setting);
  EXPECT_EQ(o.failure->where(), "OSTREL.CNF [BUFR] WIGOSId");
  EXPECT_TRUE(d.sent.empty());
  // Looks at the dialogs alone and not at Texts(), which would add the outcome's notice.
  EXPECT_EQ(d.station.dialogs.Texts(), Strings{});  // the run showed no box
}

// The composition shows nothing: its warning is the outcome's notice, before the mail's own.
TEST(Dispatcher, TheCompositionsWarningIsTheOutcomesNotice) {
  // The warning must survive both endings: alone when the mail goes out, and joined by a line
  // break with the mail's error in one single notice when it does not.
  for (int mailResult : {0, 2}) {
    SCOPED_TRACE(mailResult);
    Desk d;
    d.st().InjectRaRa = true;
    d.station.Put(".KN4", "TTBB 26063 21212 00012 22005=\r\n");  // no 31313 group to fix
    d.mailResult = mailResult;
    d.Send(Product::TTBB);
    EXPECT_EQ(d.station.dialogs.Texts(), Strings{});
    EXPECT_EQ(d.notices, mailResult == 0 ? Strings{"Не могу исправить 31313!?"}
                                         : Strings{"Не могу исправить 31313!?\r\nОшибка отправки!"});
  }
}

// AB and ABCD draw on one counter here: 998, 999, then 000 after the wrap, which leaves 1. The
// refused send uses 001 without stepping, the next one uses 001 again, and only then does the
// counter reach 2.
TEST(Dispatcher, SequenceNumberAdvancesOnlyAfterDeliveryAndWraps) {
  Desk d;
  d.nnn = 998;
  d.Send(Product::BufrAB);
  d.Send(Product::BufrAB);
  d.Send(Product::BufrABCD);
  // Stops the test before runs is indexed, should a send not have reached the product run.
  ASSERT_EQ(d.runs.size(), 3u);
  EXPECT_EQ(d.runs[0].seqNum, "998");
  EXPECT_EQ(d.runs[1].seqNum, "999");
  EXPECT_EQ(d.runs[2].seqNum, "000");
  EXPECT_EQ(d.nnn, 1u);
  d.mailResult = 2;
  d.Send(Product::BufrAB);
  d.mailResult = 0;
  d.Send(Product::BufrAB);
  EXPECT_EQ(d.runs[3].seqNum, "001");
  EXPECT_EQ(d.runs[4].seqNum, "001");  // the failed attempt's number is used again
  EXPECT_EQ(d.nnn, 2u);
}

// With SendingEMail off a BUFR bulletin counts as delivered when it is copied, and also when no
// folder is set and it is only stored; both step NNN from 12 to 13. A failed copy keeps 12.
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
    d.nnn = 12;
    // The closing slash belongs to the setting: the expected error text below joins the path and
    // the file name directly.
    std::string folder = d.station.dir / "send/";
    if (r.folderSet) {
      d.st().SendingBUFRPath = r.folderMissing ? d.station.dir / "gone/" : folder;
      // The file put in beforehand means send/ exists when the copy runs. Nothing is put in gone/,
      // and its copy fails for want of the folder.
      if (!r.folderMissing) test::WriteBytes(folder + "old.bin", "");
    }
    d.Send(Product::BufrAB);
    EXPECT_TRUE(d.sent.empty());  // no mail in this mode
    // A copy that failed reached no one: the number stays for the next attempt.
    EXPECT_EQ(d.nnn, r.folderMissing ? 12u : 13u);
    EXPECT_EQ(d.advanced, !r.folderMissing);
    if (r.folderMissing) {
      // The folder, then the path and the system's reason.
      ASSERT_EQ(d.Texts().size(), 1u);
      // The file's path appears twice, once within the error's text and once in brackets as its
      // place.
      EXPECT_EQ(d.Texts()[0], "Ошибка копирования в папку:" + d.st().SendingBUFRPath +
                                  "\r\nОшибка ввода-вывода: Не удалось записать файл " +
                                  d.st().SendingBUFRPath + "A_012.bin: нет такого файла или папки [" +
                                  d.st().SendingBUFRPath + "A_012.bin]");
    } else {
      EXPECT_TRUE(d.Texts().empty());
    }
    if (r.folderSet && !r.folderMissing) {
      // The copy keeps the product file's own name, and its bytes are those the recorder wrote.
      EXPECT_EQ(test::ReadBytes(folder + "A_012.bin"), "BUFR...7777");
    }
  }
}

}  // namespace
}  // namespace varsel
