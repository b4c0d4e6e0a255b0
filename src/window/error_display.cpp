/*
 * Puts an error's text in a critical message box, titled with a name cut from the executable's
 * file name.
 */
#include "window/error_display.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "platform/name_qstring.h"
#include "window/message_box.h"

namespace orvane {

QString ApplicationTitle(const QString& executablePath) {
  QString name = QFileInfo(executablePath).fileName();
  // Without a dot indexOf gives -1 and the name stays whole.
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  // The first character keeps its case, so "myPlayer" becomes "myplayer".
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

QString ApplicationTitle() {
  return ApplicationTitle(QCoreApplication::applicationFilePath());
}

void ShowError(QWidget* parent, const std::string& text) {
  ShowMessage(parent, ApplicationTitle(), name_text::NameAsQString(WithFullStop(text)),
              QMessageBox::Critical);
}

}  // namespace orvane
