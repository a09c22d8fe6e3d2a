#include "dienst_fixture.h"

namespace quorvel::abschrift_weiter::dienst::test {
namespace {

class KetteDienst : public DienstTest {
 protected:
  // Chains stored in memory, clipboard recorded.
  DienstOptionen mit_ablaeufen(Tor* tor = nullptr) {
    auto o = optionen(tor);
    o.ablaeufe = std::make_shared<ablaeufe::AblaufSpeicher>([this] { return gespeichert; },
                                                            [this](const Json& j) { gespeichert = j; });
    o.zwischenablage = [this](const std::string& t) {
      std::lock_guard l(m);
      ablage.push_back(t);
      return true;
    };
    o.ersatz_ordner = [this] { return std::optional<fs::path>(work() / "ersatz"); };
    return o;
  }
  std::string kette(std::vector<Json> schritte) {
    return dienst->ablaeufe()->speichern({{"name", "K"}, {"schritte", schritte}}).id;
  }
  Json lauf_bis_ende(const fs::path& a, const std::string& id) {
    const std::size_t vorher = ereignisse.namen("").size();
    EXPECT_TRUE(dienst->ablauf_starten(a, id, KiWahl::fest(ki())));
    EXPECT_TRUE(ereignisse.warte([&](const auto& l) {
      std::size_t n = 0;
      for (const auto& e : l) n += e.was == "geaendert" && e.art.empty();
      return n > 0 && ereignisse_ohne_art_seit(l, vorher);
    }));
    return dienst->ablauf_zustand(a);
  }
  static bool ereignisse_ohne_art_seit(const std::vector<Ereignis>& l, std::size_t vorher) {
    std::size_t n = 0;
    bool geaendert = false;
    for (const auto& e : l) {
      if (!e.art.empty()) continue;
      if (n++ >= vorher && e.was == "geaendert") geaendert = true;
    }
    return geaendert;
  }
  std::vector<std::string> kopiert() {
    std::lock_guard l(m);
    return ablage;
  }

