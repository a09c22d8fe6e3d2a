#include "sessions/sitzung_bibliothek/bibliothek.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <thread>

#include "core/file_ops.h"
#include "core/zufall.h"
#include "platform/papierkorb.h"
#include "sessions/besitzer_kennung.h"
#include "sessions/sitzung/ordner_sperre.h"

namespace quorvel::sitzung_bibliothek {
namespace {

namespace fs = std::filesystem;

void schreibe(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string mal(const std::string& s, int n) {
  std::string aus;
  for (int i = 0; i < n; ++i) aus += s;
  return aus;
}

std::string lies(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A sessions base of its own with helpers for session folders.
struct Basis {
  fs::path pfad = fs::temp_directory_path() / ("quorvel-bibliothek-" + std::to_string(::getpid()) + "-" + zufall::hex(6));
  Basis() { fs::create_directories(pfad / "sitzungen"); }
  ~Basis() {
    std::error_code ec;
    fs::remove_all(pfad, ec);
  }
  fs::path basis() const { return pfad / "sitzungen"; }
  // A saved recording with a WAV of `bytes` bytes outside the base.
  fs::path sitzung(const std::string& kennung, Json kopf = Json::object(), std::size_t bytes = 10) {
    const fs::path o = basis() / kennung;
    const fs::path wav = pfad / "aufnahmen" / (kennung + ".wav");
    schreibe(wav, std::string(bytes, 'w'));
    Json k = {{"zustand", "aufgenommen"}, {"datei", wav.string()}, {"begonnen", "2026-01-02T10:00:00+00:00"}};
    for (auto& [key, v] : kopf.items()) k[key] = v;
    schreibe(o / META, k.dump());
    return o;
  }
};

Json einzige(const Basis& b, const ListenOptionen& o = {}) {
  const auto k = lies_eintraege(b.basis(), o);
  EXPECT_EQ(k.size(), 1u);
  return k.empty() ? Json() : k[0];
}

TEST(BibliothekKarten, AMissingBaseGivesNothingAndNoPartialList) {
  Basis b;
  bool gerufen = false;
  ListenOptionen o;
  o.auf_teil = [&](const std::vector<Json>&) { gerufen = true; };
  EXPECT_TRUE(lies_eintraege(b.pfad / "fehlt", o).empty());
  EXPECT_FALSE(gerufen);
}

TEST(BibliothekKarten, WhichHeadersGiveACard) {
  const struct {
    std::string kopf;  // raw bytes of sitzung.json; "" keeps the fixture's
    bool karte;
  } faelle[] = {
      {R"({"zustand": "aufgenommen", "datei": "/x.wav"})", true},
      {R"({"zustand": "fehler", "datei": "/x.wav"})", true},
      {R"({"zustand": "laeuft", "datei": "/x.wav"})", false},
      {R"({"zustand": "pause", "datei": "/x.wav"})", false},
      {R"({"zustand": "aufgenommen"})", false},
      {R"({"zustand": "aufgenommen", "datei": ""})", false},
      {R"([{"datei": "/x.wav"}])", false},
      {"\xEF\xBB\xBF{\"datei\": \"/x.wav\"}", false},
      {R"({"datei": "/x.wav", "dauer_s": NaN})", true},
      {"{\"datei\": \"/x\xFF.wav\"}", true},
      {"kein JSON", false},
      {R"({"datei": "/x\u0000y.wav", "video": "/v\u0000.mp4"})", true},
  };
  for (const auto& f : faelle) {
    Basis b;
    schreibe(b.basis() / "s1" / META, f.kopf);
    const auto k = lies_eintraege(b.basis());
    EXPECT_EQ(k.size(), f.karte ? 1u : 0u) << f.kopf;
    if (!k.empty()) {
      EXPECT_EQ(k[0]["dauer_s"], 0.0) << f.kopf;
    }
  }
}

TEST(BibliothekKarten, TheOwnerRule) {
  const std::string mein = sitzung::besitzer_kennung("schluessel-a");
  std::string gross = mein;
  for (auto& c : gross) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    std::optional<std::string> besitzer;
    std::optional<std::string> key;
    bool gelistet;
  } faelle[] = {
      {std::nullopt, std::nullopt, true}, {std::nullopt, "", true},       {std::nullopt, "schluessel-a", true},
      {mein, std::nullopt, true},         {mein, "", false},              {mein, "schluessel-a", true},
      {mein, "schluessel-b", false},      {gross, "schluessel-a", false},
  };
  for (const auto& f : faelle) {
    Basis b;
    Json kopf = Json::object();
    if (f.besitzer) kopf["besitzer"] = *f.besitzer;
    b.sitzung("s1", kopf);
    ListenOptionen o;
    o.owner_key = f.key;
    EXPECT_EQ(lies_eintraege(b.basis(), o).size(), f.gelistet ? 1u : 0u)
        << f.besitzer.value_or("-") << " / " << f.key.value_or("-");
  }
}

// `n` folders, folder i changed i minutes after the first and started on
// day i; the newest `ueberspringen` of them are paused recordings.
std::vector<std::vector<std::string>> teillisten(int n, int ueberspringen, int teil, std::size_t* gesamt) {
  Basis b;
  const auto t0 = fs::file_time_type::clock::now() - std::chrono::hours(10);
  for (int i = 0; i < n; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "s%02d", i);
    char tag[32];
    std::snprintf(tag, sizeof tag, "2026-01-%02dT10:00:00Z", i + 1);
    Json kopf = {{"begonnen", tag}};
    if (i >= n - ueberspringen) kopf["zustand"] = "pause";
    const auto o = b.sitzung(name, kopf);
    fs::last_write_time(o, t0 + std::chrono::minutes(i));
  }
  std::vector<std::vector<std::string>> listen;
  ListenOptionen o;
  o.teil = teil;
  o.auf_teil = [&](const std::vector<Json>& k) {
    std::vector<std::string> namen;
    for (const auto& c : k) namen.push_back(c["kennung"]);
    listen.push_back(namen);
  };
  *gesamt = lies_eintraege(b.basis(), o).size();
  return listen;
}

TEST(BibliothekKarten, ThePartialListHoldsTheMostRecentlyChangedFoldersNewestFirst) {
  std::size_t gesamt = 0;
  auto listen = teillisten(20, 0, ERSTE_LISTE, &gesamt);
  ASSERT_EQ(listen.size(), 1u);
  EXPECT_EQ(gesamt, 20u);
  ASSERT_EQ(listen[0].size(), 12u);
  EXPECT_EQ(listen[0].front(), "s19");
  EXPECT_EQ(listen[0].back(), "s08");
  EXPECT_TRUE(teillisten(12, 0, ERSTE_LISTE, &gesamt).empty());
  EXPECT_EQ(gesamt, 12u);
  EXPECT_TRUE(teillisten(13, 12, ERSTE_LISTE, &gesamt).empty());
  EXPECT_EQ(gesamt, 1u);
  EXPECT_TRUE(teillisten(5, 0, 0, &gesamt).empty());
}

TEST(BibliothekKarten, AThrowingPartialListIsLoggedAndTheListGoesOn) {
  Basis b;
  for (int i = 0; i < 3; ++i) b.sitzung("s" + std::to_string(i));
  ListenOptionen o;
  o.teil = 1;
  int rufe = 0;
  o.auf_teil = [&](const std::vector<Json>&) {
    ++rufe;
    throw std::runtime_error("Oberflaeche weg");
  };
  EXPECT_EQ(lies_eintraege(b.basis(), o).size(), 3u);
  EXPECT_EQ(rufe, 1);
}

TEST(BibliothekKarten, EqualStartsPutTheGreaterNameFirstAndAMissingStartUsesTheFolderTime) {
  Basis b;
  b.sitzung("a");
  b.sitzung("b");
  const auto o = b.sitzung("c", {{"begonnen", "kein Datum"}});
  const auto zeit = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(o, zeit);
  const auto k = lies_eintraege(b.basis());
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(k[0]["kennung"], "b");
  EXPECT_EQ(k[1]["kennung"], "a");
  EXPECT_EQ(k[0]["begonnenMs"], 1767348000000);
  const auto erwartet = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::file_clock::to_sys(zeit).time_since_epoch())
                            .count();
  EXPECT_EQ(k[2]["begonnenMs"], erwartet);
}

TEST(BibliothekKarten, StartTimes) {
  const struct {
    std::string text;
    std::int64_t ms;
  } faelle[] = {
      {"2026-01-02T10:00:00+00:00", 1767348000000},
      {"2026-01-02T11:00:00+01:00", 1767348000000},
      {"2026-01-02T10:00:00.250Z", 1767348000250},
      {"2026-01-02T10:00:00-0130", 1767353400000},
      {"2026-02-30T10:00:00Z", 7000},
      {"2026-01-02T25:00:00Z", 7000},
      {"", 7000},
      {"2026-01-02T10:00:00Zx", 7000},
  };
  for (const auto& f : faelle) EXPECT_EQ(_begonnen_ms(f.text, 7.0009), f.ms) << f.text;
}

TEST(BibliothekKarten, MediaFilesDecideWhatIsMissingAndTheSize) {
  Basis b;
  const fs::path video = b.pfad / "v.mp4";
  schreibe(video, std::string(524288, 'v'));
  auto o = b.sitzung("s1", {{"video", video.string()}}, 1048576);
  auto k = einzige(b);
  EXPECT_EQ(k["groesseMB"], 1.5);
  EXPECT_EQ(k["hatVideo"], true);
  EXPECT_EQ(k["videoPfad"], video.string());
  fs::remove(k["dateiPfad"].get<std::string>());
  k = einzige(b);
  EXPECT_EQ(k["fehlt"], false);
  EXPECT_EQ(k["groesseMB"], 0.5);
  fs::remove(video);
  // Both gone: a stale waveform is not even looked at.
  schreibe(o / WELLEN, R"({"groesse": 0, "werte": []})");
  k = einzige(b);
  EXPECT_EQ(k["fehlt"], true);
  EXPECT_EQ(k["hatVideo"], false);
  EXPECT_EQ(k["videoPfad"], "");
  EXPECT_EQ(k["wellen"], Json::array());
  EXPECT_EQ(k["wellenFehler"], false);
  EXPECT_EQ(k["groesseMB"], 0.0);
}

TEST(BibliothekKarten, ThePreviewMarkerCountsOnlyForTheVideoItWasWrittenFor) {
  Basis b;
  const fs::path video = b.pfad / "v.mp4";
  schreibe(video, "video");
  const auto o = b.sitzung("s1", {{"video", video.string()}}, 10);
  const std::string sig = _signatur(_status(video));
  schreibe(o / WELLEN, R"({"groesse": 10, "werte": [)" + mal("0.5,", 47) + "2]}");
  // No marker: the picture is still to come, no waveform.
  auto k = einzige(b);
  EXPECT_EQ(k["vorschauFehler"], false);
  EXPECT_EQ(k["wellen"], Json::array());
  schreibe(o / VORSCHAU_FEHLER, " " + sig + "\n");
  k = einzige(b);
  EXPECT_EQ(k["vorschauFehler"], true);
  ASSERT_EQ(k["wellen"].size(), 48u);
  EXPECT_EQ(k["wellen"][47], 1.0);
  // The video changed since: another try, no waveform.
  schreibe(o / VORSCHAU_FEHLER, "1:2");
  k = einzige(b);
  EXPECT_EQ(k["vorschauFehler"], false);
  EXPECT_EQ(k["wellen"], Json::array());
  // A picture makes the marker irrelevant.
  schreibe(o / VORSCHAU_FEHLER, sig);
  schreibe(o / VORSCHAU, "jpg");
  k = einzige(b);
  EXPECT_EQ(k["vorschauFehler"], false);
  EXPECT_EQ(k["vorschauUrl"], datei_uri(o / VORSCHAU));
  EXPECT_EQ(k["wellen"], Json::array());
}

TEST(BibliothekKarten, TheWaveformFileOfASoundOnlyRecording) {
  std::string gut = "[";
  for (int i = 0; i < 48; ++i) gut += (i ? "," : "") + std::string(i == 0 ? "-0.5" : i == 1 ? "true" : "0.25");
  gut += "]";
  std::string mit_text = gut;
  mit_text.replace(mit_text.rfind("0.25"), 4, "\"x\"");
  std::string nur47 = "[" + mal("0.1,", 46) + "0.1]";
  const struct {
    std::string datei;
    std::size_t werte;
    bool fehler;
  } faelle[] = {
      {R"({"groesse": 10, "werte": )" + gut + "}", 48, false},
      {R"({"groesse": "10", "werte": )" + gut + "}", 48, false},
      {R"({"groesse": 10.9, "werte": )" + gut + "}", 48, false},
      {R"({"groesse": 11, "werte": )" + gut + "}", 0, false},
      {R"({"werte": )" + gut + "}", 0, false},
      {R"({"groesse": 10, "werte": []})", 0, true},
      {R"({"groesse": 10, "werte": )" + mit_text + "}", 0, true},
      {R"({"groesse": 10, "werte": )" + nur47 + "}", 0, true},
      {R"({"groesse": "zehn", "werte": []})", 0, false},
      {"{}", 0, false},
  };
  for (const auto& f : faelle) {
    Basis b;
    const auto o = b.sitzung("s1", Json::object(), 10);
    schreibe(o / WELLEN, f.datei);
    const auto k = einzige(b);
    EXPECT_EQ(k["wellen"].size(), f.werte) << f.datei;
    EXPECT_EQ(k["wellenFehler"], f.fehler) << f.datei;
    if (f.werte) {
      EXPECT_EQ(k["wellen"][0], 0.0);
      EXPECT_EQ(k["wellen"][1], 1.0);
    }
  }
}

TEST(BibliothekKarten, HandEditedHeaderValuesGiveTheDefinedCardValues) {
  Basis b;
  const double jetzt = 1767348000.0;
  b.sitzung("s1", {{"dauer_s", "12.5"},
                   {"quelle", "desktop"},
                   {"marken", {5, "x", true, -1, 3.04, 500}},
                   {"bild_gewaehlt", "Bildschirm 1"},
                   {"abschrift", {{"zustand", "laeuft"}, {"aktiv_um", jetzt - 30}, {"rest_s", 12}, {"anteil", "x"}}},
                   {"sprecher_namen", {{"S1", std::string(50, 'n')}, {"S2", 7}}},
                   {"original", {{"pfad", "/home/u/a.mp3"}}},
                   {"unbekannt", {1, 2}}});
  ListenOptionen o;
  o.wanduhr = [&] { return jetzt; };
  const auto k = einzige(b, o);
  ASSERT_EQ(k.size(), 31u);
  EXPECT_EQ(k.begin().key(), "kennung");
  EXPECT_EQ(k["dauer_s"], 12.5);
  EXPECT_EQ(k["quelle"], "beides");
  EXPECT_EQ(k["marken"], Json({3.0, 5.0}));
  EXPECT_EQ(k["bildFehlt"], true);
  EXPECT_EQ(k["herkunft"], "aufnahme");
  EXPECT_EQ(k["abschriftAktiv"], true);
  EXPECT_EQ(k["abschriftZustand"], "laeuft");
  EXPECT_EQ(k["abschriftRestS"], 12.0);
  EXPECT_EQ(k["abschriftAnteil"], nullptr);
  EXPECT_EQ(k["sprecherNamen"], Json({{"S1", std::string(40, 'n')}}));
  EXPECT_EQ(k["originalPfad"], "/home/u/a.mp3");
  EXPECT_EQ(_marken_von(Json{{"marken", {5, "x", true, -1, 3.04, 500}}}, 0.0), (std::vector<double>{3.0, 5.0, 500.0}));
  Json viele = Json::array();
  for (int i = 0; i < 1001; ++i) viele.push_back(i == 1000 ? 0.5 : 7.0);
  EXPECT_EQ(_marken_von(Json{{"marken", viele}}, 0.0).size(), 1000u);
  for (const auto& d : {Json(-3), Json("zwölf"), Json(nullptr)})
    EXPECT_EQ(karte(b.basis() / "s1", {{"datei", "/x"}, {"dauer_s", d}}, std::nullopt, jetzt)["dauer_s"], 0.0);
}

TEST(BibliothekKarten, ARunningTranscriptionNeedsAFreshSignOfLife) {
  const double jetzt = 1000.0;
  const struct {
    Json abschrift;
    bool aktiv;
  } faelle[] = {
      {{{"zustand", "laeuft"}, {"aktiv_um", 970.0}}, true},
      {{{"zustand", "wartet"}, {"aktiv_um", 1000}}, true},
      {{{"zustand", "laeuft"}, {"aktiv_um", 880.0}}, false},
      {{{"zustand", "laeuft"}, {"aktiv_um", 1010.0}}, false},
      {{{"zustand", "laeuft"}, {"aktiv_um", true}}, false},
      {{{"zustand", "fertig"}, {"aktiv_um", 990.0}}, false},
      {"laeuft", false},
  };
  for (const auto& f : faelle) EXPECT_EQ(_abschrift_aktiv({{"abschrift", f.abschrift}}, jetzt), f.aktiv) << f.abschrift;
}

TEST(BibliothekKarten, TheOwnTitleGoesBeforeTheSummarysTitle) {
  Basis b;
  const auto o = b.sitzung("s1");
  schreibe(o / ZUSAMMENFASSUNG, R"({"zusammenfassung": {"titel": "  Plan\tfür Q3 "}})");
  auto k = einzige(b);
  EXPECT_EQ(k["titel"], "Plan für Q3");
  EXPECT_EQ(k["titelEigen"], false);
  EXPECT_EQ(k["titelKi"], "Plan für Q3");
  EXPECT_EQ(k["hatZusammenfassung"], true);
  setze_titel(o, "Mein Titel");
  k = einzige(b);
  EXPECT_EQ(k["titel"], "Mein Titel");
  EXPECT_EQ(k["titelEigen"], true);
}

TEST(BibliothekKarten, TitleCleaning) {
  const std::string l79(79, 'a');
  const struct {
    Json roh;
    std::string sauber;
  } faelle[] = {
      {nullptr, ""},
      {"  Mein\tTitel\nmit  Luecken ", "Mein Titel mit Luecken"},
      {"a\x07" "b", "a b"},
      {42, "42"},
      {std::string(100, 'x'), std::string(80, 'x')},
      {l79 + " bbb", l79},
      {"\x01\x02 \x7f\t", ""},
      {"eins\u3000zwei\u00a0drei", "eins zwei drei"},
      {false, ""},
  };
  for (const auto& f : faelle) EXPECT_EQ(sauberer_titel(f.roh), f.sauber) << f.roh;
}

TEST(BibliothekKarten, SmallHelpers) {
  EXPECT_EQ(_signatur(std::nullopt), "");
  EXPECT_EQ(_signatur(Status{12, 1700000000123456789}), "12:1700000000123456789");
  EXPECT_EQ(pfade_fuer("/b/s1", "s1", fs::path()), fs::path("/b/s1"));
  EXPECT_EQ(pfade_fuer("/b/s1", "s1", fs::path("/cache")), fs::path("/cache/s1"));
  EXPECT_EQ(datei_uri("/home/u/Vorschau ä#1.jpg"), "file:///home/u/Vorschau%20%C3%A4%231.jpg");
  Basis b;
  schreibe(b.pfad / "liste.json", "[1]");
  EXPECT_FALSE(_lies_json(b.pfad / "liste.json"));
  EXPECT_FALSE(_status(b.pfad));
  EXPECT_FALSE(_status(std::string("/tmp/a\0b", 8)));
}

TEST(BibliothekTitel, KeepsEveryOtherFieldInItsPlaceAndWritesCharactersAsThemselves) {
  Basis b;
  const auto o = b.basis() / "s1";
  schreibe(o / META, R"({"zustand":"aufgenommen","titel":"alt","dauer_s":1.0,"neu_unbekannt":{"x":[1,2.5]},"z":null})");
  EXPECT_EQ(setze_titel(o, "  Grüße\taus Köln "), "Grüße aus Köln");
  EXPECT_EQ(lies(o / META),
            "{\n \"zustand\": \"aufgenommen\",\n \"titel\": \"Grüße aus Köln\",\n \"dauer_s\": 1.0,\n"
            " \"neu_unbekannt\": {\n  \"x\": [\n   1,\n   2.5\n  ]\n },\n \"z\": null\n}");
  EXPECT_EQ(setze_titel(o, " \t "), "");
  EXPECT_FALSE(_lies_json(o / META)->contains("titel"));
  EXPECT_EQ(setze_titel(o, ""), "");
  EXPECT_EQ(setze_titel(o, "neu"), "neu");
  EXPECT_EQ(_lies_json(o / META)->rbegin().key(), "titel");
  EXPECT_FALSE(fs::exists(o / (std::string(META) + ".teil")));
}

TEST(BibliothekTitel, AnUnreadableHeaderIsAnErrorAndNothingIsWritten) {
  Basis b;
  const auto o = b.basis() / "s1";
  fs::create_directories(o);
  EXPECT_THROW(setze_titel(o, "x"), std::system_error);
  EXPECT_FALSE(fs::exists(o / META));
  schreibe(o / META, "[1, 2]");
  try {
    setze_titel(o, "x");
    ADD_FAILURE();
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find("Kopfdatei nicht lesbar"), std::string::npos);
  }
  EXPECT_EQ(lies(o / META), "[1, 2]");
}

