// The Qt main window over a temporary station: layout and texts, the ascent dialog, the BBB
// group, the send buttons, Esc, the operator boxes and Qt's Russian texts. Saves screenshots.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/startup.h"
#include "gui/ascent_dialog.h"
#include "gui/gui_test_support.h"
#include "gui/main_window.h"
#include "gui/qt_dialogs.h"
#include "gui/startup.h"
#include "support/fixed_clock.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "util/cp1251.h"
#include "util/error.h"
#include "app/delivery_journal.h"

using namespace varsel;

namespace {

DateTime Dec14At10() { return test::At(2026, 12, 14, 10); }

using test::FromUtf8;

using test::OnNextModal;

QStringList Listed(QFileDialog& dialog) {
  auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
  if (!view || !view->model()) return {};
  QStringList names;
  const QModelIndex root = view->rootIndex();
  for (int i = 0; i < view->model()->rowCount(root); ++i) {
    names << view->model()->index(i, 0, root).data().toString();
  }
  names.sort();
  return names;
}

}  // namespace

class TestMainWindow : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::TempDir> dir_;
  ScriptedDialogs dialogs_;
  FixedClock clock_{Dec14At10()};
  std::unique_ptr<MainWindow> window_;
  // What the send buttons handed on: the mail subjects and the BUFR products made.
  std::vector<std::string> sent_;
  // The window handle each mail submission was given as the parent of the client's dialog.
  std::vector<std::uintptr_t> parents_;

  QString Ascents() const { return QString::fromStdString(window_->model().home() + "ascents/"); }
  template <class T>
  T* Find(const char* name) const {
    return window_->findChild<T*>(QString::fromLatin1(name));
  }
  void ChooseAscent(const QString& name) {
    OnNextModal([path = Ascents() + name](QWidget* w) {
      auto* dialog = qobject_cast<AscentDialog*>(w);
      QVERIFY(dialog);
      // Typed into the name box, as an operator may; selectFile() races the folder's loading.
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(edit);
      edit->setText(path);
      dialog->accept();
    });
    QTest::mouseClick(Find<QPushButton>("btnAscent"), Qt::LeftButton);
  }
  void Shot(const char* name) {
    QDir().mkpath(QStringLiteral(VARSEL_BINARY_DIR "/screenshots"));
    const QString path = QStringLiteral(VARSEL_BINARY_DIR "/screenshots/") + QString::fromLatin1(name);
    QVERIFY2(window_->grab().save(path), qPrintable(path));
  }

  // The test's station in `home`: four ascents, the demo's TEMP parts and layer bulletin for
  // the one of the 14th.
  static void MakeStation(const std::string& home) {
    test::WriteBytes(home + "OSTREL.CNF",
                     Win1251("[Station]\r\nStationInd=26063\r\nARVK=1\r\n[OPTIONS]\r\nSrc=" +
                       home + "ascents\r\nRaRaOn=1\r\n[MAIL]\r\nSubjA=A\r\nSubjB=B\r\n"
                       "SubjC=C\r\nSubjD=D\r\nSubjSloy=L\r\nSubj2AB=AB\r\nSubj2ABCD=ABCD\r\n"));
    test::WriteBytes(home + "ASCVAR.CNF", "[Ascent]\r\nRaRa=1\r\n[BUFR]\r\nNNN=7\r\n");
    for (const char* n : {"13.12.2026-17.30.info", "14.12.2026-05.30.info",
                          "12.12.2026-05.30.info", "15.12.2026-05.30.info"}) {
      test::WriteBytes(home + "ascents/" + n, "info\r\n");
    }
    for (const char* ext : {".KN4", ".LAYER"}) {
      test::WriteBytes(home + "ascents/14.12.2026-05.30" + ext,
                       test::ReadBytes(std::string(VARSEL_SOURCE_DIR) + "/demo/ascents/D0-05.30" + ext));
    }
  }

  // A window over `home` asking `dialogs`, whose sends are recorded in sent_ and parents_.
  void OpenWindow(const std::string& home, OperatorDialogs& dialogs) {
    window_ = std::make_unique<MainWindow>(home, dialogs, clock_);
    Dispatcher& dispatcher = window_->model().dispatcher();
    dispatcher.sendMail = [this](const std::string& subject, const std::string&,
                                 const std::vector<std::string>*, const std::vector<std::string>*,
                                 const std::vector<std::string>&, const std::vector<std::string>*,
                                 bool, const MailSession& session) {
      sent_.push_back(subject);
      parents_.push_back(session.nativeWindow);
      return MailResultOf(0);
    };
    dispatcher.makeBufrProduct = [this](const BufrRequest& request, SoundingRecord&,
                                        OperatorDialogs&, const Clock&) {
      sent_.push_back(request.kind == BufrKind::AB ? "made AB" : "made ABCD");
      BufrProduct product;
      product.path = dir_->path() + "A_bulletin.bin";
      product.ready = true;
      return product;
    };
    QVERIFY(window_->model().FormCreate());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

 private slots:
  void initTestCase() {
    QVERIFY(InstallRussianTranslation());
    dir_ = std::make_unique<test::TempDir>();
    MakeStation(dir_->path());
  }

  void init() {
    QApplication::setApplicationDisplayName(QStringLiteral("Varsel"));
    sent_.clear();
    parents_.clear();
    dialogs_.Clear();
    OpenWindow(dir_->path(), dialogs_);
  }

  void cleanup() { window_.reset(); }

  void windowTitleAndSize() {
    QCOMPARE(window_->size(), QSize(396, 405));
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    QCOMPARE(window_->windowTitle(), FromUtf8("Аэрология - отправка — Varsel 26063"));
    QCOMPARE(QApplication::applicationDisplayName(), FromUtf8("Varsel 26063"));
  }

  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("tag");
    auto row = [](const char* name, QRect r, const char* text, const char* hint, int px, bool bold,
                  bool enabled, int tag) {
      QTest::newRow(name) << QString::fromLatin1(name) << r << FromUtf8(text) << FromUtf8(hint) << px << bold
                          << enabled << tag;
    };
    row("lblStnInfo", {0, 0, 398, 30}, "26063-центр сообщений(АП-ЗОРН)", "Выпуск", 23, false, true, 0);
    row("btnAscent", {139, 31, 132, 40}, "Выпуск", "Выбрать выпуск", 20, false, true, 0);
    row("btnJournal", {290, 37, 96, 30}, "Журнал", "Журнал отправок", 11, false, true, 0);
    row("btnPreview", {10, 37, 96, 30}, "Просмотр", "Диаграмма, уровни, замечания проверки и тексты выпуска",
        11, false, false, 0);
    row("lblAscent", {11, 73, 375, 29}, "Выберите выпуск", "Выпуск", 23, false, true, 0);
    row("lblCheck", {11, 102, 375, 16}, "", "Проверка выпуска перед отправкой", 13, false, true, 0);
    row("lblWatcher", {4, 180, 132, 32}, "", "На станции работает автоматическая отправка (varsel-batch watch)",
        11, false, true, 0);
    row("lblPending", {261, 180, 132, 32}, "", "Неудавшиеся публикации WIS2 повторяются сами, пока окно открыто",
        11, false, true, 0);
    row("gbxBBB", {7, 118, 382, 61}, "BBB:", "", 17, true, true, 0);
    row("cbxBBB", {12, 23, 58, 21}, "+", "Включить в заголовок указатель BBB", 17, true, true, 0);
    row("rbtCCx", {91, 23, 79, 21}, "CCx", "Исправленное сообщение", 17, true, false, 0);
    row("rbtRRx", {169, 23, 78, 21}, "RRx", "Дополнительное сообщение", 17, true, false, 0);
    row("cmbBBBChar", {247, 18, 57, 28}, "A", "", 17, true, false, 0);
    row("cmbRaRa", {139, 182, 119, 24}, "27:МРЗ-3А", "Выбор типа радиозонда", 11, false, true, 0);
    row("btnTTAA", {70, 214, 132, 41}, "TTAA", "Отправить часть А", 20, true, false, 1);
    row("btnTTCC", {208, 214, 132, 41}, "TTCC", "Отправить часть Ц", 20, true, false, 3);
    row("btnTTBB", {70, 264, 132, 40}, "TTBB", "Отправить часть Б", 20, true, false, 2);
    row("btnTTDD", {208, 264, 132, 40}, "TTDD", "Отправить часть Д", 20, true, false, 4);
    row("btnBUFRAB", {70, 313, 132, 41}, "BUFR-AB", "Создать и отправить BUFR с данными до 100 гПа", 20,
        true, false, 6);
    row("btnLayer", {208, 313, 132, 41}, "СЛОЙ", "Отправить СЛОЙ", 20, true, false, 5);
    row("btnBUFRCD", {70, 362, 132, 41}, "BUFR-ABCD", "Создать и отправить BUFR со всеми данными", 20,
        true, false, 7);
    row("btnBUFRHiRes", {70, 411, 132, 41}, "BUFR-ВР",
        "Создать и отправить BUFR высокого разрешения со всеми уровнями выпуска", 20, true, false, 8);
    row("btnClose2", {208, 362, 132, 41}, "Выход", "Закончить работу", 20, false, true, 0);
  }

  void controls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(bool, enabled);
    QFETCH(int, tag);
    auto* w = window_->findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(w->geometry(), geometry);
    QString shown;
    if (auto* l = qobject_cast<QLabel*>(w)) shown = l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) shown = b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) shown = g->title();
    if (auto* c = qobject_cast<QComboBox*>(w)) shown = c->currentText();
    QCOMPARE(shown, text);
    QCOMPARE(w->toolTip(), hint);
    QCOMPARE(w->font().pixelSize(), pixels);
    QCOMPARE(w->font().bold(), bold);
    QCOMPARE(w->isEnabled(), enabled);
    QCOMPARE(w->property("tag").toInt(), tag);
  }

  // Tab walks the controls row by row, as they are laid out; labels and the group take no focus.
  void tabFollowsTheRows() {
    QStringList order;
    for (QWidget* w = window_->nextInFocusChain(); w != window_.get(); w = w->nextInFocusChain()) {
      if ((w->focusPolicy() & Qt::TabFocus) && w->parentWidget() && !w->objectName().isEmpty() &&
          !w->objectName().startsWith(QLatin1String("qt_"))) {
        order << w->objectName();
      }
    }
    QCOMPARE(order, (QStringList{"btnAscent", "btnPreview", "btnJournal", "cbxBBB", "rbtCCx", "rbtRRx", "cmbBBBChar",
                                 "cmbRaRa", "btnTTAA", "btnTTCC", "btnTTBB", "btnTTDD", "btnBUFRAB",
                                 "btnLayer", "btnBUFRCD", "btnBUFRHiRes", "btnClose2"}));
  }

  void ascentEnablesTheSendButtonsWhichReachTheDispatcher() {
    ChooseAscent(FromUtf8("14.12.2026-05.30.info"));
    QCOMPARE(Find<QLabel>("lblAscent")->text(), FromUtf8("14.12.2026-05.30|14.12.26 06:00 ВСВ"));
    Shot("main-window-ascent.png");
    window_->model().settings.MailClient = "smtp";  // a client that knows whether the mail left
    const char* names[] = {"btnTTAA", "btnTTBB", "btnTTCC", "btnTTDD", "btnLayer", "btnBUFRAB", "btnBUFRCD"};
    for (const char* name : names) {
      auto* b = Find<QPushButton>(name);
      QVERIFY2(b->isEnabled(), name);
      QVERIFY2(b->icon().isNull(), name);
      QTest::mouseClick(b, Qt::LeftButton);
    }
    QCOMPARE(sent_, (std::vector<std::string>{"A", "B", "C", "D", "L", "made AB", "AB",
                                              "made ABCD", "ABCD"}));
    QVERIFY(dialogs_.shown().empty());
    // Each submission carries the window's own handle (a Windows mail client's parent window).
    QCOMPARE(parents_.size(), size_t{7});
    for (std::uintptr_t p : parents_) QCOMPARE(p, static_cast<std::uintptr_t>(window_->winId()));
    QVERIFY(parents_.front() != 0);
    // Every product is marked as sent; the captions stay.
    for (const char* name : names) {
      auto* b = Find<QPushButton>(name);
      QVERIFY2(!b->icon().isNull(), name);
      QCOMPARE(b->toolTip(), FromUtf8("Отправлено 14.12.26 10:00 ВСВ"));
    }
    QCOMPARE(Find<QPushButton>("btnTTAA")->text(), FromUtf8("TTAA"));
    // The mark and the whole caption lie between the button's edges («✓BUFR-ABCD» and its «D»
    // were cut), in a size still legible.
    for (const char* name : names) {
      auto* b = Find<QPushButton>(name);
      QVERIFY2(b->sizeHint().width() <= b->width(),
               qPrintable(QStringLiteral("%1: %2 > %3").arg(QLatin1String(name)).arg(b->sizeHint().width()).arg(b->width())));
      QVERIFY2(b->font().pixelSize() >= 14, name);
    }
    Shot("main-window-sent.png");
    // «Журнал» opens the journal window, newest first, with the detail of the selected row.
    QTest::mouseClick(Find<QPushButton>("btnJournal"), Qt::LeftButton);
    auto* journal = window_->findChild<QDialog*>("journalWindow");
    QVERIFY(journal);
    auto* table = journal->findChild<QTableWidget*>("journalTable");
    QCOMPARE(table->rowCount(), 7);
    table->selectRow(0);
    QVERIFY(journal->findChild<QPlainTextEdit*>("journalDetail")->toPlainText().contains(FromUtf8("Продукт: BUFR-ABCD")));
    journal->close();
  }

  // An ascent that does not read has a summary longer than its line: it ends in «…» within the
  // label, not cut at both ends, and the whole text is the tooltip; a summary that fits is shown
  // whole with the line's own hint.
  void longCheckSummaryEndsInAnEllipsisWithTheWholeAsTooltip() {
    ChooseAscent(FromUtf8("14.12.2026-05.30.info"));  // "info" only: no profile to read
    auto* line = Find<QLabel>("lblCheck");
    const QString whole = FromUtf8(window_->model().desk().Check().summary.c_str());
    QVERIFY2(whole.startsWith(FromUtf8("Проверка: выпуск не прочитан — ")), qPrintable(whole));
    const QFontMetrics metrics(line->font());
    QVERIFY2(metrics.horizontalAdvance(whole) > line->contentsRect().width(),
             "the fixture's summary fits its line and shows nothing");
    QVERIFY2(line->text().startsWith(FromUtf8("Проверка: выпуск не прочитан — ")), qPrintable(line->text()));
    QVERIFY2(line->text().endsWith(QChar(0x2026)), qPrintable(line->text()));
    QVERIFY(metrics.horizontalAdvance(line->text()) <= line->contentsRect().width());
    QCOMPARE(line->toolTip(), whole);
    Shot("main-window-check-summary-long.png");

    const std::string fits = "Проверка: ошибок — 0, предупреждений — 1";
    window_->SetCheckSummary(fits, CheckTone::Warnings);
    QCOMPARE(line->text(), FromUtf8(fits.c_str()));
    QCOMPARE(line->toolTip(), FromUtf8("Проверка выпуска перед отправкой"));
  }

  // «TTAA этого выпуска уже отправлен … Отправить ещё раз?» in the window's own boxes: No is
  // the default, so Enter sends nothing, and Esc and the close box are No as well; only «Да»
  // sends again.
  void duplicateQuestionSendsNothingOnEnterOrEsc() {
    test::TempDir station;
    MakeStation(station.path());
    QtOperatorDialogs boxes;
    OpenWindow(station.path(), boxes);
    boxes.SetParent(window_.get());
    ChooseAscent(FromUtf8("14.12.2026-05.30.info"));
    window_->model().settings.MailClient = "smtp";
    auto* ttaa = Find<QPushButton>("btnTTAA");
    QTest::mouseClick(ttaa, Qt::LeftButton);
    QCOMPARE(sent_, std::vector<std::string>{"A"});

    auto key = [](Qt::Key k) {
      return [k](QMessageBox* box) {
        QWidget* focus = box->focusWidget();
        QTest::keyClick(focus ? focus : box, k);
      };
    };
    const struct {
      const char* name;
      std::function<void(QMessageBox*)> act;
      size_t sent;
    } cases[] = {
        {"Enter", key(Qt::Key_Return), 1},
        {"keypad Enter", key(Qt::Key_Enter), 1},
        {"Esc", key(Qt::Key_Escape), 1},
        {"close box", [](QMessageBox* box) { box->close(); }, 1},
        {"Да", [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); }, 2},
    };
    for (const auto& c : cases) {
      QString text;
      bool noIsDefault = false, ended = false;
      OnNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        text = box->text();
        noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
        c.act(box);
        ended = !box->isVisible();
        // A key the box ignored leaves it open: ended as No, so that the test goes on.
        if (!ended) box->button(QMessageBox::No)->click();
      });
      QTest::mouseClick(ttaa, Qt::LeftButton);
      QVERIFY2(text.startsWith(FromUtf8("TTAA этого выпуска уже отправлен")), qPrintable(c.name + (": " + text)));
      QVERIFY2(sent_.size() == c.sent, c.name);
      QVERIFY2(noIsDefault, c.name);
      QVERIFY2(ended, c.name);
    }
    window_.reset();
  }

  void bbbGroupFollowsTheClicks() {
    ChooseAscent(FromUtf8("14.12.2026-05.30.info"));
    QTest::mouseClick(Find<QCheckBox>("cbxBBB"), Qt::LeftButton);
    QCOMPARE(Find<QLabel>("lblBBB")->text(), FromUtf8("RRA"));
    QTest::mouseClick(Find<QRadioButton>("rbtCCx"), Qt::LeftButton);
    auto* letter = Find<QComboBox>("cmbBBBChar");
    letter->setCurrentIndex(1);
    emit letter->activated(1);  // the operator's choice from the list
    QCOMPARE(Find<QLabel>("lblBBB")->text(), FromUtf8("CCB"));
    QVERIFY(Find<QLabel>("lblBBB")->width() > 6);
    QCOMPARE(Find<QGroupBox>("gbxBBB")->palette().color(QPalette::WindowText),
             window_->palette().color(QPalette::Highlight));
    Shot("main-window-bbb.png");
    // Every press of "Выпуск" switches the indicator off, also a cancelled one.
    OnNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    QTest::mouseClick(Find<QPushButton>("btnAscent"), Qt::LeftButton);
    QCOMPARE(Find<QLabel>("lblBBB")->text(), QString());
    QVERIFY(!Find<QCheckBox>("cbxBBB")->isChecked());
    QVERIFY(Find<QRadioButton>("rbtRRx")->isChecked());
    QCOMPARE(Find<QLabel>("lblAscent")->text(), FromUtf8("14.12.2026-05.30|14.12.26 06:00 ВСВ"));
  }

  // Disabled, the kind and the letter keep the greyed text of a disabled control; the highlight
  // colour is for the enabled look only, and switching off gives the window's colours back.
  void bbbControlsLookDisabledWhileDisabled() {
    const QPalette own = window_->palette();
    const QColor grey = own.color(QPalette::Disabled, QPalette::WindowText);
    const QColor highlight = own.color(QPalette::Active, QPalette::Highlight);
    QVERIFY(grey != own.color(QPalette::Active, QPalette::WindowText));
    const char* kMembers[] = {"rbtCCx", "rbtRRx", "cmbBBBChar"};
    auto check = [&](bool on) {
      for (const char* name : kMembers) {
        auto* w = Find<QWidget>(name);
        QCOMPARE(w->isEnabled(), on);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
          QCOMPARE(w->palette().color(QPalette::Disabled, role), own.color(QPalette::Disabled, role));
          QCOMPARE(w->palette().color(QPalette::Active, role),
                   on ? highlight : own.color(QPalette::Active, role));
        }
      }
    };
    check(false);
    QTest::mouseClick(Find<QCheckBox>("cbxBBB"), Qt::LeftButton);
    check(true);
    QTest::mouseClick(Find<QCheckBox>("cbxBBB"), Qt::LeftButton);
    check(false);
  }

  // The group's own painting (members left out): every long horizontal line in it, the frame's
  // top and bottom, lies clear of the rows its check box, radio buttons and list take.
  void bbbFrameRunsClearOfItsMembers() {
    auto* group = Find<QGroupBox>("gbxBBB");
    QImage image(group->size(), QImage::Format_RGB32);
    image.fill(window_->palette().color(QPalette::Window));
    group->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QRgb background = window_->palette().color(QPalette::Window).rgb();
    QList<int> lines;
    for (int y = 0; y < image.height(); ++y) {
      int marked = 0;
      for (int x = 0; x < image.width(); ++x) marked += image.pixel(x, y) != background;
      if (marked > image.width() * 7 / 10) lines << y;
    }
    QVERIFY2(lines.size() >= 2, "no frame drawn");
    for (const char* name : {"cbxBBB", "rbtCCx", "rbtRRx", "cmbBBBChar"}) {
      const QRect member = Find<QWidget>(name)->geometry();
      for (int y : lines) {
        QVERIFY2(y < member.top() || y > member.bottom(),
                 qPrintable(QStringLiteral("the frame's line at %1 crosses %2").arg(y).arg(QLatin1String(name))));
      }
    }
  }

  void typingInTheRadiosondeFieldCountsAsAChange() {
    auto* rara = Find<QComboBox>("cmbRaRa");
    QVERIFY(!window_->model().AscVarChanged);
    rara->lineEdit()->selectAll();
    QTest::keyClicks(rara->lineEdit(), FromUtf8("48"));
    QVERIFY(window_->model().AscVarChanged);
    QCOMPARE(window_->model().RaRaPosition(), -1);
  }

  void escapeClosesLikeExit() {
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    QTRY_VERIFY(!window_->isVisible());
    QVERIFY(window_->model().CloseRequested);
  }

  void ascentDialogFilters() {
    AscentDialog dialog(nullptr, dir_->path() + "ascents/", "13.12.2026-*.info;14.12.2026-*.info");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QStringList filters = {FromUtf8("Последние выпуски (13.12.2026-*.info 14.12.2026-*.info)"),
                                 FromUtf8("Все выпуски (*.info)")};
    QCOMPARE(dialog.nameFilters(), filters);
    QCOMPARE(dialog.selectedNameFilter(), FromUtf8("Последние выпуски"));
    QTRY_COMPARE(Listed(dialog), (QStringList{"13.12.2026-17.30.info", "14.12.2026-05.30.info"}));
    // The operator picks the second filter from the type list.
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    QCOMPARE(types->itemText(1), FromUtf8("Все выпуски"));
    types->setCurrentIndex(1);
    emit types->activated(1);
    QTRY_COMPARE(Listed(dialog), (QStringList{"12.12.2026-05.30.info", "13.12.2026-17.30.info",
                                              "14.12.2026-05.30.info", "15.12.2026-05.30.info"}));
    auto* newFolder = dialog.findChild<QToolButton*>(QStringLiteral("newFolderButton"));
    QVERIFY(!newFolder || !newFolder->isVisible());
    QCOMPARE(dialog.defaultSuffix(), QStringLiteral("info"));
  }

  // The detail view under C.UTF-8: Russian headers, sizes and dates, and every cell wide enough
  // to be read whole.
  void ascentDialogColumnsReadInRussian() {
    AscentDialog dialog(nullptr, dir_->path() + "ascents/", "*.info");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(tree && tree->isVisible());
    QAbstractItemModel* model = tree->model();
    QTRY_COMPARE(model->rowCount(tree->rootIndex()), 4);
    auto names = [&] {
      QStringList n;
      for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row) {
        n << model->index(row, 0, tree->rootIndex()).data().toString();
      }
      return n;
    };
    QTRY_COMPARE(names(), (QStringList{"12.12.2026-05.30.info", "13.12.2026-17.30.info",
                                       "14.12.2026-05.30.info", "15.12.2026-05.30.info"}));
    QStringList headers;
    for (int c = 0; c < 4; ++c) headers << model->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{FromUtf8("Имя"), FromUtf8("Размер"), FromUtf8("Тип"), FromUtf8("Изменён")}));
    const QRegularExpression size(FromUtf8("^6 Б$"));
    const QRegularExpression date(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$"));
    const QFontMetrics fm(tree->font());
    for (int row = 0; row < 4; ++row) {
      QStringList cells;
      for (int c = 0; c < 4; ++c) cells << model->index(row, c, tree->rootIndex()).data().toString();
      QVERIFY2(size.match(cells[1]).hasMatch(), qPrintable(cells[1]));
      QCOMPARE(cells[2], FromUtf8("Файл info"));
      QVERIFY2(date.match(cells[3]).hasMatch(), qPrintable(cells[3]));
      for (int c = 0; c < 4; ++c) {
        // The text, the cell's margins, and the file icon in the first column.
        const int needed = fm.horizontalAdvance(cells[c]) + 8 + (c == 0 ? tree->iconSize().width() + 8 : 0);
        QVERIFY2(tree->header()->sectionSize(c) >= needed,
                 qPrintable(QStringLiteral("%1: %2 < %3").arg(cells[c]).arg(tree->header()->sectionSize(c)).arg(needed)));
        QVERIFY2(tree->header()->sectionViewportPosition(c) + needed <= tree->viewport()->width(),
                 qPrintable(cells[c] + QStringLiteral(" runs out of the view")));
      }
    }
    QDir().mkpath(QStringLiteral(VARSEL_BINARY_DIR "/screenshots"));
    QVERIFY(dialog.grab().save(QStringLiteral(VARSEL_BINARY_DIR "/screenshots/ascent-dialog.png")));
  }

  void ascentDialogRefusesAMissingFolder() {
    AscentDialog dialog(nullptr, dir_->path() + "ascents/", "13.12.2026-*.info;14.12.2026-*.info");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QString warning;
    OnNextModal([&warning](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box) warning = box->text();
      qobject_cast<QDialog*>(w)->accept();
    });
    dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
        ->setText(QString::fromStdString(dir_->path() + "nowhere/14.12.2026-05.30.info"));
    dialog.accept();
    QCOMPARE(warning, FromUtf8("Папка %1nowhere не найдена.\nПроверьте путь.")
                          .arg(QString::fromStdString(dir_->path())));
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.result() != QDialog::Accepted);
  }

  void boxesUseRussianButtonsAndTheirAnswers() {
    QtOperatorDialogs boxes(window_.get());
    struct Case {
      const char* name;
      std::function<Answer()> ask;
      std::function<void(QMessageBox*)> act;
      Answer expected;
      QStringList buttons;
    };
    auto press = [](QMessageBox::StandardButton b) {
      return [b](QMessageBox* box) { box->button(b)->click(); };
    };
    // A key the box ignores leaves it open: noted, and the box ended so that the test goes on.
    bool leftOpen = false;
    auto endIfOpen = [&leftOpen](QMessageBox* box) {
      if (!box->isVisible()) return;
      leftOpen = true;
      box->buttons().front()->click();
    };
    auto esc = [=](QMessageBox* box) {
      QTest::keyClick(box, Qt::Key_Escape);
      endIfOpen(box);
    };
    auto enter = [=](QMessageBox* box) {
      QWidget* focus = box->focusWidget();
      QTest::keyClick(focus ? focus : box, Qt::Key_Return);
      endIfOpen(box);
    };
    const Case cases[] = {
        {"Yes/No/Cancel, closed with Esc", [&] {
           return boxes.Question(QuestionId::Other, "Файл есть.\rЗаменить?", "Вопрос", Buttons::YesNoCancel, Icon::Warning);
         }, esc, Answer::Cancel, {FromUtf8("&Да"), FromUtf8("&Нет"), FromUtf8("Отмена")}},
        {"Yes/No, Esc does not close it", [&] {
           return boxes.Question(QuestionId::Other, "Продолжить?", "Вопрос", Buttons::YesNo, Icon::Question);
         }, [](QMessageBox* box) {
           QTest::keyClick(box, Qt::Key_Escape);
           QVERIFY(box->isVisible());
           box->button(QMessageBox::No)->click();
         }, Answer::No, {FromUtf8("&Да"), FromUtf8("&Нет")}},
        {"the check's errors, Esc is No", [&] {
           return boxes.Question(QuestionId::CheckErrors, "В выпуске ошибки: 1. Отправить?", "Проверка выпуска",
                                 Buttons::YesNoDefaultNo, Icon::Warning);
         }, esc, Answer::No, {FromUtf8("&Да"), FromUtf8("&Нет")}},
        {"an interrupted send, Enter is No", [&] {
           return boxes.Question(QuestionId::Resend, "Отправка TTAA этого выпуска была прервана. Отправить ещё раз?", "",
                                 Buttons::YesNo, Icon::Warning);
         }, enter, Answer::No, {}},
        {"a harmless question keeps Yes for Enter", [&] {
           return boxes.Question(QuestionId::NoSurfaceLayer, "Нет файла. Продолжить?", "", Buttons::YesNo, Icon::Question);
         }, enter, Answer::Yes, {}},
        {"confirmation, Ignore", [&] { return boxes.Confirm("Отправка\r\nидёт"); },
         press(QMessageBox::Ignore), Answer::Ignore, {}},
        {"confirmation, closed", [&] { return boxes.Confirm("Отправка"); }, esc, Answer::Cancel, {}},
    };
    for (const Case& c : cases) {
      QStringList texts;
      QString shown;
      OnNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        shown = box->text();
        for (QAbstractButton* b : box->buttons()) texts << b->text();
        c.act(box);
      });
      leftOpen = false;
      QCOMPARE(c.ask(), c.expected);
      QVERIFY2(!leftOpen, c.name);
      QVERIFY2(!shown.contains(QLatin1Char('\r')), c.name);
      for (const QString& b : c.buttons) QVERIFY2(texts.contains(b), qPrintable(b + " in " + texts.join(",")));
    }
    QCOMPARE(BoxText("a\rb\r\nc"), QStringLiteral("a\nb\nc"));
  }

  void messageBoxTakesTheApplicationTitle() {
    QtOperatorDialogs boxes(window_.get());
    QString caption;
    QMessageBox::Icon icon = QMessageBox::Critical;
    OnNextModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      caption = box->windowTitle();
      icon = box->icon();
      box->button(QMessageBox::Ok)->click();
    });
    boxes.Message("Ошибка отправки!");
    QCOMPARE(caption, FromUtf8("Varsel 26063"));
    QCOMPARE(icon, QMessageBox::NoIcon);
  }

  // The error box: the kind as caption, the text as it is worded, the place as detailed text.
  void errorBoxShowsThePlaceAsItsDetails() {
    QtOperatorDialogs boxes(window_.get());
    struct Seen {
      QString caption, text, details;
    };
    auto show = [&](const std::exception& e) {
      Seen seen;
      OnNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        seen = {box->windowTitle(), box->text(), box->detailedText()};
        box->button(QMessageBox::Ok)->click();
      });
      boxes.ErrorBox(e);
      return seen;
    };
    const Seen placed = show(VarselError(ErrorKind::Conversion,
                                         "«26063 ВОЕЙКОВО» не является целым числом",
                                         "/st/ascents/14.12.2026-05.30.prof:1"));
    QCOMPARE(placed.caption, FromUtf8("Ошибка преобразования"));
    QCOMPARE(placed.text, FromUtf8("«26063 ВОЕЙКОВО» не является целым числом"));
    QCOMPARE(placed.details, FromUtf8("/st/ascents/14.12.2026-05.30.prof:1"));
    QCOMPARE(show(std::runtime_error("x")).details, QString());  // no place, no details
  }

  // The first start without OSTREL.CNF points to a sample that is there: the package's where it
  // is installed, else the source tree's; where there is neither, it says how to make the file.
  void missingConfigurationPointsToASampleThatExists() {
    test::TempDir bare;
    ScriptedDialogs boxes;
    window_ = std::make_unique<MainWindow>(bare.path(), boxes, clock_);
    QVERIFY(StartMainWindow(*window_, boxes));
    QCOMPARE(boxes.shown().size(), size_t{1});
    const std::string& text = boxes.shown().front().text;
    const std::string package = "/usr/share/doc/varsel/examples/OSTREL.CNF";
    const std::string sample =
        QFileInfo::exists(QString::fromStdString(package)) ? package : std::string(VARSEL_SOURCE_DIR) + "/packaging/OSTREL.CNF";
    QVERIFY2(text.find("В папке настроек " + bare.path() + " нет файла OSTREL.CNF.") == 0, text.c_str());
    QVERIFY2(text.size() > sample.size() && text.compare(text.size() - sample.size(), sample.size(), sample) == 0,
             text.c_str());
    QVERIFY(QFileInfo::exists(QString::fromStdString(sample)));
    window_.reset();

    const std::string none = SampleWhere({bare.path() + "OSTREL.CNF", bare.path() + "packaging/OSTREL.CNF"});
    QVERIFY2(none.find("/usr/share/doc/varsel/examples/") != std::string::npos, none.c_str());
    QVERIFY2(none.find("[Station]") != std::string::npos && none.find("StationInd") != std::string::npos, none.c_str());
  }

  // The unattended station's two lines beside the radiosonde list: a watcher of another
  // machine that has not stopped, at the next tick, and a long queue; each line wraps inside
  // its label, none is cut.
  void unattendedLinesFitBesideTheRadiosondeList() {
    DeliveryJournal* journal = window_->model().desk().OpenJournal();
    QVERIFY(journal);
    const std::string elsewhere = "station-pc/4242/1";
    journal->MarkWatcher(elsewhere, Dec14At10() - 1.0 / 24, Dec14At10() - 2.0 / 1440);
    window_->model().Tick();
    window_->SetText(Control::lblPending, "Публикаций в очереди: 12");
    auto* watcher = Find<QLabel>("lblWatcher");
    auto* pending = Find<QLabel>("lblPending");
    QCOMPARE(watcher->text(), FromUtf8("Автоотправка работает, просмотр 09:58 ВСВ"));
    for (QLabel* l : {watcher, pending}) {
      QVERIFY2(l->heightForWidth(l->width()) <= l->height(), qPrintable(l->objectName()));
      for (const QString& word : l->text().split(QLatin1Char(' '))) {
        QVERIFY2(QFontMetrics(l->font()).horizontalAdvance(word) <= l->width(), qPrintable(word));
      }
    }
    Shot("main-window-unattended.png");
    journal->EndWatcher(elsewhere);  // the station's other windows see none again
    window_->model().Tick();
    QCOMPARE(watcher->text(), QString());
  }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
