#include "core/json_lose.h"

#include <gtest/gtest.h>

namespace quorvel::json_lose {
namespace {

TEST(JsonLoseWahr, EmptyValuesAreFalse) {
  for (const char* text : {"null", "false", "0", "0.0", "\"\"", "[]", "{}"})
    EXPECT_FALSE(wahr(Json::parse(text))) << text;
  for (const char* text : {"true", "1", "-2", "0.5", "\" \"", "\"0\"", "[0]", "{\"a\": null}"})
    EXPECT_TRUE(wahr(Json::parse(text))) << text;
}

}  // namespace
}  // namespace quorvel::json_lose
