// The journal window: every delivery attempt, newest first, filtered by ascent and product;
// failures and attempts whose fate is not known stand out; the selected row's every field below the table.
#pragma once

#include <QDialog>
#include <vector>

#include "app/delivery_journal.h"

class QComboBox;
class QPlainTextEdit;
class QTableWidget;

namespace varsel {

class JournalWindow : public QDialog {
  Q_OBJECT
 public:
  // `nowUtc` and `staleSeconds` tell a send still under way from an interrupted one (see
  // JournalWindowLook).
  JournalWindow(std::vector<JournalEntry> rows, DateTime nowUtc, int staleSeconds,
                QWidget* parent = nullptr);

 private:
  void Fill();
  void ShowDetail();

  std::vector<JournalEntry> rows_;
  DateTime nowUtc_;
  int staleSeconds_;
  QComboBox* ascent_;
  QComboBox* product_;
  QTableWidget* table_;
  QPlainTextEdit* detail_;
};

}  // namespace varsel
