// Ascent dialog: non-native so that it looks and filters the same on every platform.
#include "gui/ascent_dialog.h"

#include <algorithm>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QToolButton>
#include <QTreeView>

namespace varsel {
namespace {

QLocale Russian() { return QLocale(QLocale::Russian, QLocale::Russia); }

// "6 Б", "1,5 КБ", "12,3 МБ": Qt's own Russian words for bytes do not agree with the number.
QString RussianSize(qint64 bytes) {
  static const char* const kUnits[] = {"Б", "КБ", "МБ", "ГБ", "ТБ"};
  if (bytes < 1024) return QString::number(bytes) + QString::fromUtf8(" Б");
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  return Russian().toString(value, 'f', 1) + QLatin1Char(' ') + QString::fromUtf8(kUnits[unit]);
}

// The file list's columns in Russian whatever the process locale: Qt writes sizes and dates
// with the system locale, so under C.UTF-8 they would come out in English.
class RussianFileColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || index.column() == 0) return QIdentityProxyModel::data(index, role);
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!files) return QIdentityProxyModel::data(index, role);
    const QFileInfo info = files->fileInfo(mapToSource(index));
    switch (index.column()) {
      case 1:
        return info.isDir() ? QString() : RussianSize(info.size());
      case 2:
        if (info.isDir()) return QString::fromUtf8("Папка");
        return info.suffix().isEmpty() ? QString::fromUtf8("Файл")
                                       : QString::fromUtf8("Файл %1").arg(info.suffix());
      case 3:
        return Russian().toString(info.lastModified(), QStringLiteral("dd.MM.yyyy HH:mm"));
      default:
        return QIdentityProxyModel::data(index, role);
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    static const char* const kNames[] = {"Имя", "Размер", "Тип", "Изменён"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4) {
      return QString::fromUtf8(kNames[section]);
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
  }
};

// Widens the detail view's columns to their Russian texts: Qt sizes them for English samples.
void WidenColumns(QFileDialog& dialog) {
  auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!tree) return;
  const QFontMetrics fm(tree->font());
  const QLocale ru = Russian();
  // Header text or widest sample, plus room for the cell margins and the sort arrow.
  const QString samples[4] = {QStringLiteral("00.00.0000-00.00.info.wwwww"),
                              RussianSize(1023 * 1024),
                              QString::fromUtf8("Файл GLAYER"),
                              ru.toString(QDateTime(QDate(2000, 12, 28), QTime(20, 48)),
                                          QStringLiteral("dd.MM.yyyy HH:mm"))};
  QHeaderView* header = tree->header();
  for (int c = 0; c < 4 && c < header->count(); ++c) {
    const QString title = dialog.proxyModel()
                              ? dialog.proxyModel()->headerData(c, Qt::Horizontal).toString()
                              : QString();
    const int wanted = std::max(fm.horizontalAdvance(samples[c]), fm.horizontalAdvance(title)) +
                       fm.horizontalAdvance(QStringLiteral("www"));
    if (header->sectionSize(c) < wanted) header->resizeSection(c, wanted);
  }
  int total = 0;
  for (int c = 0; c < header->count(); ++c) total += header->isSectionHidden(c) ? 0 : header->sectionSize(c);
  // The side bar, the frame and a scroll bar beside the list.
  const int width = total + 260;
  if (dialog.width() < width) dialog.resize(width, std::max(dialog.height(), 420));
}

}  // namespace

QStringList AscentNameFilters(const std::string& recentMask) {
  QStringList patterns = QString::fromStdString(recentMask).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (QString& p : patterns) p = p.trimmed();
  if (patterns.isEmpty()) patterns << QStringLiteral("*.info");
  return {QString::fromUtf8("Последние выпуски (%1)").arg(patterns.join(QLatin1Char(' '))),
          QString::fromUtf8("Все выпуски (*.info)")};
}

AscentDialog::AscentDialog(QWidget* parent, const std::string& folder, const std::string& recentMask)
    : QFileDialog(parent) {
  setObjectName(QStringLiteral("odlInfo"));
  setOption(QFileDialog::DontUseNativeDialog);
  // Read-only: no new folders, no renaming or deleting of a station's files from here.
  setOption(QFileDialog::ReadOnly);
  setOption(QFileDialog::HideNameFilterDetails);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::AnyFile);
  setDefaultSuffix(QStringLiteral("info"));
  setNameFilters(AscentNameFilters(recentMask));
  selectNameFilter(nameFilters().first());
  setDirectory(QString::fromStdString(folder));
  setSizeGripEnabled(true);
  setProxyModel(new RussianFileColumns(this));
  setViewMode(QFileDialog::Detail);
  WidenColumns(*this);
  if (auto* newFolder = findChild<QToolButton*>(QStringLiteral("newFolderButton"))) newFolder->hide();
}

void AscentDialog::accept() {
  const QStringList files = selectedFiles();
  if (files.isEmpty()) return;
  const QFileInfo info(files.first());
  if (info.isDir()) {  // a typed folder: go there
    QFileDialog::accept();
    return;
  }
  if (info.fileName().contains(QLatin1Char('*')) || info.fileName().contains(QLatin1Char('?'))) return;
  if (!QFileInfo(info.absolutePath()).isDir()) {
    QMessageBox::warning(this, windowTitle(),
                         QString::fromUtf8("Папка %1 не найдена.\nПроверьте путь.")
                             .arg(QDir::toNativeSeparators(info.absolutePath())));
    return;
  }
  QFileDialog::accept();
}

std::optional<std::string> AscentDialog::Run(QWidget* parent, const std::string& folder,
                                             const std::string& recentMask) {
  AscentDialog dialog(parent, folder, recentMask);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(dialog.selectedFiles().first()).toStdString();
}

}  // namespace varsel
