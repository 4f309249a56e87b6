// The preview window's widgets and the model of its level table.
#include "gui/preview_window.h"

#include <QAbstractTableModel>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "check/level_table.h"
#include "gui/diagram_widget.h"

namespace varsel {
namespace {

QString U(const std::string& utf8) { return QString::fromStdString(utf8); }
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The screen's line breaks: the texts keep the station's CR LF.
QString ScreenText(const std::string& text) {
  QString s = U(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

const QColor kErrorText(0xc0, 0x00, 0x00);
const QColor kWarningText(0xa0, 0x60, 0x00);
const QColor kCleanText(0x1a, 0x7f, 0x37);

}  // namespace

// The standard and significant levels, and any level a finding names; a flagged cell is
// tinted by its worst severity and names its findings in the tooltip.
class LevelTableModel : public QAbstractTableModel {
 public:
  LevelTableModel(const AscentPreview& preview, QObject* parent)
      // A copy (a few hundred kilobytes at most): Qt deletes the model after the window's own
      // members are gone.
      : QAbstractTableModel(parent), levels_(preview.levels), table_(MakeLevelTable(preview)) {
    for (const auto& [cell, flag] : table_.flags) {
      QString& text = tips_[cell];
      for (size_t f : flag.findings) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += U(preview.report.findings[f].text);
      }
    }
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(table_.rows.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : kLevelColumns;
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
      return U(kLevelColumnTitles[static_cast<size_t>(section)]);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const TLevel& l = levels_[table_.rows[static_cast<size_t>(index.row())]];
    const auto column = static_cast<LevelColumn>(index.column());
    if (role == Qt::DisplayRole) return U(LevelCellText(l, column));
    // The level's kinds whole, where the column is too narrow for them.
    if (role == Qt::ToolTipRole && column == kLevelKind && !table_.flags.count({index.row(), column})) {
      return U(LevelCellText(l, column));
    }
    if (role == Qt::TextAlignmentRole) {
      return column == kLevelKind ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                  : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    const auto flag = table_.flags.find({index.row(), column});
    if (flag == table_.flags.end()) return {};
    if (role == Qt::BackgroundRole) {
      return flag->second.error ? QColor(0xff, 0xc4, 0xc4) : QColor(0xff, 0xe4, 0xa8);
    }
    if (role == Qt::ToolTipRole) return tips_.at(flag->first);
    return {};
  }

  int RowOf(double pressure) const { return table_.RowOf(levels_, pressure); }
  double PressureOf(int row) const {
    return levels_[table_.rows[static_cast<size_t>(row)]].Pressure;
  }

 private:
  const std::vector<TLevel> levels_;
  const LevelTable table_;
  std::map<std::pair<int, LevelColumn>, QString> tips_;  // a flagged cell's findings
};

PreviewWindow::PreviewWindow(AscentPreview preview, QWidget* parent)
    : QWidget(parent, Qt::Window), preview_(std::move(preview)) {
  setWindowTitle(U("Просмотр выпуска — ") + U(preview_.caption));
  resize(kPreferredSize);

  auto* caption = new QLabel(U(preview_.caption), this);
  QFont bold = caption->font();
  bold.setBold(true);
  caption->setFont(bold);
  auto* summary = new QLabel(U(SummaryLine(preview_.report)), this);
  summary->setObjectName(QStringLiteral("summary"));
  const QColor tint = preview_.report.errors()     ? kErrorText
                      : preview_.report.warnings() ? kWarningText
                                                   : kCleanText;
  summary->setStyleSheet(QStringLiteral("color: %1;").arg(tint.name()));

  // The diagram and its kind.
  auto* skew = new QRadioButton(U("Косая T–ln p (45°)"), this);
  skew->setObjectName(QStringLiteral("kindSkew"));
  auto* emagram = new QRadioButton(U("Эмаграмма"), this);
  emagram->setObjectName(QStringLiteral("kindEmagram"));
  skew->setChecked(true);
  kinds_ = new QButtonGroup(this);
  kinds_->addButton(skew, static_cast<int>(DiagramKind::SkewT));
  kinds_->addButton(emagram, static_cast<int>(DiagramKind::Emagram));
  connect(kinds_, &QButtonGroup::idClicked, this,
          [this](int id) { setDiagramKind(static_cast<DiagramKind>(id)); });
  diagram_ = new DiagramWidget(this);
  diagram_->setObjectName(QStringLiteral("diagram"));
  diagram_->setDiagram(MakeDiagram(preview_.levels, preview_.report, DiagramOptionsOf(kind_)));

  auto* left = new QWidget(this);
  auto* leftBox = new QVBoxLayout(left);
  leftBox->setContentsMargins(0, 0, 0, 0);
  auto* kindRow = new QHBoxLayout;
  kindRow->addWidget(new QLabel(U("Диаграмма:"), left));
  kindRow->addWidget(skew);
  kindRow->addWidget(emagram);
  kindRow->addStretch();
  leftBox->addLayout(kindRow);
  leftBox->addWidget(diagram_, 1);

  // The findings.
  findings_ = new QListWidget(this);
  findings_->setObjectName(QStringLiteral("findings"));
  findings_->setWordWrap(true);
  for (const Finding& f : preview_.report.findings) {
    auto* item = new QListWidgetItem(U(FindingLine(f)), findings_);
    item->setForeground(f.severity == Severity::Error ? kErrorText : kWarningText);
    item->setToolTip(U(f.text));
  }
  connect(findings_, &QListWidget::currentRowChanged, this, &PreviewWindow::selectFinding);
  connect(diagram_, &DiagramWidget::findingClicked, this, &PreviewWindow::selectFinding);

  // The levels and the texts.
  model_ = new LevelTableModel(preview_, this);
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("levels"));
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(true);
  table_->verticalHeader()->setVisible(false);
  // Fixed sizes: sizing to the contents would lay out every row of a long ascent.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  // Each number column as wide as its title or seven figures, whichever is wider; the kinds
  // take the rest, at least as much as «стандартный, тропопауза».
  const QFontMetrics metrics = table_->fontMetrics();
  const QFontMetrics header = table_->horizontalHeader()->fontMetrics();
  const int padding = 14;
  int tableWidth = 0;
  for (int c = 0; c < kLevelKind; ++c) {
    const int w = std::max(metrics.horizontalAdvance(QStringLiteral("-1000,0")),
                           header.horizontalAdvance(U(kLevelColumnTitles[static_cast<size_t>(c)]))) +
                  padding;
    table_->setColumnWidth(c, w);
    tableWidth += w;
  }
  const int kindWidth = metrics.horizontalAdvance(U("стандартный, тропопауза")) + padding;
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->setMinimumSectionSize(std::min(kindWidth, metrics.horizontalAdvance(QLatin1Char('0')) * 6));
  tableWidth += kindWidth + table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                2 * table_->frameWidth() + 8;
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &PreviewWindow::LevelChosen);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("texts"));
  tabs_->addTab(table_, U("Уровни"));
  const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  for (const PreviewText& t : preview_.texts) {
    auto* view = new QPlainTextEdit(this);
    view->setReadOnly(true);
    view->setFont(mono);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setPlainText(ScreenText(t.text));
    tabs_->addTab(view, U(t.title));
  }

