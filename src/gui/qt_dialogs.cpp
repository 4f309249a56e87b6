// Modal boxes for the operator: plain messages, questions, the close confirmation, errors.
#include "gui/qt_dialogs.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

namespace varsel {
namespace {

// A box that only its buttons end, unless it has a Cancel button: then Esc and the close box
// count as Cancel. Qt would otherwise take No for a Yes/No box closed with Esc. A Yes/No box
// whose default is No (`escapeIsNo`) takes Esc and the close box as No.
class Box : public QMessageBox {
 public:
  Box(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
      QMessageBox::StandardButtons buttons, bool escapeIsNo = false)
      : QMessageBox(icon, caption, text, buttons, parent) {
    setTextFormat(Qt::PlainText);
    closable_ = buttons.testFlag(QMessageBox::Cancel) || buttons == QMessageBox::Ok;
    if (buttons.testFlag(QMessageBox::Cancel)) {
      setEscapeButton(QMessageBox::Cancel);
    } else if (escapeIsNo && buttons.testFlag(QMessageBox::No)) {
      setEscapeButton(QMessageBox::No);
      closable_ = true;
    }
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (!closable_ && e->key() == Qt::Key_Escape) return;
    QMessageBox::keyPressEvent(e);
  }
  void closeEvent(QCloseEvent* e) override {
    if (!closable_) {
      e->ignore();
      return;
    }
    QMessageBox::closeEvent(e);
  }

 private:
  bool closable_ = true;
};

QString AppTitle() { return QGuiApplication::applicationDisplayName(); }

QMessageBox::StandardButton Run(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                const std::string& text, QMessageBox::StandardButtons buttons,
                                const std::string& details = {},
                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
  Box box(parent, icon, caption, BoxText(text), buttons, defaultButton == QMessageBox::No);
  if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
  if (!details.empty()) box.setDetailedText(BoxText(details));
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  return clicked ? box.standardButton(clicked) : QMessageBox::Cancel;
}

}  // namespace

QString BoxText(const std::string& text) {
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

void QtOperatorDialogs::Message(const std::string& text) {
  Run(parent_, QMessageBox::NoIcon, AppTitle(), text, QMessageBox::Ok);
}

void QtOperatorDialogs::MessageWithCaption(const std::string& text, const std::string& caption) {
  Run(parent_, QMessageBox::NoIcon, QString::fromStdString(caption), text, QMessageBox::Ok);
}

Answer QtOperatorDialogs::Question(QuestionId id, const std::string& text, const std::string& caption,
                                   Buttons buttons, Icon icon) {
  QMessageBox::StandardButtons set = QMessageBox::Yes | QMessageBox::No;
  if (buttons == Buttons::YesNoCancel) set |= QMessageBox::Cancel;
  const QString title = caption.empty() ? AppTitle() : QString::fromStdString(caption);
  // A question whose Yes could send twice or send something doubtful has No as its default.
  const QMessageBox::StandardButton byDefault =
      NoByDefault(id, buttons) ? QMessageBox::No : QMessageBox::NoButton;
  switch (Run(parent_, icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::Question, title,
              text, set, {}, byDefault)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
  }
}

Answer QtOperatorDialogs::Confirm(const std::string& text) {
  switch (Run(parent_, QMessageBox::Question, QString::fromUtf8("Подтверждение"), text,
              QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Ignore)) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Ignore: return Answer::Ignore;
    default: return Answer::Cancel;
  }
}

void QtOperatorDialogs::ErrorBox(const std::exception& error) {
  Run(parent_, QMessageBox::Critical, QString::fromStdString(ErrorKindText(error)),
      ErrorMessageText(error), QMessageBox::Ok, ErrorPlaceText(error));
}

bool InstallRussianTranslation() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  auto* translator = new QTranslator(app);
  if (!translator->load(QStringLiteral("qtbase_ru"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace varsel
