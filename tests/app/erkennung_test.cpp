#include "app/diktat/erkennung.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "app_test_support.h"
#include "core/config_appdata.h"
#include "dictation/guards/loopguard.h"

namespace quorvel::start {
namespace {

using recogniser::Aufruf;
using recogniser::Segment;
using recogniser::Segmente;

// One scripted pass: what it returns and how long it takes on the virtual
// clock; `wirft` makes it fail instead.
struct Durchgang {
  std::string text;
  double sekunden = 0.0;
  bool wirft = false;
};

class PassFehler : public std::runtime_error {
 public:
  PassFehler() : std::runtime_error("geheimer Text im Fehler") {}
};

class SkriptErkenner final : public recogniser::Recogniser {
 public:
  SkriptErkenner(platform::VirtualClock& uhr, std::string art, std::vector<Durchgang> durchgaenge)
      : uhr_(uhr), art_(std::move(art)), durchgaenge_(durchgaenge.begin(), durchgaenge.end()) {}

  std::string kind() const override { return art_; }
  bool loaded() const override { return true; }
  void ensure_loaded() override {}
  void stop() override {}
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float> audio,
                                                                const Aufruf& aufruf) override {
    auto e = transcribe_segmente(audio, aufruf);
    return {e.text, e.language};
  }
  bool bietet_segmente() const override { return true; }
  recogniser::Ergebnis transcribe_segmente(std::span<const float>, const Aufruf& aufruf) override {
    aufrufe.push_back(aufruf);
    if (durchgaenge_.empty()) throw std::logic_error("no pass scripted");
    const Durchgang d = durchgaenge_.front();
    durchgaenge_.pop_front();
    uhr_.advance(std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(d.sekunden)));
    if (d.wirft) throw PassFehler();
    const auto nummer = static_cast<double>(aufrufe.size());
    return {d.text, "de", Segmente(std::vector<Segment>{{nummer, nummer + 1, d.text}})};
  }

  std::vector<Aufruf> aufrufe;

 private:
  platform::VirtualClock& uhr_;
  std::string art_;
  std::deque<Durchgang> durchgaenge_;
};

const std::string KLAR = "Wir treffen uns morgen um neun.";
const std::string SCHLEIFE = "Und dann das, das, das, das, das, das, das, das, das, das, das, das, das, das.";
const std::string KLEINERE_SCHLEIFE = "Und dann das, das, das, das, das, das, das, das.";

class ErkennungTest : public testing::StartTest {
 protected:
  // The "schleife" lines written since the last call.
  std::vector<std::string> neue_schleifen_zeilen() {
    const auto text = testing::datei_lesen(config::appdata_dir() / "quorvel.log");
    std::vector<std::string> zeilen;
    std::size_t pos = gelesen_;
    for (auto nl = text.find('\n', pos); nl != std::string::npos; nl = text.find('\n', pos)) {
      const auto zeile = text.substr(pos, nl - pos);
      pos = nl + 1;
      const auto stelle = zeile.find("schleife: ");
      if (stelle != std::string::npos) zeilen.push_back(zeile.substr(stelle + 10));
    }
    gelesen_ = pos;
    return zeilen;
  }

  std::shared_ptr<platform::VirtualClock> uhr_ = std::make_shared<platform::VirtualClock>();

 private:
  std::size_t gelesen_ = 0;
};

TEST_F(ErkennungTest, TheScriptedLoopsAreSuspectedAndOrderedByTheirMeasure) {
  ASSERT_FALSE(loopguard::verdacht(KLAR));
  ASSERT_TRUE(loopguard::verdacht(SCHLEIFE));
  ASSERT_TRUE(loopguard::verdacht(KLEINERE_SCHLEIFE));
  ASSERT_LT(loopguard::schleifenmass(KLEINERE_SCHLEIFE), loopguard::schleifenmass(SCHLEIFE));
}

// (temperature, beam, initial prompt) of one pass.
using Pass = std::tuple<double, std::optional<int>, std::optional<std::string>>;

