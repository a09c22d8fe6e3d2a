#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dictation/audio/ereignis.h"
#include "dictation/triggers/zuhoeren/zuhoeren.h"

namespace quorvel::zuhoeren::testing {

constexpr std::size_t FENSTER = 320;

// Audio of `sprache` speech windows whose level names sentence `nr`,
// followed by `stille` silent windows (30 close the section).
inline std::vector<float> satz(int nr, std::size_t sprache = 25, std::size_t stille = 30) {
  std::vector<float> s(sprache * FENSTER, 0.01f * static_cast<float>(nr));
  s.insert(s.end(), stille * FENSTER, 0.0f);
  return s;
}

inline std::vector<float> saetze(int von, int bis) {
  std::vector<float> s;
  for (int nr = von; nr <= bis; ++nr) {
    auto teil = satz(nr);
    s.insert(s.end(), teil.begin(), teil.end());
  }
  return s;
}

// The sentence number a section carries in its loudest sample.
inline int nummer(const Abschnitt& ton) {
  float spitze = 0.0f;
  for (float x : ton) spitze = std::max(spitze, std::abs(x));
  return static_cast<int>(std::lround(spitze / 0.01f));
}

// A source driven from the test's thread.
struct FakeQuelle : Tonquelle {
  AufTon auf_ton;
  bool start_scheitert = false;
  bool* gestoppt = nullptr;
  void start() override {
    if (start_scheitert) throw std::runtime_error("kein Ausgang");
  }
  void stop() override {
    if (gestoppt != nullptr) *gestoppt = true;
  }
};

using Meldung = std::pair<std::string, std::string>;

class ZuhoerenTest : public ::testing::Test {
 protected:
  std::mutex m;
  std::condition_variable cv;
  std::vector<Meldung> meldungen;
  std::vector<std::string> eingefuegt;
  // Per sentence number: what recognition does instead of "satz <nr>".
  std::map<int, std::function<std::optional<std::string>()>> erkennung;
  std::function<void(const std::string&)> beim_einfuegen;
  AufTon auf_ton;
  bool quelle_gestoppt = false;
  bool fabrik_scheitert = false;
  bool start_scheitert = false;

  std::unique_ptr<Zuhoeren> z = std::make_unique<Zuhoeren>(
      [this](AufTon cb) -> std::unique_ptr<Tonquelle> {
        if (fabrik_scheitert) throw std::runtime_error("kein Geraet");
        auto q = std::make_unique<FakeQuelle>();
        q->start_scheitert = start_scheitert;
        q->gestoppt = &quelle_gestoppt;
        auf_ton = cb;
        quelle_gestoppt = false;
        return q;
      },
      [this](const Abschnitt& ton) -> std::optional<std::string> {
        const int nr = nummer(ton);
        if (auto it = erkennung.find(nr); it != erkennung.end()) return it->second();
        return "satz " + std::to_string(nr);
      },
      [this](const std::string& satz) {
        if (beim_einfuegen) beim_einfuegen(satz);
        std::lock_guard l(m);
        eingefuegt.push_back(satz);
        cv.notify_all();
      },
      [this](const std::string& art, const std::string& wert) {
        std::lock_guard l(m);
        meldungen.emplace_back(art, wert);
        cv.notify_all();
      });

  void TearDown() override { z.reset(); }

  void spiele(const std::vector<float>& ton) { auf_ton(ton); }

  // Waits on the reports, with a bound only against a hang.
  bool warte(const std::function<bool()>& bedingung) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(30), bedingung);
  }
  bool warte_eingefuegt(std::size_t n) {
    return warte([&] { return eingefuegt.size() >= n; });
  }
  // Reports of the worker and of the caller have no order between them: a
  // test that compares reports waits for the worker's last one first.
  bool warte_auf(const Meldung& meldung) {
    return warte([&] { return std::find(meldungen.begin(), meldungen.end(), meldung) != meldungen.end(); });
  }
  std::vector<Meldung> gemeldet() {
    std::lock_guard l(m);
    return meldungen;
  }
  std::vector<std::string> eingefuegte() {
    std::lock_guard l(m);
    return eingefuegt;
  }
  // Recognition of sentence `nr` waits inside until `frei` is set.
  void haelt_an(int nr, audio::Ereignis& drin, audio::Ereignis& frei) {
    erkennung[nr] = [nr, &drin, &frei]() -> std::optional<std::string> {
      drin.setzen();
      frei.warten(std::nullopt);
      return "satz " + std::to_string(nr);
    };
  }
};

}  // namespace quorvel::zuhoeren::testing
