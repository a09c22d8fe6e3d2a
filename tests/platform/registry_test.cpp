#include "platform/registry.h"

#include <gtest/gtest.h>

#include "platform/error_mode.h"
#include "platform/file_mapping.h"
#include "platform/windows_env.h"
#include "scoped_env.h"

namespace quorvel::platform {
namespace {

TEST(Registry, ValueNamesInOrderAndKeysWithoutCase) {
  clear_registry();
  EXPECT_EQ(registry_value_names(Hive::LocalMachine, "SOFTWARE\\X").last_error, ERROR_FILE_NOT_FOUND);
  registry_set_value(Hive::LocalMachine, "SOFTWARE\\X", "b");
  registry_set_value(Hive::LocalMachine, "software\\x", "a");
  EXPECT_EQ(registry_value_names(Hive::LocalMachine, "Software\\X").value, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(registry_value_names(Hive::CurrentUser, "SOFTWARE\\X").last_error, ERROR_FILE_NOT_FOUND);
  clear_registry();
}

TEST(ErrorMode, SetAnswersThePreviousMode) {
  auto vorher = set_error_mode(SEM_FAILCRITICALERRORS);
  EXPECT_EQ(get_error_mode().value, SEM_FAILCRITICALERRORS);
  EXPECT_EQ(set_error_mode(vorher), SEM_FAILCRITICALERRORS);
}

TEST(WindowsEnv, NamesMatchWithoutCase) {
  testing::ScopedEnv e("WinDir", "C:\\W");
  EXPECT_EQ(environment_variable_any_case("WINDIR"), "C:\\W");
  EXPECT_EQ(environment_variable_any_case("QUORVEL_GIBT_ES_NICHT"), std::nullopt);
}

TEST(FileMapping, EmptyAndMissingFilesCannotBeMapped) {
  EXPECT_THROW(FileMapping("/nonexistent/file"), std::system_error);
  EXPECT_THROW(FileMapping("/dev/null"), std::system_error);
  FileMapping passwd("/etc/hostname");
  EXPECT_FALSE(passwd.bytes().empty());
}

}  // namespace
}  // namespace quorvel::platform
