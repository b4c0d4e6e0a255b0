/*
 * Builds the messages for failed tracks and a failed sound device. The two track reports name the
 * first failure with its reason and leave the rest to MoreText as a count.
 */
#include "app/failure_texts.h"

#include "app/error_display.h"
#include "app/shown_name.h"
#include "platform/file_error.h"

namespace orvane {

namespace {

// "1 more track could not be opened either", "3 more tracks ...", or "" for none.
std::string MoreText(int more, const char* one, const char* several) {
  // The caller passes the total less the track already named: 4 failures give "3 more tracks", 1
  // gives nothing. Both endings must begin with a space, as they follow the number directly.
  if (more <= 0) return "";
  return "\r\r" + std::to_string(more) + (more == 1 ? one : several);
}

}  // namespace

std::string LoadFailureText(const AddFailures& failures) {
  if (failures.count <= 0 || !failures.first) return "";
  return NameForMessage(failures.firstName) +
         " could not be opened: " + FileErrorText(failures.first->code()) +
         ". It stays in the list." +
         MoreText(failures.count - 1, " more track could not be opened either",
                  " more tracks could not be opened either");
}

std::string FeedFailureText(const std::vector<FeedFailure>& failures) {
  if (failures.empty()) return "";
  const FeedFailure& first = failures.front();
  // A code of 0 stands for running out of memory here, so it must not go to FileErrorText.
  const std::string reason = first.code == 0 ? kOutOfMemoryText : FileErrorText(first.code);
  const int more = static_cast<int>(failures.size()) - 1;
  return NameForMessage(first.name) + " could not be played and was skipped: " + reason +
         (more > 0 ? "." : "") +
         MoreText(more, " more track could not be played either",
                  " more tracks could not be played either");
}

std::string DeviceFailureText(const std::string& reason) {
  std::string text = "The sound device could not be opened, so nothing can be played";
  // Without a reason the colon is left out too.
  if (!reason.empty()) text += ": " + reason;
  return text;
}

}  // namespace orvane