TEST_F(ErkennungTest, RetriesFollowTheTableWithinTheirBudget) {
  const auto mass = [](const std::string& t) { return std::to_string(loopguard::schleifenmass(t)); };
  const Pass erst{0.0, 3, "Prompt"}, zeile1{0.4, 3, "Prompt"}, zeile2{0.8, 1, std::nullopt};
  struct Fall {
    const char* name;
    std::string art;
    double audio_s;
    std::vector<Durchgang> durchgaenge;
    std::string text;       // returned
    std::size_t segment_von;  // which pass's segments came back (1-based)
    std::vector<Pass> paesse;
    int neuversuche;
    std::vector<std::string> zeilen;
  };
  const std::vector<Fall> faelle = {
      {"clean first pass", "WhisperCppEngine", 10, {{KLAR, 2}}, KLAR, 1, {erst}, 0, {}},
      {"engine without temperature", "ParakeetEngine", 10, {{SCHLEIFE, 2}}, SCHLEIFE, 1, {erst}, 0,
       {"M: kein Neuversuch (zweite Erkennung rechnet ohne Temperatur/Beam)"}},
      {"the other engine without temperature", "QwenEngine", 10, {{SCHLEIFE, 2}}, SCHLEIFE, 1, {erst}, 0,
       {"M: kein Neuversuch (zweite Erkennung rechnet ohne Temperatur/Beam)"}},
      {"first retry solves", "WhisperCppEngine", 10, {{SCHLEIFE, 2}, {KLAR, 3}}, KLAR, 2, {erst, zeile1}, 1,
       {"M: geloest bei Temperatur 0.4 (Versuch 1)"}},
      {"first pass used the whole budget", "WhisperCppEngine", 10, {{SCHLEIFE, 12}}, SCHLEIFE, 1, {erst}, 0,
       {"M: kein Neuversuch (Gesamtdeckel: 12.0s von 10.0s verbraucht)",
        "M: Verdacht blieb nach 0 Neuversuch(en), Restmass " + mass(SCHLEIFE)}},
      {"short audio, slow first pass", "WhisperCppEngine", 0.5, {{SCHLEIFE, 0.7}}, SCHLEIFE, 1, {erst}, 0,
       {"M: kein Neuversuch (zu langsam: 0.7s auf 0.5s Audio)",
        "M: Verdacht blieb nach 0 Neuversuch(en), Restmass " + mass(SCHLEIFE)}},
      {"no audio length: budget of one second, no slowness stop", "WhisperCppEngine", 0,
       {{SCHLEIFE, 0.5}, {KLAR, 0.1}}, KLAR, 2, {erst, zeile1}, 1, {"M: geloest bei Temperatur 0.4 (Versuch 1)"}},
      {"budget used up after the first retry", "WhisperCppEngine", 3, {{SCHLEIFE, 1}, {SCHLEIFE, 2.5}}, SCHLEIFE,
       1, {erst, zeile1}, 1,
       {"M: kein Neuversuch (Gesamtdeckel: 3.5s von 3.0s verbraucht)",
        "M: Verdacht blieb nach 1 Neuversuch(en), Restmass " + mass(SCHLEIFE)}},
      {"second retry loops least", "WhisperCppEngine", 10, {{SCHLEIFE, 1}, {SCHLEIFE, 1}, {KLEINERE_SCHLEIFE, 1}},
       KLEINERE_SCHLEIFE, 3, {erst, zeile1, zeile2}, 2,
       {"M: Verdacht blieb nach 2 Neuversuch(en), Restmass " + mass(KLEINERE_SCHLEIFE)}},
      {"no retry loops less", "WhisperCppEngine", 10, {{KLEINERE_SCHLEIFE, 1}, {SCHLEIFE, 1}, {SCHLEIFE, 1}},
       KLEINERE_SCHLEIFE, 1, {erst, zeile1, zeile2}, 2,
       {"M: Verdacht blieb nach 2 Neuversuch(en), Restmass " + mass(KLEINERE_SCHLEIFE)}},
      {"a blank retry uses up its row", "WhisperCppEngine", 10, {{SCHLEIFE, 1}, {" \n", 1}, {KLAR, 1}}, KLAR, 3,
       {erst, zeile1, zeile2}, 2, {"M: geloest bei Temperatur 0.8 (Versuch 2)"}},
      {"a failing first retry ends the stage", "WhisperCppEngine", 10, {{SCHLEIFE, 1}, {"", 1, true}}, SCHLEIFE,
       1, {erst, zeile1}, 1,
       {"M: Neuversuch fehlgeschlagen: quorvel::start::(anonymous namespace)::PassFehler",
        "M: Verdacht blieb nach 1 Neuversuch(en), Restmass " + mass(SCHLEIFE)}},
      {"a failing second retry keeps the better first", "WhisperCppEngine", 10,
       {{SCHLEIFE, 1}, {KLEINERE_SCHLEIFE, 1}, {"", 1, true}}, KLEINERE_SCHLEIFE, 2, {erst, zeile1, zeile2}, 2,
       {"M: Neuversuch fehlgeschlagen: quorvel::start::(anonymous namespace)::PassFehler",
        "M: Verdacht blieb nach 2 Neuversuch(en), Restmass " + mass(KLEINERE_SCHLEIFE)}},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    auto engine = std::make_shared<SkriptErkenner>(*uhr_, fall.art, fall.durchgaenge);
    diktat::NurEngine stand(engine, uhr_);
    stand.neuversuche_dazu(4);  // an earlier piece of the same dictation
    const std::vector<float> audio(static_cast<std::size_t>(fall.audio_s * 16000));
    const auto r = diktat::erkenne(stand, audio, "de", {"Prompt", false, 3, "M: "});

    EXPECT_EQ(r.text, fall.text);
    EXPECT_EQ(r.language, "de");
    EXPECT_DOUBLE_EQ(r.basis, fall.durchgaenge.front().sekunden);
    ASSERT_TRUE(r.segmente.has_value());
    EXPECT_EQ(r.segmente->at(0).start, static_cast<double>(fall.segment_von));
    std::vector<Pass> paesse;
    for (const auto& a : engine->aufrufe) {
      EXPECT_EQ(a.language, "de");
      EXPECT_FALSE(a.vad);
      paesse.emplace_back(a.temperature, a.beam_size, a.initial_prompt);
    }
    EXPECT_EQ(paesse, fall.paesse);
    EXPECT_EQ(stand.neuversuche(), 4 + fall.neuversuche);
    EXPECT_EQ(neue_schleifen_zeilen(), fall.zeilen);
  }
}

