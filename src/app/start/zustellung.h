#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

// Files handed from a second start to the running instance: read from the
// command line, encoded for the single-instance port, sent, received and
// collected into one delivery for the converter.
namespace quorvel::start::eingaenge::zustellung {

inline constexpr std::size_t MAX_DATEIEN = 500;
inline constexpr std::size_t MAX_NUTZLAST = 262144;
inline constexpr std::string_view KOPF = "show";

// The existing files after `--umwandeln` up to the next "--" argument,
// without duplicates (case does not count), in order, at most MAX_DATEIEN.
std::vector<std::string> dateien_aus_argv(const std::vector<std::string>& argv);

std::string kodiere(const std::vector<std::string>& dateien, const std::string& quelle = "explorer");

struct Lieferung {
  std::vector<std::string> dateien;
  std::string quelle;
};
// Nothing for a plain "show", malformed data or no existing file.
std::optional<Lieferung> dekodiere(std::string_view roh);

// Sends the files to the instance on `port`, proving this user with
// `geheimnis`: up to `versuche` attempts, `pause` apart. True once delivered;
// false when every attempt failed or the holder of the port is not ours.
// `bewiesen` runs each time the holder has proved itself, before the files go.
bool sende(int port, std::string_view geheimnis, const std::vector<std::string>& dateien,
           const std::string& quelle = "explorer", int versuche = 40,
           std::chrono::milliseconds pause = std::chrono::milliseconds(250),
           const std::function<void()>& bewiesen = {});

// Collects files that arrive close together into one delivery: 0.6 s after
// the last addition, at the latest 3.0 s after the first file of the batch.
class Sammler {
 public:
  using Zustellung = std::function<void(const std::vector<std::string>&, const std::string&)>;

  explicit Sammler(Zustellung zustellung, std::chrono::milliseconds ruhe = std::chrono::milliseconds(600),
                   std::chrono::milliseconds spaetestens = std::chrono::milliseconds(3000));
  ~Sammler();
  Sammler(const Sammler&) = delete;
  Sammler& operator=(const Sammler&) = delete;

  void hinzu(const std::vector<std::string>& dateien, const std::string& quelle);

 private:
  using Uhr = std::chrono::steady_clock;
  void laufen(std::stop_token halt);

  Zustellung zustellung_;
  std::chrono::milliseconds ruhe_;
  std::chrono::milliseconds spaetestens_;
  std::mutex mutex_;
  std::condition_variable_any wecker_;
  std::vector<std::string> dateien_;
  std::vector<std::string> formen_;
  std::string quelle_;
  Uhr::time_point erste_{};
  Uhr::time_point letzte_{};
  std::jthread faden_;
};

}  // namespace quorvel::start::eingaenge::zustellung
