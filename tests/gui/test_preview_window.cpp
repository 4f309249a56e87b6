// The preview window offscreen: the diagram widget puts a known (temperature, pressure) point
// where the geometry says, in both kinds of diagram; choosing a finding, in the list or on the
// diagram, selects its level in the table and highlights it on the diagram; flagged cells are
// marked in the column of their quantity. Saves a screenshot of the preview of the 4,500-level
// demo ascent with a temperature error injected at 500 hPa.
//
// Built a second time as gui_preview_window_timing (not a test): it prints how long the preview
// of that ascent takes to open.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "check/check.h"
#include "check/diagram_svg.h"
#include "gui/diagram_widget.h"
#include "gui/gui_test_support.h"
#include "gui/preview_window.h"
#include "sounding/profile.h"
#include "support/fixed_clock.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "app/desk.h"
#include <QScreen>
#include <QHeaderView>
#include <QPushButton>
#include <QDialogButtonBox>

using namespace varsel;

namespace {

using test::FromUtf8;

// The 4,500-level one-second demo ascent as the profile reader gives it, every level.
std::vector<TLevel> DemoAscent() {
  QFile file(QStringLiteral(VARSEL_SOURCE_DIR "/demo-profile/ascents/D0-11.30.prof.1"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  auto rec = std::make_unique<SoundingRecord>();
  rec->StationInd = 26063;
  rec->StationIndText = "26063";
  std::vector<TLevel> levels;
  ReadOptions options;
  options.wideLevels = &levels;
  ScriptedDialogs dialogs;
  if (!ReadProfileBytes(bytes.toStdString(), "D0-11.30.prof.1", *rec, options, dialogs)) return {};
  return levels;
}

// The demo ascent with its 500 hPa temperature 4 K too warm, checked as the desk checks it.
AscentPreview DemoPreviewWithError() {
  AscentPreview preview;
  preview.caption = "D0-11.30|14.12.26 12:00 ВСВ";
  preview.stationIndText = "26063";
  preview.obsTime = 46370.5;
  preview.levels = DemoAscent();
  for (TLevel& l : preview.levels) {
    if ((l.Sig & sfStandard) && l.Pressure == 500) l.Temperature += 4;
  }
  AscentToCheck ascent;
  ascent.stationIndText = "26063";
  ascent.stationLat = 59.95;
  ascent.stationLon = 30.70;
  ascent.stationHeight = 78;
  ascent.obsTime = preview.obsTime;
  ascent.launchTime = preview.obsTime - 30.0 / 1440;
  ascent.levels = preview.levels;
  ascent.wigosId = "0-20000-0-26063";
  preview.report = CheckAscent(ascent);
  QFile parts(QStringLiteral(VARSEL_SOURCE_DIR "/demo-profile/ascents/D0-11.30.KN04"));
  if (parts.open(QIODevice::ReadOnly)) {
    // The parts file is Windows-1251; its TEMP groups are Latin and digits.
    preview.texts.push_back({"TEMP", QString::fromLatin1(parts.readAll()).toStdString()});
  }
  return preview;
}

}  // namespace

#ifndef VARSEL_PREVIEW_TIMING

namespace {

TLevel Level(float p, float h, float t, float td, float dd, float ff, uint32_t sig) {
  TLevel l;
  l.Pressure = p;
  l.Height = h;
  l.Temperature = t;
  l.DewPoint = td;
  l.WindDir = dd;
  l.WindSpeed = ff;
  l.Sig = sig;
  return l;
}

// From the ground to 10 hPa, so the diagram spans the full 1050..10 hPa.
std::vector<TLevel> ShortAscent() {
  return {
      Level(1000, 110, 10, 5, 200, 4, sfSurface),
      Level(900, 980, 6, 1, 220, 7, sfSigTemp),  // not flagged as standard: still a row
      Level(850, 1460, 2, -3, 240, 11, sfStandard),
      Level(700, 3010, -8, -15, 250, 16, sfStandard),
      Level(620, 3900, -13, kMissing, kMissing, kMissing, 0),  // no significance: no row
      Level(500, 5570, -20, -30, 260, 24, sfStandard),
      Level(200, 11800, -55, kMissing, 270, 42, sfStandard | sfTropopause | sfMaxWind),
      Level(10, 31000, -50, kMissing, kMissing, kMissing, sfStandard),
  };
}

Finding Flag(Severity s, const char* check, std::optional<double> p, std::optional<double> value,
             const char* text) {
  Finding f;
  f.severity = s;
  f.check = check;
  f.pressure = p;
  f.value = value;
  f.text = text;
  return f;
}

// Whether a pixel near `at` (within `reach` pixels) has about the colour `rgb`.
bool ColourNear(const QImage& image, QPointF at, QRgb rgb, int reach = 2) {
  const QColor want(rgb);
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const QPoint p(qRound(at.x()) + dx, qRound(at.y()) + dy);
      if (!image.rect().contains(p)) continue;
      const QColor c = image.pixelColor(p);
      if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
              std::abs(c.blue() - want.blue()) <
          60) {
        return true;
      }
    }
  }
  return false;
}

