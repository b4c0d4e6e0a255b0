#include "app/message_box.h"

namespace orvane {

void ShowMessage(QWidget* parent, const QString& caption, const QString& text,
                 QMessageBox::Icon icon) {
  QString shown = text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // A box that comes before the window is shown (the scan's warning) is centred on the screen,
  // not over the spot where the window has not appeared yet.
  QWidget* owner = parent != nullptr && parent->isVisible() ? parent : nullptr;
  QMessageBox box(icon, caption, shown, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);  // track names may hold '<' or '&'
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace orvane
