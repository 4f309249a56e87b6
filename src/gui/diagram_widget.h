// Draws the aerological diagram the check library computes (check/diagram.h) with QPainter:
// the shapes as they are, scaled to the widget with equal scales in x and y so that skewed
// isotherms stay at 45°. A chosen level is highlighted; a click on a flagged level names its
// findings.
#pragma once

#include <QPolygonF>
#include <QTransform>
#include <QWidget>
#include <optional>
#include <vector>

#include "check/diagram.h"

namespace varsel {

class DiagramWidget : public QWidget {
  Q_OBJECT

 public:
  explicit DiagramWidget(QWidget* parent = nullptr);

  void setDiagram(Diagram diagram);
  const Diagram& diagram() const { return diagram_; }

  // The level at this pressure (hPa) is drawn highlighted; none: nothing is.
  void setHighlight(std::optional<double> pressureHpa);
  std::optional<double> highlight() const { return highlight_; }

  // Diagram units to widget pixels: one scale for both axes, the picture centred.
  QTransform transform() const;

  QSize sizeHint() const override { return {720, 600}; }
  QSize minimumSizeHint() const override { return {360, 300}; }

 signals:
  // The operator clicked the flagged level of these findings (indexes into the report).
  void findingClicked(int finding);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  Diagram diagram_;
  std::vector<QPolygonF> polylines_;  // diagram_.lines as Qt polygons, made once
  std::optional<double> highlight_;
};

}  // namespace varsel
