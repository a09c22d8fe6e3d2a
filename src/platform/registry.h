#pragma once

#include <string>
#include <vector>

#include "platform/result.h"

// The Windows registry, read side, for the machine-wide keys the program
// looks at. This system has no registry: the simulated store starts empty
// and tests (or a later writer) fill it. Keys are matched without regard to
// letter case, as Windows does.
namespace quorvel::platform {

enum class Hive { LocalMachine, CurrentUser };

// Like RegOpenKeyExW + RegEnumValueW until ERROR_NO_MORE_ITEMS: the names of
// the key's values in the order they were set. ERROR_FILE_NOT_FOUND when the
// key does not exist.
Result<std::vector<std::string>> registry_value_names(Hive hive, const std::string& key);

// Test seam of the simulated store: sets a value name below a key (creating
// the key); `clear_registry` empties the store.
void registry_set_value(Hive hive, const std::string& key, const std::string& value_name);
void clear_registry();

}  // namespace quorvel::platform
