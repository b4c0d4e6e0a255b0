#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
  // Names follow the user's locale, as in the player itself.
  std::setlocale(LC_ALL, "");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
