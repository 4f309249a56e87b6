// QPainter over the diagram's shapes; every position comes from the core's geometry.
#include "gui/diagram_widget.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace varsel {
namespace {

QColor ColourOf(DiagramLayer layer) { return QColor::fromRgb(PenOf(layer).rgb); }

QPen PenFor(DiagramLayer layer) {
  const DiagramPen& p = PenOf(layer);
  QPen pen(ColourOf(layer), p.width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  // The SVG's "6 4" in units; Qt counts dashes in pen widths.
  if (p.dashed) pen.setDashPattern({6 / p.width, 4 / p.width});
  return pen;
}

QPointF ToQt(const DiagramPoint& p) { return {p.x, p.y}; }

const QRectF kPlot(QPointF(Diagram::kPlotLeft, Diagram::kPlotTop),
                   QPointF(Diagram::kPlotRight, Diagram::kPlotBottom));

}  // namespace

DiagramWidget::DiagramWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DiagramWidget::setDiagram(Diagram diagram) {
  diagram_ = std::move(diagram);
  polylines_.clear();
  polylines_.reserve(diagram_.lines.size());
  for (const DiagramPolyline& line : diagram_.lines) {
    QPolygonF poly;
    poly.reserve(static_cast<qsizetype>(line.points.size()));
    for (const DiagramPoint& p : line.points) poly.append(ToQt(p));
    polylines_.push_back(std::move(poly));
  }
  update();
}

void DiagramWidget::setHighlight(std::optional<double> pressureHpa) {
  highlight_ = pressureHpa;
  update();
}

QTransform DiagramWidget::transform() const {
  const double scale = std::min(width() / Diagram::kWidth, height() / Diagram::kHeight);
  QTransform t;
  t.translate((width() - Diagram::kWidth * scale) / 2, (height() - Diagram::kHeight * scale) / 2);
  t.scale(scale, scale);
  return t;
}

void DiagramWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setTransform(transform());

  if (highlight_ && *highlight_ >= diagram_.frame.topPressure &&
      *highlight_ <= Diagram::kBottomPressure) {
    const double y = diagram_.frame.Y(*highlight_);
    painter.fillRect(QRectF(Diagram::kPlotLeft, y - 7, Diagram::kWidth - Diagram::kPlotLeft, 14),
                     QColor(255, 230, 90, 150));
  }

  for (size_t i = 0; i < polylines_.size(); ++i) {
    const DiagramPolyline& line = diagram_.lines[i];
    if (line.clip) {
      painter.setClipRect(kPlot);
    } else {
      painter.setClipping(false);
    }
    painter.setPen(PenFor(line.layer));
    painter.drawPolyline(polylines_[i]);
  }
  painter.setClipping(false);

  painter.setPen(Qt::NoPen);
  for (const DiagramPolygon& p : diagram_.polygons) {
    painter.setBrush(ColourOf(p.layer));
    QPolygonF poly;
    for (const DiagramPoint& q : p.points) poly.append(ToQt(q));
    painter.drawPolygon(poly);
  }
  painter.setBrush(Qt::NoBrush);
  for (const DiagramCircle& c : diagram_.circles) {
    painter.setPen(PenFor(c.layer));
    painter.drawEllipse(ToQt(c.at), c.radius, c.radius);
  }
  for (const DiagramMarker& m : diagram_.markers) {
    const bool chosen = highlight_ && std::abs(m.pressure - *highlight_) < 0.05;
    QPen pen = PenFor(m.layer);
    if (chosen) pen.setWidthF(pen.widthF() * 1.8);
    painter.setPen(pen);
    const double r = chosen ? m.radius * 1.6 : m.radius;
    painter.drawEllipse(ToQt(m.at), r, r);
  }

  QFont font = painter.font();
  for (const DiagramText& t : diagram_.texts) {
    font.setPixelSize(static_cast<int>(std::lround(t.size)));
    painter.setFont(font);
    painter.setPen(ColourOf(t.layer));
    const QString text = QString::fromStdString(t.text);
    double x = t.at.x;
    if (t.anchor != TextAnchor::Start) {
      const double w = QFontMetricsF(font).horizontalAdvance(text);
      x -= t.anchor == TextAnchor::Middle ? w / 2 : w;
    }
    painter.drawText(QPointF(x, t.at.y), text);
  }
}

void DiagramWidget::mousePressEvent(QMouseEvent* event) {
  bool invertible = false;
  const QPointF at = transform().inverted(&invertible).map(event->position());
  if (!invertible) return;
  const DiagramMarker* best = nullptr;
  double bestDistance = 12;  // units
  for (const DiagramMarker& m : diagram_.markers) {
    const double d = std::hypot(m.at.x - at.x(), m.at.y - at.y());
    if (!m.findings.empty() && d < bestDistance) {
      best = &m;
      bestDistance = d;
    }
  }
  if (best) emit findingClicked(static_cast<int>(best->findings.front()));
}

}  // namespace varsel
