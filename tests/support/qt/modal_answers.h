#pragma once
// Answers the message boxes and file dialogs a window opens, so a test can drive handlers that
// open them as a user would. Every modal window is seen once, when it is shown, and answered
// inside its own event loop, as the user's click would be: a message box with the next queued
// button, a file dialog by the next queued action.
//
// A box or dialog that no test expects fails the running test at once, says which one it was
// and is closed, so the test goes on to its end instead of waiting for a click that never
// comes. One is unexpected when no ModalAnswers is alive, or when the ModalAnswers alive was
// made with UnqueuedModals::kFail and has nothing queued for it.

#include <deque>
#include <functional>
#include <vector>

#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QString>

namespace orvane::test {

struct SeenModal {
  bool isFileDialog = false;
  QString objectName;
  QString title;
  QString text;  // a box's text
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  bool mainWindowShown = false;  // the player's window was visible when this one appeared
  int otherBoxesShown = 0;       // message boxes already open when this one appeared
  QRect geometry;                // a box's place on the screen while it was open
};

using FileDialogAction = std::function<void(QFileDialog&)>;
class ModalGuard;

// Types `path` into the dialog's name field and accepts, as pressing its OK button does (the
// overwrite question, if any, comes up and is answered from the queue). When the dialog is
// still open afterwards (the overwrite was refused), it is cancelled.
FileDialogAction ChooseFile(const QString& path);
// Selects the filter entry `filter`, then does as ChooseFile.
FileDialogAction ChooseFileWithFilter(const QString& path, const QString& filter);
FileDialogAction CancelDialog();

// What a ModalAnswers does with a box or dialog it has nothing queued for.
enum class UnqueuedModals {
  // A box is answered with OK (its default button when it has none) and a dialog cancelled;
  // both are recorded, for the test to check afterwards.
  kAnswerDefault,
  // It is unexpected: the running test fails at once, naming it, and it is closed.
  kFail,
};

class ModalAnswers : public QObject {
 public:
  explicit ModalAnswers(UnqueuedModals unqueued = UnqueuedModals::kAnswerDefault);
  ~ModalAnswers() override;

  // Queues the answer to the next box; `afterMs` keeps the box open that long first (ticks go
  // on behind it meanwhile).
  void AnswerBox(QMessageBox::StandardButton button, int afterMs = 0);
  void AnswerFileDialog(FileDialogAction action);

  const std::vector<SeenModal>& seen() const { return seen_; }
  std::vector<SeenModal> boxes() const;  // the message boxes only
  void Clear() { seen_.clear(); }

 private:
  friend class ModalGuard;
  // Meets a box or dialog that has just been shown, while this is the ModalAnswers alive.
  void Answer(QWidget* window);

  struct BoxAnswer {
    QMessageBox::StandardButton button;
    int afterMs;
  };
  UnqueuedModals unqueued_;
  ModalAnswers* outer_;  // the one alive before this one, met again once this one is gone
  std::deque<BoxAnswer> boxAnswers_;
  std::deque<FileDialogAction> dialogActions_;
  std::vector<SeenModal> seen_;
};

}  // namespace orvane::test