  auto* right = new QSplitter(Qt::Vertical, this);
  auto* findingsBox = new QWidget(right);
  auto* findingsLayout = new QVBoxLayout(findingsBox);
  findingsLayout->setContentsMargins(0, 0, 0, 0);
  findingsLayout->addWidget(new QLabel(U("Замечания проверки:"), findingsBox));
  findingsLayout->addWidget(findings_);
  right->addWidget(findingsBox);
  right->addWidget(tabs_);
  right->setStretchFactor(0, 1);
  right->setStretchFactor(1, 3);

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(left);
  split->addWidget(right);
  // The table's seven columns whole beside a diagram that takes the rest of the width: on a
  // small screen the diagram gives way, never the table's columns.
  right->setMinimumWidth(tableWidth);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 0);
  split->setSizes({kPreferredSize.width() - tableWidth, tableWidth});

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* close = buttons->addButton(U("Закрыть"), QDialogButtonBox::RejectRole);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(esc, &QShortcut::activated, this, &QWidget::close);

  auto* box = new QVBoxLayout(this);
  box->addWidget(caption);
  box->addWidget(summary);
  box->addWidget(split, 1);
  box->addWidget(buttons);
}

PreviewWindow::~PreviewWindow() = default;

DiagramOptions PreviewWindow::DiagramOptionsOf(DiagramKind kind) const {
  return {.kind = kind, .southernHemisphere = preview_.stationLat < 0};
}

