#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

// The engine facade: the loopback HTTP interface through which the bot
// program has speech recognised and spoken. It only translates; the speech
// back-end does the work. Every request passes the Host, Origin and token
// guard before any body byte is read.
namespace quorvel::platform::net {
class HttpServer;
}

namespace quorvel::discord_bot::fassade {

inline constexpr const char* HOST = "127.0.0.1";
inline constexpr std::size_t MAX_JSON_BYTES = 65536;
inline constexpr std::size_t MAX_STT_SEKUNDEN = 30;
inline constexpr std::size_t STT_RATE = 16000;
inline constexpr std::size_t MAX_STT_BYTES = MAX_STT_SEKUNDEN * STT_RATE * 2;
inline constexpr std::size_t MAX_TTS_ZEICHEN = 600;

// A back-end that cannot deliver; `status` is the HTTP code for the bot.
class BackendFehler : public std::runtime_error {
 public:
  BackendFehler(int status, const std::string& text) : std::runtime_error(text), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

struct SttErgebnis {
  std::string text;
  std::string lang;
  long long ms = 0;
};

// The speech back-end behind the facade (recognition and speech output
// services); it guards its own state, the facade calls it from many threads.
class SprachBackend {
 public:
  virtual ~SprachBackend() = default;
  virtual SttErgebnis stt(const std::string& pcm, const std::string& lang) = 0;
  virtual std::string tts(const std::string& text) = 0;
  // stt_modell, stt_geraet, stt_geladen, piper_geladen
  virtual nlohmann::json status() = 0;
  virtual void laden(const std::string& was, const std::string& geraet, const std::string& modell) = 0;
  virtual void entladen(const std::string& was) = 0;
};

// The one voice: [{"id": "standard", "name": ..., "lang": ["de"]}].
const nlohmann::ordered_json& STIMMEN();

class EngineFassade {
 public:
  // std::invalid_argument "Token zu kurz" below 16 characters, before
  // anything is bound; a failed bind raises std::system_error.
  EngineFassade(std::shared_ptr<SprachBackend> backend, std::string token, int port = 0,
                std::function<void()> on_shutdown = {});
  ~EngineFassade();
  EngineFassade(const EngineFassade&) = delete;
  EngineFassade& operator=(const EngineFassade&) = delete;

  int port() const { return port_; }
  std::string url() const;
  std::set<std::string> erlaubte_hosts() const;
  nlohmann::ordered_json health();
  void starten();
  // Runs the shutdown callback on a thread of its own, when there is one.
  void herunterfahren();
  // Stops the listener and every connection; again: nothing.
  void stoppen() noexcept;

 private:
  class Handler;
  std::shared_ptr<SprachBackend> backend_;
  std::string token_;
  std::function<void()> on_shutdown_;
  std::unique_ptr<platform::net::HttpServer> server_;
  int port_ = 0;
  std::jthread abschalten_;
};

}  // namespace quorvel::discord_bot::fassade
