#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// What the application knows of a session recording in the child, kept
// from the child's pushes, answers and end line, so the interface's polls
// cost no traffic. Written by the connection's reader, read by any thread;
// the one mutex is never held while waiting or calling out.
namespace quorvel::sitzung_kind {

class FernStand {
 public:
  using Uhr = std::function<std::chrono::steady_clock::time_point()>;
  explicit FernStand(Uhr uhr = [] { return std::chrono::steady_clock::now(); });

  // A state record ("stand"); an empty one changes nothing.
  void nimm_stand(const nlohmann::ordered_json& stand);
  // A "puls" line.
  void nimm_puls(const nlohmann::ordered_json& puls);
  // The "ende" line: the session record and the final state.
  void nimm_ende(const nlohmann::ordered_json& ende);

  std::string zustand() const;
  std::string fehler() const;
  std::vector<double> marken() const;
  std::string bild_stoerung() const;
  nlohmann::ordered_json angaben() const;
  bool ende_da() const;
  // While recording and connected, the last report runs on by at most 1 s.
  double dauer_s(bool verbunden) const;
  // The highest level per track since the previous call, then empty.
  std::map<std::string, double> pegel();

  void setze_zustand(std::string zustand);

 private:
  void stand_gesperrt(const nlohmann::ordered_json& stand);
  void bild_gesperrt(const nlohmann::ordered_json& zeile);

  Uhr uhr_;
  mutable std::mutex mutex_;
  std::string zustand_ = "bereit";
  std::string fehler_;
  double dauer_ = 0.0;
  std::chrono::steady_clock::time_point dauer_um_;
  std::vector<double> marken_;
  std::string bild_stoerung_;
  std::map<std::string, double> pegel_;
  nlohmann::ordered_json angaben_ = nlohmann::ordered_json::object();
  bool ende_da_ = false;
};

}  // namespace quorvel::sitzung_kind
