// The main window in Qt: renders the control table (app/control_table.h) with Qt widgets, a
// fixed border and every hint a tooltip, and forwards the operator's events to the window model.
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
#include <QTimer>
#include <QIcon>
#include <qdrawutil.h>

#include <string_view>

#include "app/control_table.h"
#include "app/journal_access.h"
#include "gui/ascent_dialog.h"
#include "gui/journal_window.h"
#include "gui/preview_window.h"
#include "station/clock.h"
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

MainWindow::MainWindow(std::string home, OperatorDialogs& dialogs, const Clock& clock,
                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint),
      clock_(clock),
      model_(std::make_unique<MainWindowModel>(std::move(home), dialogs, clock, *this)),
      events_(*model_, dialogs) {
  Build();
  // A Windows mail client's send dialog belongs to this window.
  model_->SetNativeWindow(static_cast<std::uintptr_t>(winId()));
  auto* ticks = new QTimer(this);
  ticks->setObjectName(QStringLiteral("ticks"));
  connect(ticks, &QTimer::timeout, this, [this] { events_.Tick(); });
  ticks->start(MainWindowModel::kTickSeconds * 1000);
}

MainWindow::~MainWindow() = default;

namespace {

QRect RectOf(const ControlRect& r) { return {r.left, r.top, r.width, r.height}; }

// The widget of a row of the control table, with its text and entries.
QWidget* MakeWidget(const ControlSpec& s, QWidget* parent) {
  const QString text = FromUtf8(s.text);
  switch (s.kind) {
    case ControlKind::Label: {
      auto* label = new QLabel(text, parent);
      if (s.centred) label->setAlignment(Qt::AlignCenter);
      label->setWordWrap(WrapsText(s));
      return label;
    }
    case ControlKind::Button: return new QPushButton(text, parent);
    case ControlKind::Group: return new CaptionedFrame(text, parent);
    case ControlKind::Check: return new QCheckBox(text, parent);
    case ControlKind::Radio: return new QRadioButton(text, parent);
    case ControlKind::List:
    case ControlKind::Combo: {
      auto* list = new QComboBox(parent);
      if (s.kind == ControlKind::Combo) {
        list->setEditable(true);
        list->setInsertPolicy(QComboBox::NoInsert);
      }
      if (s.letters) {
        for (const char letter : std::string_view(s.letters)) {
          list->addItem(QString(QLatin1Char(letter)));
        }
      }
      return list;
    }
  }
  return new QWidget(parent);
}

}  // namespace

void MainWindow::Build() {
  setObjectName(QString::fromLatin1(kMainWindow.name));
  setWindowTitle(FromUtf8(kMainWindow.caption));
  setFixedSize(kMainWindow.clientWidth, kMainWindow.clientHeight);
  setFont(Font(kMainWindow.fontPixels));
  for (const ControlSpec& s : ControlTable()) {
    if (!(s.faces & kQtFace)) continue;
    QWidget* w = MakeWidget(s, s.inGroup ? controls_.at(Control::gbxBBB) : this);
    w->setObjectName(QString::fromLatin1(s.name));
    w->setGeometry(RectOf(s.rect));
    if (s.hint) w->setToolTip(FromUtf8(s.hint));
    w->setFont(Font(s.fontPixels, s.bold));
    if (s.colour == TextColour::ActiveCaption) SetTextColor(w, kActiveCaption);
    if (s.colour == TextColour::Highlight) SetTextColor(w, palette().color(QPalette::Highlight));
    if (s.tag) w->setProperty("tag", s.tag);
    w->setEnabled(s.enabled);
    if (s.checked) qobject_cast<QAbstractButton*>(w)->setChecked(true);
    if (!s.visible) w->hide();
    controls_[s.control] = w;
    Forward(s, w);
  }
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  auto* close = qobject_cast<QAbstractButton*>(controls_.at(Control::btnClose2));
  connect(esc, &QShortcut::activated, close, &QAbstractButton::click);
}

