#include "texts/failure_texts.h"

#include <algorithm>

#include "export/safe_file_name.h"
#include "platform/file_error.h"
#include "platform/name_text.h"
#include "playback/output/device_failure.h"

namespace orvane {

std::string ShortenedName(const std::string& bytes, std::size_t characters) {
  const std::string first = name_text::FirstCharacters(bytes, characters);
  return first.size() < bytes.size() ? first + "..." : bytes;
}

std::string NameForMessage(const std::string& bytes) {
  return ShortenedName(bytes, kMessageNameCharacters);
}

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
  }
  return FileErrorText(failure.code);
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

std::string ExportFailureText(const ExportFailure& failure) {
  const Failure& f = failure.failure;
  std::string what;
  if (f.kind != FailureKind::kExport) {
    what = FailureText(f);
  } else if (f.code == export_code::kNoCodecs) {
    return "nothing can be exported: " + f.reason;
  } else if (f.code == export_code::kNotWritten) {
    return "the disk is full: the export stopped, " + f.reason + " more file" +
           (f.reason == "1" ? " was" : "s were") + " not written";
  } else {
    what = f.code == export_code::kExists           ? "exists already"
           : f.code == export_code::kFolderInTheWay ? "a folder of that name is in the way"
                                                    : "cannot be encoded: " + f.reason;
  }
  if (!f.name.empty()) what = "track " + NameAsText(f.name) + ": " + what;
  return failure.file.empty() ? what : failure.file + ": " + what;
}

}  // namespace orvane