TEST(BibliothekTitel, AFolderThatRecordsKeepsItsHeader) {
  Basis b;
  const auto o = b.basis() / "s1";
  fs::create_directories(o);
  schreibe(o / META, R"({"zustand": "laeuft"})");
  const sitzung::OrdnerSperre aufnahme(o);  // as a recording session holds it
  EXPECT_THROW(setze_titel(o, "x", 0.05), sitzung::OrdnerBelegt);
  EXPECT_EQ(lies(o / META), R"({"zustand": "laeuft"})");
}

TEST(BibliothekTitel, TwoWritersOnOneHeaderNeverLoseAField) {
  Basis b;
  const auto o = b.basis() / "s1";
  schreibe(o / META, R"({"datei": "/x.wav", "feld": 1})");
  std::thread t1([&] {
    for (int i = 0; i < 50; ++i) setze_titel(o, "eins");
  });
  std::thread t2([&] {
    for (int i = 0; i < 50; ++i) setze_titel(o, "zwei");
  });
  t1.join();
  t2.join();
  const auto k = _lies_json(o / META);
  ASSERT_TRUE(k);
  EXPECT_EQ((*k)["feld"], 1);
  EXPECT_TRUE((*k)["titel"] == "eins" || (*k)["titel"] == "zwei");
}

