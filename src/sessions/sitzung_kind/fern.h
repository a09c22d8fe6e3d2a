#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "sessions/sitzung/sitzung.h"
#include "sessions/sitzung_kind/fern_fragen.h"
#include "sessions/sitzung_kind/fern_stand.h"

// The application's handle on a session recording in the recording child:
// the same operations as an in-process session, answered from a cache the
// child's pushes keep, and the fallback into the application's own process
// when no child comes about.
namespace quorvel::sitzung_kind {

class ZeilenLeser;

// The recording child did not come about: it did not start or not report.
class KindStartFehler : public std::system_error {
 public:
  explicit KindStartFehler(const std::string& was)
      : std::system_error(std::make_error_code(std::errc::no_such_process), was) {}
};

struct FernOptionen {
  sitzung::Ereignis auf_ereignis;
  std::vector<std::string> kind_argv;  // empty: kind_befehl()
  std::vector<std::pair<std::string, std::string>> env;
  nlohmann::json parameter = nlohmann::json::object();
  sitzung::SitzungOptionen innen;  // what an in-process session is built on (tests: fakes)
};

class SitzungFern {
 public:
  SitzungFern(std::filesystem::path ordner, std::string owner_key, FernOptionen optionen = {});
  ~SitzungFern();
  SitzungFern(const SitzungFern&) = delete;
  SitzungFern& operator=(const SitzungFern&) = delete;

  void start();
  void pause();
  void weiter();
  nlohmann::ordered_json stop();
  std::optional<double> markiere();
  nlohmann::ordered_json angaben();
  double dauer_s() const;
  std::map<std::string, double> pegel();
  std::vector<double> marken() const;
  std::string zustand() const;
  std::string fehler() const;
  std::string bild_stoerung() const;
  bool im_prozess() const { return innen_ != nullptr; }
  int pid() const { return pid_; }
  // Lets go of the child without a loss: it records on for a later taker.
  void trennen();

  // A client on the child that records in `ordner` now; none when none
  // lives there or it does not answer within `frist_s`.
  static std::unique_ptr<SitzungFern> uebernimm(const std::filesystem::path& ordner, sitzung::Ereignis auf_ereignis = {},
                                                double frist_s = 5.0);

  const std::filesystem::path& ordner() const { return ordner_; }
  const std::string& kennung() const { return kennung_; }

 private:
  void starte_kind(const nlohmann::json& p);
  void im_prozess(const nlohmann::json& p, const std::string& grund);
  void verbinde(int fd, std::shared_ptr<ZeilenLeser> leser);
  void lies(int fd, std::shared_ptr<ZeilenLeser> leser);
  void melde(const std::string& name, const std::map<std::string, std::string>& daten) noexcept;
  void setze_fehler(std::string f);

  std::filesystem::path ordner_;
  std::string kennung_;
  std::string owner_;
  FernOptionen o_;
  std::unique_ptr<sitzung::Sitzung> innen_;
  FernStand stand_;
  FernFragen fragen_;
  mutable std::mutex m_;  // fd_, fehler_, angaben_
  int fd_ = -1;
  std::string fehler_;
  nlohmann::ordered_json angaben_ = nlohmann::ordered_json::object();
  std::string token_;
  int pid_ = 0;
  std::atomic<bool> getrennt_{false};
  std::atomic<bool> abriss_gemeldet_{false};
  std::thread leser_;
};

}  // namespace quorvel::sitzung_kind
