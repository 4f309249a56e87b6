// The aerological diagram of an ascent as values: the thermodynamic grid, the temperature and
// dew-point curves, the wind barbs, the tropopause, maximum-wind and flagged levels, every one
// a polyline, polygon, circle or text in one plot coordinate system. The faces only draw these
// shapes (QPainter, SVG, GDI); none of them computes a position of its own.
//
// Coordinates: units, x to the right, y down, (0, 0) the top left corner of the whole picture
// (kWidth × kHeight). The thermodynamic area is the rectangle kPlotLeft..kPlotRight,
// kPlotTop..kPlotBottom; the wind barbs stand in a column to its right.
//
//   y(p)    = kPlotBottom − (kPlotBottom − kPlotTop) · ln(kBottomPressure / p)
//                                                   / ln(kBottomPressure / top)
//   x(T, p) = kPlotLeft + (T − tLeft) · kx + skew · (kPlotBottom − y(p))
//
// Skew-T (the default): tLeft = kSkewLeftC, kx = kSkewUnitsPerK, skew = 1, so an isotherm rises
// to the right at 45° when the picture is drawn with equal scales in x and y. Emagram: tLeft =
// kEmagramLeftC, kx = kEmagramUnitsPerK, skew = 0, isotherms vertical. `top` is 100 hPa or the
// standard level at or above the ascent's highest pressure reading, 10 hPa at most (below
// 10 hPa, the ascent's own top).
//
// Wind barbs in m/s, as the station's reports give the wind: a pennant 25 m/s, a full barb
// 5 m/s, a half barb 2.5 m/s (the speed rounded to the nearest 2.5 m/s; below 1.25 m/s a calm
// circle). That is the picture of the international knot barbs (10 kt ≈ 5 m/s) with the units
// the operator reads. Barbs on the clockwise side of the staff (northern hemisphere) unless
// the options say the station is south of the equator.
#pragma once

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
  double topPressure = 10;  // hPa, at kPlotTop
  double tLeft = 0;         // °C at the bottom left corner
  double kx = 1;            // units per K
  double skew = 1;          // units of x per unit of height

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
  static constexpr double kPlotRight = 1020;   // 950 units wide
  static constexpr double kPlotBottom = 930;   // 900 units high
  static constexpr double kBarbColumn = 1110;  // x of the barbs' stations
  static constexpr double kBottomPressure = 1050;
  static constexpr double kSkewLeftC = -40;
  static constexpr double kSkewUnitsPerK = 9.5;  // 100 K across the bottom edge
  static constexpr double kEmagramLeftC = -90;
  static constexpr double kEmagramUnitsPerK = 950.0 / 140.0;  // -90 .. +50 °C
  // Half a pixel at the window's usual 0.75 px a unit.
  static constexpr double kCurveTolerance = 0.6;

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

// The frame of an ascent whose highest level is at `minPressure` hPa (nullopt: no pressure at
// all, the full 1050..10 hPa).
DiagramFrame MakeDiagramFrame(DiagramKind kind, std::optional<double> minPressure);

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

// Thermodynamic helpers of the grid, exposed for the tests. Temperatures in °C, pressures in hPa.
double DryAdiabatTemperature(double thetaK, double pressureHpa);
double MixingRatioTemperature(double gramsPerKg, double pressureHpa);
double DewPointFromHumidity(double temperatureC, double humidityPercent);

}  // namespace varsel