void MainWindow::Forward(const ControlSpec& s, QWidget* w) {
  const Control c = s.control;
  auto activated = [this, c] { events_.Activated(c); };
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    connect(b, &QAbstractButton::clicked, this, activated);
  } else if (auto* list = qobject_cast<QComboBox*>(w)) {
    connect(list, &QComboBox::activated, this, activated);
    if (list->isEditable()) connect(list->lineEdit(), &QLineEdit::textEdited, this, activated);
  }
}

void MainWindow::SetText(Control c, const std::string& text) {
  QWidget* w = controls_.at(c);
  if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(FromUtf8(text));
    const ControlSpec& spec = SpecOf(c);
    // lblBBB widens with its text.
    if (c == Control::lblBBB) l->resize(std::max(6, l->sizeHint().width()), spec.rect.height);
    if (c == Control::lblStnInfo || c == Control::lblAscent) FitFont(l, spec.fontPixels);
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
  if (c == Control::btnBUFRHiRes) {
    setFixedSize(kMainWindow.clientWidth,
                 kMainWindow.clientHeight + (visible ? kMainWindow.hiResRowHeight : 0));
  }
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
  // Message boxes take the application title as caption.
  QGuiApplication::setApplicationDisplayName(FromUtf8(title));
  // The window carries it in its own title: Qt adds the display name to a window's title only
  // when that title is set, and this window's was set (its native window made, see winId) while
  // the program's own name still stood.
  setWindowTitle(FromUtf8(MainWindowTitle(title)));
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
  // A check mark beside the caption; the caption itself stays, whole: where the mark and the
  // caption do not fit between the button's edges («✓BUFR-ABCD»), the caption gets smaller.
  const ControlSpec& spec = SpecOf(c);
  b->setIcon(tooltip.empty() ? QIcon() : style()->standardIcon(QStyle::SP_DialogApplyButton));
  QFont f = Font(spec.fontPixels, spec.bold);
  b->setFont(f);
  while (!tooltip.empty() && f.pixelSize() > 10 && b->sizeHint().width() > b->width()) {
    f.setPixelSize(f.pixelSize() - 1);
    b->setFont(f);
  }
  b->setProperty("sent", !tooltip.empty());
  if (!tooltip.empty()) {
    b->setToolTip(FromUtf8(tooltip));
  } else if (const char* own = SpecOf(c).hint) {
    b->setToolTip(FromUtf8(own));
  }
}

void MainWindow::ShowJournal(const std::vector<JournalEntry>& rows) {
  auto* w = new JournalWindow(rows, clock_.NowUtc(), StaleSendingSeconds(model_->settings), this);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->show();
}

void MainWindow::SetCheckSummary(const std::string& text, CheckTone tone) {
  auto* l = qobject_cast<QLabel*>(controls_.at(Control::lblCheck));
  // A summary longer than its line ends in «…» rather than being cut at both ends; the whole of
  // it is the tooltip then.
  const QString whole = FromUtf8(text);
  const QString shown = QFontMetrics(l->font()).elidedText(whole, Qt::ElideRight, l->contentsRect().width());
  l->setText(shown);
  const char* hint = SpecOf(Control::lblCheck).hint;
  l->setToolTip(shown != whole ? whole : hint ? FromUtf8(hint) : QString());
  // Green, amber or red, dark enough to read on the window's background.
  QColor colour = palette().color(QPalette::WindowText);
  switch (tone) {
    case CheckTone::Clean: colour = QColor(0x1b, 0x7a, 0x1b); break;
    case CheckTone::Warnings: colour = QColor(0xb3, 0x6b, 0x00); break;
    case CheckTone::Errors: colour = QColor(0xc0, 0x10, 0x10); break;
    case CheckTone::None: break;
  }
  SetTextColor(l, colour);
  l->setProperty("tone", static_cast<int>(tone));
}

void MainWindow::ShowPreview(const AscentPreview& preview) {
  auto* w = new PreviewWindow(preview, this);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!events_.MayClose()) {
    event->ignore();
    return;
  }
  event->accept();
  events_.Closed();
}

}  // namespace varsel
