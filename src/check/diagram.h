// The aerological diagram of an ascent as values: the thermodynamic grid, the temperature and
// dew-point curves, the wind barbs, the tropopause, maximum-wind and flagged levels, every one
// a polyline, polygon, circle or text in one plot coordinate system, and how a face shows it
// (DiagramView: the scale, the click, the chosen level's band and markers). The faces only draw
// these shapes (QPainter, SVG, GDI); none of them computes a position of its own.
//
// Coordinates: units, x to the right, y down, (0, 0) the top left corner of the whole picture
// (kWidth × kHeight). The thermodynamic area is the rectangle kPlotLeft..kPlotRight,
// kPlotTop..kPlotBottom; the wind barbs stand in columns to its right.
//
//   y(p)    = kPlotBottom − (kPlotBottom − kPlotTop) · ln(bottom / p) / ln(bottom / top)
//   x(T, p) = kPlotLeft + (T − tLeft) · kx + skew · (kPlotBottom − y(p))
//
// The frame follows the ascent. `top` is 100 hPa or the standard level at or above the
// ascent's highest pressure reading, 10 hPa at most (below 10 hPa, the ascent's own top);
// `bottom` is 1050 hPa or, for a surface pressure above 1040 hPa, 10 hPa below it. Either moves
// out further when a wind barb at the ascent's top or bottom would stand out of the frame.
// Skew-T: skew = 1, so an isotherm rises to the right at 45° when the picture is drawn with
// equal scales in x and y, and kx = 950 units over a whole number of 10 K, 100 K or more;
// emagram: skew = 0, isotherms vertical, 140 K or more. tLeft is a multiple of 10 °C chosen so
// that every temperature and dew point of the ascent lies at least kFitMargin units inside the
// left and right edges, the ascent centred as near as whole 10 °C steps allow; the span grows
// by 10 K until that holds.
//
// Wind barbs in m/s, as the station's reports give the wind: a pennant 25 m/s, a full barb
// 5 m/s, a half barb 2.5 m/s (the speed rounded to the nearest 2.5 m/s; below 1.25 m/s a calm
// circle). That is the picture of the international knot barbs (10 kt ≈ 5 m/s) with the units
// the operator reads. Barbs on the clockwise side of the staff (northern hemisphere) unless
// the options say the station is south of the equator. No two barbs come closer than
// kBarbGap: the levels that matter most are drawn first (maximum wind, surface and standard,
// significant wind and tropopause, then any other), each where it touches none drawn before:
// the first column, or for the maximum wind, the surface and the standard levels the first of
// the kBarbColumns with room; a level that fits nowhere is left out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "check/check.h"
#include "station/record.h"

namespace varsel {

enum class DiagramKind { SkewT, Emagram };

struct DiagramOptions {
  DiagramKind kind = DiagramKind::SkewT;
  bool southernHemisphere = false;  // barbs on the anticlockwise side of the staff
  // Curves of more levels than this are thinned (Douglas–Peucker, within kCurveTolerance
  // units) so that a one-second ascent draws as fast as a TEMP; 0 keeps every point.
  size_t thinAbove = 600;
};

struct DiagramPoint {
  double x = 0;
  double y = 0;
};

// What a shape is; the faces take colour, width and dash from PenOf, so the SVG and the
// window look alike.
enum class DiagramLayer : uint8_t {
  Frame,  // the plot's border
  Isobar,
  Isotherm,
  ZeroIsotherm,  // 0 °C
  DryAdiabat,
  MoistAdiabat,  // saturated pseudo-adiabat
  MixingRatio,
  Temperature,  // the ascent's temperature curve
  DewPoint,     // the ascent's dew-point curve
  Tropopause,
  MaxWind,
  Barb,
  FlagError,    // a level an error finding names
  FlagWarning,  // a level a warning finding names
  Label,        // axis and line labels
};

struct DiagramPen {
  uint32_t rgb = 0;  // 0xRRGGBB
  double width = 1;  // units
  bool dashed = false;
};

const DiagramPen& PenOf(DiagramLayer layer);

struct DiagramPolyline {
  DiagramLayer layer = DiagramLayer::Frame;
  std::vector<DiagramPoint> points;
  bool clip = true;  // drawn inside the thermodynamic area only
};

// A filled triangle (a barb's pennant).
struct DiagramPolygon {
  DiagramLayer layer = DiagramLayer::Barb;
  std::vector<DiagramPoint> points;
};

// A level a finding names, on the curve: `findings` are indexes into the report's findings.
struct DiagramMarker {
  DiagramLayer layer = DiagramLayer::FlagError;
  DiagramPoint at;
  double radius = 6;
  double pressure = 0;  // hPa
  std::vector<size_t> findings;
};

// A calm wind: a circle of the barb's pen, not filled.
struct DiagramCircle {
  DiagramLayer layer = DiagramLayer::Barb;
  DiagramPoint at;
  double radius = 0;
};

enum class TextAnchor : uint8_t { Start, Middle, End };

struct DiagramText {
  DiagramLayer layer = DiagramLayer::Label;
  DiagramPoint at;   // the baseline's point given by `anchor`
  std::string text;  // UTF-8
  TextAnchor anchor = TextAnchor::Start;
  double size = 12;  // units, the font's pixel size at scale 1
};

// The transformation of (temperature, pressure) to plot units.
struct DiagramFrame {
  DiagramKind kind = DiagramKind::SkewT;
  double topPressure = 10;       // hPa, at kPlotTop
  double bottomPressure = 1050;  // hPa, at kPlotBottom
  double tLeft = 0;              // °C at the bottom left corner
  double kx = 1;                 // units per K
  double skew = 1;               // units of x per unit of height

