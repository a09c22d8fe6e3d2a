#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/local_time.h"
#include "data_folders.h"
#include "files/abschrift_weiter/speicher.h"
#include "test_files.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace quorvel::abschrift_weiter::speicher {
namespace {

using testing::read_file;
using testing::write_file;

class Ergebnisse : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    setenv("TZ", "UTC", 1);
    tzset();
    // 2025-03-14T09:26:53 UTC
    local_time::set_clock([] { return std::chrono::system_clock::time_point(std::chrono::seconds(1741944413)); });
  }
  void TearDown() override {
    atomic_file::set_fault_injector({});
    file_ops::set_fault_injector({});
    local_time::set_clock({});
    DataFolderTest::TearDown();
  }
  fs::path ordner() const { return work() / "aufnahme"; }
  void saetze(const Json& s) { write_file(ordner() / "erkennung" / "ergebnis.json", Json{{"saetze", s}}.dump()); }
  void ablegen(const std::string& name, const Json& inhalt) {
    write_file(ordner() / "weiter" / name, inhalt.is_string() ? inhalt.get<std::string>() : inhalt.dump());
  }
  static Json gueltig(const std::string& art, const std::string& variante) {
    return {{"version", 1}, {"art", art}, {"variante", variante}, {"erstellt", "2025-01-01T00:00:00"},
            {"sprache", ""}, {"quelle", ""}, {"daten", Json::object()}};
  }
};

TEST_F(Ergebnisse, PathsAndTheVariantRule) {
  EXPECT_EQ(pfad_von(ordner(), "kurzfassung"), ordner() / "weiter" / "kurzfassung.json");
  EXPECT_EQ(pfad_von(ordner(), "uebersetzt", "en"), ordner() / "weiter" / "uebersetzt.en.json");
  EXPECT_EQ(pfad_von(ordner(), "sauber", "abcdefghij_-0123"), ordner() / "weiter" / "sauber.abcdefghij_-0123.json");
  for (const std::string v : {"EN", "de.at", " ", "ä", "abcdefghij_-01234", "../x"}) {
    EXPECT_THROW(
        {
          try {
            pfad_von(ordner(), "uebersetzt", v);
          } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "art oder variante ungueltig");
            throw;
          }
        },
        std::invalid_argument)
        << v;
  }
  EXPECT_THROW(pfad_von(ordner(), "notiz"), std::invalid_argument);
  EXPECT_FALSE(variante_ok(3));
}

TEST_F(Ergebnisse, FingerprintVectors) {
  EXPECT_EQ(fingerabdruck({}), "e3b0c44298fc1c149afbf4c8");
  EXPECT_EQ(fingerabdruck({Json::parse(R"({"start_s": 0.0, "ende_s": 1.5, "sprecher": "S1", "text": "Hallo", "spur": "mikro"})"),
                           Json::parse(R"({"start_s": 2, "ende_s": 3.25, "text": "Welt", "teil": 4})")}),
            "af685361ebd540a5221e48d8");
  EXPECT_EQ(fingerabdruck({Json::parse(R"({"start_s": 0.00001, "ende_s": 2.5e16, "sprecher": null, "text": "ä"})"),
                           Json::object()}),
            "9adf83f0a157ed4d3f231088");
}

TEST_F(Ergebnisse, AWrittenResultHasItsGoldenBytes) {
  const Json s = Json::parse(R"([{"start_s": 0.0, "ende_s": 1.5, "sprecher": "S1", "text": "Hallo"}])");
  const fs::path p = schreibe(ordner(), "kurzfassung", "", Json::parse(R"({"titel": "Grüße", "punkte": [], "m": {}})"),
                              {.sprache = "de", .saetze = std::vector<Json>(s.begin(), s.end())});
  EXPECT_EQ(p, ordner() / "weiter" / "kurzfassung.json");
  EXPECT_EQ(read_file(p), "{\n \"version\": 1,\n \"art\": \"kurzfassung\",\n \"variante\": \"\",\n"
                          " \"erstellt\": \"2025-03-14T09:26:53\",\n \"sprache\": \"de\",\n"
                          " \"quelle\": \"" + fingerabdruck({s[0]}) + "\",\n \"daten\": {\n  \"titel\": \"Grüße\",\n"
                          "  \"punkte\": [],\n  \"m\": {}\n }\n}");
  EXPECT_FALSE(fs::exists(ordner() / "weiter" / "kurzfassung.json.teil"));
  ASSERT_TRUE(lies(ordner(), "kurzfassung"));
  EXPECT_EQ((*lies(ordner(), "kurzfassung"))["daten"]["titel"], "Grüße");
  EXPECT_THROW(schreibe(ordner(), "kurzfassung", "A", Json::object()), std::invalid_argument);
  EXPECT_FALSE(fs::exists(ordner() / "weiter" / "kurzfassung.A.json"));
}

