// The preview of an ascent before it leaves: the aerological diagram (skew-T or emagram), the
// table of its standard and significant levels with the flagged cells marked, the check's
// findings (choosing one shows its level in the table and on the diagram), and the texts as
// they will be sent, a tab each. It only shows what the core made (AscentPreview, Diagram).
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QWidget>

#include "check/diagram.h"
#include "check/preview.h"

class QButtonGroup;
class QLabel;
class QListWidget;
class QTabWidget;
class QTableView;

namespace varsel {

class DiagramWidget;
class LevelTableModel;

class PreviewWindow : public QWidget {
  Q_OBJECT

 public:
  // A window of its own (non-modal) over `parent`.
  explicit PreviewWindow(AscentPreview preview, QWidget* parent = nullptr);
  ~PreviewWindow() override;

  const AscentPreview& preview() const { return preview_; }
  DiagramWidget* diagram() const { return diagram_; }
  QListWidget* findingList() const { return findings_; }
  QTableView* levelTable() const { return table_; }
  QTabWidget* tabs() const { return tabs_; }
  // The table's row of the level at `pressureHpa`, -1 when it has none.
  int rowOfPressure(double pressureHpa) const;

 public slots:
  // Selects finding `index` of the report: its row in the list, its level in the table and on
  // the diagram. A finding without a level only clears the level's marks.
  void selectFinding(int index);
  void setDiagramKind(DiagramKind kind);

 private:
  void LevelChosen();
  DiagramOptions DiagramOptionsOf(DiagramKind kind) const;

  AscentPreview preview_;
  DiagramKind kind_ = DiagramKind::SkewT;
  DiagramWidget* diagram_;
  QListWidget* findings_;
  QTableView* table_;
  LevelTableModel* model_;
  QTabWidget* tabs_;
  QButtonGroup* kinds_;
};

// The size the preview opens at where the screen has room for it.
inline constexpr QSize kPreferredSize{1400, 860};

// Where the preview opens on a screen whose available area (without task bars) is
// `available`, for a window manager's frame of `frame`: the preferred size or as much of the
// area as there is, frame included, centred.
QRect PreviewGeometry(const QRect& available, const QMargins& frame);

// Opens the preview of `preview` over `parent`, non-modal, on the parent's screen and within
// its available area; it deletes itself when closed.
PreviewWindow* ShowPreview(QWidget* parent, const AscentPreview& preview);

}  // namespace varsel
