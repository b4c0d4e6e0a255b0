/*
 * Puts one export failure into a single line from the inside out: the reason first, then the
 * track's name before it, then the file before both.
 */
#include "texts/export_texts.h"

#include "export/safe_file_name.h"
#include "texts/failure_texts.h"

namespace orvane {

std::string ExportFailureText(const ExportFailure& failure) {
  const Failure& f = failure.failure;
  std::string what;
  if (f.kind != FailureKind::kExport) {
    what = FailureText(f);
  } else if (f.code == export_code::kNoCodecs) {
    // This and the next case concern the whole export, so they return at once, without a track or
    // file in front.
    return "nothing can be exported: " + f.reason;
  } else if (f.code == export_code::kNotWritten) {
    // The reason holds the count as text: "1" gives "1 more file was not written", "3" gives "3
    // more files were not written".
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
