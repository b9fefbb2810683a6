// A table of path commands and their answers, run against a path service.
#pragma once

#include "services/path_service.h"

#include "fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veloria::services {

using nlohmann::json;
using testing::args_of;

// command, arguments, expected answer (a JSON value, or an error text when `ok` is false)
struct PathCase {
  std::string command;
  json args;
  bool ok;
  json expected;
};

inline void run_cases(PathService& service, const std::vector<PathCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    auto result = service.handle(c.command, args_of(c.args));
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->ok(), c.ok) << result->error() << result->value().dump();
    if (c.ok) {
      EXPECT_EQ(result->value(), c.expected);
    } else {
      EXPECT_EQ(result->error(), c.expected.get<std::string>());
    }
  }
}

}  // namespace veloria::services
