#include "window/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace orvane {

namespace {

// The class of the window given the role; Qt's factories are plain functions.
const char* windowClass = nullptr;

// Asked for each class of an object, the most derived first, before Qt's own factories are
// asked for the base classes; so the window gets its role here and every other widget keeps
// Qt's.
QAccessibleInterface* WindowInterface(const QString& className, QObject* object) {
  if (windowClass == nullptr || className != QLatin1String(windowClass) || !object->isWidgetType())
    return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

}  // namespace

void InstallWindowRole(const QMetaObject& window) {
  windowClass = window.className();
  QAccessible::installFactory(WindowInterface);  // installing it again changes nothing
}

void NameAfterLabel(QWidget* view, QLabel* label) {
  view->setAccessibleName(label->text());
  label->setBuddy(view);
}

}  // namespace orvane
