// The Qt journal window: the delivery journal's rows in a table with its ascent and product
// filters, failures and attempts of unknown fate highlighted, and the selected row in full below.
#include "gui/journal_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

namespace varsel {
namespace {

QString U(const std::string& s) { return QString::fromStdString(s); }

// "2024-05-01T05:31:12Z" as "01.05.24 05:31:12".
}  // namespace

JournalWindow::JournalWindow(std::vector<JournalEntry> rows, DateTime nowUtc, int staleSeconds,
                             QWidget* parent)
    : QDialog(parent), rows_(std::move(rows)), nowUtc_(nowUtc), staleSeconds_(staleSeconds) {
  setObjectName(QStringLiteral("journalWindow"));
  setWindowTitle(QStringLiteral("Журнал отправок"));
  resize(760, 480);
  ascent_ = new QComboBox(this);
  ascent_->setObjectName(QStringLiteral("journalAscent"));
  product_ = new QComboBox(this);
  product_->setObjectName(QStringLiteral("journalProduct"));
  ascent_->addItem(QStringLiteral("Все выпуски"));
  product_->addItem(QStringLiteral("Все продукты"));
  std::set<std::string> ascents, products;
  for (const JournalEntry& r : rows_) {
    ascents.insert(r.ascent);
    products.insert(r.product);
  }
  for (const std::string& a : ascents) ascent_->addItem(U(a));
  for (const std::string& p : products) product_->addItem(U(p));

  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("journalTable"));
  table_->setColumnCount(static_cast<int>(kJournalWindowColumns));
  QStringList titles;
  for (const char* t : kJournalWindowTitles) titles << U(t);
  table_->setHorizontalHeaderLabels(titles);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->hide();
  detail_ = new QPlainTextEdit(this);
  detail_->setObjectName(QStringLiteral("journalDetail"));
  detail_->setReadOnly(true);
  detail_->setMaximumHeight(150);

  auto* filters = new QHBoxLayout;
  filters->addWidget(new QLabel(QStringLiteral("Выпуск:"), this));
  filters->addWidget(ascent_, 1);
  filters->addWidget(new QLabel(QStringLiteral("Продукт:"), this));
  filters->addWidget(product_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filters);
  layout->addWidget(table_, 1);
  layout->addWidget(detail_);

  connect(ascent_, &QComboBox::currentIndexChanged, this, [this] { Fill(); });
  connect(product_, &QComboBox::currentIndexChanged, this, [this] { Fill(); });
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { ShowDetail(); });
  Fill();
}

void JournalWindow::Fill() {
  table_->setRowCount(0);
  detail_->clear();
  const QString ascent = ascent_->currentIndex() > 0 ? ascent_->currentText() : QString();
  const QString product = product_->currentIndex() > 0 ? product_->currentText() : QString();
  for (size_t i = 0; i < rows_.size(); ++i) {  // already newest first
    const JournalEntry& r = rows_[i];
    if (!ascent.isEmpty() && U(r.ascent) != ascent) continue;
    if (!product.isEmpty() && U(r.product) != product) continue;
    const int row = table_->rowCount();
    table_->insertRow(row);
    auto cells = JournalWindowCells(r);
    const JournalRowLook look = JournalWindowLook(r, nowUtc_, staleSeconds_);
    cells.back() = look.result;
    for (int c = 0; c < static_cast<int>(kJournalWindowColumns); ++c) {
      auto* item = new QTableWidgetItem(U(cells[static_cast<size_t>(c)]));
      item->setData(Qt::UserRole, static_cast<qulonglong>(i));
      if (look.background) {
        item->setBackground(QColor::fromRgb(static_cast<QRgb>(*look.background)));
        item->setForeground(QColor(Qt::black));  // the light background under a dark theme too
      }
      table_->setItem(row, c, item);
    }
  }
  table_->resizeColumnsToContents();
}

void JournalWindow::ShowDetail() {
  const QList<QTableWidgetItem*> sel = table_->selectedItems();
  if (sel.isEmpty()) {
    detail_->clear();
    return;
  }
  const JournalEntry& r = rows_[sel.front()->data(Qt::UserRole).toULongLong()];
  const QString text = U(JournalWindowDetail(r, "\n", JournalWindowLook(r, nowUtc_, staleSeconds_).result));
  detail_->setPlainText(text);
}

}  // namespace varsel
