#include "platform/anmeldedaten.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/linux/schluesselbund.h"

namespace quorvel::platform::cred {

struct SimStore::State {
  mutable std::mutex mutex;
  Mode mode = Mode::Works;
  std::map<std::pair<std::u16string, std::uint32_t>, Credential> entries;
};

namespace {

std::mutex& installed_mutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<SimStore>& installed() {
  static std::shared_ptr<SimStore> store;
  return store;
}

class SimApi final : public CredApi {
 public:
  explicit SimApi(std::shared_ptr<SimStore::State> state) : state_(std::move(state)) {}

  Result<Credential> read(std::u16string_view target_name, std::uint32_t type, std::uint32_t) override {
    std::lock_guard lock(state_->mutex);
    if (state_->mode == SimStore::Mode::ReadFails) {
      return Result<Credential>::failure(ERROR_NO_SUCH_LOGON_SESSION, "simulated read failure");
    }
    const auto it = state_->entries.find({std::u16string(target_name), type});
    if (it == state_->entries.end()) return Result<Credential>::failure(ERROR_NOT_FOUND, "no such entry");
    return Result<Credential>::success(it->second);
  }

  Result<bool> write(const Credential& credential, std::uint32_t) override {
    std::lock_guard lock(state_->mutex);
    if (state_->mode == SimStore::Mode::WriteFails) {
      return Result<bool>::failure(ERROR_NO_SUCH_LOGON_SESSION, "simulated write failure");
    }
    if (credential.target_name.empty()) return Result<bool>::failure(ERROR_INVALID_PARAMETER, "no target name");
    state_->entries[{credential.target_name, credential.type}] = credential;
    return Result<bool>::success(true);
  }

  Result<bool> remove(std::u16string_view target_name, std::uint32_t type, std::uint32_t) override {
    std::lock_guard lock(state_->mutex);
    if (state_->mode == SimStore::Mode::RemoveFails) {
      return Result<bool>::failure(ERROR_NO_SUCH_LOGON_SESSION, "simulated delete failure");
    }
    if (state_->entries.erase({std::u16string(target_name), type}) == 0) {
      return Result<bool>::failure(ERROR_NOT_FOUND, "no such entry");
    }
    return Result<bool>::success(true);
  }

 private:
  std::shared_ptr<SimStore::State> state_;
};

}  // namespace

SimStore::SimStore() : state_(std::make_shared<State>()) {}
SimStore::~SimStore() = default;

void SimStore::set_mode(Mode mode) {
  std::lock_guard lock(state_->mutex);
  state_->mode = mode;
}

SimStore::Mode SimStore::mode() const {
  std::lock_guard lock(state_->mutex);
  return state_->mode;
}

std::optional<Credential> SimStore::entry(std::u16string_view target_name, std::uint32_t type) const {
  std::lock_guard lock(state_->mutex);
  const auto it = state_->entries.find({std::u16string(target_name), type});
  if (it == state_->entries.end()) return std::nullopt;
  return it->second;
}

void SimStore::put_raw(std::u16string_view target_name, std::vector<std::uint8_t> blob, std::uint32_t type) {
  std::lock_guard lock(state_->mutex);
  Credential c;
  c.type = type;
  c.target_name = std::u16string(target_name);
  c.blob = std::move(blob);
  state_->entries[{c.target_name, type}] = std::move(c);
}

std::size_t SimStore::size() const {
  std::lock_guard lock(state_->mutex);
  return state_->entries.size();
}

SimScope::SimScope(std::shared_ptr<SimStore> store) {
  std::lock_guard lock(installed_mutex());
  previous_ = std::exchange(installed(), std::move(store));
}

SimScope::~SimScope() {
  std::lock_guard lock(installed_mutex());
  installed() = std::move(previous_);
}

std::shared_ptr<CredApi> bind() {
  std::shared_ptr<SimStore> store;
  {
    std::lock_guard lock(installed_mutex());
    store = installed();
  }
  if (store) {
    if (store->mode() == SimStore::Mode::Unavailable) return nullptr;
    return std::make_shared<SimApi>(store->state());
  }
  return linux_keyring::bind();
}

}  // namespace quorvel::platform::cred
