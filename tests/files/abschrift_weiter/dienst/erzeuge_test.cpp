#include "dienst_fixture.h"

#include "core/logging.h"
#include "log_fang.h"

namespace quorvel::abschrift_weiter::dienst::test {
namespace {

std::string code_von(const std::function<void()>& f) {
  try {
    f();
    return "ok";
  } catch (const KiFehler& e) {
    return e.code;
  }
}

// A translator that holds every pair asked for in `paare`.
struct FakeUebersetzer : LokalUebersetzer {
  std::set<std::pair<std::string, std::string>> paare = {{"de", "en"}, {"en", "de"}};
  int geschlossen = 0;
  bool vorhanden(const std::string& von, const std::string& nach) override { return paare.count({von, nach}) > 0; }
  std::vector<std::string> uebersetze(const std::vector<std::string>& t, const std::string&, const std::string&) override {
    return t;
  }
  void schliessen() override { ++geschlossen; }
};

using ErzeugeDienst = DienstTest;

TEST_F(ErzeugeDienst, ChecksComeInTheirOrder) {
  int ki_fragen = 0;
  auto o = optionen();
  o.ki = [&] {
    ++ki_fragen;
    return std::shared_ptr<const KiZugang>();
  };
  dienst = Dienst::neu(o);
  const fs::path leer = work() / "gibtsnicht";
  EXPECT_EQ(code_von([&] { dienst->erzeuge(leer, "notiz"); }), "invalid_input");
  EXPECT_EQ(code_von([&] { dienst->erzeuge(std::nullopt, "kurzfassung"); }), "empty_session");
  EXPECT_EQ(code_von([&] { dienst->erzeuge(leer, "kurzfassung"); }), "empty_session");
  const fs::path a = aufnahme();
  EXPECT_EQ(code_von([&] { dienst->erzeuge(a, "sauber"); }), "ok");
  EXPECT_EQ(code_von([&] { dienst->erzeuge(a, "sauber", {{"stufe", "schnell"}}); }), "ok");
  EXPECT_EQ(ki_fragen, 0);
  EXPECT_FALSE(aufrufe.back().frage);
  EXPECT_EQ(code_von([&] { dienst->erzeuge(a, "sauber", {{"stufe", "gruendlich"}}); }), "keine_ki");
  EXPECT_EQ(code_von([&] { dienst->erzeuge(a, "kurzfassung", nullptr, mit_ki(KiWahl::keine())); }), "keine_ki");
  EXPECT_EQ(ki_fragen, 1);
  // The AI decision comes before the target check.
  EXPECT_EQ(code_von([&] { dienst->erzeuge(a, "uebersetzt", {{"sprache", "Englisch!"}}); }), "keine_ki");
  EXPECT_EQ(code_von([&] { dienst->erzeuge(a, "uebersetzt", nullptr, mit_ki(KiWahl::fest(ki()))); }),
            "sprache_unbekannt");
  EXPECT_EQ(code_von([&] {
              dienst->erzeuge(a, "uebersetzt", {{"sprache", std::string(17, 'e')}}, mit_ki(KiWahl::fest(ki())));
            }),
            "sprache_unbekannt");
}

TEST_F(ErzeugeDienst, StoresWithTheRecordingsOwnFingerprint) {
  dienst = Dienst::neu(optionen());
  const fs::path a = aufnahme();
  const std::vector<Json> andere = {Json::parse(R"({"start_s": 5, "ende_s": 6, "text": "Anders"})")};
  const Ergebnis e = dienst->erzeuge(a, "sauber", nullptr, mit_saetzen(andere));
  EXPECT_EQ(aufrufe.back().saetze, andere);
  const auto gespeichert = speicher::lies(a, "sauber");
  ASSERT_TRUE(gespeichert);
  EXPECT_EQ((*gespeichert)["quelle"], speicher::fingerabdruck(speicher::saetze_der(a)));
  EXPECT_EQ((*gespeichert)["daten"], e.daten);
  EXPECT_FALSE(speicher::veraltet(a, *gespeichert));

  // Without a folder nothing is stored, whatever speichern says.
  const Ergebnis ohne = dienst->erzeuge(std::nullopt, "kapitel", nullptr, mit_saetzen(andere, KiWahl::fest(ki())));
  EXPECT_EQ(ohne.daten["youtube"], "00:00 Start");
  EXPECT_TRUE(aufrufe.back().namen.empty());
  EXPECT_FALSE(aufrufe.back().dauer_s);

  const Ergebnis antwort = dienst->erzeuge(a, "antwort", nullptr, mit_ki(KiWahl::fest(ki())));
  EXPECT_EQ(antwort.variante, "freundlich");
  EXPECT_TRUE(speicher::lies(a, "antwort", "freundlich"));
  EXPECT_EQ((*speicher::lies(a, "antwort", "freundlich"))["sprache"], "de");
}

TEST_F(ErzeugeDienst, ACancelAfterComputingStoresNothing) {
  dienst = Dienst::neu(optionen());
  const fs::path a = aufnahme();
  dienst->erzeuge(a, "sauber");
  const std::string vorher = testing::read_file(speicher::pfad_von(a, "sauber"));
  int gefragt = 0;
  auto event = std::make_shared<core::CancelEvent>();
  // The kind's own last test answers no; the one after it yes.
  const auto abbruch = [&] { return ++gefragt > 1; };
  EXPECT_THROW(dienst->erzeuge(a, "sauber", nullptr, mit_abbruch(abbruch, event)), KiAbgebrochen);
  EXPECT_TRUE(event->is_set());
  EXPECT_EQ(testing::read_file(speicher::pfad_von(a, "sauber")), vorher);
  // A failing cancel function never cancels.
  EXPECT_NO_THROW(dienst->erzeuge(a, "sauber", nullptr, mit_abbruch([]() -> bool { throw std::runtime_error("x"); })));
}

TEST_F(ErzeugeDienst, AStoreFailureIsInternalAndKeepsTheOldFile) {
  dienst = Dienst::neu(optionen());
  const fs::path a = aufnahme();
  dienst->erzeuge(a, "sauber");
  const std::string vorher = testing::read_file(speicher::pfad_von(a, "sauber"));
  auto fang = std::make_shared<testing::LogFang>();
  logging::get("abschrift_weiter.dienst").add_handler(fang);
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Rename ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
  EXPECT_EQ(code_von([&] { dienst->erzeuge(a, "sauber"); }), "internal");
  atomic_file::set_fault_injector({});
  logging::get("abschrift_weiter.dienst").remove_handler(fang);
  EXPECT_EQ(fang->zeilen(), (std::vector<std::string>{"weiter: Ergebnis sauber nicht gespeichert"}));
  EXPECT_EQ(testing::read_file(speicher::pfad_von(a, "sauber")), vorher);
}

TEST_F(ErzeugeDienst, TheTranslationEngineIsChosenOnce) {
  auto u = std::make_shared<FakeUebersetzer>();
  auto o = optionen();
  o.uebersetzer = [u] { return u; };
  int ki_fragen = 0;
  o.ki = [&] {
    ++ki_fragen;
    return ki();
  };
  dienst = Dienst::neu(o);
  const fs::path a = aufnahme();
  struct Fall {
    Json optionen;
    bool lokal;
    std::string von, nach;
  };
  for (const Fall& f : {Fall{{{"sprache", " EN "}, {"von", "de"}}, true, "de", "en"},
                        Fall{{{"sprache", "de"}, {"von", "de"}}, false, "de", "de"},
                        Fall{{{"sprache", "fr"}, {"von", "de"}}, false, "de", "fr"},
                        Fall{{{"sprache", "en"}}, false, "", "en"}}) {
    const int vorher_ki = ki_fragen, vorher_zu = u->geschlossen;
    const Ergebnis e = dienst->erzeuge(a, "uebersetzt", f.optionen);
    EXPECT_EQ(aufrufe.back().uebersetzer != nullptr, f.lokal) << f.optionen;
    EXPECT_EQ(static_cast<bool>(aufrufe.back().frage), !f.lokal) << f.optionen;
    EXPECT_EQ(ki_fragen - vorher_ki, f.lokal ? 0 : 1);
    EXPECT_EQ(u->geschlossen - vorher_zu, f.lokal ? 1 : 0);
    EXPECT_EQ(aufrufe.back().von, f.von);
    EXPECT_EQ(e.variante, f.nach);
  }
  // The translator is closed after a failing local translation too, and no AI stands in.
  dienst = nullptr;
  o.kern.uebersetze = [](const KernAufruf&) -> Json { throw KiFehler("modell_fehlt"); };
  dienst = Dienst::neu(o);
  const int vorher_ki = ki_fragen, vorher_zu = u->geschlossen;
  EXPECT_EQ(code_von([&] { dienst->erzeuge(a, "uebersetzt", {{"sprache", "en"}, {"von", "de"}}); }), "modell_fehlt");
  EXPECT_EQ(u->geschlossen - vorher_zu, 1);
  EXPECT_EQ(ki_fragen, vorher_ki);
}

TEST_F(ErzeugeDienst, ChunkSizeFromSettingThenContextThenDefault) {
  struct Fall {
    std::optional<long long> fest;
    std::optional<long long> kontext;
    long long erwartet;
  };
  for (const Fall& f : {Fall{5000, 8192, 5000}, Fall{std::nullopt, 8192, 16384}, Fall{std::nullopt, std::nullopt, 24000},
                        Fall{std::nullopt, 0, 24000}, Fall{0, std::nullopt, 24000}}) {
    auto o = optionen();
    o.stueck_zeichen = f.fest;
    o.kern.stueck_zeichen_aus_kontext = [](long long k) { return 2 * k; };
    o.ki = [k = f.kontext] { return ki(nullptr, k); };
    dienst = Dienst::neu(o);
    dienst->erzeuge(aufnahme(), "kurzfassung");
    EXPECT_EQ(aufrufe.back().stueck_zeichen, f.erwartet);
    dienst->beenden();
  }
}

TEST_F(ErzeugeDienst, LanguageLabelsAndAiInfo) {
  struct Fall {
    std::string ein, aus;
  };
  for (const Fall& f : {Fall{"de_AT", "de"}, Fall{"pt-BR", "pt"}, Fall{"", "de"}, Fall{"EN", "en"}, Fall{"xx", "en"}}) {
    auto o = optionen();
    o.sprache = [s = f.ein] { return s; };
    EXPECT_EQ(Dienst::neu(o)->sprache(), f.aus) << f.ein;
  }
  auto o = optionen();
  o.bez = [] { return Json{{"du", "Ich"}, {"sprecher", ""}}; };
  bool wirft = true;
  o.ki = [&]() -> std::shared_ptr<const KiZugang> {
    if (wirft) throw std::runtime_error("weg");
    return ki();
  };
  dienst = Dienst::neu(o);
  EXPECT_EQ(dienst->ki_info(), Json::parse(R"({"bereit": false, "art": "", "name": "", "grund": "keine_ki"})"));
  wirft = false;
  EXPECT_EQ(dienst->ki_info(), Json::parse(R"({"bereit": true, "art": "lokal", "name": "Testhirn", "grund": ""})"));
  dienst->erzeuge(aufnahme(), "sauber");
  EXPECT_EQ(aufrufe.back().beschriftung, Json::parse(R"({"du": "Ich", "wort": "Sprecher"})"));
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::dienst::test
