// The main of the test suites that start in the user's locale (the library's and the platform's).
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
  // The user's locale, as the player sets it at start: CTest runs these tests again under the
  // C locale and a UTF-8 one, and the rules on names must not notice.
  std::setlocale(LC_ALL, "");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
