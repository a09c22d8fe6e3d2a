#include "platform/registry.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace quorvel::platform {
namespace {

std::mutex mutex;
std::map<std::pair<Hive, std::string>, std::vector<std::string>> keys;

std::string folded(std::string key) {
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return key;
}

}  // namespace

Result<std::vector<std::string>> registry_value_names(Hive hive, const std::string& key) {
  std::lock_guard lock(mutex);
  auto it = keys.find({hive, folded(key)});
  if (it == keys.end()) return Result<std::vector<std::string>>::failure(ERROR_FILE_NOT_FOUND, "no such key");
  return Result<std::vector<std::string>>::success(it->second);
}

void registry_set_value(Hive hive, const std::string& key, const std::string& value_name) {
  std::lock_guard lock(mutex);
  auto& values = keys[{hive, folded(key)}];
  if (std::find(values.begin(), values.end(), value_name) == values.end()) values.push_back(value_name);
}

void clear_registry() {
  std::lock_guard lock(mutex);
  keys.clear();
}

}  // namespace quorvel::platform
