#pragma once
// The error display: whatever ends a handler is shown in one box (error icon, OK, titled with
// the application's title) and the program carries on. Every handler of the window runs inside
// RunGuarded, so no exception ever reaches Qt's event loop.

#include <exception>
#include <new>
#include <string>

#include <QString>

#include "platform/file_error.h"
#include "texts/failure_texts.h"
#include "texts/shown_text.h"

class QWidget;

namespace orvane {

// The application's title from the executable's path: the file name without its folder, cut
// at its first '.', every character after the first in lower case ("MUSIC.PLAYER.EXE" gives
// "Music").
QString ApplicationTitle(const QString& executablePath);

// The title of this process's error boxes.
QString ApplicationTitle();

// The error box for an error's text.
void ShowError(QWidget* parent, const std::string& text);

// Runs one handler; an exception that ends it is shown by ShowError.
template <typename Handler>
void RunGuarded(QWidget* parent, Handler&& handler) noexcept {
  std::string failure;
  try {
    handler();
    return;
  } catch (const FileError& e) {
    failure = FileErrorText(e.code());
  } catch (const std::bad_alloc&) {
    failure = kOutOfMemoryText;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "Unexpected error";
  }
  // The box runs outside the catch, so nothing of the handler is still on the way out.
  try {
    ShowError(parent, failure);
  } catch (...) {
  }
}

}  // namespace orvane
