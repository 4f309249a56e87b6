// The compose window: our stand-in for a mail client's send dialog, used by the smtp and outbox
// clients. The operator checks and may edit To, Cc, Subject and the text, sees the attachments,
// and sends or cancels. Sending runs the core's job on a worker thread while the window keeps
// processing events, shows a progress state and, on failure, the reason; the operator may then
// correct and send again. Closing the window counts as "Отмена".
#pragma once

#include <QDialog>
#include <atomic>
#include <thread>

#include "mail/compose_ui.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace varsel {

class ComposeWindow : public QDialog, public ComposeUi {
  Q_OBJECT

 public:
  explicit ComposeWindow(QWidget* parent = nullptr);
  ~ComposeWindow() override;

  int Compose(OutgoingMail& mail, const SubmitJob& submit) override;

  bool busy() const { return busy_; }

 public slots:
  void reject() override;

 private slots:
  void Send();
  void JobDone();

 private:
  void Finish(int code);
  void SetBusy(bool busy);

  QLineEdit* to_;
  QLineEdit* cc_;
  QLineEdit* bcc_;
  QLineEdit* subject_;
  QPlainTextEdit* body_;
  QListWidget* attachments_;
  QLabel* status_;
  QProgressBar* progress_;
  QPushButton* send_;
  QPushButton* cancel_;

  OutgoingMail* mail_ = nullptr;
  const SubmitJob* submit_ = nullptr;
  std::thread worker_;
  std::atomic<bool> cancelled_{false};
  SubmitResult jobResult_;
  bool busy_ = false;
  bool closeWhenDone_ = false;
  int closedWith_ = 1;  // what closing the window returns now: "Отмена", or the last failure
  int result_ = 1;
};

}  // namespace varsel
