#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

// The registry as the right-click menu uses it: keys below the current
// user's hive only. Every operation goes through this interface, so tests
// and isolated runs can put their own in place of the system's.
namespace quorvel::rechtsklick {

// A failed registry operation, with the system's error code.
class RegFehler : public std::runtime_error {
 public:
  RegFehler(std::uint32_t code, const std::string& text) : std::runtime_error(text), code_(code) {}
  std::uint32_t code() const noexcept { return code_; }
  // The key or value is not there (ERROR_FILE_NOT_FOUND).
  bool fehlt() const noexcept { return code_ == 2; }

 private:
  std::uint32_t code_;
};

// Text (REG_SZ) or a 32-bit number (REG_DWORD); other types read as none.
using RegWert = std::variant<std::monostate, std::string, std::uint32_t>;

class Registrierung {
 public:
  virtual ~Registrierung() = default;
  // Opens for reading; raises RegFehler (fehlt() for a missing key).
  virtual void oeffnen(const std::string& pfad) = 0;
  // The subkey at `index`; none past the last. Raises as `oeffnen`.
  virtual std::optional<std::string> kind(const std::string& pfad, std::uint32_t index) = 0;
  // An empty name is the default value. Raises RegFehler.
  virtual RegWert lesen(const std::string& pfad, const std::string& name) = 0;
  // Numbers of subkeys and of values. Raises as `oeffnen`.
  virtual std::pair<std::uint32_t, std::uint32_t> anzahl(const std::string& pfad) = 0;
  // Creates the key or opens it when it exists. Raises RegFehler.
  virtual void anlegen(const std::string& pfad) = 0;
  virtual void setzen(const std::string& pfad, const std::string& name, const RegWert& wert) = 0;
  // Only a key without subkeys; raises RegFehler.
  virtual void schluessel_loeschen(const std::string& pfad) = 0;
  virtual void wert_loeschen(const std::string& pfad, const std::string& name) = 0;
  // False where the system has no registry that anything outside this
  // process reads (this one's is simulated): the menu then lives only in
  // the file managers' entries.
  virtual bool wirksam() { return true; }
};

// The system's registry (below HKEY_CURRENT_USER), one per process.
std::shared_ptr<Registrierung> system_registrierung();

}  // namespace quorvel::rechtsklick