// The preview of a demo ascent as the desk makes it for the window: a copy of the demo
// station, its ascent taken, checked and composed.
struct DemoStationPreview {
  const char* station;  // "demo" or "demo-profile"
  const char* ascent;   // "D0-05.30"
};
constexpr DemoStationPreview kDemoPreviews[] = {
    {"demo", "D0-05.30"},         {"demo", "D1-17.30"},         {"demo-profile", "D0-05.30"},
    {"demo-profile", "D0-11.30"}, {"demo-profile", "D1-17.30"},
};

// The ascents named by their day, as scripts/prepare-demo.sh names them: D0 the 14th, D1 the 13th.
QString DatedName(QString name) {
  if (name.startsWith(QStringLiteral("D0-"))) name.replace(0, 3, QStringLiteral("14.12.2026-"));
  if (name.startsWith(QStringLiteral("D1-"))) name.replace(0, 3, QStringLiteral("13.12.2026-"));
  return name;
}

void CopyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  const QDir source(from);
  for (const QFileInfo& entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (entry.isDir()) {
      CopyFolder(entry.filePath(), to + QLatin1Char('/') + entry.fileName());
    } else {
      QFile::copy(entry.filePath(), to + QLatin1Char('/') + DatedName(entry.fileName()));
    }
  }
}

AscentPreview DeskPreview(const DemoStationPreview& demo, const std::string& home) {
  CopyFolder(QStringLiteral(VARSEL_SOURCE_DIR "/") + QString::fromLatin1(demo.station),
             QString::fromStdString(home));
  ScriptedDialogs dialogs;
  FixedClock clock(46370.5);
  Desk desk(home, dialogs, clock, {});
  if (!desk.Start().ok) return {};
  const QString info = DatedName(QString::fromLatin1(demo.ascent)) + QStringLiteral(".info");
  if (!desk.TakeAscent(home + "ascents/" + info.toStdString())) return {};
  return desk.Preview(-1, Bbb{});
}

}  // namespace

class TestPreviewWindow : public QObject {
  Q_OBJECT

