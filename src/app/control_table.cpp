// The main window's control table and the window title both faces show.
#include "app/control_table.h"

#include <stdexcept>

namespace varsel {
namespace {

using K = ControlKind;
using C = TextColour;

constexpr ControlRect kGroup = {7, 118, 382, 61};

// clang-format off
constexpr ControlSpec kControls[] = {
//   control                name            kind        rect                 group  text
//     hint
//     font bold  colour            centred enabled visible checked letters tag faces
    {Control::lblStnInfo,   "lblStnInfo",   K::Label,  {0, 0, 398, 30},      false, "Станция-система зондирования",
     "Выпуск",
     23, false, C::ActiveCaption, true,  true,  true,  false, nullptr, 0, kBothFaces},
    {Control::btnAscent,    "btnAscent",    K::Button, {139, 31, 132, 40},   false, "Выпуск",
     "Выбрать выпуск",
     20, false, C::Window,        true,  true,  true,  false, nullptr, 0, kBothFaces},
    // Across from «Журнал»: the diagram, the levels, the findings and the texts of the chosen
    // ascent, in a window of their own (Qt: QPainter, Windows: GDI over the same shapes).
    {Control::btnPreview,   "btnPreview",   K::Button, {10, 37, 96, 30},     false, "Просмотр",
     "Диаграмма, уровни, замечания проверки и тексты выпуска",
     11, false, C::Window,        true,  false, true,  false, nullptr, 0, kBothFaces},
    // Beside «Выпуск», clear of the send buttons.
    {Control::btnJournal,   "btnJournal",   K::Button, {290, 37, 96, 30},    false, "Журнал",
     "Журнал отправок",
     11, false, C::Window,        true,  true,  true,  false, nullptr, 0, kBothFaces},
    {Control::lblAscent,    "lblAscent",    K::Label,  {11, 73, 375, 29},    false, "Выберите выпуск",
     "Выпуск",
     23, false, C::Highlight,     true,  true,  true,  false, nullptr, 0, kBothFaces},
    // The check's one-line summary of the chosen ascent, in its tone's colour.
    {Control::lblCheck,     "lblCheck",     K::Label,  {11, 102, 375, 16},   false, "",
     "Проверка выпуска перед отправкой",
     13, false, C::Window,        true,  true,  true,  false, nullptr, 0, kBothFaces},
    {Control::gbxBBB,       "gbxBBB",       K::Group,  kGroup,               false, "BBB:",
     nullptr,
     17, true,  C::Window,        true,  true,  true,  false, nullptr, 0, kBothFaces},
    {Control::cbxBBB,       "cbxBBB",       K::Check,  {12, 23, 58, 21},     true,  "+",
     "Включить в заголовок указатель BBB",
     17, true,  C::Window,        true,  true,  true,  false, nullptr, 0, kBothFaces},
    {Control::rbtCCx,       "rbtCCx",       K::Radio,  {91, 23, 79, 21},     true,  "CCx",
     "Исправленное сообщение",
     17, true,  C::Window,        true,  false, true,  false, nullptr, 0, kBothFaces},
    {Control::rbtRRx,       "rbtRRx",       K::Radio,  {169, 23, 78, 21},    true,  "RRx",
     "Дополнительное сообщение",
     17, true,  C::Window,        true,  false, true,  true,  nullptr, 0, kBothFaces},
    {Control::cmbBBBChar,   "cmbBBBChar",   K::List,   {247, 18, 57, 28},    true,  "",
     nullptr,
     17, true,  C::Window,        true,  false, true,  false, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0, kBothFaces},
    // Widens with its text.
    {Control::lblBBB,       "lblBBB",       K::Label,  {325, 23, 6, 20},     true,  "",
     nullptr,
     17, true,  C::Window,        false, true,  true,  false, nullptr, 0, kBothFaces},
    // Either side of the radiosonde list, two lines each: the unattended station's state.
    {Control::lblWatcher,   "lblWatcher",   K::Label,  {4, 180, 132, 32},    false, "",
     "На станции работает автоматическая отправка (varsel-batch watch)",
     11, false, C::Window,        true,  true,  true,  false, nullptr, 0, kBothFaces},
    {Control::lblPending,   "lblPending",   K::Label,  {261, 180, 132, 32},  false, "",
     "Неудавшиеся публикации WIS2 повторяются сами, пока окно открыто",
     11, false, C::Window,        true,  true,  true,  false, nullptr, 0, kBothFaces},
    {Control::cmbRaRa,      "cmbRaRa",      K::Combo,  {139, 182, 119, 24},  false, "",
     "Выбор типа радиозонда",
     11, false, C::Window,        true,  false, true,  false, nullptr, 0, kBothFaces},
    {Control::btnTTAA,      "btnTTAA",      K::Button, {70, 214, 132, 41},   false, "TTAA",
     "Отправить часть А",
     20, true,  C::Window,        true,  false, true,  false, nullptr, 1, kBothFaces},
    {Control::btnTTCC,      "btnTTCC",      K::Button, {208, 214, 132, 41},  false, "TTCC",
     "Отправить часть Ц",
     20, true,  C::Window,        true,  false, true,  false, nullptr, 3, kBothFaces},
    {Control::btnTTBB,      "btnTTBB",      K::Button, {70, 264, 132, 40},   false, "TTBB",
     "Отправить часть Б",
     20, true,  C::Window,        true,  false, true,  false, nullptr, 2, kBothFaces},
    {Control::btnTTDD,      "btnTTDD",      K::Button, {208, 264, 132, 40},  false, "TTDD",
     "Отправить часть Д",
     20, true,  C::Window,        true,  false, true,  false, nullptr, 4, kBothFaces},
    {Control::btnBUFRAB,    "btnBUFRAB",    K::Button, {70, 313, 132, 41},   false, "BUFR-AB",
     "Создать и отправить BUFR с данными до 100 гПа",
     20, true,  C::Window,        true,  false, true,  false, nullptr, 6, kBothFaces},
    {Control::btnLayer,     "btnLayer",     K::Button, {208, 313, 132, 41},  false, "СЛОЙ",
     "Отправить СЛОЙ",
     20, true,  C::Window,        true,  false, true,  false, nullptr, 5, kBothFaces},
    {Control::btnBUFRCD,    "btnBUFRCD",    K::Button, {70, 362, 132, 41},   false, "BUFR-ABCD",
     "Создать и отправить BUFR со всеми данными",
     20, true,  C::Window,        true,  false, true,  false, nullptr, 7, kBothFaces},
    // Created hidden, in the row the window grows by: the model shows it where the station
    // has a WIGOS identifier.
    {Control::btnBUFRHiRes, "btnBUFRHiRes", K::Button, {70, 411, 132, 41},   false, "BUFR-ВР",
     "Создать и отправить BUFR высокого разрешения со всеми уровнями выпуска",
     20, true,  C::Window,        true,  false, false, false, nullptr, 8, kBothFaces},
    {Control::btnClose2,    "btnClose2",    K::Button, {208, 362, 132, 41},  false, "Выход",
     "Закончить работу",
     20, false, C::Window,        true,  true,  true,  false, nullptr, 0, kBothFaces},
};
// clang-format on

}  // namespace

std::span<const ControlSpec> ControlTable() { return kControls; }

const ControlSpec& SpecOf(Control c) {
  for (const ControlSpec& s : kControls) {
    if (s.control == c) return s;
  }
  throw std::logic_error("a control without a row in the control table");
}

ControlRect ClientRect(const ControlSpec& spec) {
  ControlRect r = spec.rect;
  if (spec.inGroup) {
    r.left += kGroup.left;
    r.top += kGroup.top;
  }
  return r;
}

std::string MainWindowTitle(const std::string& applicationTitle) {
  return std::string(kMainWindow.caption) + " — " + applicationTitle;
}

}  // namespace varsel
