// Main window layout: client 396 x 385, fixed border, every hint shown as a tooltip.
#include "gui/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QPainter>
#include <QRegion>
#include <QShortcut>
#include <QStyle>
#include <QIcon>
#include <qdrawutil.h>

#include "gui/ascent_dialog.h"
#include "gui/journal_window.h"
#include "station/dialogs.h"

namespace varsel {
namespace {

QString FromUtf8(const char* utf8) { return QString::fromUtf8(utf8); }
QString FromUtf8(const std::string& utf8) { return QString::fromStdString(utf8); }

QFont Font(int pixelHeight, bool bold = false) {
  QFont f;
  // Where the station's own narrow face is missing, a condensed one keeps the texts inside
  // the controls that were sized for it.
  f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans Condensed"),
                 QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow")});
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(pixelHeight);
  f.setBold(bold);
  return f;
}

void SetTextColor(QWidget* w, const QColor& color) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, color);
  p.setColor(QPalette::Text, color);
  p.setColor(QPalette::ButtonText, color);
  w->setPalette(p);
}

// A long station or ascent name is shown whole in a smaller size rather than cut.
void FitFont(QLabel* label, int pixelHeight) {
  QFont f = Font(pixelHeight);
  while (f.pixelSize() > 10 && QFontMetrics(f).horizontalAdvance(label->text()) > label->width() - 2) {
    f.setPixelSize(f.pixelSize() - 1);
  }
  label->setFont(f);
}

// The classic active-caption blue of the station's desktops.
const QColor kActiveCaption(0, 0, 128);

// A group box whose frame starts at the middle of its caption, which breaks the top line: the
// members keep their places below it. Qt's styles put the frame under a caption this size, so
// the top line would run through the members.
class CaptionedFrame : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QFontMetrics fm(font());
    const QRect caption(6, 0, fm.horizontalAdvance(title()) + 4, fm.height());
    // The etched line of the classic desktop; the styles' own group frame keeps its own
    // distance below the caption.
    painter.save();
    painter.setClipRegion(QRegion(rect()) - QRegion(caption));
    qDrawShadeRect(&painter, rect().adjusted(0, caption.height() / 2, 0, 0), palette(), true, 1, 0);
    painter.restore();
    style()->drawItemText(&painter, caption, Qt::AlignCenter, palette(), isEnabled(), title(),
                          QPalette::WindowText);
  }
};

}  // namespace

template <class F>
void MainWindow::Guard(F&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    dialogs_.ErrorBox(e);
  }
}

MainWindow::MainWindow(std::string home, OperatorDialogs& dialogs, const Clock& clock,
                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint),
      dialogs_(dialogs),
      model_(std::make_unique<MainWindowModel>(std::move(home), dialogs, clock, *this)) {
  Build();
  // A Windows mail client's send dialog belongs to this window.
  model_->SetNativeWindow(static_cast<std::uintptr_t>(winId()));
}

MainWindow::~MainWindow() = default;

namespace {

// Where each control sits (client coordinates; the BBB group's members inside the group), its
// object name and its hint.
struct Placement {
  Control control;
  const char* name;
  QRect rect;
  const char* hint;  // null: none
};

constexpr Placement kPlacements[] = {
    {Control::lblStnInfo, "lblStnInfo", {0, 0, 398, 30}, "Выпуск"},
    {Control::btnAscent, "btnAscent", {139, 31, 132, 40}, "Выбрать выпуск"},
    {Control::lblAscent, "lblAscent", {11, 73, 375, 29}, "Выпуск"},
    {Control::gbxBBB, "gbxBBB", {7, 98, 382, 61}, nullptr},
    {Control::cbxBBB, "cbxBBB", {12, 23, 58, 21}, "Включить в заголовок указатель BBB"},
    {Control::rbtCCx, "rbtCCx", {91, 23, 79, 21}, "Исправленное сообщение"},
    {Control::rbtRRx, "rbtRRx", {169, 23, 78, 21}, "Дополнительное сообщение"},
    {Control::cmbBBBChar, "cmbBBBChar", {247, 18, 57, 28}, nullptr},
    {Control::lblBBB, "lblBBB", {325, 23, 6, 20}, nullptr},
    {Control::cmbRaRa, "cmbRaRa", {139, 162, 119, 24}, "Выбор типа радиозонда"},
    {Control::btnTTAA, "btnTTAA", {70, 194, 132, 41}, "Отправить часть А"},
    {Control::btnTTCC, "btnTTCC", {208, 194, 132, 41}, "Отправить часть Ц"},
    {Control::btnTTBB, "btnTTBB", {70, 244, 132, 40}, "Отправить часть Б"},
    {Control::btnTTDD, "btnTTDD", {208, 244, 132, 40}, "Отправить часть Д"},
    {Control::btnBUFRAB, "btnBUFRAB", {70, 293, 132, 41},
     "Создать и отправить BUFR с данными до 100 гПа"},
    {Control::btnLayer, "btnLayer", {208, 293, 132, 41}, "Отправить СЛОЙ"},
    {Control::btnBUFRCD, "btnBUFRCD", {70, 342, 132, 41},
     "Создать и отправить BUFR со всеми данными"},
    {Control::btnClose2, "btnClose2", {208, 342, 132, 41}, "Закончить работу"},
    // Beside «Выпуск», clear of the send buttons.
    {Control::btnJournal, "btnJournal", {290, 37, 96, 30}, "Журнал отправок"},
    {Control::btnBUFRHiRes, "btnBUFRHiRes", {70, 391, 132, 41},
     "Создать и отправить BUFR высокого разрешения со всеми уровнями выпуска"},
};

// The send buttons in the order they are created, with their captions and tags.
struct SendButton {
  Control control;
  const char* text;
  int tag;
};

constexpr SendButton kSendButtonTexts[] = {
    {Control::btnTTAA, "TTAA", 1},        {Control::btnTTCC, "TTCC", 3},
    {Control::btnTTBB, "TTBB", 2},        {Control::btnTTDD, "TTDD", 4},
    {Control::btnBUFRAB, "BUFR-AB", 6},   {Control::btnLayer, "СЛОЙ", 5},
    {Control::btnBUFRCD, "BUFR-ABCD", 7}, {Control::btnBUFRHiRes, "BUFR-ВР", 8},
};

constexpr int kWidth = 396, kHeight = 385;
// The window grows by one row of buttons while BUFR-ВР is shown.
constexpr int kHiResRowHeight = 49;

}  // namespace