  double Y(double pressureHpa) const;
  DiagramPoint Project(double temperatureC, double pressureHpa) const;
  // The temperature whose point at `pressureHpa` has abscissa `x`.
  double TemperatureAt(double x, double pressureHpa) const;
};

struct Diagram {
  static constexpr double kWidth = 1200;
  static constexpr double kHeight = 1000;
  static constexpr double kPlotLeft = 70;
  static constexpr double kPlotTop = 30;
  static constexpr double kPlotRight = 1020;  // 950 units wide
  static constexpr double kPlotBottom = 930;  // 900 units high
  // x of the barbs' stations: the first column, and two more for levels too close to fit.
  static constexpr std::array<double, 3> kBarbColumns = {1060, 1105, 1150};
  static constexpr double kBarbColumn = kBarbColumns[0];
  static constexpr double kBarbGap = 3;           // units between any two barbs
  static constexpr double kBottomPressure = 1050;  // hPa, unless the ascent starts lower
  static constexpr double kSkewSpanK = 100;        // at least, across the bottom edge
  static constexpr double kEmagramSpanK = 140;
  static constexpr double kFitMargin = 15;  // units between a curve's point and a side
  // Half a pixel at the window's usual 0.75 px a unit.
  static constexpr double kCurveTolerance = 0.6;
  // The chosen level's band reaches this far above and below it.
  static constexpr double kBandHalfHeight = 7;
  // A click chooses a marker within this distance.
  static constexpr double kHitRadius = 12;

  DiagramFrame frame;
  // Drawn in this order: the grid, the marks, the curves, the markers, the texts.
  std::vector<DiagramPolyline> lines;
  std::vector<DiagramPolygon> polygons;
  std::vector<DiagramCircle> circles;
  std::vector<DiagramMarker> markers;
  std::vector<DiagramText> texts;

  DiagramPoint Project(double temperatureC, double pressureHpa) const {
    return frame.Project(temperatureC, pressureHpa);
  }
};

struct DiagramRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(const DiagramPoint& p) const {
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
  }
};

// The plot's rectangle (the thermodynamic area).
constexpr DiagramRect kDiagramPlot{Diagram::kPlotLeft, Diagram::kPlotTop, Diagram::kPlotRight,
                                   Diagram::kPlotBottom};

// How a face shows the diagram in an area of w × h pixels: one scale for both axes (so that
// the skewed isotherms stay at 45°), the picture centred.
struct DiagramView {
  double scale = 1, dx = 0, dy = 0;

  static DiagramView Fit(double width, double height);
  DiagramPoint ToPixels(const DiagramPoint& units) const {
    return {dx + units.x * scale, dy + units.y * scale};
  }
  DiagramPoint ToUnits(const DiagramPoint& pixels) const;
};

// The band behind the level at `pressureHpa` (across the plot and the barbs); none when no
// level is chosen or it lies outside the frame.
std::optional<DiagramRect> HighlightBand(const Diagram& diagram,
                                         std::optional<double> pressureHpa);

// The marker a click at `at` (units) chooses: the nearest within kHitRadius that names a
// finding; null when none is that near.
const DiagramMarker* MarkerAt(const Diagram& diagram, const DiagramPoint& at);

// A marker as drawn: the one of the chosen level larger, with a wider pen.
struct MarkerLook {
  double radius = 0;    // units
  double penWidth = 0;  // units
};
MarkerLook LookOf(const DiagramMarker& marker, std::optional<double> highlightHpa);

// The box a text takes (units), for a font of average glyph width 0.62 of its size: what the
// faces' sans-serif fonts need at most for these labels, so a label placed by it keeps clear.
DiagramRect TextBox(const DiagramText& text);

// The frame of `levels` as the comment at the top says (no levels: 1050..10 hPa, −40 °C or
// −90 °C at the bottom left).
DiagramFrame FitDiagramFrame(DiagramKind kind, std::span<const TLevel> levels,
                             bool southernHemisphere = false);

// The diagram of `levels` (surface first, as the file has them) with the levels `report`
// names marked.
Diagram MakeDiagram(std::span<const TLevel> levels, const CheckReport& report,
                    const DiagramOptions& options = {});

// The pressure (hPa) of the level a finding is about: its own, or that of the level at its
// height; none when neither is known.
std::optional<double> FindingPressure(const Finding& finding, std::span<const TLevel> levels);

// The level at `pressureHpa` (within 0.05 hPa), the first from the ground; null when none is.
const TLevel* LevelAt(std::span<const TLevel> levels, double pressureHpa);

// Which value of its level a finding is about, so the table marks that cell and the diagram
// the right curve: the dew point for the dew-point check, else the value of the level the
// finding reports (a height, temperature, dew point, wind), the temperature for a lapse rate,
// and the pressure (the level as a whole) when none fits.
enum class LevelQuantity { Pressure, Height, Temperature, DewPoint, WindDir, WindSpeed };
LevelQuantity FindingQuantity(const Finding& finding, const TLevel* level);

// The dew point the diagram draws for a level: its own, else from its temperature and humidity.
float DiagramDewPoint(const TLevel& level);

// Thermodynamic helpers of the grid, exposed for the tests. Temperatures in °C, pressures in hPa.
double DryAdiabatTemperature(double thetaK, double pressureHpa);
double MixingRatioTemperature(double gramsPerKg, double pressureHpa);
double DewPointFromHumidity(double temperatureC, double humidityPercent);

}  // namespace varsel
