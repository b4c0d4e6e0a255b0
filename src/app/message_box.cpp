#include "app/message_box.h"

namespace orvane {

void ShowMessage(QWidget* parent, const QString& caption, const QString& text,
                 QMessageBox::Icon icon) {
  QString shown = text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QMessageBox box(icon, caption, shown, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);  // track names may hold '<' or '&'
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace orvane
