#include "bulletins/send_handler.h"

#include "app/dialogs.h"
#include "app/window_model.h"
#include "app/window_view.h"
#include "bulletins/dispatcher.h"

namespace varsel {

void InstallDispatcher(MainWindowModel& model, const Clock& clock, ComposeUi* compose) {
  model.SetSendHandler([&clock, compose](MainWindowModel& m, int tag) {
    SendContext ctx(m.settings, m.record(), m.dialogs(), clock);
    ctx.bbbOn = m.BBBOn;
    ctx.bbbText = m.BBBText;
    ctx.bbbCorrection = m.CCxChecked();
    ctx.bbbLetter = m.BBBCharPosition();
    ctx.raRaPosition = m.RaRaPosition();
    ctx.mailInProgress = &m.MailInProgress;
    ctx.closeRequested = &m.CloseRequested;
    ctx.ascVarChanged = &m.AscVarChanged;
    ctx.mailParent.settings = &m.settings;
    ctx.mailParent.compose = compose;
    ctx.mailParent.processEvents = [&m] { m.view().ProcessEvents(); };
    ctx.mailDialog = true;
    ctx.terminate = [&m] { m.Terminate(); };
    try {
      btnSendClick(tag, ctx);
    } catch (const std::exception& e) {
      m.dialogs().ErrorBox(e);
    }
    // The operator closed the window while the mail client was open: the window is gone, so
    // once the submission is over (sent or not) nothing is left to keep the program running.
    if (m.CloseRequested && !m.Terminated()) m.Terminate();
  });
}

}  // namespace varsel
