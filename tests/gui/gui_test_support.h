// Helpers of the Qt tests: UTF-8 texts, and acting on the modal widget that a click is about to
// open.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace varsel::test {

// A UTF-8 text (the Russian texts of the window) as a QString.
inline QString FromUtf8(const char* text) { return QString::fromUtf8(text); }

// Runs `act` on the modal widget that the next call opens, once it is up; gives up after a few
// seconds so that a box that never opens cannot outlive its test.
inline void OnNextModal(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  auto ticks = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, act, ticks] {
    if (++*ticks > 250) {
      qWarning("no modal widget opened");
      timer->stop();
      timer->deleteLater();
      return;
    }
    if (QWidget* w = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      act(w);
    }
  });
  timer->start();
}

}  // namespace varsel::test
