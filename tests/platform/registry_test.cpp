#include "platform/registry.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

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

TEST(Registry, SubkeysByIndexAndTypedValues) {
  clear_registry();
  const std::string klasse = "SYSTEM\\Class";
  EXPECT_EQ(registry_open_key(Hive::LocalMachine, klasse).last_error, ERROR_FILE_NOT_FOUND);
  registry_set_value(Hive::LocalMachine, klasse + "\\0001", "Zahl", std::uint64_t{1} << 33);
  registry_set_value(Hive::LocalMachine, klasse + "\\0000\\Settings", "Wort", std::uint32_t{7});
  registry_set_value(Hive::LocalMachine, klasse + "\\00001", "x");
  registry_set_value(Hive::LocalMachine, klasse + "\\Properties", "x");
  EXPECT_TRUE(registry_open_key(Hive::LocalMachine, klasse).ok()) << "a key exists through the keys below it";
  std::vector<std::string> namen;
  for (std::uint32_t i = 0;; ++i) {
    const auto n = registry_subkey_name(Hive::LocalMachine, klasse, i);
    if (!n.ok()) {
      EXPECT_EQ(n.last_error, ERROR_NO_MORE_ITEMS);
      break;
    }
    namen.push_back(n.value);
  }
  EXPECT_EQ(namen, (std::vector<std::string>{"0000", "00001", "0001", "properties"})) << "each subkey once, by name";
  EXPECT_EQ(std::get<std::uint64_t>(registry_read_value(Hive::LocalMachine, klasse + "\\0001", "Zahl").value),
            std::uint64_t{1} << 33);
  EXPECT_EQ(std::get<std::uint32_t>(registry_read_value(Hive::LocalMachine, klasse + "\\0000\\settings", "wort").value), 7u);
  EXPECT_EQ(registry_read_string(Hive::LocalMachine, klasse + "\\0001", "Zahl").last_error, ERROR_INVALID_DATA);
  registry_deny(Hive::LocalMachine, klasse + "\\0001", true, false);
  EXPECT_EQ(registry_open_key(Hive::LocalMachine, klasse + "\\0001").last_error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(registry_subkey_name(Hive::LocalMachine, klasse + "\\0001", 0).last_error, ERROR_ACCESS_DENIED);
  clear_registry();
}

TEST(Registry, AStoreInAFileIsSharedWithOtherProcesses) {
  namespace fs = std::filesystem;
  const fs::path datei = fs::temp_directory_path() / ("registry-" + std::to_string(::getpid()) + ".txt");
  registry_use_file(datei);
  clear_registry();
  registry_accept_writes(true);
  const std::string dumps = "Software\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";
  registry_set_value(Hive::CurrentUser, dumps + "\\Quorvel.exe", "DumpType", std::uint32_t{2});
  registry_set_value(Hive::CurrentUser, dumps + "\\Quorvel.exe", "Ordner", std::string("a\tb\nc|d"));
  registry_set_value(Hive::CurrentUser, "Software\\Approved", "Q", std::vector<std::uint8_t>{3, 0, 255});
  ASSERT_TRUE(registry_write_value(Hive::CurrentUser, dumps + "\\Quorvel.exe", "DumpFolder",
                                   RegistryExpandString{"%LOCALAPPDATA%\\Quorvel\\dumps"})
                  .ok());
  const pid_t kind = ::fork();
  if (kind == 0) {
    const bool ok = registry_write_string(Hive::CurrentUser, "Software\\Run", "Q", "vom Kind").ok();
    ::_exit(ok ? 0 : 1);
  }
  int status = -1;
  ::waitpid(kind, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(registry_read_string(Hive::CurrentUser, "Software\\Run", "Q").value, "vom Kind");

  // Back in memory the file's values are gone; naming the file brings them.
  registry_use_file({});
  clear_registry();
  EXPECT_FALSE(registry_read_dword(Hive::CurrentUser, dumps + "\\Quorvel.exe", "DumpType").ok());
  registry_use_file(datei);
  EXPECT_EQ(registry_read_dword(Hive::CurrentUser, dumps + "\\quorvel.exe", "DumpType").value, 2u);
  EXPECT_EQ(registry_read_string(Hive::CurrentUser, dumps + "\\Quorvel.exe", "Ordner").value, "a\tb\nc|d");
  EXPECT_EQ(registry_read_value(Hive::CurrentUser, dumps + "\\Quorvel.exe", "DumpFolder").value,
            RegistryData(RegistryExpandString{"%LOCALAPPDATA%\\Quorvel\\dumps"}));
  EXPECT_EQ(registry_read_string(Hive::CurrentUser, dumps + "\\Quorvel.exe", "DumpFolder").last_error,
            ERROR_INVALID_DATA)
      << "expandable text is another type";
  EXPECT_EQ(registry_read_binary(Hive::CurrentUser, "Software\\Approved", "Q").value,
            (std::vector<std::uint8_t>{3, 0, 255}));
  EXPECT_TRUE(registry_write_string(Hive::CurrentUser, "Software\\Run", "Q", "x").ok()) << "the rules travel too";

  // Only a key without subkeys can be deleted.
  EXPECT_EQ(registry_delete_key(Hive::CurrentUser, dumps).last_error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(registry_delete_key(Hive::CurrentUser, dumps + "\\Quorvel.exe").ok());
  EXPECT_EQ(registry_delete_key(Hive::CurrentUser, dumps + "\\Quorvel.exe").last_error, ERROR_FILE_NOT_FOUND);
  clear_registry();
  registry_use_file({});
  fs::remove(datei);
  fs::remove(datei.string() + ".lock");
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