// A recording with video and user file, and a bin that records what it got.
struct Entfernen {
  Basis b;
  fs::path video = b.pfad / "medien" / "v.mp4";
  fs::path wav = b.pfad / "medien" / "t.wav";
  fs::path ordner;
  fs::path cache = b.pfad / "cache";
  std::vector<fs::path> korb_bekam;
  std::set<fs::path> verweigert;
  Entfernen() {
    schreibe(video, "v");
    schreibe(wav, "t");
    ordner = b.sitzung("s1");
    schreibe(ordner / "erkennung" / "plan.json", "{}");
    schreibe(cache / "s1" / VORSCHAU, "jpg");
    schreibe(cache / "s2" / VORSCHAU, "jpg");
  }
  Json karte(Json mehr = Json::object()) {
    Json k = {{"kennung", "s1"},       {"ordner", ordner.string()}, {"videoPfad", video.string()},
              {"dateiPfad", wav.string()}, {"herkunft", "aufnahme"},   {"abschriftAktiv", false}};
    for (auto& [key, v] : mehr.items()) k[key] = v;
    return k;
  }
  Korb korb() {
    return [this](const fs::path& p) {
      korb_bekam.push_back(p);
      if (verweigert.count(p)) return false;
      fs::remove(p);
      return true;
    };
  }
};

