// The Qt compose window over the core's ComposeUi; texts on screen are UTF-8, the message keeps
// its Windows-1251 bytes unless the operator edits a field.
#include "gui/compose_window.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "util/cp1251.h"

namespace varsel {

namespace {

QString FromCp1251(const Bytes& text) { return QString::fromStdString(Cp1251ToUtf8(text)); }
Bytes ToCp1251(const QString& text) { return Utf8ToCp1251(text.toStdString()); }

QString JoinAddresses(const std::vector<std::string>& list) {
  QStringList out;
  for (const std::string& a : list) out << FromCp1251(a);
  return out.join(QStringLiteral(", "));
}

}  // namespace

ComposeWindow::ComposeWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Отправка сообщения"));
  setModal(true);
  setMinimumSize(560, 420);

  to_ = new QLineEdit(this);
  cc_ = new QLineEdit(this);
  bcc_ = new QLineEdit(this);
  subject_ = new QLineEdit(this);
  body_ = new QPlainTextEdit(this);
  attachments_ = new QListWidget(this);
  to_->setObjectName(QStringLiteral("to"));
  cc_->setObjectName(QStringLiteral("cc"));
  bcc_->setObjectName(QStringLiteral("bcc"));
  subject_->setObjectName(QStringLiteral("subject"));
  body_->setObjectName(QStringLiteral("body"));
  attachments_->setObjectName(QStringLiteral("attachments"));
  QFont mono(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  body_->setFont(mono);  // bulletins are column-aligned groups of five
  body_->setLineWrapMode(QPlainTextEdit::NoWrap);
  attachments_->setMaximumHeight(64);
  for (QLineEdit* e : {to_, cc_, bcc_}) e->setToolTip(QStringLiteral("Адреса через запятую"));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Кому:"), to_);
  form->addRow(QStringLiteral("Копия:"), cc_);
  form->addRow(QStringLiteral("Скрытая копия:"), bcc_);
  form->addRow(QStringLiteral("Тема:"), subject_);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setRange(0, 0);  // a transfer has no known length: a busy indicator
  progress_->setTextVisible(false);
  progress_->hide();

  auto* buttons = new QDialogButtonBox(this);
  send_ = buttons->addButton(QStringLiteral("Отправить"), QDialogButtonBox::AcceptRole);
  cancel_ = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  send_->setObjectName(QStringLiteral("send"));
  cancel_->setObjectName(QStringLiteral("cancel"));
  send_->setDefault(true);
  connect(send_, &QPushButton::clicked, this, &ComposeWindow::Send);
  connect(cancel_, &QPushButton::clicked, this, &ComposeWindow::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(body_, 1);
  layout->addWidget(new QLabel(QStringLiteral("Вложения:"), this));
  layout->addWidget(attachments_);
  layout->addWidget(status_);
  layout->addWidget(progress_);
  layout->addWidget(buttons);
}

ComposeWindow::~ComposeWindow() {
  // The window never closes while a job runs; this covers its owner going away regardless.
  cancelled_ = true;
  if (worker_.joinable()) worker_.join();
}

int ComposeWindow::Compose(OutgoingMail& mail, const SubmitJob& submit) {
  mail_ = &mail;
  submit_ = &submit;
  closedWith_ = 1;
  result_ = 1;
  closeWhenDone_ = false;

  to_->setText(JoinAddresses(mail.to));
  cc_->setText(JoinAddresses(mail.cc));
  bcc_->setText(JoinAddresses(mail.bcc));
  subject_->setText(FromCp1251(mail.subject));
  subject_->setModified(false);
  body_->setPlainText(FromCp1251(mail.body));
  body_->document()->setModified(false);
  attachments_->clear();
  for (const MailAttachment& a : mail.attachments) {
    auto* item = new QListWidgetItem(QString::fromStdString(a.name), attachments_);
    item->setToolTip(QString::fromStdString(a.path));
  }
  status_->clear();
  status_->setStyleSheet(QString());
  SetBusy(false);

  exec();
  mail_ = nullptr;
  submit_ = nullptr;
  return result_;
}

void ComposeWindow::Send() {
  if (busy_ || !mail_ || !submit_) return;
  mail_->to = SplitAddressList(ToCp1251(to_->text()));
  mail_->cc = SplitAddressList(ToCp1251(cc_->text()));
  mail_->bcc = SplitAddressList(ToCp1251(bcc_->text()));
  // Untouched texts keep their bytes exactly; only an edit goes through the screen's encoding.
  if (subject_->isModified()) mail_->subject = ToCp1251(subject_->text());
  if (body_->document()->isModified()) mail_->body = ToCp1251(body_->toPlainText());

  status_->setStyleSheet(QString());
  status_->setText(QStringLiteral("Отправка…"));
  SetBusy(true);
  cancelled_ = false;
  worker_ = std::thread([this, mail = *mail_, job = *submit_] {
    jobResult_ = job(mail, cancelled_);
    QMetaObject::invokeMethod(this, "JobDone", Qt::QueuedConnection);
  });
}

void ComposeWindow::JobDone() {
  if (worker_.joinable()) worker_.join();
  SetBusy(false);
  if (jobResult_.code() == 0) {
    Finish(0);
    return;
  }
  closedWith_ = jobResult_.code();
  if (closeWhenDone_) {
    Finish(closedWith_);
    return;
  }
  status_->setStyleSheet(QStringLiteral("color: #b00000"));
  status_->setText(QString::fromStdString(jobResult_.text()));
}

void ComposeWindow::reject() {
  if (busy_) {
    // The transfer is asked to stop; the window closes once it has.
    cancelled_ = true;
    closeWhenDone_ = true;
    status_->setText(QStringLiteral("Прерывание отправки…"));
    cancel_->setEnabled(false);
    return;
  }
  Finish(closedWith_);
}

void ComposeWindow::Finish(int code) {
  result_ = code;
  QDialog::done(code == 0 ? QDialog::Accepted : QDialog::Rejected);
}

void ComposeWindow::SetBusy(bool busy) {
  busy_ = busy;
  for (QWidget* w : std::initializer_list<QWidget*>{to_, cc_, bcc_, subject_, body_, send_}) w->setEnabled(!busy);
  cancel_->setEnabled(true);
  progress_->setVisible(busy);
}

}  // namespace varsel
