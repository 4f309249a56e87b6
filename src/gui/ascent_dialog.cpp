// Ascent dialog: non-native so that it looks and filters the same on every platform.
#include "gui/ascent_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QToolButton>

namespace varsel {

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