TEST_F(Ergebnisse, ReadingIsStrict) {
  struct Fall {
    Json inhalt;
    bool gilt;
  };
  Json v2 = gueltig("sauber", ""), fremd = gueltig("antwort", ""), ohne = gueltig("sauber", ""),
       liste = gueltig("sauber", ""), als_eins = gueltig("sauber", "");
  v2["version"] = 2;
  ohne.erase("variante");
  liste["daten"] = Json::array();
  als_eins["version"] = true;
  const std::vector<Fall> faelle = {{gueltig("sauber", ""), true}, {v2, false}, {fremd, false}, {ohne, false},
                                    {liste, false}, {als_eins, false}, {Json::object(), false}, {"[1]", false},
                                    {"\xEF\xBB\xBF" + gueltig("sauber", "").dump(), false}, {"{kaputt", false}};
  for (const Fall& f : faelle) {
    ablegen("sauber.json", f.inhalt);
    EXPECT_EQ(lies(ordner(), "sauber").has_value(), f.gilt) << f.inhalt;
    EXPECT_EQ(vorhanden(ordner()).size(), f.gilt ? 1u : 0u) << f.inhalt;
  }
  const std::string stehen_lassen = read_file(ordner() / "weiter" / "sauber.json");
  EXPECT_FALSE(haken_setzen(ordner(), 0, true));
  EXPECT_EQ(read_file(ordner() / "weiter" / "sauber.json"), stehen_lassen);
}

TEST_F(Ergebnisse, ListingKeepsValidNamesInCodePointOrder) {
  EXPECT_TRUE(vorhanden(ordner()).empty());
  ablegen("uebersetzt.en.json", gueltig("uebersetzt", "en"));
  ablegen("kurzfassung.json", gueltig("kurzfassung", ""));
  ablegen("kurzfassung.json.teil", gueltig("kurzfassung", ""));
  ablegen("notiz.json", gueltig("kurzfassung", ""));
  ablegen("sauber.Schnell.json", gueltig("sauber", "Schnell"));
  ablegen("antwort.de.at.json", gueltig("antwort", "de.at"));
  Json ohne_zeit = gueltig("kapitel", "");
  ohne_zeit["erstellt"] = 0;
  ablegen("kapitel.json", ohne_zeit);
  const std::vector<Json> v = vorhanden(ordner());
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0], Json::parse(R"({"art": "kapitel", "variante": "", "erstellt": ""})"));
  EXPECT_EQ(v[1], Json::parse(R"({"art": "kurzfassung", "variante": "", "erstellt": "2025-01-01T00:00:00"})"));
  EXPECT_EQ(v[2]["art"], "uebersetzt");
  EXPECT_EQ(v[2]["variante"], "en");
}

TEST_F(Ergebnisse, OutdatedFollowsTimesSpeakerAndTextOnly) {
  const Json basis = Json::parse(R"([{"start_s": 1.0, "ende_s": 2.0, "text": "a", "sprecher": "S1", "spur": "mikro"}])");
  saetze(basis);
  const std::vector<Json> jetzt = saetze_der(ordner());
  schreibe(ordner(), "kurzfassung", "", Json::object(), {.sprache = "", .saetze = jetzt});
  schreibe(ordner(), "aufgaben", "", Json::object());
  schreibe(ordner(), "kapitel", "", Json::object(), {.sprache = "", .saetze = std::vector<Json>{}});
  const Json mit = *lies(ordner(), "kurzfassung");
  const Json ohne = *lies(ordner(), "aufgaben");
  const Json leer = *lies(ordner(), "kapitel");
  EXPECT_FALSE(veraltet(ordner(), mit));
  EXPECT_TRUE(veraltet(ordner(), leer));
  EXPECT_FALSE(veraltet(ordner(), ohne));

  struct Fall {
    const char* feld;
    Json wert;
    bool veraltet;
  };
  for (const Fall& f : {Fall{"spur", "desktop", false}, Fall{"teil", 3, false}, Fall{"start_s", 1.5, true},
                        Fall{"ende_s", 2, true}, Fall{"sprecher", "S2", true}, Fall{"text", "b", true}}) {
    Json s = basis;
    s[0][f.feld] = f.wert;
    saetze(s);
    EXPECT_EQ(veraltet(ordner(), mit), f.veraltet) << f.feld;
    EXPECT_FALSE(veraltet(ordner(), ohne));
  }
  fs::remove_all(ordner() / "erkennung");
  EXPECT_TRUE(veraltet(ordner(), mit));
  EXPECT_FALSE(veraltet(ordner(), leer));
}

