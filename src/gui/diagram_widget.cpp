// QPainter over the diagram's shapes; every position, the scale, the band and the click come
// from the core's geometry and view.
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
  const DiagramView view = DiagramView::Fit(width(), height());
  QTransform t;
  t.translate(view.dx, view.dy);
  t.scale(view.scale, view.scale);
  return t;
}

void DiagramWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setTransform(transform());

  if (const std::optional<DiagramRect> band = HighlightBand(diagram_, highlight_)) {
    painter.fillRect(QRectF(QPointF(band->left, band->top), QPointF(band->right, band->bottom)),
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
    const MarkerLook look = LookOf(m, highlight_);
    QPen pen = PenFor(m.layer);
    pen.setWidthF(look.penWidth);
    painter.setPen(pen);
    painter.drawEllipse(ToQt(m.at), look.radius, look.radius);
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
  const QPointF at = event->position();
  const DiagramView view = DiagramView::Fit(width(), height());
  if (const DiagramMarker* m = MarkerAt(diagram_, view.ToUnits({at.x(), at.y()}))) {
    emit findingClicked(static_cast<int>(m->findings.front()));
  }
}

}  // namespace varsel
