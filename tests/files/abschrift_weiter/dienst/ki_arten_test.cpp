#include "dienst_fixture.h"

#include "../../../sessions/sitzung_ki/skript_ki.h"

namespace quorvel::abschrift_weiter::dienst::test {
namespace {

using sitzung_ki::testing::SkriptKi;

// The service with its own kinds, asking an AI that answers each kind's
// request in that kind's shape.
class KiArtenDienst : public DienstTest {
 protected:
  void SetUp() override {
    DienstTest::SetUp();
    skript.antwort_aus = [](const std::string& p) -> std::string {
      if (p.find("Summarize the whole session") != std::string::npos)
        return R"({"title": "Treffen", "gist": "Ein Plan.", "points": ["Morgen"], "kind": "meeting"})";
      if (p.find("List the tasks") != std::string::npos)
        return R"({"tasks": [{"text": "Angebot schicken", "who": "Ich", "start": "00:00:20"}]})";
      if (p.find("Draft a reply") != std::string::npos) return R"({"reply": "Gern.", "language": "de"})";
      if (p.find("into chapters") != std::string::npos)
        return R"({"chapters": [{"title": "A", "start": 0}, {"title": "B", "start": 20}, {"title": "C", "start": 40}]})";
      if (p.find("Translate every line") != std::string::npos)
        return R"({"lines": [{"id": 0, "text": "We meet tomorrow."}, {"id": 1, "text": "I send the offer."}]})";
      return R"({"lines": [{"id": 0, "text": "Wir treffen uns morgen."}, {"id": 1, "text": "Ich schicke das Angebot."}]})";
    };
    auto z = std::make_shared<KiZugang>();
    z->art = "lokal";
    z->name = "Skript";
    z->baue_frage = [this](std::shared_ptr<core::CancelEvent>) { return skript.frage(); };
    zugang = z;
    auto o = optionen();
    o.kern = standard_kern();
    dienst = Dienst::neu(o);
    ordner = aufnahme("a", Json::parse(R"([{"start_s": 0, "ende_s": 20, "text": "Wir treffen uns morgen."},
                                            {"start_s": 20, "ende_s": 60, "text": "Ich schicke das Angebot."}])"));
  }

  SkriptKi skript;
  std::shared_ptr<const KiZugang> zugang;
  fs::path ordner;
};

TEST_F(KiArtenDienst, EveryAiKindComputesAndStoresItsMap) {
  struct Fall {
    std::string art;
    Json optionen;
    std::string variante;
    std::string schluessel;  // a member the stored map must hold
  } faelle[] = {
      {"kurzfassung", nullptr, "", "worum"},
      {"aufgaben", nullptr, "", "aufgaben"},
      {"antwort", {{"ton", "foermlich"}}, "foermlich", "betreff"},
      {"kapitel", nullptr, "", "youtube"},
      {"uebersetzt", {{"sprache", "en"}, {"von", "de"}}, "en", "saetze"},
      {"sauber", {{"stufe", "gruendlich"}}, "", "verworfen"},
  };
  for (const auto& f : faelle) {
    const std::size_t vorher = skript.auftraege.size();
    const Ergebnis e = dienst->erzeuge(ordner, f.art, f.optionen, mit_ki(KiWahl::fest(zugang)));
    EXPECT_EQ(e.variante, f.variante) << f.art;
    EXPECT_TRUE(e.daten.contains(f.schluessel)) << f.art << " " << e.daten.dump();
    EXPECT_EQ(skript.auftraege.size(), vorher + 1) << f.art;
    const auto gespeichert = speicher::lies(ordner, f.art, f.variante);
    ASSERT_TRUE(gespeichert) << f.art;
    EXPECT_EQ((*gespeichert)["daten"], e.daten) << f.art;
  }
  EXPECT_EQ((*speicher::lies(ordner, "kapitel"))["daten"]["youtube"], "00:00 A\n00:20 B\n00:40 C");
  EXPECT_EQ((*speicher::lies(ordner, "aufgaben"))["daten"]["aufgaben"][0]["fuer_mich"], true);
  EXPECT_EQ((*speicher::lies(ordner, "uebersetzt", "en"))["daten"]["saetze"][1]["text"], "I send the offer.");
}

TEST_F(KiArtenDienst, AnUnusableAnswerFailsTheJobWithItsCode) {
  skript.antwort_aus = [](const std::string&) { return std::string("Leider nein."); };
  try {
    dienst->erzeuge(ordner, "kurzfassung", nullptr, mit_ki(KiWahl::fest(zugang)));
    ADD_FAILURE() << "no error";
  } catch (const sitzung_ki::KiUnbrauchbar& u) {
    EXPECT_EQ(u.code, "invalid_response");
    EXPECT_EQ(u.grund, "no_json");
  }
  EXPECT_EQ(skript.auftraege.size(), 2u);
  EXPECT_FALSE(speicher::lies(ordner, "kurzfassung"));
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::dienst::test
