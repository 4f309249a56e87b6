// Writes the diagram's shapes as SVG elements, layer by layer in the diagram's order.
#include "check/diagram_svg.h"

#include <array>

#include "util/number_format.h"

namespace varsel {
namespace {

// Two decimals are a hundredth of a unit, far below a screen pixel; trailing zeros dropped.
void Num(std::string& out, double v) { out += FormatTrimmed(v, 2, DecimalSign::Point); }

void Attr(std::string& out, const char* name, double v) {
  out += ' ';
  out += name;
  out += "=\"";
  Num(out, v);
  out += '"';
}

void Colour(std::string& out, uint32_t rgb) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '#';
  for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(rgb >> shift) & 0xF];
}

void Stroke(std::string& out, DiagramLayer layer) {
  const DiagramPen& pen = PenOf(layer);
  out += " stroke=\"";
  Colour(out, pen.rgb);
  out += '"';
  Attr(out, "stroke-width", pen.width);
  if (pen.dashed) out += " stroke-dasharray=\"6 4\"";
}

void Class(std::string& out, DiagramLayer layer) {
  out += " class=\"";
  out += DiagramLayerName(layer);
  out += '"';
}

void Escaped(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control characters have no place in XML 1.0.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
}

void Points(std::string& out, const std::vector<DiagramPoint>& pts) {
  out += " points=\"";
  for (size_t i = 0; i < pts.size(); ++i) {
    if (i) out += ' ';
    Num(out, pts[i].x);
    out += ',';
    Num(out, pts[i].y);
  }
  out += '"';
}

void Polyline(std::string& out, const DiagramPolyline& line) {
  out += "<polyline";
  Class(out, line.layer);
  Stroke(out, line.layer);
  Points(out, line.points);
  out += "/>\n";
}

void Circle(std::string& out, DiagramLayer layer, DiagramPoint at, double r) {
  out += "<circle";
  Class(out, layer);
  Stroke(out, layer);
  Attr(out, "cx", at.x);
  Attr(out, "cy", at.y);
  Attr(out, "r", r);
  out += "/>\n";
}

}  // namespace

const char* DiagramLayerName(DiagramLayer layer) {
  static constexpr std::array<const char*, 15> kNames = {
      "frame",         "isobar",       "isotherm",    "zero-isotherm", "dry-adiabat",
      "moist-adiabat", "mixing-ratio", "temperature", "dew-point",     "tropopause",
      "max-wind",      "barb",         "flag-error",  "flag-warning",  "label"};
  return kNames[static_cast<size_t>(layer)];
}

std::string DiagramSvg(const Diagram& d) {
  std::string out;
  out.reserve(256 * 1024);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
  Attr(out, "width", Diagram::kWidth);
  Attr(out, "height", Diagram::kHeight);
  out += " viewBox=\"0 0 ";
  Num(out, Diagram::kWidth);
  out += ' ';
  Num(out, Diagram::kHeight);
  out += "\">\n<defs><clipPath id=\"plot\"><rect";
  Attr(out, "x", Diagram::kPlotLeft);
  Attr(out, "y", Diagram::kPlotTop);
  Attr(out, "width", Diagram::kPlotRight - Diagram::kPlotLeft);
  Attr(out, "height", Diagram::kPlotBottom - Diagram::kPlotTop);
  out += "/></clipPath></defs>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  out += "<g fill=\"none\" stroke-linejoin=\"round\" stroke-linecap=\"round\">\n";
  // Runs of clipped lines share one clipped group, so the order of drawing is kept.
  bool inClip = false;
  for (const DiagramPolyline& line : d.lines) {
    if (line.clip != inClip) {
      out += line.clip ? "<g clip-path=\"url(#plot)\">\n" : "</g>\n";
      inClip = line.clip;
    }
    Polyline(out, line);
  }
  if (inClip) out += "</g>\n";
  for (const DiagramCircle& c : d.circles) Circle(out, c.layer, c.at, c.radius);
  for (const DiagramMarker& m : d.markers) Circle(out, m.layer, m.at, m.radius);
  out += "</g>\n";
  for (const DiagramPolygon& p : d.polygons) {
    out += "<polygon";
    Class(out, p.layer);
    out += " fill=\"";
    Colour(out, PenOf(p.layer).rgb);
    out += "\" stroke=\"none\"";
    Points(out, p.points);
    out += "/>\n";
  }
  out += "<g font-family=\"DejaVu Sans, Arial, sans-serif\">\n";
  for (const DiagramText& t : d.texts) {
    out += "<text";
    Class(out, t.layer);
    Attr(out, "x", t.at.x);
    Attr(out, "y", t.at.y);
    Attr(out, "font-size", t.size);
    out += " fill=\"";
    Colour(out, PenOf(t.layer).rgb);
    out += '"';
    if (t.anchor == TextAnchor::Middle) out += " text-anchor=\"middle\"";
    if (t.anchor == TextAnchor::End) out += " text-anchor=\"end\"";
    out += '>';
    Escaped(out, t.text);
    out += "</text>\n";
  }
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace varsel
