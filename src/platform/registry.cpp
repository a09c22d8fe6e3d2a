#include "platform/registry.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace quorvel::platform {
namespace {

struct Value {
  std::string name;
  RegistryData data;
};

struct Denial {
  bool reads = false;
  bool writes = false;
};

using KeyId = std::pair<Hive, std::string>;

std::mutex mutex;
std::map<KeyId, std::vector<Value>> keys;
std::map<KeyId, Denial> denied;
bool writes_accepted = false;

std::string folded(std::string key) {
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return key;
}

Denial denial_of(const KeyId& id) {
  auto it = denied.find(id);
  return it == denied.end() ? Denial{} : it->second;
}

std::vector<Value>::iterator find_value(std::vector<Value>& values, const std::string& name) {
  const std::string wanted = folded(name);
  return std::find_if(values.begin(), values.end(), [&](const Value& v) { return folded(v.name) == wanted; });
}

// The stored data of a value, or the error Windows would answer.
Result<RegistryData> read_data(Hive hive, const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex);
  const KeyId id{hive, folded(key)};
  if (denial_of(id).reads) return Result<RegistryData>::failure(ERROR_ACCESS_DENIED, "access denied");
  auto it = keys.find(id);
  if (it == keys.end()) return Result<RegistryData>::failure(ERROR_FILE_NOT_FOUND, "no such key");
  auto value = find_value(it->second, name);
  if (value == it->second.end()) return Result<RegistryData>::failure(ERROR_FILE_NOT_FOUND, "no such value");
  return Result<RegistryData>::success(value->data);
}

// The key's own entry, or whether any key below it exists; the lock is held.
std::uint32_t open_error(const KeyId& id) {
  if (denial_of(id).reads) return ERROR_ACCESS_DENIED;
  if (keys.count(id)) return ERROR_SUCCESS;
  auto below = keys.lower_bound({id.first, id.second + "\\"});
  const std::string prefix = id.second + "\\";
  if (below != keys.end() && below->first.first == id.first && below->first.second.starts_with(prefix)) {
    return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

template <class T>
Result<T> typed(const Result<RegistryData>& read) {
  if (!read.ok()) return Result<T>::failure(read.last_error, read.error_text);
  if (const T* v = std::get_if<T>(&read.value)) return Result<T>::success(*v);
  return Result<T>::failure(ERROR_INVALID_DATA, "value of another type");
}

// Whether a write to the key may go ahead; the lock is held.
Result<bool> write_allowed(const KeyId& id) {
  if (!writes_accepted) return Result<bool>::failure(ERROR_CALL_NOT_IMPLEMENTED, "no registry on this system");
  if (denial_of(id).writes) return Result<bool>::failure(ERROR_ACCESS_DENIED, "access denied");
  return Result<bool>::success(true);
}

void put(std::vector<Value>& values, const std::string& name, RegistryData data) {
  auto it = find_value(values, name);
  if (it == values.end()) {
    values.push_back(Value{name, std::move(data)});
  } else {
    it->data = std::move(data);
  }
}

}  // namespace

Result<std::vector<std::string>> registry_value_names(Hive hive, const std::string& key) {
  std::lock_guard lock(mutex);
  const KeyId id{hive, folded(key)};
  if (denial_of(id).reads) return Result<std::vector<std::string>>::failure(ERROR_ACCESS_DENIED, "access denied");
  auto it = keys.find(id);
  if (it == keys.end()) return Result<std::vector<std::string>>::failure(ERROR_FILE_NOT_FOUND, "no such key");
  std::vector<std::string> names;
  for (const auto& v : it->second) names.push_back(v.name);
  return Result<std::vector<std::string>>::success(std::move(names));
}

Result<bool> registry_open_key(Hive hive, const std::string& key) {
  std::lock_guard lock(mutex);
  const std::uint32_t fehler = open_error({hive, folded(key)});
  if (fehler != ERROR_SUCCESS) return Result<bool>::failure(fehler, "key cannot be opened");
  return Result<bool>::success(true);
}

Result<std::string> registry_subkey_name(Hive hive, const std::string& key, std::uint32_t index) {
  std::lock_guard lock(mutex);
  const KeyId id{hive, folded(key)};
  const std::uint32_t fehler = open_error(id);
  if (fehler != ERROR_SUCCESS) return Result<std::string>::failure(fehler, "key cannot be opened");
  // Keys are stored by their folded path, so names come back in lower case.
  const std::string prefix = id.second + "\\";
  std::vector<std::string> namen;
  for (auto it = keys.lower_bound({hive, prefix}); it != keys.end(); ++it) {
    if (it->first.first != hive || !it->first.second.starts_with(prefix)) break;
    const std::string rest = it->first.second.substr(prefix.size());
    const std::string name = rest.substr(0, rest.find('\\'));
    namen.push_back(name);
  }
  std::sort(namen.begin(), namen.end());
  namen.erase(std::unique(namen.begin(), namen.end()), namen.end());
  if (index >= namen.size()) return Result<std::string>::failure(ERROR_NO_MORE_ITEMS, "no more subkeys");
  return Result<std::string>::success(namen[index]);
}

Result<RegistryData> registry_read_value(Hive hive, const std::string& key, const std::string& name) {
  return read_data(hive, key, name);
}

Result<std::string> registry_read_string(Hive hive, const std::string& key, const std::string& name) {
  return typed<std::string>(read_data(hive, key, name));
}

Result<std::vector<std::uint8_t>> registry_read_binary(Hive hive, const std::string& key,
                                                       const std::string& name) {
  return typed<std::vector<std::uint8_t>>(read_data(hive, key, name));
}

Result<std::uint32_t> registry_read_dword(Hive hive, const std::string& key, const std::string& name) {
  return typed<std::uint32_t>(read_data(hive, key, name));
}

Result<bool> registry_write_string(Hive hive, const std::string& key, const std::string& name,
                                   const std::string& text) {
  std::lock_guard lock(mutex);
  const KeyId id{hive, folded(key)};
  auto allowed = write_allowed(id);
  if (!allowed.ok()) return allowed;
  put(keys[id], name, text);
  return Result<bool>::success(true);
}

Result<bool> registry_delete_value(Hive hive, const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex);
  const KeyId id{hive, folded(key)};
  auto allowed = write_allowed(id);
  if (!allowed.ok()) return allowed;
  auto it = keys.find(id);
  if (it == keys.end()) return Result<bool>::failure(ERROR_FILE_NOT_FOUND, "no such key");
  auto value = find_value(it->second, name);
  if (value == it->second.end()) return Result<bool>::failure(ERROR_FILE_NOT_FOUND, "no such value");
  it->second.erase(value);
  return Result<bool>::success(true);
}

void registry_set_value(Hive hive, const std::string& key, const std::string& value_name, RegistryData data) {
  std::lock_guard lock(mutex);
  put(keys[{hive, folded(key)}], value_name, std::move(data));
}

void registry_accept_writes(bool accept) {
  std::lock_guard lock(mutex);
  writes_accepted = accept;
}

void registry_deny(Hive hive, const std::string& key, bool reads, bool writes) {
  std::lock_guard lock(mutex);
  denied[{hive, folded(key)}] = Denial{reads, writes};
}

void clear_registry() {
  std::lock_guard lock(mutex);
  keys.clear();
  denied.clear();
  writes_accepted = false;
}

}  // namespace quorvel::platform
