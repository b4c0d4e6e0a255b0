#include "support/qt/modal_answers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace orvane::test {

namespace {

// The ModalAnswers alive (the innermost one), or none.
ModalAnswers* current = nullptr;

bool PlayerWindowShown() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == QLatin1String("Form1") && window->isVisible()) return true;
  return false;
}

// "message box "Error": No music files were found. ...", "file dialog OpenDialog1 "Load list"".
QString Described(QWidget* window) {
  if (auto* box = qobject_cast<QMessageBox*>(window))
    return QStringLiteral("message box \"%1\": %2").arg(box->windowTitle(), box->text());
  return QStringLiteral("file dialog %1 \"%2\"").arg(window->objectName(), window->windowTitle());
}

// Fails the running test, naming the window, and closes the window once its loop runs.
void FailUnexpected(QWidget* window, const char* why) {
  const QString message = QStringLiteral("unexpected %1 (%2)").arg(Described(window), why);
  QTest::qFail(qPrintable(message), __FILE__, __LINE__);
  QPointer<QWidget> target(window);
  QTimer::singleShot(0, window, [target] {
    if (auto* dialog = qobject_cast<QDialog*>(target.data())) dialog->reject();
  });
}

}  // namespace

// Watches every window the application shows, from the moment it exists, so that a box is met
// whether or not the test set up a ModalAnswers.
class ModalGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* window = static_cast<QWidget*>(watched);
      if (window->isWindow() && (qobject_cast<QMessageBox*>(window) != nullptr ||
                                 qobject_cast<QFileDialog*>(window) != nullptr)) {
        if (current != nullptr) {
          current->Answer(window);
        } else {
          FailUnexpected(window, "the test set up no ModalAnswers");
        }
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

namespace {

// Runs as the application object is made, before any test function.
void InstallModalGuard() {
  QCoreApplication* app = QCoreApplication::instance();
  app->installEventFilter(new ModalGuard(app));
}
Q_COREAPP_STARTUP_FUNCTION(InstallModalGuard)

}  // namespace

FileDialogAction ChooseFile(const QString& path) {
  return [path](QFileDialog& dialog) {
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name != nullptr) name->setText(path);
    QMetaObject::invokeMethod(&dialog, "accept");  // what its OK button runs
    if (dialog.isVisible()) dialog.reject();
  };
}

FileDialogAction ChooseFileWithFilter(const QString& path, const QString& filter) {
  return [path, filter](QFileDialog& dialog) {
    // Through the combo box, as a user picks it, so the dialog's own reaction runs.
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    const int index = types != nullptr ? types->findText(filter) : -1;
    if (index >= 0) {
      types->setCurrentIndex(index);
      emit types->activated(index);
      emit types->textActivated(filter);
    }
    ChooseFile(path)(dialog);
  };
}

FileDialogAction CancelDialog() {
  return [](QFileDialog& dialog) { dialog.reject(); };
}

ModalAnswers::ModalAnswers(UnqueuedModals unqueued) : unqueued_(unqueued), outer_(current) {
  current = this;
}

ModalAnswers::~ModalAnswers() {
  current = outer_;
}

void ModalAnswers::AnswerBox(QMessageBox::StandardButton button, int afterMs) {
  boxAnswers_.push_back({button, afterMs});
}

void ModalAnswers::AnswerFileDialog(FileDialogAction action) {
  dialogActions_.push_back(std::move(action));
}

std::vector<SeenModal> ModalAnswers::boxes() const {
  std::vector<SeenModal> result;
  for (const SeenModal& modal : seen_)
    if (!modal.isFileDialog) result.push_back(modal);
  return result;
}

void ModalAnswers::Answer(QWidget* window) {
  SeenModal modal;
  modal.objectName = window->objectName();
  modal.title = window->windowTitle();
  modal.mainWindowShown = PlayerWindowShown();
  for (QWidget* other : QApplication::topLevelWidgets())
    if (other != window && other->isVisible() && qobject_cast<QMessageBox*>(other) != nullptr)
      ++modal.otherBoxesShown;
  auto* box = qobject_cast<QMessageBox*>(window);
  if (box != nullptr) {
    modal.text = box->text();
    modal.icon = box->icon();
    modal.buttons = box->standardButtons();
  }
  modal.isFileDialog = box == nullptr;
  seen_.push_back(modal);
  const bool queued = box != nullptr ? !boxAnswers_.empty() : !dialogActions_.empty();
  if (!queued && unqueued_ == UnqueuedModals::kFail) {
    FailUnexpected(window, "no answer was queued for it");
    return;
  }

  if (box != nullptr) {
    const BoxAnswer answer = queued ? boxAnswers_.front() : BoxAnswer{QMessageBox::Ok, 0};
    if (queued) boxAnswers_.pop_front();
    QPointer<QMessageBox> target(box);
    // Answered from the box's own loop once it runs, as a click would be.
    const std::size_t index = seen_.size() - 1;
    QTimer::singleShot(answer.afterMs, box, [this, target, answer, index] {
      if (!target) return;
      seen_[index].geometry = target->frameGeometry();  // where it stands once shown
      QAbstractButton* button = target->button(answer.button);
      if (button == nullptr) button = target->defaultButton();
      if (button != nullptr)
        button->click();
      else
        target->reject();
    });
    return;
  }
  FileDialogAction action = queued ? dialogActions_.front() : CancelDialog();
  if (queued) dialogActions_.pop_front();
  QPointer<QFileDialog> target(qobject_cast<QFileDialog*>(window));
  QTimer::singleShot(0, window, [target, action] {
    if (target) action(*target);
  });
}

}  // namespace orvane::test
