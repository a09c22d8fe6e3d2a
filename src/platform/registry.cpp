#include "platform/registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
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

// The store's file, when one is named: every access reads it under a lock
// shared between processes, every change writes it back whole.
std::optional<std::filesystem::path> store_file;
bool store_file_read = false;

std::string hex(const std::string& bytes) {
  static const char* DIGITS = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += DIGITS[c >> 4];
    out += DIGITS[c & 15];
  }
  return out;
}

std::string unhex(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
  }
  return out;
}

std::string encoded(const RegistryData& data) {
  switch (data.index()) {
    case 1: return "sz\t" + hex(std::get<std::string>(data));
    case 2: {
      const auto& b = std::get<std::vector<std::uint8_t>>(data);
      return "binary\t" + hex(std::string(b.begin(), b.end()));
    }
    case 3: return "dword\t" + std::to_string(std::get<std::uint32_t>(data));
    case 4: return "qword\t" + std::to_string(std::get<std::uint64_t>(data));
    case 5: return "expand_sz\t" + hex(std::get<RegistryExpandString>(data).text);
    default: return "none\t";
  }
}

RegistryData decoded(const std::string& type, const std::string& text) {
  if (type == "sz") return unhex(text);
  if (type == "binary") {
    const std::string b = unhex(text);
    return std::vector<std::uint8_t>(b.begin(), b.end());
  }
  if (type == "dword") return static_cast<std::uint32_t>(std::stoul(text));
  if (type == "qword") return static_cast<std::uint64_t>(std::stoull(text));
  if (type == "expand_sz") return RegistryExpandString{unhex(text)};
  return std::monostate{};
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string f;
  while (std::getline(in, f, '\t')) out.push_back(f);
  if (!line.empty() && line.back() == '\t') out.emplace_back();
  return out;
}

std::string folded(std::string key);

// Holds the file's lock while the store is used; the mutex is held.
class FileSync {
 public:
  explicit FileSync(bool writing) : writing_(writing) {
    if (!store_file_read) {
      store_file_read = true;
      if (!store_file) {
        const char* named = std::getenv("QUORVEL_REGISTRY_DATEI");
        if (named != nullptr && *named == '/') store_file = std::filesystem::path(named);
      }
    }
    if (!store_file) return;
    const std::string lock_path = store_file->string() + ".lock";
    fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      // An open-file lock: like flock it belongs to this opening, not to the
      // process, and unlike flock it also holds on network file systems.
      struct flock fl {};
      fl.l_type = writing ? F_WRLCK : F_RDLCK;
      fl.l_whence = SEEK_SET;
      while (::fcntl(fd_, F_OFD_SETLKW, &fl) != 0 && errno == EINTR) {
      }
    }
    load();
  }
  ~FileSync() {
    if (store_file && writing_) store();
    if (fd_ >= 0) ::close(fd_);
  }
  FileSync(const FileSync&) = delete;
  FileSync& operator=(const FileSync&) = delete;

 private:
  static void load();
  static void store();
  bool writing_;
  int fd_ = -1;
};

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
  FileSync sync(false);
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

void FileSync::load() {
  keys.clear();
  writes_accepted = false;
  std::ifstream in(*store_file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    try {
      const auto f = fields(line);
      if (f.size() == 2 && f[0] == "writes") {
        writes_accepted = f[1] == "1";
      } else if (f.size() == 6 && f[0] == "value") {
        const Hive hive = f[1] == "lm" ? Hive::LocalMachine : Hive::CurrentUser;
        keys[{hive, folded(unhex(f[2]))}].push_back(Value{unhex(f[3]), decoded(f[4], f[5])});
      }
    } catch (...) {
      // A damaged line is left out; the rest of the store stands.
    }
  }
}

void FileSync::store() {
  std::string text = std::string("writes\t") + (writes_accepted ? "1" : "0") + "\n";
  for (const auto& [id, values] : keys) {
    for (const auto& v : values) {
      text += std::string("value\t") + (id.first == Hive::LocalMachine ? "lm" : "cu") + "\t" + hex(id.second) + "\t" +
              hex(v.name) + "\t" + encoded(v.data) + "\n";
    }
  }
  const std::filesystem::path temp = store_file->string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return;
  }
  std::error_code ec;
  std::filesystem::rename(temp, *store_file, ec);
}

}  // namespace

void registry_use_file(const std::filesystem::path& file) {
  std::lock_guard lock(mutex);
  store_file_read = true;
  if (file.empty()) {
    store_file.reset();
  } else {
    store_file = file;
  }
}

Result<bool> registry_delete_key(Hive hive, const std::string& key) {
  std::lock_guard lock(mutex);
  FileSync sync(true);
  const KeyId id{hive, folded(key)};
  auto allowed = write_allowed(id);
  if (!allowed.ok()) return allowed;
  const std::string prefix = id.second + "\\";
  auto below = keys.lower_bound({hive, prefix});
  if (below != keys.end() && below->first.first == hive && below->first.second.starts_with(prefix)) {
    return Result<bool>::failure(ERROR_ACCESS_DENIED, "key has subkeys");
  }
  if (keys.erase(id) == 0) return Result<bool>::failure(ERROR_FILE_NOT_FOUND, "no such key");
  return Result<bool>::success(true);
}

Result<std::vector<std::string>> registry_value_names(Hive hive, const std::string& key) {
  std::lock_guard lock(mutex);
  FileSync sync(false);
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
  FileSync sync(false);
  const std::uint32_t fehler = open_error({hive, folded(key)});
  if (fehler != ERROR_SUCCESS) return Result<bool>::failure(fehler, "key cannot be opened");
  return Result<bool>::success(true);
}

Result<std::string> registry_subkey_name(Hive hive, const std::string& key, std::uint32_t index) {
  std::lock_guard lock(mutex);
  FileSync sync(false);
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
  return registry_write_value(hive, key, name, text);
}

Result<bool> registry_write_value(Hive hive, const std::string& key, const std::string& name,
                                  const RegistryData& data) {
  std::lock_guard lock(mutex);
  FileSync sync(true);
  const KeyId id{hive, folded(key)};
  auto allowed = write_allowed(id);
  if (!allowed.ok()) return allowed;
  put(keys[id], name, data);
  return Result<bool>::success(true);
}

Result<bool> registry_delete_value(Hive hive, const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex);
  FileSync sync(true);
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
  FileSync sync(true);
  put(keys[{hive, folded(key)}], value_name, std::move(data));
}

void registry_accept_writes(bool accept) {
  std::lock_guard lock(mutex);
  FileSync sync(true);
  writes_accepted = accept;
}

bool registry_writes_accepted() {
  std::lock_guard lock(mutex);
  FileSync sync(false);
  return writes_accepted;
}

void registry_deny(Hive hive, const std::string& key, bool reads, bool writes) {
  std::lock_guard lock(mutex);
  denied[{hive, folded(key)}] = Denial{reads, writes};
}

void clear_registry() {
  std::lock_guard lock(mutex);
  FileSync sync(true);
  keys.clear();
  denied.clear();
  writes_accepted = false;
}

}  // namespace quorvel::platform