TEST(BibliothekEntfernen, TheTable) {
  struct Fall {
    std::string name;
    Json mehr;
    bool video_weg_vorher;
    bool video_verweigert;
    bool wav_verweigert;
    bool cache;
    bool ergebnis;
    bool video_bleibt, wav_bleibt, ordner_bleibt;
  };
  const Fall faelle[] = {
      {"alles", {}, false, false, false, true, true, false, false, false},
      {"ohne Cache", {}, false, false, false, false, true, false, false, false},
      {"Abschrift laeuft", {{"abschriftAktiv", true}}, false, false, false, true, false, true, true, true},
      {"eigene Datei", {{"herkunft", "datei"}, {"videoPfad", ""}}, false, false, false, true, true, true, true, false},
      {"Video schon weg", {}, true, false, false, true, true, false, false, false},
      {"Video offen", {}, false, true, false, true, false, true, true, true},
      {"Datei offen", {}, false, false, true, true, false, false, true, true},
  };
  for (const auto& f : faelle) {
    Entfernen e;
    if (f.video_weg_vorher) fs::remove(e.video);
    if (f.video_verweigert) e.verweigert.insert(e.video);
    if (f.wav_verweigert) e.verweigert.insert(e.wav);
    const bool r = entferne(e.karte(f.mehr), e.b.basis(), e.korb(), f.cache ? std::optional(e.cache) : std::nullopt);
    EXPECT_EQ(r, f.ergebnis) << f.name;
    EXPECT_EQ(fs::exists(e.video), f.video_bleibt && !f.video_weg_vorher) << f.name;
    EXPECT_EQ(fs::exists(e.wav), f.wav_bleibt) << f.name;
    EXPECT_EQ(fs::exists(e.ordner), f.ordner_bleibt) << f.name;
    EXPECT_EQ(fs::exists(e.cache / "s1"), f.ordner_bleibt || !f.cache) << f.name;
    EXPECT_TRUE(fs::exists(e.cache / "s2")) << f.name;
  }
}

