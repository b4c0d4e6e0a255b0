#pragma once
// Sets or unsets one environment variable for a test and restores it afterwards.

#include <cstdlib>
#include <optional>
#include <string>

namespace orvane::test {

class ScopedVariable {
 public:
  // Unsets the variable when `value` is none or empty.
  ScopedVariable(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)) {
    if (const char* before = std::getenv(name_.c_str())) former_ = before;
    if (value && !value->empty())
      setenv(name_.c_str(), value->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  ~ScopedVariable() {
    if (former_)
      setenv(name_.c_str(), former_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> former_;
};

}  // namespace orvane::test
