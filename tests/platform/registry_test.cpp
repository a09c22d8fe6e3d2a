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

TEST(Registry, ValuesReadWrittenAndRefusedAsWindowsAnswers) {
  clear_registry();
  const std::string run = "Software\\Run";
  // Nothing outside this process reads the store: a write must not look done.
  EXPECT_EQ(registry_write_string(Hive::CurrentUser, run, "Q", "x").last_error, ERROR_CALL_NOT_IMPLEMENTED);
  EXPECT_EQ(registry_read_string(Hive::CurrentUser, run, "Q").last_error, ERROR_FILE_NOT_FOUND);

  registry_accept_writes(true);
  ASSERT_TRUE(registry_write_string(Hive::CurrentUser, run, "Q", "\"a b\"").ok());
  ASSERT_TRUE(registry_write_string(Hive::CurrentUser, "software\\RUN", "q", "neu").ok());
  EXPECT_EQ(registry_read_string(Hive::CurrentUser, run, "Q").value, "neu");
  EXPECT_EQ(registry_value_names(Hive::CurrentUser, run).value, (std::vector<std::string>{"Q"}));
  EXPECT_EQ(registry_read_binary(Hive::CurrentUser, run, "Q").last_error, ERROR_INVALID_DATA);
  registry_set_value(Hive::CurrentUser, run, "B", std::vector<std::uint8_t>{3, 0});
  EXPECT_EQ(registry_read_binary(Hive::CurrentUser, run, "B").value, (std::vector<std::uint8_t>{3, 0}));
  EXPECT_EQ(registry_read_string(Hive::CurrentUser, run, "B").last_error, ERROR_INVALID_DATA);
  EXPECT_EQ(registry_read_string(Hive::LocalMachine, run, "Q").last_error, ERROR_FILE_NOT_FOUND);

  registry_deny(Hive::CurrentUser, run, false, true);
  EXPECT_EQ(registry_write_string(Hive::CurrentUser, run, "Q", "x").last_error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(registry_delete_value(Hive::CurrentUser, run, "Q").last_error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(registry_read_string(Hive::CurrentUser, run, "Q").value, "neu");
  registry_deny(Hive::CurrentUser, run, true, false);
  EXPECT_EQ(registry_read_string(Hive::CurrentUser, run, "Q").last_error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(registry_value_names(Hive::CurrentUser, run).last_error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(registry_delete_value(Hive::CurrentUser, run, "Q").ok());
  EXPECT_EQ(registry_delete_value(Hive::CurrentUser, run, "Q").last_error, ERROR_FILE_NOT_FOUND);

  // Emptying the store also restores its rules.
  clear_registry();
  EXPECT_EQ(registry_write_string(Hive::CurrentUser, run, "Q", "x").last_error, ERROR_CALL_NOT_IMPLEMENTED);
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