void MainWindow::Place(Control c, QWidget* w) {
  for (const Placement& p : kPlacements) {
    if (p.control != c) continue;
    w->setObjectName(QString::fromLatin1(p.name));
    w->setGeometry(p.rect);
    if (p.hint) w->setToolTip(FromUtf8(p.hint));
  }
  controls_[c] = w;
}

void MainWindow::Build() {
  setObjectName(QStringLiteral("mfVarsel"));
  setWindowTitle(FromUtf8("Аэрология - отправка"));
  setFixedSize(kWidth, kHeight);
  setFont(Font(11));
  BuildStationAndAscent();
  BuildBBBGroup();
  BuildRadiosondeList();
  BuildSendButtons();
}

void MainWindow::BuildStationAndAscent() {
  auto* stn = new QLabel(FromUtf8("Станция-система зондирования"), this);
  Place(Control::lblStnInfo, stn);
  stn->setAlignment(Qt::AlignCenter);
  stn->setFont(Font(23));
  SetTextColor(stn, kActiveCaption);

  auto* ascent = new QPushButton(FromUtf8("Выпуск"), this);
  Place(Control::btnAscent, ascent);
  ascent->setFont(Font(20));
  connect(ascent, &QPushButton::clicked, this, [this] { Guard([this] { model_->btnAscentClick(); }); });

  auto* journal = new QPushButton(FromUtf8("Журнал"), this);
  Place(Control::btnJournal, journal);
  connect(journal, &QPushButton::clicked, this, [this] { Guard([this] { model_->btnJournalClick(); }); });

  auto* lblAscent = new QLabel(FromUtf8("Выберите выпуск"), this);
  Place(Control::lblAscent, lblAscent);
  lblAscent->setAlignment(Qt::AlignCenter);
  lblAscent->setFont(Font(23));
  SetTextColor(lblAscent, palette().color(QPalette::Highlight));
}

void MainWindow::BuildBBBGroup() {
  auto* gbx = new CaptionedFrame(FromUtf8("BBB:"), this);
  Place(Control::gbxBBB, gbx);
  gbx->setFont(Font(17, true));

  auto bbbClick = [this] { Guard([this] { model_->cbxBBBClick(); }); };
  auto* cbx = new QCheckBox(FromUtf8("+"), gbx);
  Place(Control::cbxBBB, cbx);
  connect(cbx, &QCheckBox::clicked, this, bbbClick);
  auto* ccx = new QRadioButton(FromUtf8("CCx"), gbx);
  Place(Control::rbtCCx, ccx);
  ccx->setEnabled(false);
  connect(ccx, &QRadioButton::clicked, this, bbbClick);
  auto* rrx = new QRadioButton(FromUtf8("RRx"), gbx);
  Place(Control::rbtRRx, rrx);
  rrx->setEnabled(false);
  rrx->setChecked(true);
  connect(rrx, &QRadioButton::clicked, this, bbbClick);
  auto* letter = new QComboBox(gbx);
  Place(Control::cmbBBBChar, letter);
  for (char c = 'A'; c <= 'Z'; ++c) letter->addItem(QString(QLatin1Char(c)));
  letter->setEnabled(false);
  connect(letter, &QComboBox::activated, this, bbbClick);
  Place(Control::lblBBB, new QLabel(gbx));
}

void MainWindow::BuildRadiosondeList() {
  auto* rara = new QComboBox(this);
  Place(Control::cmbRaRa, rara);
  rara->setEditable(true);
  rara->setInsertPolicy(QComboBox::NoInsert);
  rara->setEnabled(false);
  auto raraChange = [this] { Guard([this] { model_->cmbRaRaChange(); }); };
  connect(rara, &QComboBox::activated, this, raraChange);
  connect(rara->lineEdit(), &QLineEdit::textEdited, this, raraChange);
}

