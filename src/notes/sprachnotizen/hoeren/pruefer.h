#pragma once

#include "notes/sprachnotizen/hoeren/hoeren.h"

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvel::sprachnotizen::hoeren {

// Recognises one check window; may throw, which becomes a failed answer.
using Erkennen = std::function<std::string(const Audio& audio)>;

// Names the calling thread: logs keep the full name, the OS its short form
// ("sprachnotizen-" becomes "sn-", then at most 15 bytes).
void faden_benennen(std::string_view name);
std::string kurzer_fadenname(std::string_view name);

// Recognises inside anstossen, on the caller's thread.
class SofortPruefer final : public Pruefer {
 public:
  explicit SofortPruefer(Erkennen erkennen) : erkennen_(std::move(erkennen)) {}
  bool frei() override { return true; }
  void anstossen(Auftrag auftrag) override;
  std::vector<Antwort> antworten() override;
  void schliessen() override {}
  std::size_t anzahl() const { return anzahl_; }

 private:
  Erkennen erkennen_;
  std::vector<Antwort> fertig_;
  std::size_t anzahl_ = 0;
};

// Recognises on a worker thread "sprachnotizen-pruefer" of its own, so the
// audio path never waits. The worker and its callable live in shared state,
// so a recognition that outlasts schliessen() finishes harmlessly.
class FadenPruefer final : public Pruefer {
 public:
  explicit FadenPruefer(Erkennen erkennen);
  ~FadenPruefer() override;
  FadenPruefer(const FadenPruefer&) = delete;
  FadenPruefer& operator=(const FadenPruefer&) = delete;

  bool frei() override;
  void anstossen(Auftrag auftrag) override;
  std::vector<Antwort> antworten() override;
  void schliessen() override { schliessen(3.0); }
  // Waits at most `frist_s` for the worker; a hung one is left to finish alone.
  void schliessen(double frist_s);
  std::size_t anzahl() const;

 private:
  struct Zustand;
  std::shared_ptr<Zustand> z_;
  mutable std::mutex mutex_;  // guards faden_ and anzahl_
  std::unique_ptr<std::thread> faden_;
  std::shared_ptr<bool> faden_fertig_;
  std::size_t anzahl_ = 0;
};

}  // namespace quorvel::sprachnotizen::hoeren
