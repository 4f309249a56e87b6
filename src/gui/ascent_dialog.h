// The ascent dialog: a Qt file dialog over the station's index files, opening on the ascents
// of yesterday and today.
#pragma once

#include <QFileDialog>
#include <QStringList>
#include <optional>
#include <string>

namespace varsel {

// The two filters: "Последние выпуски" with the patterns of `recentMask` (patterns separated
// by ";"), then "Все выпуски" with "*.info".
QStringList AscentNameFilters(const std::string& recentMask);

class AscentDialog : public QFileDialog {
  Q_OBJECT
 public:
  AscentDialog(QWidget* parent, const std::string& folder, const std::string& recentMask);

  // Modal; the chosen path (UTF-8), or nothing when cancelled.
  static std::optional<std::string> Run(QWidget* parent, const std::string& folder,
                                        const std::string& recentMask);

 public slots:
  // Refuses a name whose folder does not exist, and a wildcard typed as a name.
  void accept() override;
};

}  // namespace varsel
