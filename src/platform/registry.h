#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "platform/result.h"

// The Windows registry for the keys the program looks at and the per-user
// keys it writes. This system has no registry: the simulated store starts
// empty and tests fill it. Keys are matched without regard to letter case, as
// Windows does; value names too.
namespace quorvel::platform {

enum class Hive { LocalMachine, CurrentUser };

// Text whose %NAME% parts Windows expands when the value is used
// (REG_EXPAND_SZ); it is stored as written.
struct RegistryExpandString {
  std::string text;
  bool operator==(const RegistryExpandString&) const = default;
};

// What a value holds: nothing the program reads (a name only), text
// (REG_SZ), bytes (REG_BINARY), a 32-bit (REG_DWORD) or a 64-bit number
// (REG_QWORD), or expandable text (REG_EXPAND_SZ).
using RegistryData = std::variant<std::monostate, std::string, std::vector<std::uint8_t>, std::uint32_t,
                                  std::uint64_t, RegistryExpandString>;

// RegEnumKeyExW's answer past the last subkey.
inline constexpr std::uint32_t ERROR_NO_MORE_ITEMS = 259;

// Like RegOpenKeyExW + RegEnumValueW until ERROR_NO_MORE_ITEMS: the names of
// the key's values in the order they were set. ERROR_FILE_NOT_FOUND when the
// key does not exist.
Result<std::vector<std::string>> registry_value_names(Hive hive, const std::string& key);

// Like RegQueryValueExW: ERROR_FILE_NOT_FOUND when the key or the value is
// missing, ERROR_INVALID_DATA when the value holds another type,
// ERROR_ACCESS_DENIED when the key cannot be opened for reading.
Result<std::string> registry_read_string(Hive hive, const std::string& key, const std::string& name);
Result<std::vector<std::uint8_t>> registry_read_binary(Hive hive, const std::string& key,
                                                       const std::string& name);
Result<std::uint32_t> registry_read_dword(Hive hive, const std::string& key, const std::string& name);

// Like RegOpenKeyExW for reading: ERROR_FILE_NOT_FOUND when the key does
// not exist (a key exists once it or a key below it holds a value),
// ERROR_ACCESS_DENIED when it may not be read.
Result<bool> registry_open_key(Hive hive, const std::string& key);
// Like RegOpenKeyExW + RegEnumKeyExW: the name of the key's subkey number
// `index`, subkeys ordered by name without regard to case;
// ERROR_NO_MORE_ITEMS past the last, otherwise as registry_open_key.
Result<std::string> registry_subkey_name(Hive hive, const std::string& key, std::uint32_t index);
// Like RegQueryValueExW: the value's data whatever its type; errors as
// registry_read_string's except ERROR_INVALID_DATA.
Result<RegistryData> registry_read_value(Hive hive, const std::string& key, const std::string& name);

// Like RegCreateKeyExW + RegSetValueExW (REG_SZ) and RegDeleteValueW
// (ERROR_FILE_NOT_FOUND when there is nothing to delete). Nothing outside
// this process reads the store, so a write that succeeded here would claim an
// effect (a program started at logon) that never happens: writes answer
// ERROR_CALL_NOT_IMPLEMENTED until a test opens the store for them.
// ERROR_ACCESS_DENIED when the key is denied for writing.
Result<bool> registry_write_string(Hive hive, const std::string& key, const std::string& name,
                                   const std::string& text);
Result<bool> registry_delete_value(Hive hive, const std::string& key, const std::string& name);
// Like RegCreateKeyExW + RegSetValueExW with the type the data holds;
// the rules of registry_write_string.
Result<bool> registry_write_value(Hive hive, const std::string& key, const std::string& name,
                                  const RegistryData& data);

// Like RegDeleteKeyW: only a key without subkeys goes (ERROR_ACCESS_DENIED
// otherwise); ERROR_FILE_NOT_FOUND when there is no such key. Writes' rules
// as above.
Result<bool> registry_delete_key(Hive hive, const std::string& key);

// The store lives in memory, or in a file that every process naming it
// shares: `registry_use_file`, or the environment variable
// QUORVEL_REGISTRY_DATEI (an absolute path) read at the first use, which
// child processes inherit. Each access reads the file under a lock; each
// change writes it back whole. An empty path goes back to memory.
void registry_use_file(const std::filesystem::path& file);

// Test seams of the simulated store: sets a value below a key (creating the
// key), whatever the write rules; lets writes through; denies reads and/or
// writes of one key (a key the user may not open); `clear_registry` empties
// the store and restores its rules (writes refused, nothing denied).
void registry_set_value(Hive hive, const std::string& key, const std::string& value_name,
                        RegistryData data = {});
void registry_accept_writes(bool accept);
// Whether writes reach the store (a test opened it for them).
bool registry_writes_accepted();
void registry_deny(Hive hive, const std::string& key, bool reads, bool writes);
void clear_registry();

}  // namespace quorvel::platform