  Json gespeichert;
  std::mutex m;
  std::vector<std::string> ablage;
};

TEST_F(KetteDienst, ResultStepWinsForTheOutput) {
  dienst = Dienst::neu(mit_ablaeufen());
  const fs::path a = aufnahme();
  const Json s = lauf_bis_ende(a, kette({{{"art", "sauber"}}, {{"art", "kurzfassung"}}, {{"art", "zwischenablage"}}}));
  EXPECT_EQ(s["zustand"], "fertig");
  EXPECT_EQ(s["anteil"], 1.0);
  EXPECT_TRUE(speicher::lies(a, "sauber"));
  EXPECT_TRUE(speicher::lies(a, "kurzfassung"));
  EXPECT_EQ(kopiert(), (std::vector<std::string>{"Kurzfassung\n\nT\n\nW"}));
  // The summary was computed from the cleaned sentences.
  EXPECT_EQ(aufrufe.back().saetze, (*speicher::lies(a, "sauber"))["daten"]["saetze"].get<std::vector<Json>>());
}

TEST_F(KetteDienst, OutputFallsBackToChangedThenRawSentences) {
  dienst = Dienst::neu(mit_ablaeufen());
  const fs::path a = aufnahme();
  lauf_bis_ende(a, kette({{{"art", "sauber"}}, {{"art", "zwischenablage"}}}));
  EXPECT_EQ(kopiert().back(), "[00:00] Hallo Welt");
  const Json nur_datei = lauf_bis_ende(a, kette({{{"art", "datei"}}}));
  EXPECT_EQ(nur_datei["zustand"], "fertig");
  // No source file: the title (the folder's name) is the stem, in the fallback folder.
  EXPECT_EQ(testing::read_file(work() / "ersatz" / "a - Text.txt"), "[00:00] Hallo Welt\n");
}

TEST_F(KetteDienst, FailingOutputsStopTheChainWithTheirCode) {
  auto o = mit_ablaeufen();
  o.zwischenablage = nullptr;
  o.ersatz_ordner = nullptr;
  dienst = Dienst::neu(o);
  const fs::path a = aufnahme();
  const Json s = lauf_bis_ende(a, kette({{{"art", "zwischenablage"}}, {{"art", "datei"}}}));
  EXPECT_EQ(s["zustand"], "fehler");
  EXPECT_EQ(s["schritteListe"][0]["fehler"], "zwischenablage");
  EXPECT_EQ(s["schritteListe"][1]["zustand"], "wartet");
  const Json d = lauf_bis_ende(a, kette({{{"art", "datei"}, {"optionen", {{"format", "md"}}}}}));
  EXPECT_EQ(d["schritteListe"][0]["fehler"], "speichern");
}

TEST_F(KetteDienst, ARecordingWithoutSentencesFailsTheFirstStep) {
  dienst = Dienst::neu(mit_ablaeufen());
  const fs::path leer = work() / "leer";
  fs::create_directories(leer);
  const Json s = lauf_bis_ende(leer, "v_youtube");
  EXPECT_EQ(s["zustand"], "fehler");
  EXPECT_EQ(s["schritteListe"][0], Json::parse(R"({"art": "kapitel", "zustand": "fehler", "fehler": "empty_session"})"));
  EXPECT_EQ(ereignisse.namen(""), (std::vector<std::string>{"ablauf", "ablauf", "geaendert"}));
  EXPECT_TRUE(speicher::vorhanden(leer).empty());
  EXPECT_FALSE(dienst->ablauf_starten(leer, "gibtsnicht"));
}

TEST_F(KetteDienst, CancelAndRestartKeepTheNewRun) {
  dienst = Dienst::neu(mit_ablaeufen(&tor));
  const fs::path a = aufnahme();
  EXPECT_EQ(dienst->ablauf_zustand(a), Json::parse(R"({"zustand": "leer", "ablaufId": "", "schritt": 0, "schritte": 0,
                                                        "anteil": 0.0, "schritteListe": []})"));
  ASSERT_TRUE(dienst->ablauf_starten(a, "v_kurz_kopieren", KiWahl::fest(ki())));
  ASSERT_TRUE(tor.warte_auf_ankunft(1));
  dienst->ablauf_abbrechen(work() / "." / "a");
  EXPECT_EQ(dienst->ablauf_zustand(a)["zustand"], "abgebrochen");
  const auto ablauf_meldungen = ereignisse.namen("").size();
  dienst->ablauf_abbrechen(a);
  EXPECT_EQ(ereignisse.namen("").size(), ablauf_meldungen);
  ASSERT_TRUE(dienst->ablauf_starten(a, "v_youtube", KiWahl::fest(ki())));
  ASSERT_TRUE(tor.warte_auf_ankunft(2));
  EXPECT_EQ(dienst->ablauf_zustand(a)["ablaufId"], "v_youtube");
  EXPECT_EQ(dienst->ablauf_zustand(a)["zustand"], "rechnet");
  EXPECT_TRUE(dienst->laeuft());
  tor.oeffnen();
  ASSERT_TRUE(ereignisse.warte([&](const auto&) { return dienst->ablauf_zustand(a)["zustand"] == "fertig"; }));
  EXPECT_FALSE(speicher::lies(a, "kurzfassung"));
  EXPECT_TRUE(speicher::lies(a, "kapitel"));
  EXPECT_EQ(kopiert(), (std::vector<std::string>{"00:00 Start"}));
}

TEST_F(KetteDienst, ProgressOfAStepMapsOntoTheChain) {
  auto o = mit_ablaeufen();
  std::vector<Json> anteile;
  const fs::path a = aufnahme();
  o.kern.kapitel = [&](const KernAufruf& k) -> Json {
    k.fortschritt(3, 4);
    anteile.push_back(dienst->ablauf_zustand(a)["anteil"]);
    k.fortschritt(0, 0);
    anteile.push_back(dienst->ablauf_zustand(a)["anteil"]);
    return {{"youtube", ""}};
  };
  dienst = Dienst::neu(o);
  const Json s = lauf_bis_ende(a, kette({{{"art", "kapitel"}}, {{"art", "zwischenablage"}}}));
  EXPECT_EQ(s["zustand"], "fertig");
  EXPECT_EQ(anteile, (std::vector<Json>{0.375, 0.0}));
}

TEST_F(KetteDienst, ExportNamesFormatsAndTheFallback) {
  dienst = Dienst::neu(mit_ablaeufen());
  const fs::path a = aufnahme();
  testing::write_file(a / "Besprechung.m4a", "x");
  testing::write_file(a / "sitzung.json", Json{{"datei", "Besprechung.m4a"}, {"titel", "Team: Plan?"}}.dump());
  dienst->erzeuge(a, "kurzfassung", nullptr, mit_ki(KiWahl::fest(ki())));
  dienst->erzeuge(a, "uebersetzt", {{"sprache", "en"}}, mit_ki(KiWahl::fest(ki())));
  EXPECT_EQ(dienst->exportieren(a, "kurzfassung", "", ".TXT"), (a / "Besprechung - Kurzfassung.txt").string());
  EXPECT_EQ(dienst->exportieren(a, "kurzfassung", "", "txt"), (a / "Besprechung - Kurzfassung (2).txt").string());
  EXPECT_EQ(testing::read_file(a / "Besprechung - Kurzfassung.txt"), "Kurzfassung\n\nT\n\nW\n");
  EXPECT_EQ(dienst->exportieren(a, "kurzfassung", "", "srt"), "");
  EXPECT_EQ(dienst->exportieren(a, "kurzfassung", "", "pdf"), "");
  EXPECT_EQ(dienst->exportieren(a, "aufgaben", "", "txt"), "");
  EXPECT_EQ(dienst->exportieren(a, "uebersetzt", "en", "..SRT"), (a / "Besprechung - Übersetzt en.srt").string());
  const std::string md = dienst->exportieren(a, "kurzfassung", "", "md");
  EXPECT_EQ(testing::read_file(md).substr(0, 17), "# Team: Plan?\n\n##");

  // Nothing may be written beside the source: the fallback folder takes it.
  atomic_file::set_fault_injector([a](atomic_file::Step, const fs::path& p) {
    return p.parent_path() == a ? std::make_error_code(std::errc::read_only_file_system) : std::error_code();
  });
  EXPECT_EQ(dienst->exportieren(a, "kurzfassung", "", "txt"), (work() / "ersatz" / "Besprechung - Kurzfassung.txt").string());
  atomic_file::set_fault_injector([](atomic_file::Step, const fs::path&) {
    return std::make_error_code(std::errc::read_only_file_system);
  });
  EXPECT_EQ(dienst->exportieren(a, "kurzfassung", "", "txt"), "");
  atomic_file::set_fault_injector({});
  for (const auto& e : fs::directory_iterator(a)) EXPECT_EQ(e.path().string().find(".teil"), std::string::npos);
  EXPECT_THROW(dienst->datei_schreiben("kurzfassung", "", Json::object(), "TXT", {}), std::invalid_argument);
}

TEST_F(KetteDienst, ResultReadsCopyAndMarks) {
  dienst = Dienst::neu(mit_ablaeufen());
  const fs::path a = aufnahme();
  EXPECT_EQ(dienst->ergebnis_von(a, "aufgaben"), Json::object());
  EXPECT_FALSE(dienst->kopieren(a, "aufgaben"));
  dienst->erzeuge(a, "aufgaben", nullptr, mit_ki(KiWahl::fest(ki())));
  Json m = dienst->ergebnis_von(a, "aufgaben");
  EXPECT_EQ(m["veraltet"], false);
  EXPECT_EQ(m["text"], "[ ] Tun");
  EXPECT_TRUE(dienst->haken_setzen(a, 0, true));
  EXPECT_TRUE(dienst->kopieren(a, "aufgaben"));
  EXPECT_EQ(kopiert().back(), "[x] Tun");
  aufnahme("a", Json::parse(R"([{"start_s": 0, "ende_s": 1, "text": "Anders"}])"));
  EXPECT_EQ(dienst->ergebnis_von(a, "aufgaben")["veraltet"], true);
  EXPECT_EQ(dienst->vorhanden(a).size(), 1u);
  // An empty plain text never reaches the clipboard.
  dienst->erzeuge(a, "kapitel", nullptr, mit_ki(KiWahl::fest(ki())));
  speicher::schreibe(a, "kapitel", "", {{"youtube", ""}});
  const auto vorher = kopiert().size();
  EXPECT_FALSE(dienst->kopieren(a, "kapitel"));
  EXPECT_EQ(kopiert().size(), vorher);
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::dienst::test
