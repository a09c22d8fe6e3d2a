#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

// The user's stored credentials in the place of the Windows Credential
// Manager (CredReadW / CredWriteW / CredDeleteW with CredFree). On Linux the
// entries live in the desktop's keyring through the Secret Service, one item
// per target name and type; the simulated store keeps them in memory with the
// error codes Windows gives. A record read here is a copy, so there is nothing
// to free.
namespace quorvel::platform::cred {

inline constexpr std::uint32_t CRED_TYPE_GENERIC = 1;
inline constexpr std::uint32_t CRED_PERSIST_ENTERPRISE = 3;
inline constexpr std::uint32_t ERROR_NOT_FOUND = 1168;
// What a read or write answers when the keyring cannot be reached or refuses.
inline constexpr std::uint32_t ERROR_NO_SUCH_LOGON_SESSION = 1312;

struct Credential {
  std::uint32_t flags = 0;
  std::uint32_t type = CRED_TYPE_GENERIC;
  std::u16string target_name;
  std::optional<std::u16string> comment;
  std::vector<std::uint8_t> blob;
  std::uint32_t persist = CRED_PERSIST_ENTERPRISE;
  std::u16string user_name;
};

class CredApi {
 public:
  virtual ~CredApi() = default;
  // ERROR_NOT_FOUND when there is no entry of that name and type.
  virtual Result<Credential> read(std::u16string_view target_name, std::uint32_t type, std::uint32_t flags) = 0;
  // Replaces an entry of the same name and type.
  virtual Result<bool> write(const Credential& credential, std::uint32_t flags) = 0;
  // ERROR_NOT_FOUND when there was no entry.
  virtual Result<bool> remove(std::u16string_view target_name, std::uint32_t type, std::uint32_t flags) = 0;
};

// Binds the credential calls for one operation: the simulated store while
// one is installed, else the desktop's keyring; null when this system has
// none to bind (no session bus, or the simulated store is told to be absent).
std::shared_ptr<CredApi> bind();

// The in-memory store of the tests and of the simulated Windows.
class SimStore {
 public:
  enum class Mode {
    Works,
    Unavailable,  // bind() gives null
    ReadFails,    // read answers ERROR_NO_SUCH_LOGON_SESSION
    WriteFails,   // write answers ERROR_NO_SUCH_LOGON_SESSION
    RemoveFails,  // remove answers ERROR_NO_SUCH_LOGON_SESSION
  };
  void set_mode(Mode mode);
  Mode mode() const;
  // The entry as Windows would hand it back, or none.
  std::optional<Credential> entry(std::u16string_view target_name, std::uint32_t type = CRED_TYPE_GENERIC) const;
  // Puts an entry with exactly these blob bytes, as another program could.
  void put_raw(std::u16string_view target_name, std::vector<std::uint8_t> blob,
               std::uint32_t type = CRED_TYPE_GENERIC);
  std::size_t size() const;

  struct State;
  SimStore();
  ~SimStore();
  SimStore(const SimStore&) = delete;
  SimStore& operator=(const SimStore&) = delete;
  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

// Installs `store` for the scope's life (null: the desktop's keyring) and
// restores what was installed before.
class SimScope {
 public:
  explicit SimScope(std::shared_ptr<SimStore> store);
  ~SimScope();
  SimScope(const SimScope&) = delete;
  SimScope& operator=(const SimScope&) = delete;

 private:
  std::shared_ptr<SimStore> previous_;
};

}  // namespace quorvel::platform::cred
