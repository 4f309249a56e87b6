// The Qt journal window offscreen: which rows stand out and in what colour, the result words of
// an interrupted send in the table and the detail, and the marks kept through the product filter. Saves a screenshot.
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QtTest>

#include "gui/gui_test_support.h"
#include "gui/journal_window.h"
#include "support/moment.h"
#include "util/process_claim.h"

using namespace varsel;

namespace {

using test::FromUtf8;

// Opens one journal window over six made-up rows and compares texts and colours cell by cell,
// first for the full table and then through the product filter. Row makes entries whose age is
// counted back from kNow, and EndedProcessClaim makes the claim of a process that is gone. The
// window is given kNow and kStale as well, so its verdict on a row in Sending depends on the row's
// claim and age and not on the real clock.
constexpr int kStale = 60;
const DateTime kNow = test::At(2024, 5, 1, 6, 0);

JournalEntry Row(const char* product, DeliveryResult result, int ageSeconds, std::string claim = {}) {
  JournalEntry e;
  // DateTime counts in days, so seconds are divided by 86400: an age of 200 becomes about 0.0023
  // of a day.
  e.time = kNow - ageSeconds / 86400.0;
  e.station = "26063";
  e.ascent = "01.05.2024-05.30.info";
  e.obsTime = test::At(2024, 5, 1, 6, 0);
  e.product = product;
  e.route = "smtp";
  e.result = result;
  e.claim = std::move(claim);
  return e;
}

// Replaces what follows the last slash, so a claim such as host/4242/987 becomes host/4242/1. The
// process id is still that of a running process; only the start tells that the claimant has ended.
std::string EndedProcessClaim() {
  const std::string own = ProcessClaim();
  return own.substr(0, own.rfind('/')) + "/1";  // this process's id with another start
}

}  // namespace

class TestJournalWindow : public QObject {
  Q_OBJECT
 private slots:
  void rowsStandOutByTheirFate() {
    const std::vector<JournalEntry> rows = {
        Row("TTAA", DeliveryResult::Sending, 10, ProcessClaim()),   // under way
        Row("TTBB", DeliveryResult::Sending, 10, EndedProcessClaim()),  // interrupted
        Row("TTCC", DeliveryResult::Unknown, 100),
        Row("TTDD", DeliveryResult::Failed, 200),
        Row("СЛОЙ", DeliveryResult::Sending, kStale * 3),  // no claim, long past the stale age
        Row("BUFR-AB", DeliveryResult::Sent, 300),
    };
    // The rows are expected in the order given, not sorted by age: СЛОЙ, 180 seconds old, stays
    // below TTDD with 200. The list of expected results relies on this.
    JournalWindow w(rows, kNow, kStale);
    w.show();
    auto* table = w.findChild<QTableWidget*>(QStringLiteral("journalTable"));
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 6);
    const QColor amber(0xFF, 0xDC, 0x96), red(0xFF, 0xCD, 0xCD);
    struct Expected {
      // Left as a default colour for unmarked rows, where it is not compared.
      QColor background;
      const char* result;
      bool marked;
    } expected[] = {
        {{}, "отправляется", false},      {amber, "прервано", true}, {amber, "исход неизвестен", true},
        {red, "ошибка", true},             {amber, "прервано", true}, {{}, "отправлено", false},
    };
    const int resultColumn = static_cast<int>(kJournalWindowColumns) - 1;
    for (int r = 0; r < 6; ++r) {
      QCOMPARE(table->item(r, resultColumn)->text(), FromUtf8(expected[r].result));
      for (int c = 0; c < table->columnCount(); ++c) {
        QTableWidgetItem* item = table->item(r, c);
        // Whether a cell is marked is read from the brush style, since a cell without a background
        // still returns some colour. Each column is checked, so the mark has to run across the
        // whole row.
        QCOMPARE(item->background().style() != Qt::NoBrush, expected[r].marked);
        if (expected[r].marked) QCOMPARE(item->background().color(), expected[r].background);
      }
    }
    QDir().mkpath(QStringLiteral(VARSEL_BINARY_DIR "/screenshots"));
    w.grab().save(QStringLiteral(VARSEL_BINARY_DIR "/screenshots/journal_window_marks.png"));

    // The product filter keeps a row's mark.
    auto* product = w.findChild<QComboBox*>(QStringLiteral("journalProduct"));
    QVERIFY(product);
    product->setCurrentIndex(product->findText(QStringLiteral("TTBB")));
    QCOMPARE(table->rowCount(), 1);
    // TTBB was row 1 and is now row 0, a place that was unmarked before: the mark belongs to the
    // entry, not to the position.
    QCOMPARE(table->item(0, 0)->background().color(), amber);
    QCOMPARE(table->item(0, resultColumn)->text(), FromUtf8("прервано"));
    // The detail follows the selection, so the row is selected first. The line break in the text
    // sought makes sure that nothing follows the result word.
    table->selectRow(0);
    auto* detail = w.findChild<QPlainTextEdit*>(QStringLiteral("journalDetail"));
    QVERIFY(detail);
    QVERIFY2(detail->toPlainText().contains(FromUtf8("Результат: прервано\n")), qPrintable(detail->toPlainText()));
  }
};

QTEST_MAIN(TestJournalWindow)
#include "test_journal_window.moc"