 private slots:
  // -20 °C at 500 hPa: the temperature curve's pixel is where the core's geometry puts it (the
  // geometry's own hand-computed check is the core's test) once the widget's scale is applied.
  void knownPointIsWhereTheGeometryPutsIt() {
    PreviewWindow w(AscentPreview{.caption = "K", .levels = ShortAscent()});
    w.resize(1400, 900);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    DiagramWidget* d = w.diagram();
    const QTransform t = d->transform();
    QCOMPARE(t.m11(), t.m22());  // one scale: 45° stays 45°
    QVERIFY(t.m11() > 0.4);

    struct Row {
      const char* name;
      const char* button;
    };
    const Row rows[] = {{"skew-T", "kindSkew"}, {"emagram", "kindEmagram"}};
    for (const Row& row : rows) {
      QTest::mouseClick(w.findChild<QRadioButton*>(QString::fromLatin1(row.button)),
                        Qt::LeftButton);
      const DiagramPoint geometry = d->diagram().Project(-20, 500);
      const QPointF expected = t.map(QPointF(geometry.x, geometry.y));
      const QImage image = d->grab().toImage();
      QVERIFY2(ColourNear(image, expected, PenOf(DiagramLayer::Temperature).rgb), row.name);
      // Away from the curve the colour is not there: the match is the point, not the picture.
      QVERIFY2(!ColourNear(image, expected + QPointF(0, -30 * t.m11()),
                           PenOf(DiagramLayer::Temperature).rgb, 1),
               row.name);
    }
  }

  void choosingAFindingShowsItsLevel() {
    AscentPreview preview{.caption = "K", .levels = ShortAscent()};
    preview.report.findings = {
        Flag(Severity::Error, "hydrostatic", 500, -20, "Температура на 500 гПа не по высотам"),
        Flag(Severity::Warning, "dewpoint", 850, 80, "Влажность"),
        Flag(Severity::Error, "lapse_rate", 620, -13, "Сверхадиабатический слой"),
        Flag(Severity::Warning, "time", std::nullopt, 40, "Выпуск раньше срока"),
    };
    preview.texts = {{"TTAA", "TTAA 64061 26063\r\n99012 10050 20004=\r\n"}};
    PreviewWindow w(preview);
    w.resize(1400, 900);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTableView* table = w.levelTable();
    QAbstractItemModel* model = table->model();

    // Significant and standard levels, and the flagged level of no significance; ground up.
    QStringList pressures;
    for (int r = 0; r < model->rowCount(); ++r) pressures << model->index(r, 0).data().toString();
    QCOMPARE(pressures,
             QStringList({"1000,0", "900,0", "850,0", "700,0", "620,0", "500,0", "200,0", "10,0"}));
    QCOMPARE(model->index(6, 6).data().toString(),
             FromUtf8("стандартный, тропопауза, макс. ветер"));

    // Each flagged cell in the column of its quantity, and only there.
    struct Cell {
      int row, column;
    };
    const Cell flagged[] = {{5, 2}, {2, 3}, {4, 2}};
    for (int r = 0; r < model->rowCount(); ++r) {
      for (int c = 0; c < model->columnCount(); ++c) {
        const bool expected =
            std::any_of(std::begin(flagged), std::end(flagged),
                        [&](const Cell& f) { return f.row == r && f.column == c; });
        QCOMPARE(model->index(r, c).data(Qt::BackgroundRole).isValid(), expected);
      }
    }
    QCOMPARE(model->index(5, 2).data(Qt::ToolTipRole).toString(),
             FromUtf8("Температура на 500 гПа не по высотам"));

    struct Choice {
      int finding;
      int row;  // -1: none
      double pressure;
    };
    w.tabs()->setCurrentIndex(1);
    for (Choice c : {Choice{0, 5, 500}, Choice{1, 2, 850}, Choice{2, 4, 620}, Choice{3, -1, 0},
                     Choice{0, 5, 500}}) {
      w.findingList()->setCurrentRow(c.finding);
      if (c.row < 0) {
        QVERIFY(table->selectionModel()->selectedRows().isEmpty());
        QVERIFY(!w.diagram()->highlight());
        continue;
      }
      QCOMPARE(w.tabs()->currentWidget(), static_cast<QWidget*>(table));
      const QModelIndexList rows = table->selectionModel()->selectedRows();
      QCOMPARE(rows.size(), 1);
      QCOMPARE(rows[0].row(), c.row);
      QCOMPARE(*w.diagram()->highlight(), c.pressure);
    }

    // A click on the flagged level on the diagram chooses its finding.
    const DiagramMarker* dew = nullptr;
    for (const DiagramMarker& m : w.diagram()->diagram().markers) {
      if (m.pressure == 850) dew = &m;
    }
    QVERIFY(dew);
    QTest::mouseClick(w.diagram(), Qt::LeftButton, {},
                      w.diagram()->transform().map(QPointF(dew->at.x, dew->at.y)).toPoint());
    QCOMPARE(w.findingList()->currentRow(), 1);
    QCOMPARE(table->selectionModel()->selectedRows().value(0).row(), 2);

    // The texts with the screen's line breaks.
    QCOMPARE(w.tabs()->tabText(1), FromUtf8("TTAA"));
    QCOMPARE(w.tabs()->widget(1)->property("plainText").toString(),
             FromUtf8("TTAA 64061 26063\n99012 10050 20004=\n"));
  }

