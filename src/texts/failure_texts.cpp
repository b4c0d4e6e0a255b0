#include "texts/failure_texts.h"

#include <algorithm>

#include "platform/file_error.h"
#include "platform/name_text.h"
#include "playback/output/device_failure.h"
#include "texts/shown_text.h"

namespace orvane {

namespace {

// "The list was not saved: entry 2, abc_01↵abc_02, holds a line break, ...". The line break is
// shown as a mark, so the name reads as the one entry it is.
std::string UnsavableText(const Failure& failure) {
  const bool lineBreak = failure.name.find_first_of("\r\n") != std::string::npos;
  std::string shown;
  for (const char c : NameForMessage(failure.name))
    shown += c == '\r' || c == '\n' ? std::string("\xe2\x86\xb5") : std::string(1, c);
  return "The list was not saved: entry " + std::to_string(failure.code) + ", " + shown +
         (lineBreak ? ", holds a line break" : ", begins with an end-of-file mark (Ctrl-Z)") +
         ", which a play-list file cannot keep. The file was left as it was";
}

}  // namespace

std::string FailureText(const Failure& failure) {
  switch (failure.kind) {
    case FailureKind::kOutOfMemory:
      return kOutOfMemoryText;
    case FailureKind::kDevice: {
      if (Is(failure, DeviceFailure::kLost)) {
        std::string text =
            "The sound device was lost and could not be opened again, so playback has stopped";
        if (!failure.reason.empty()) text += ": " + failure.reason;
        return text;
      }
      // Then what each sound system tried said, one a line.
      std::string text = "No sound device could be opened, so nothing can be played.";
      if (failure.reason.empty()) return text;
      std::string reasons = failure.reason;
      std::replace(reasons.begin(), reasons.end(), '\n', '\r');
      return text + "\r\r" + reasons;
    }
    case FailureKind::kFile:
      break;
    case FailureKind::kExport:
      // The export's own refusals are told with their file (ExportFailureText); none comes here.
      break;
    case FailureKind::kUnsavable:
      return UnsavableText(failure);
    case FailureKind::kKeptCopy:
      return "The list " + failure.name +
             " was being saved when the player stopped, and its former contents could not be "
             "put back. They are kept in " +
             failure.reason;
  }
  return FileErrorText(failure.code);
}

std::string AddedReportText(bool oneTrack, const std::vector<Failure>& failures) {
  if (failures.empty()) return "";
  return oneTrack ? FailureText(failures.front()) : ReportText(Report::kNotOpened, failures);
}

std::string ReportText(Report report, const std::vector<Failure>& failures) {
  if (failures.empty()) return "";
  const bool opened = report == Report::kNotOpened;
  const std::size_t more = failures.size() - 1;
  std::string text =
      NameForMessage(failures.front().name) +
      (opened ? " could not be opened: " : " could not be played and was skipped: ") +
      FailureText(failures.front());
  // The box adds the full stop to a text that ends in a letter.
  if (opened) text += ". It stays in the list.";
  if (more == 0) return text;
  if (!opened) text += ".";
  return text + "\r\r" + std::to_string(more) + (more == 1 ? " more track" : " more tracks") +
         (opened ? " could not be opened either" : " could not be played either");
}

}  // namespace orvane