int PreviewWindow::rowOfPressure(double pressureHpa) const { return model_->RowOf(pressureHpa); }

void PreviewWindow::selectFinding(int index) {
  if (index < 0 || static_cast<size_t>(index) >= preview_.report.findings.size()) return;
  if (findings_->currentRow() != index) {
    findings_->setCurrentRow(index);  // comes back here
    return;
  }
  const std::optional<double> p =
      FindingPressure(preview_.report.findings[static_cast<size_t>(index)], preview_.levels);
  diagram_->setHighlight(p);
  const int row = p ? model_->RowOf(*p) : -1;
  QSignalBlocker quiet(table_->selectionModel());
  if (row < 0) {
    table_->clearSelection();
    return;
  }
  tabs_->setCurrentWidget(table_);
  table_->selectRow(row);
  table_->scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtCenter);
}

void PreviewWindow::LevelChosen() {
  const QModelIndex current = table_->currentIndex();
  if (current.isValid()) diagram_->setHighlight(model_->PressureOf(current.row()));
}

void PreviewWindow::setDiagramKind(DiagramKind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  kinds_->button(static_cast<int>(kind))->setChecked(true);
  const std::optional<double> highlight = diagram_->highlight();
  diagram_->setDiagram(MakeDiagram(preview_.levels, preview_.report, DiagramOptionsOf(kind_)));
  diagram_->setHighlight(highlight);
}

QRect PreviewGeometry(const QRect& available, const QMargins& frame) {
  const QSize room(available.width() - frame.left() - frame.right(),
                   available.height() - frame.top() - frame.bottom());
  const QSize size = kPreferredSize.boundedTo(room).expandedTo(QSize(1, 1));
  const QPoint corner(available.left() + frame.left() + std::max(0, (room.width() - size.width()) / 2),
                      available.top() + frame.top() + std::max(0, (room.height() - size.height()) / 2));
  return {corner, size};
}

void FitPreviewToScreen(PreviewWindow* window, QScreen* screen) {
  if (!screen) return;
  // The window manager's frame is known once the window is shown; before that a usual title bar.
  QMargins frame(window->geometry().left() - window->frameGeometry().left(),
                 window->geometry().top() - window->frameGeometry().top(),
                 window->frameGeometry().right() - window->geometry().right(),
                 window->frameGeometry().bottom() - window->geometry().bottom());
  if (frame.isNull()) frame = QMargins(4, 30, 4, 4);
  window->setGeometry(PreviewGeometry(screen->availableGeometry(), frame));
}

PreviewWindow* ShowPreview(QWidget* parent, const AscentPreview& preview) {
  auto* window = new PreviewWindow(preview, parent);
  window->setAttribute(Qt::WA_DeleteOnClose);
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  FitPreviewToScreen(window, screen);
  window->show();
  // Now with the real frame: the title bar, «Закрыть» and the table's last column on screen.
  FitPreviewToScreen(window, screen);
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace varsel