  // The BUFR tabs of the 4,500-level demo ascent say what the data centre receives: BUFR-ABCD
  // its 2,000 levels of 4,500 up to the top, with the reduction's line, and BUFR-AB up to
  // 100 hPa (the tabs once counted the first 2,000 lines, which ended at 229,5 hPa).
  void bufrTabsOfADenseAscentSayHowManyLevelsOfHowMany() {
    test::TempDir dir;
    const AscentPreview preview = DeskPreview({"demo-profile", "D0-11.30"}, dir.path());
    auto text = [&](const char* tab) {
      for (const auto& t : preview.texts) {
        if (t.title == tab) return QString::fromStdString(t.text);
      }
      return QString();
    };
    const QString abcd = text("BUFR-ABCD"), ab = text("BUFR-AB");
    QVERIFY2(abcd.contains(QStringLiteral("Уровней: 2000 из 4500")), qPrintable(abcd));
    QVERIFY2(abcd.contains(QStringLiteral("в BUFR-ABCD взяты все стандартные и особые")), qPrintable(abcd));
    QVERIFY2(!abcd.contains(QStringLiteral("Верхний уровень: 229,5")), qPrintable(abcd));
    QVERIFY2(ab.contains(QStringLiteral("Верхний уровень: 100,0 гПа")), qPrintable(ab));
  }

