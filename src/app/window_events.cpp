// The operator's actions on the main window, turned into the window model's handlers.
#include "app/window_events.h"

#include <exception>

#include "app/window_model.h"
#include "station/dialogs.h"

namespace varsel {

template <class F>
void WindowEvents::Guard(F&& handler) {
  ++running_;
  try {
    handler();
  } catch (const std::exception& e) {
    dialogs_.ErrorBox(e);
  }
  --running_;
}

void WindowEvents::Activated(Control c) {
  switch (c) {
    case Control::btnAscent:
      Guard([this] { model_.btnAscentClick(); });
      return;
    case Control::btnJournal:
      Guard([this] { model_.btnJournalClick(); });
      return;
    case Control::btnPreview:
      Guard([this] { model_.btnPreviewClick(); });
      return;
    case Control::cbxBBB:
    case Control::rbtCCx:
    case Control::rbtRRx:
    case Control::cmbBBBChar:
      Guard([this] { model_.cbxBBBClick(); });
      return;
    case Control::cmbRaRa:
      Guard([this] { model_.cmbRaRaChange(); });
      return;
    case Control::btnClose2:
      Guard([this] { model_.btnCloseClick(); });
      return;
    default:
      if (const int tag = SpecOf(c).tag) Guard([this, tag] { model_.btnSendClick(tag); });
      return;
  }
}

bool WindowEvents::MayClose() {
  bool mayClose = true;
  Guard([&] { mayClose = model_.FormClose(); });
  return mayClose;
}

void WindowEvents::Tick() {
  if (running_ == 0) Guard([this] { model_.Tick(); });
}

void WindowEvents::Closed() {
  if (!model_.MailInProgress) Guard([this] { model_.Terminate(); });
}

}  // namespace varsel