TEST(BibliothekEntfernen, ACardThatPointsOutsideItsOwnFolderIsRefused) {
  Entfernen e;
  const fs::path fremd = e.b.pfad / "fremd";
  schreibe(fremd / "wichtig.txt", "x");
  const Json faelle[] = {
      e.karte({{"kennung", ".."}, {"ordner", (e.b.basis() / "..").string()}}),
      e.karte({{"kennung", "s1"}, {"ordner", fremd.string()}}),
      e.karte({{"kennung", "../fremd"}, {"ordner", (e.b.basis() / "../fremd").string()}}),
      e.karte({{"kennung", ""}}),
      Json{{"kennung", "s1"}},
  };
  for (const auto& k : faelle) {
    EXPECT_THROW(entferne(k, e.b.basis(), e.korb(), e.cache), std::invalid_argument) << k;
  }
  EXPECT_TRUE(fs::exists(fremd / "wichtig.txt"));
  EXPECT_TRUE(e.korb_bekam.empty());
}

TEST(BibliothekEntfernen, LinksAreNeverFollowedNorBinned) {
  Entfernen e;
  const fs::path fremd = e.b.pfad / "fremd.mp4";
  schreibe(fremd, "fremd");
  fs::remove(e.video);
  fs::create_symlink(fremd, e.video);
  EXPECT_FALSE(entferne(e.karte(), e.b.basis(), e.korb(), e.cache));
  EXPECT_TRUE(e.korb_bekam.empty());
  // A link inside the session folder goes as a link.
  fs::remove(e.video);
  fs::create_directory_symlink(fremd.parent_path(), e.ordner / "verweis");
  EXPECT_TRUE(entferne(e.karte(), e.b.basis(), e.korb(), e.cache));
  EXPECT_TRUE(fs::exists(fremd));
}

