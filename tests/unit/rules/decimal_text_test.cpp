// Numbers on standard error keep their decimal point under a locale with a decimal comma.
#include "rules/decimal_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace veloria::rules {
namespace {

TEST(DecimalText, WritesFixedDigitsRoundedAsPrintfDoes) {
  const struct {
    double value;
    int digits;
    const char* text;
  } cases[] = {
      {706.94, 1, "706.9"},
      {706.95, 1, "707.0"},
      {0.0, 1, "0.0"},
      {1.0, 1, "1.0"},
      {0.25, 1, "0.2"},
      {0.35, 1, "0.3"},
      {2048.0, 0, "2048"},
      {2047.5, 0, "2048"},
      {2046.5, 0, "2046"},
      {-1.25, 1, "-1.2"},
      {12345678.9, 1, "12345678.9"},
      {1e20, 0, "100000000000000000000"},
      {0.5, 3, "0.500"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decimal_text(c.value, c.digits), c.text) << c.value << " with " << c.digits;
    // The same as the C locale's printf.
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.*f", c.digits, c.value);
    EXPECT_EQ(decimal_text(c.value, c.digits), printed) << c.value << " with " << c.digits;
  }
}

// As GTK's start leaves the program: the locale taken from the environment, here German.
class UnderADecimalComma : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = std::setlocale(LC_ALL, nullptr);
    // scripts/install-deps makes this locale; without it the test would show nothing. Windows
    // names it otherwise.
    const char* german = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de-DE", "German_Germany.1252"}) {
      if ((german = std::setlocale(LC_ALL, name)) != nullptr) break;
    }
    ASSERT_NE(german, nullptr)
        << "the locale de_DE.UTF-8 is missing: scripts/install-deps makes it (localedef)";
  }
  void TearDown() override { std::setlocale(LC_ALL, before_.c_str()); }

 private:
  std::string before_;
};

TEST_F(UnderADecimalComma, PrintfWritesACommaAndDecimalTextAPoint) {
  char printed[64];
  std::snprintf(printed, sizeof printed, "%.1f MiB", 706.94);
  EXPECT_STREQ(printed, "706,9 MiB");
  EXPECT_EQ(decimal_text(706.94, 1) + " MiB", "706.9 MiB");
  EXPECT_EQ(decimal_text(1.0, 1), "1.0");
  EXPECT_EQ(decimal_text(2048.0, 0), "2048");
}

}  // namespace
}  // namespace veloria::rules
