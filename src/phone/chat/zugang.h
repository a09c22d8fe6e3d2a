#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

// What one chat path ("telegram", "discord") keeps on the PC: a state file
// without secrets, `chat-<weg>.json`, and the bot key under the user's data
// protection, `chat-<weg>.bin`. Never a key in plain text, in a log line or in
// the text form. Qt-free; may include core and phone/handy.
namespace quorvel::handy::chat {

class ChatZugang {
 public:
  ChatZugang(const std::filesystem::path& basis, std::string weg);

  const std::string& weg() const { return weg_; }
  const std::filesystem::path& ordner() const { return ordner_; }

  nlohmann::ordered_json get(const std::string& schluessel, const nlohmann::ordered_json& vorgabe = nullptr) const;
  // Merges `felder` and writes the state; false (nothing written) when
  // nothing changed. Write errors pass on, the state in memory unchanged.
  bool setze(const nlohmann::ordered_json& felder);
  // The same, only while the key and pairing are still those of `version`:
  // a polling pass that began under an old key writes nothing into the new
  // state.
  bool setze_wenn(std::uint64_t version, const nlohmann::ordered_json& felder);
  bool gekoppelt() const;
  bool eingerichtet() const;
  std::optional<std::string> token();
  // Protects and stores the key, then starts a fresh state of exactly
  // `felder`. SchluesselFehler without data protection, before anything is
  // written.
  void speichere(const std::string& token, const nlohmann::ordered_json& felder);
  void trenne();
  std::uint64_t version() const { return version_.load(); }

 private:
  bool setze_gesperrt(const nlohmann::ordered_json& felder);

  std::string weg_;
  std::filesystem::path ordner_;
  std::filesystem::path state_pfad_;
  std::filesystem::path geheim_pfad_;
  mutable std::recursive_mutex lock_;
  nlohmann::ordered_json state_ = nlohmann::ordered_json::object();
  std::optional<std::string> token_;
  std::atomic<std::uint64_t> version_{0};
};

// "ChatZugang(weg='telegram', gekoppelt=True)": nothing else.
std::string text(const ChatZugang& z);

}  // namespace quorvel::handy::chat