TEST(BibliothekEntfernen, AnUndeletableFileStaysAndTheRestGoes) {
  Entfernen e;
  const fs::path zaeh = e.ordner / "erkennung" / "plan.json";
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& p) {
    return op == file_ops::Op::Remove && p == zaeh ? std::make_error_code(std::errc::permission_denied)
                                                    : std::error_code();
  });
  const bool r = entferne(e.karte(), e.b.basis(), e.korb(), e.cache);
  file_ops::set_fault_injector({});
  EXPECT_FALSE(r);
  EXPECT_TRUE(fs::exists(zaeh));
  EXPECT_FALSE(fs::exists(e.ordner / META));
  EXPECT_FALSE(fs::exists(e.cache / "s1"));
}

TEST(BibliothekEntfernen, TheDefaultBinRefusesAVideoHeldOpen) {
  Entfernen e;
  platform::papierkorb::Simulation sim;
  sim.ablage = e.b.pfad / "ablage";
  sim.offen = {e.video};
  platform::papierkorb::simulieren(sim);
  EXPECT_FALSE(entferne(e.karte(), e.b.basis(), {}, e.cache));
  EXPECT_TRUE(fs::exists(e.video));
  EXPECT_TRUE(fs::exists(e.wav));
  EXPECT_TRUE(fs::exists(e.ordner / META));
  sim.offen.clear();
  platform::papierkorb::simulieren(sim);
  EXPECT_TRUE(entferne(e.karte(), e.b.basis(), {}, e.cache));
  platform::papierkorb::simulieren(std::nullopt);
  EXPECT_TRUE(fs::exists(sim.ablage / "v.mp4"));
  EXPECT_TRUE(fs::exists(sim.ablage / "t.wav"));
  EXPECT_FALSE(fs::exists(e.ordner));
}

}  // namespace
}  // namespace quorvel::sitzung_bibliothek