  // Each demo ascent's preview as the desk makes it, on the 1366 × 768 screen and on the
  // 1920 × 1080 one, skew-T and emagram: the window within the screen's area with «Закрыть»
  // and every column of the table on it, the diagram at a legible scale, the ascent's extreme
  // points drawn (a point outside the frame would be clipped away). Screenshots of each.
  void previewOfEveryDemoAscentFitsTheScreen() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) QSKIP("needs the offscreen screens of offscreen-screens.json");
    QDir().mkpath(QStringLiteral(VARSEL_BINARY_DIR "/screenshots"));
    for (const DemoStationPreview& demo : kDemoPreviews) {
      test::TempDir dir;
      const AscentPreview preview = DeskPreview(demo, dir.path());
      const QString name = QString::fromLatin1(demo.station) + QLatin1Char('-') + QString::fromLatin1(demo.ascent);
      QVERIFY2(preview.levels.size() > 20, qPrintable(name));
      for (QScreen* screen : screens) {
        QWidget parent;
        parent.setScreen(screen);
        parent.move(screen->geometry().topLeft() + QPoint(40, 40));
        PreviewWindow* w = ShowPreview(&parent, preview);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QRect area = screen->availableGeometry();
        const QString where = name + QStringLiteral(" on ") + QString::number(area.width()) + QLatin1Char('x') +
                              QString::number(area.height());
        QVERIFY2(area.contains(w->frameGeometry()), qPrintable(where));
        for (DiagramKind kind : {DiagramKind::SkewT, DiagramKind::Emagram}) {
          w->setDiagramKind(kind);
          // Saved first, so that a failure below leaves its picture.
          const QString file = QStringLiteral(VARSEL_BINARY_DIR "/screenshots/preview-") + name +
                               (kind == DiagramKind::SkewT ? QStringLiteral("-skewt-") : QStringLiteral("-emagram-")) +
                               QString::number(screen->geometry().width()) + QLatin1Char('x') +
                               QString::number(screen->geometry().height()) + QStringLiteral(".png");
          QVERIFY2(w->grab().save(file), qPrintable(file));
          DiagramWidget* d = w->diagram();
          // 0.5 px a unit shows 12-unit labels at 6 px: a 1366 × 768 screen gives more.
          QVERIFY2(d->transform().m11() >= 0.55, qPrintable(where));
          const QImage image = d->grab().toImage();
          const QTransform t = d->transform();
          for (DiagramLayer layer : {DiagramLayer::Temperature, DiagramLayer::DewPoint}) {
            std::optional<DiagramPoint> left, right;
            for (const TLevel& l : preview.levels) {
              const float v = layer == DiagramLayer::Temperature ? l.Temperature : DiagramDewPoint(l);
              if (!Present(v) || !Present(l.Pressure)) continue;
              const DiagramPoint q = d->diagram().Project(v, l.Pressure);
              if (!left || q.x < left->x) left = q;
              if (!right || q.x > right->x) right = q;
            }
            for (const auto& q : {left, right}) {
              QVERIFY(q);
              // A dew point as warm as the temperature lies under the temperature's curve.
              const QPointF at = t.map(QPointF(q->x, q->y));
              // Within 3 px: the end of a 1.4 px line is antialiased.
              QVERIFY2(ColourNear(image, at, PenOf(layer).rgb, 3) ||
                           (layer == DiagramLayer::DewPoint &&
                            ColourNear(image, at, PenOf(DiagramLayer::Temperature).rgb, 3)),
                       qPrintable(where + QStringLiteral(": an end of a curve not drawn at ") +
                                  QString::number(q->x) + QLatin1Char(',') + QString::number(q->y) +
                                  QStringLiteral(" of layer ") + QString::number(static_cast<int>(layer))));
            }
          }
        }
        auto* close = w->findChild<QDialogButtonBox*>();
        QVERIFY(close);
        QVERIFY2(w->rect().contains(QRect(close->mapTo(w, QPoint(0, 0)), close->size())), qPrintable(where));
        QTableView* table = w->levelTable();
        const int last = table->model()->columnCount() - 1;
        QVERIFY2(table->horizontalHeader()->sectionViewportPosition(last) + table->horizontalHeader()->sectionSize(last) <=
                     table->viewport()->width(),
                 qPrintable(where));
        for (int c = 0; c <= last; ++c) {
          const QString title = table->model()->headerData(c, Qt::Horizontal).toString();
          QVERIFY2(table->horizontalHeader()->sectionSize(c) >= table->fontMetrics().horizontalAdvance(title),
                   qPrintable(where + QStringLiteral(": column ") + title));
        }
        w->close();
        QCoreApplication::processEvents();
      }
    }
  }

  // Where the window opens: the preferred size where there is room, else the area less the
  // frame, never beyond the area's edges.
  void previewGeometryWithinTheArea() {
    const QMargins frame(4, 30, 4, 4);
    struct Row {
      const char* name;
      QRect area;
      QRect want;
    } rows[] = {
        {"laptop, task bar below", {0, 0, 1366, 728}, {4, 30, 1358, 694}},
        {"full HD", {0, 0, 1920, 1040}, {(1920 - 1400) / 2, 30 + (1040 - 34 - 860) / 2, 1400, 860}},
        {"second screen at its offset", {1366, 0, 1366, 768}, {1370, 30, 1358, 734}},
    };
    for (const Row& r : rows) {
      QCOMPARE(PreviewGeometry(r.area, frame), r.want);
      QVERIFY2(r.area.contains(PreviewGeometry(r.area, frame).marginsAdded(frame)), r.name);
    }
  }

  void screenshotOfAnAscentWithAnError() {
    const AscentPreview preview = DemoPreviewWithError();
    QVERIFY(preview.levels.size() > 4000);
    QVERIFY(preview.report.errors() > 0);
    auto at500 = std::find_if(preview.report.findings.begin(), preview.report.findings.end(),
                              [](const Finding& f) { return f.pressure && *f.pressure == 500; });
    QVERIFY2(at500 != preview.report.findings.end(), "the injected fault is flagged at 500 hPa");
    QWidget parent;
    PreviewWindow* w = ShowPreview(&parent, preview);
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->selectFinding(static_cast<int>(at500 - preview.report.findings.begin()));
    QCOMPARE(*w->diagram()->highlight(), 500.0);
    QVERIFY(w->levelTable()->selectionModel()->selectedRows().size() == 1);
    QDir().mkpath(QStringLiteral(VARSEL_BINARY_DIR "/screenshots"));
    const QString path = QStringLiteral(VARSEL_BINARY_DIR "/screenshots/preview-window.png");
    QVERIFY2(w->grab().save(path), qPrintable(path));
    w->setDiagramKind(DiagramKind::Emagram);
    QVERIFY(w->findChild<QRadioButton*>(QStringLiteral("kindEmagram"))->isChecked());
    QCOMPARE(*w->diagram()->highlight(), 500.0);
    QVERIFY(w->grab().save(
        QStringLiteral(VARSEL_BINARY_DIR "/screenshots/preview-window-emagram.png")));
    w->setDiagramKind(DiagramKind::SkewT);
    // The same diagram as SVG beside it, for the reviewer.
    QFile svg(QStringLiteral(VARSEL_BINARY_DIR "/screenshots/preview-diagram.svg"));
    QVERIFY(svg.open(QIODevice::WriteOnly));
    svg.write(QByteArray::fromStdString(DiagramSvg(w->diagram()->diagram())));
  }
};