void MainWindow::BuildSendButtons() {
  for (const SendButton& s : kSendButtonTexts) {
    auto* b = new QPushButton(FromUtf8(s.text), this);
    Place(s.control, b);
    b->setFont(Font(20, true));
    b->setProperty("tag", s.tag);
    b->setEnabled(false);
    const int tag = s.tag;
    connect(b, &QPushButton::clicked, this, [this, tag] { Guard([this, tag] { model_->btnSendClick(tag); }); });
  }
  controls_.at(Control::btnBUFRHiRes)->hide();

  auto* close = new QPushButton(FromUtf8("Выход"), this);
  Place(Control::btnClose2, close);
  close->setFont(Font(20));
  connect(close, &QPushButton::clicked, this, [this] { Guard([this] { model_->btnCloseClick(); }); });
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(esc, &QShortcut::activated, close, &QPushButton::click);
}

void MainWindow::SetText(Control c, const std::string& text) {
  QWidget* w = controls_.at(c);
  if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(FromUtf8(text));
    if (c == Control::lblBBB) l->resize(std::max(6, l->sizeHint().width()), 20);  // widens with its text
    if (c == Control::lblStnInfo || c == Control::lblAscent) FitFont(l, 23);
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(FromUtf8(text));
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(FromUtf8(text));
  } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
    cb->setEditText(FromUtf8(text));
  }
}

void MainWindow::SetEnabled(Control c, bool enabled) { controls_.at(c)->setEnabled(enabled); }

void MainWindow::SetVisible(Control c, bool visible) {
  controls_.at(c)->setVisible(visible);
  if (c == Control::btnBUFRHiRes) setFixedSize(kWidth, kHeight + (visible ? kHiResRowHeight : 0));
}

bool MainWindow::Checked(Control c) const {
  auto* b = qobject_cast<QAbstractButton*>(controls_.at(c));
  return b && b->isChecked();
}

void MainWindow::SetChecked(Control c, bool checked) {
  // Programmatic changes emit no `clicked`, so they never re-enter the model.
  if (auto* b = qobject_cast<QAbstractButton*>(controls_.at(c))) b->setChecked(checked);
}

int MainWindow::Selected(Control c) const {
  auto* cb = qobject_cast<QComboBox*>(controls_.at(c));
  if (!cb) return -1;
  // An edited field counts by what it shows: typed text that names no entry selects none.
  if (cb->isEditable()) return cb->findText(cb->currentText(), Qt::MatchExactly);
  return cb->currentIndex();
}

void MainWindow::SetSelected(Control c, int position) {
  if (auto* cb = qobject_cast<QComboBox*>(controls_.at(c))) cb->setCurrentIndex(position);
}

void MainWindow::SetEntries(Control c, const std::vector<std::string>& entries) {
  auto* cb = qobject_cast<QComboBox*>(controls_.at(c));
  if (!cb) return;
  cb->clear();
  for (const std::string& e : entries) cb->addItem(FromUtf8(e));
}

void MainWindow::SetBBBHighlight(bool on) {
  QWidget* group = controls_.at(Control::gbxBBB);
  if (!on) {
    group->setPalette(QPalette());  // the window's own colours again
    return;
  }
  // Only the enabled look takes the highlight: a disabled control keeps the greyed text of
  // its colour group, so that it looks disabled.
  QPalette p = group->palette();
  const QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      p.setColor(g, r, highlight);
    }
  }
  group->setPalette(p);
}

void MainWindow::SetTitle(const std::string& title) {
  QGuiApplication::setApplicationDisplayName(FromUtf8(title));
}

void MainWindow::Hide() { hide(); }

void MainWindow::Close() { close(); }

void MainWindow::Quit() { QCoreApplication::quit(); }

std::optional<std::string> MainWindow::RunAscentDialog(const std::string& folder,
                                                       const std::string& recentMask) {
  return AscentDialog::Run(this, folder, recentMask);
}

void MainWindow::ProcessEvents() { QCoreApplication::processEvents(); }

void MainWindow::SetSentMark(Control c, const std::string& tooltip) {
  auto* b = qobject_cast<QAbstractButton*>(controls_.at(c));
  if (!b) return;
  // A check mark beside the caption; the caption itself stays.
  b->setIcon(tooltip.empty() ? QIcon() : style()->standardIcon(QStyle::SP_DialogApplyButton));
  b->setProperty("sent", !tooltip.empty());
  if (!tooltip.empty()) {
    b->setToolTip(FromUtf8(tooltip));
    return;
  }
  for (const Placement& p : kPlacements) {
    if (p.control == c && p.hint) b->setToolTip(FromUtf8(p.hint));
  }
}

void MainWindow::ShowJournal(const std::vector<JournalRow>& rows) {
  auto* w = new JournalWindow(rows, this);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  bool mayClose = true;
  Guard([&] { mayClose = model_->FormClose(); });
  if (!mayClose) {
    event->ignore();
    return;
  }
  event->accept();
  // A submission still under way is left to finish; its handler ends the program.
  if (!model_->MailInProgress) Guard([this] { model_->Terminate(); });
}

}  // namespace varsel