TEST_F(ErkennungTest, AFailingFirstPassOrAMissingEngineReachesTheCaller) {
  auto engine = std::make_shared<SkriptErkenner>(*uhr_, "WhisperCppEngine", std::vector<Durchgang>{{"", 1, true}});
  diktat::NurEngine stand(engine, uhr_);
  const std::vector<float> audio(16000);
  EXPECT_THROW(diktat::erkenne(stand, audio, "auto"), PassFehler);
  diktat::NurEngine ohne(nullptr, uhr_);
  EXPECT_THROW(diktat::erkenne(ohne, audio, "auto"), diktat::KeineEngine);
  EXPECT_EQ(stand.neuversuche(), 0);
  EXPECT_TRUE(neue_schleifen_zeilen().empty());
}

// A settings change swaps the engine between two passes of one call.
TEST_F(ErkennungTest, EveryPassAsksTheStateForTheEngineAnew) {
  class Wechsel final : public diktat::Erkennungsstand {
   public:
    std::vector<std::shared_ptr<recogniser::Recogniser>> engines;
    mutable std::size_t gefragt = 0;
    std::shared_ptr<recogniser::Recogniser> engine() const override {
      return engines[std::min(gefragt++, engines.size() - 1)];
    }
    void neuversuche_dazu(int) override {}
    platform::Clock& uhr() const override { return *zeit; }
    std::shared_ptr<platform::VirtualClock> zeit;
  } stand;
  stand.zeit = uhr_;
  auto alt = std::make_shared<SkriptErkenner>(*uhr_, "WhisperCppEngine", std::vector<Durchgang>{{SCHLEIFE, 1}});
  auto neu = std::make_shared<SkriptErkenner>(*uhr_, "WhisperCppEngine", std::vector<Durchgang>{{KLAR, 1}});
  stand.engines = {alt, neu};
  const std::vector<float> audio(16000 * 10);
  EXPECT_EQ(diktat::erkenne(stand, audio, "de").text, KLAR);
  EXPECT_EQ(alt->aufrufe.size(), 1u);
  EXPECT_EQ(neu->aufrufe.size(), 1u);
}

TEST_F(ErkennungTest, CountingRetriesNeverRaisesNorSubtracts) {
  class Kaputt final : public diktat::Erkennungsstand {
   public:
    std::shared_ptr<recogniser::Recogniser> engine() const override { return nullptr; }
    void neuversuche_dazu(int) override { throw std::runtime_error("kaputt"); }
  } kaputt;
  EXPECT_NO_THROW(diktat::merke_neuversuche(kaputt, 2));
  diktat::NurEngine stand(nullptr, uhr_);
  diktat::merke_neuversuche(stand, 3);
  diktat::merke_neuversuche(stand, -5);
  EXPECT_EQ(stand.neuversuche(), 3);
}

TEST_F(ErkennungTest, UnloopingFoldsAndLogsOnlyTheCount) {
  EXPECT_EQ(diktat::entschleifen("", "M: "), "");
  EXPECT_EQ(diktat::entschleifen(KLAR, "M: "), loopguard::falte(KLAR).first);
  EXPECT_TRUE(neue_schleifen_zeilen().empty());

  const auto [gefaltet, protokoll] = loopguard::falte(SCHLEIFE);
  ASSERT_FALSE(protokoll.empty());
  EXPECT_EQ(diktat::entschleifen(SCHLEIFE, "M: "), gefaltet);
  EXPECT_EQ(neue_schleifen_zeilen(),
            std::vector<std::string>{"M: gefaltet: " + std::to_string(protokoll.size()) + " Muster"});
}

}  // namespace
}  // namespace quorvel::start