QTEST_MAIN(TestPreviewWindow)
#include "test_preview_window.moc"

#else

// How long the preview of the 4,500-level demo ascent takes: reading and checking the ascent
// (what the desk does before the window), the diagram and its SVG alone, and the window from
// construction to its first frame on screen. Each the best and the median of the runs.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::vector<double> reading, geometry, window;
  QElapsedTimer t;
  t.start();
  AscentPreview preview = DemoPreviewWithError();
  reading.push_back(t.nsecsElapsed() / 1e6);
  if (preview.levels.empty()) {
    std::fprintf(stderr, "demo ascent not read\n");
    return 1;
  }
  auto report = [](const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s best %7.2f ms, median %7.2f ms\n", what, ms.front(), ms[ms.size() / 2]);
  };
  for (int i = 0; i < 15; ++i) {
    t.restart();
    DemoPreviewWithError();
    reading.push_back(t.nsecsElapsed() / 1e6);
    t.restart();
    const std::string svg = DiagramSvg(MakeDiagram(preview.levels, preview.report));
    geometry.push_back(t.nsecsElapsed() / 1e6);

    QWidget parent;
    t.restart();
    PreviewWindow* w = ShowPreview(&parent, preview);
    if (!QTest::qWaitForWindowExposed(w)) return 1;
    w->repaint();  // the first frame, painted now rather than on the next turn of the loop
    window.push_back(t.nsecsElapsed() / 1e6);
    w->close();
    QCoreApplication::processEvents();
  }
  std::printf("levels %zu, findings %zu\n", preview.levels.size(), preview.report.findings.size());
  report("read the profile, check the ascent", reading);
  report("diagram geometry + SVG", geometry);
  report("preview window: construct, show, first paint", window);
  return 0;
}

#endif