// The check runs on every result shown, so an unchanged transcript costs a
// look at its identity, not a read; each kind of rewrite is still seen.
TEST_F(Ergebnisse, OutdatedReadsTheTranscriptOnlyWhenItsIdentityMoved) {
  const fs::path erg = ordner() / "erkennung" / "ergebnis.json";
  const auto mit_text = [](const char* text) {
    return Json{{"saetze", Json::array({{{"start_s", 1.0}, {"ende_s", 2.0}, {"text", text}}})}}.dump();
  };
  const auto damals = fs::file_time_type::clock::now() - std::chrono::hours(1);
  write_file(erg, mit_text("a"));
  fs::last_write_time(erg, damals);
  schreibe(ordner(), "kurzfassung", "", Json::object(), {.sprache = "", .saetze = saetze_der(ordner())});
  const Json mit = *lies(ordner(), "kurzfassung");

  std::atomic<int> gelesen{0};
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& p) -> std::error_code {
    if (op == file_ops::Op::Read && p == erg) ++gelesen;
    return {};
  });
  const auto pruefe = [&](bool erwartet, int lesungen, const char* wann) {
    gelesen = 0;
    EXPECT_EQ(veraltet(ordner(), mit), erwartet) << wann;
    EXPECT_EQ(gelesen, lesungen) << wann;
    gelesen = 0;
    EXPECT_EQ(veraltet(ordner(), mit), erwartet) << wann << ", asked again";
    EXPECT_EQ(gelesen, 0) << wann << ", asked again";
  };
  pruefe(false, 1, "first look");

  // In place, same size, a later time.
  write_file(erg, mit_text("b"));
  fs::last_write_time(erg, damals + std::chrono::nanoseconds(1));
  pruefe(true, 1, "rewritten in place");

  // Replaced by another file of the same size and time: only the inode moved.
  const fs::path neu = ordner() / "erkennung" / "neu.json";
  write_file(neu, mit_text("a"));
  fs::last_write_time(neu, damals + std::chrono::nanoseconds(1));
  fs::rename(neu, erg);
  pruefe(false, 1, "replaced");

  // A time not yet safely past proves nothing: a same-size rewrite within
  // one tick of the clock keeps it.
  const auto frisch = fs::file_time_type::clock::now() + std::chrono::hours(1);
  fs::last_write_time(erg, frisch);
  gelesen = 0;
  EXPECT_FALSE(veraltet(ordner(), mit));
  write_file(erg, mit_text("b"));
  fs::last_write_time(erg, frisch);
  EXPECT_TRUE(veraltet(ordner(), mit));
  EXPECT_EQ(gelesen, 2);

  fs::remove(erg);
  EXPECT_TRUE(veraltet(ordner(), mit));
}

TEST_F(Ergebnisse, CheckMarksChangeOnlyWhatIsAsked) {
  schreibe(ordner(), "aufgaben", "",
           Json::parse(R"({"aufgaben": [{"text": "a"}, "kein Objekt", {"text": "b", "erledigt": 1},
                                        {"text": "c", "erledigt": true}]})"));
  const fs::path p = pfad_von(ordner(), "aufgaben");
  local_time::set_clock([] { return std::chrono::system_clock::time_point(std::chrono::seconds(1800000000)); });
  for (const Json& i : {Json(true), Json(-1), Json(3), Json(1.0), Json("0")}) {
    EXPECT_FALSE(haken_setzen(ordner(), i, true)) << i;
  }
  const std::string unberuehrt = read_file(p);
  EXPECT_FALSE(haken_setzen(ordner(), 2, true));
  EXPECT_EQ(read_file(p), unberuehrt);
  EXPECT_TRUE(haken_setzen(ordner(), 1, true));
  Json e = *lies(ordner(), "aufgaben");
  EXPECT_EQ(e["daten"]["aufgaben"].size(), 3u);
  EXPECT_EQ(e["daten"]["aufgaben"][1]["erledigt"], true);
  EXPECT_TRUE(haken_setzen(ordner(), 2, false));
  e = *lies(ordner(), "aufgaben");
  EXPECT_EQ(e["daten"]["aufgaben"][2]["erledigt"], false);
  EXPECT_EQ(e["erstellt"], "2025-03-14T09:26:53");
}

TEST_F(Ergebnisse, AFailedWriteLeavesTheOldFile) {
  schreibe(ordner(), "aufgaben", "", Json::parse(R"({"aufgaben": [{"text": "a"}]})"));
  const fs::path p = pfad_von(ordner(), "aufgaben");
  const std::string vorher = read_file(p);
  for (auto schritt : {atomic_file::Step::Create, atomic_file::Step::Write, atomic_file::Step::Rename}) {
    atomic_file::set_fault_injector([schritt](atomic_file::Step s, const fs::path&) {
      return s == schritt ? std::make_error_code(std::errc::permission_denied) : std::error_code();
    });
    EXPECT_THROW(schreibe(ordner(), "aufgaben", "", Json::object()), std::system_error);
    EXPECT_FALSE(haken_setzen(ordner(), 0, true));
    EXPECT_EQ(read_file(p), vorher);
    EXPECT_FALSE(fs::exists(fs::path(p.string() + ".teil")));
  }
}

TEST_F(Ergebnisse, ACheckMarkRacingAWriteLosesNeither) {
  schreibe(ordner(), "aufgaben", "", Json::parse(R"({"aufgaben": [{"text": "a"}, {"text": "b"}]})"));
  std::thread haken([&] {
    for (int i = 0; i < 50; ++i) haken_setzen(ordner(), 0, i % 2 == 0);
  });
  for (int i = 0; i < 50; ++i) {
    schreibe(ordner(), "aufgaben", "", Json::parse(R"({"aufgaben": [{"text": "a"}, {"text": "b"}]})"));
  }
  haken.join();
  const auto e = lies(ordner(), "aufgaben");
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)["daten"]["aufgaben"].size(), 2u);
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::speicher
