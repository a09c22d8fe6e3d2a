#include "files/abschrift_weiter/konverter_ziele/konverter_ziele.h"

#include "../dienst/dienst_fixture.h"

namespace quorvel::abschrift_weiter::konverter_ziele {
namespace {

using dienst::test::DienstTest;
using konverter::erkennung::Erkannt;
using konverter::erkennung::Typ;
using konverter::fehler::Abbruch;
using konverter::fehler::KonverterAbbruch;
using konverter::fehler::KonverterFehler;
using Json = nlohmann::ordered_json;

struct FakeUebersetzer : dienst::LokalUebersetzer {
  bool da = true;
  bool vorhanden(const std::string& von, const std::string& nach) override { return da && von == "en" && nach == "de"; }
  std::vector<std::string> uebersetze(const std::vector<std::string>& t, const std::string&, const std::string&) override {
    return t;
  }
  void schliessen() override {}
};

class Ziele : public DienstTest {
 protected:
  void SetUp() override {
    DienstTest::SetUp();
    registriere_alle(nullptr);
  }
  void TearDown() override {
    entferne_alle();
    setze_dienst(nullptr);
    abschrift_setzen({});
    DienstTest::TearDown();
  }
  // A service whose AI is `zugang` (none: no AI).
  void mit_dienst(std::shared_ptr<const dienst::KiZugang> zugang, bool lokal = false) {
    auto o = optionen();
    o.ki = [zugang] { return zugang; };
    if (lokal) o.uebersetzer = [] { return std::make_shared<FakeUebersetzer>(); };
    dienst = dienst::Dienst::neu(o);
    setze_dienst(dienst);
  }
  kv::VerstehenErgebnis lauf(const std::string& id, const fs::path& quelle, Typ typ, Json extra = Json::object(),
                             std::vector<double>* werte = nullptr, Abbruch abbruch = {}) {
    kv::VerstehenAuftrag a;
    a.quelle = quelle;
    a.ziel_id = id;
    a.erkannt = Erkannt(quelle, typ, "", quelle.filename().string());
    a.erkannt.hat_ton = true;
    a.extra = std::move(extra);
    konverter::ausfuehrung::Fortschritt f;
    if (werte) f.wert = [werte](double w) { werte->push_back(w); };
    f.phase = [this](const konverter::texte::T& t) { phasen.push_back(t.text()); };
    return kv::ausfuehren(id, a, f, abbruch);
  }
  std::string fehlercode(const std::function<void()>& f) {
    try {
      f();
      return "ok";
    } catch (const KonverterFehler& e) {
      meldung_ = e.meldung.text();
      return e.code;
    } catch (const KonverterAbbruch&) {
      return "abbruch";
    }
  }
  static Erkannt erkannt(const std::string& name, Typ typ, bool ton = true) {
    Erkannt e(fs::path("/x") / name, typ, "", name);
    e.hat_ton = ton;
    return e;
  }
  static kv::Pruefung pruefe(const std::string& id, const Erkannt& e) { return kv::finde(id)->pruefe(e); }

  std::vector<std::string> phasen;
  std::string meldung_;
};

TEST_F(Ziele, FiveTargetsInTheirBand) {
  const std::vector<std::string> ids = {"v_kurz", "v_aufgaben", "v_uebersetzt", "v_kapitel", "v_sauber"};
  int ordnung = 30;
  for (const auto& id : ids) {
    const auto z = kv::finde(id);
    ASSERT_TRUE(z) << id;
    EXPECT_EQ(z->ordnung, ordnung++);
    EXPECT_EQ(z->typen, (std::set<Typ>{Typ::AUDIO, Typ::VIDEO, Typ::DOKUMENT}));
  }
  registriere_alle(nullptr);
  int eigene = 0;
  for (const auto& z : kv::alle()) eigene += std::find(ids.begin(), ids.end(), z->id) != ids.end();
  EXPECT_EQ(eigene, 5);
}

TEST_F(Ziele, ChecksSayWhatIsMissing) {
  struct Fall {
    std::string id;
    Erkannt e;
    bool ok;
    std::string text;
  };
  const auto video_stumm = erkannt("a.mp4", Typ::VIDEO, false);
  EXPECT_EQ(pruefe("v_kurz", erkannt("a.m4a", Typ::AUDIO)).grund.text(), "Das Weiterdenken ist noch nicht bereit.");
  mit_dienst(nullptr);
  const std::string keine_ki = "Keine KI verbunden. Richte unter Einstellungen bei „Meine KI“ eine ein.";
  for (const Fall& f : std::vector<Fall>{
           {"v_kurz", video_stumm, false, "In diesem Video ist kein Ton."},
           {"v_kurz", erkannt("a.pdf", Typ::DOKUMENT), false, "Das geht mit Ton, Video und Textdateien."},
           {"v_kurz", erkannt("a.mdown", Typ::DOKUMENT), false, "Das geht mit Ton, Video und Textdateien."},
           {"v_kapitel", erkannt("a.TXT", Typ::DOKUMENT), false, "Kapitel brauchen Zeiten: nimm Ton, Video oder Untertitel."},
           {"v_kapitel", erkannt("a.SRT", Typ::DOKUMENT), false, keine_ki},
           {"v_kurz", erkannt("a.m4a", Typ::AUDIO, false), false, keine_ki},
           {"v_sauber", erkannt("a.md", Typ::DOKUMENT), false, keine_ki},
           {"v_uebersetzt", erkannt("a.vtt", Typ::DOKUMENT), false, keine_ki},
       }) {
    const auto p = pruefe(f.id, f.e);
    EXPECT_EQ(p.ok, f.ok) << f.id << " " << f.e.pfad;
    EXPECT_EQ(p.grund.text(), f.text) << f.id << " " << f.e.pfad;
  }
  mit_dienst(nullptr, true);
  EXPECT_TRUE(pruefe("v_uebersetzt", erkannt("a.txt", Typ::DOKUMENT)).ok);
  EXPECT_FALSE(pruefe("v_kurz", erkannt("a.txt", Typ::DOKUMENT)).ok);

  auto wolke = std::make_shared<dienst::KiZugang>(*ki());
  wolke->art = "cloud";
  wolke->name = "Wolkenhirn";
  mit_dienst(wolke);
  const auto p = pruefe("v_aufgaben", erkannt("a.m4a", Typ::AUDIO));
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.hinweis.text(), "Der Text geht an Wolkenhirn.");
  mit_dienst(ki());
  EXPECT_TRUE(pruefe("v_aufgaben", erkannt("a.m4a", Typ::AUDIO)).ok);
  EXPECT_TRUE(pruefe("v_aufgaben", erkannt("a.m4a", Typ::AUDIO)).hinweis.empty());
}

TEST_F(Ziele, DecodingTable) {
  struct Fall {
    std::string bytes;
    std::string text;
  };
  const std::string mueller = "M\xFCller";  // Windows-1252 of even length, no NUL
  for (const Fall& f : std::vector<Fall>{
           {"\xEF\xBB\xBFHallo", "Hallo"},
           {"Grüße", "Grüße"},
           {std::string("\xFF\xFEH\0i\0", 6), "Hi"},
           {std::string("\xFE\xFF\0H\0i", 6), "Hi"},
           {std::string("H\0i\0", 4), "Hi"},
           {mueller, "Müller"},
           {"Stra\xDF" "e", "Straße"},
           {"\x80 Preis", "€ Preis"},
           {"a\x81" "b", "a\xEF\xBF\xBD" "b"},
           // A lone surrogate is no UTF-16: the bytes read as Windows-1252.
           {std::string("\x00\xD8", 2), std::string("\0\xC3\x98", 3)},
           {std::string("\xFF\xFEH", 3), "ÿþH"},
           {"", ""},
       }) {
    EXPECT_EQ(dekodiere(f.bytes), f.text) << ::testing::PrintToString(f.bytes);
  }
}

TEST_F(Ziele, TextFilesUpToEightMebibytes) {
  mit_dienst(ki());
  const fs::path genau = work() / "genau.txt";
  testing::write_file(genau, std::string(MAX_TEXTDATEI - 6, 'a') + " Ende.");
  const fs::path zuviel = work() / "zuviel.txt";
  testing::write_file(zuviel, std::string(MAX_TEXTDATEI + 1, 'a'));
  EXPECT_EQ(fehlercode([&] { lauf("v_sauber", zuviel, Typ::DOKUMENT, {{"stufe", "schnell"}}); }), "W-GROSS");
  EXPECT_EQ(meldung_, "Diese Textdatei ist zu groß.");
  EXPECT_EQ(fehlercode([&] { lauf("v_sauber", work() / "fehlt.txt", Typ::DOKUMENT); }), "W-LESEN");
  EXPECT_TRUE(aufrufe.empty());
  EXPECT_EQ(fehlercode([&] { lauf("v_sauber", genau, Typ::DOKUMENT, {{"stufe", "schnell"}}); }), "ok");
  EXPECT_EQ(aufrufe.size(), 1u);
}

TEST_F(Ziele, ATextRunWritesBesideTheSourceWithProgressToOne) {
  mit_dienst(nullptr);
  const fs::path quelle = work() / "notiz.txt";
  testing::write_file(quelle, "Erster Absatz.\n\nZweiter Absatz.");
  std::vector<double> werte;
  // A quick clean-up needs no AI and never waits for one.
  const auto e = lauf("v_sauber", quelle, Typ::DOKUMENT, {{"stufe", "schnell"}, {"ton", 3}}, &werte);
  ASSERT_EQ(e.ausgaben.size(), 1u);
  EXPECT_EQ(e.ausgaben[0], work() / "notiz - Sauber.txt");
  EXPECT_EQ(e.sitzung_id, "");
  EXPECT_TRUE(e.hinweise.empty());
  EXPECT_EQ(werte, (std::vector<double>{0.5, 1.0}));
  EXPECT_EQ(phasen, (std::vector<std::string>{"Der Text wird bearbeitet"}));
  EXPECT_EQ(aufrufe.back().optionen, Json::parse(R"({"stufe": "schnell"})"));
  EXPECT_EQ(fehlercode([&] { lauf("v_sauber", quelle, Typ::DOKUMENT); }), "W-KEINE_KI");
  EXPECT_EQ(meldung_, "Keine KI verbunden. Richte unter Einstellungen bei „Meine KI“ eine ein.");
}

TEST_F(Ziele, ComputedTimesRefuseChaptersAndTurnSubtitlesIntoText) {
  mit_dienst(ki());
  const fs::path txt = work() / "text.txt";
  testing::write_file(txt, "Ein Satz.");
  EXPECT_EQ(fehlercode([&] { lauf("v_kapitel", txt, Typ::DOKUMENT); }), "W-OHNE-ZEITEN");
  const auto t = lauf("v_uebersetzt", txt, Typ::DOKUMENT);
  EXPECT_EQ(t.ausgaben[0].extension(), ".txt");
  const fs::path srt = work() / "film.SRT";
  testing::write_file(srt, "1\n00:00:01,000 --> 00:00:02,000\nHallo\n");
  const auto s = lauf("v_uebersetzt", srt, Typ::DOKUMENT);
  EXPECT_EQ(s.ausgaben[0], work() / "film - Übersetzt en.srt");
  const fs::path leer = work() / "leer.txt";
  testing::write_file(leer, "");
  EXPECT_EQ(fehlercode([&] { lauf("v_kurz", leer, Typ::DOKUMENT); }), "W-EMPTY_SESSION");
  EXPECT_EQ(meldung_, "In dieser Datei steht kein Text.");
}

TEST_F(Ziele, ErrorsTranslateInTheirOrder) {
  struct Fall {
    std::function<Json()> wirf;
    std::string code;
    std::string meldung;
  };
  const fs::path srt = work() / "a.srt";
  testing::write_file(srt, "1\n00:00:01,000 --> 00:00:02,000\nHallo\n");
  for (const Fall& f : std::vector<Fall>{
           {[]() -> Json { throw dienst::test::KiFehler("network"); }, "W-NETWORK",
            "Die Verbindung zur KI ist fehlgeschlagen. Prüfe die Verbindung und versuche es noch einmal."},
           {[]() -> Json { throw dienst::test::KiFehler("rate_limit"); }, "W-RATE_LIMIT", "Das Kontingent der KI ist aufgebraucht."},
           {[]() -> Json { throw dienst::test::KiFehler("internal"); }, "W-INTERNAL",
            "Das Weiterdenken hat nicht geklappt. Die Originaldatei ist unverändert."},
           {[]() -> Json { throw dienst::test::KiAbgebrochen(); }, "abbruch", ""},
           {[]() -> Json { throw std::system_error(std::make_error_code(std::errc::io_error)); }, "W-SPEICHERN",
            "Die Datei konnte nicht gespeichert werden. Prüfe, ob der Ordner beschreibbar und genug Platz frei ist."},
       }) {
    auto o = optionen();
    o.ki = [] { return ki(); };
    o.kern.kurzfassung = [w = f.wirf](const dienst::KernAufruf&) { return w(); };
    dienst = dienst::Dienst::neu(o);
    setze_dienst(dienst);
    meldung_.clear();
    EXPECT_EQ(fehlercode([&] { lauf("v_kurz", srt, Typ::DOKUMENT); }), f.code);
    EXPECT_EQ(meldung_, f.meldung);
  }
  setze_dienst(nullptr);
  EXPECT_EQ(fehlercode([&] { lauf("v_kurz", srt, Typ::DOKUMENT); }), "W-NICHT-BEREIT");
}

TEST_F(Ziele, ASoundRunTranscribesFirstAndFillsTheBarInTwoParts) {
  mit_dienst(ki());
  const fs::path quelle = work() / "Treffen.m4a";
  testing::write_file(quelle, "ton");
  const fs::path aufn = aufnahme("sitzung-7");
  abschrift_setzen([aufn](const fs::path&, const konverter::ausfuehrung::Fortschritt& m, const Abbruch&) {
    m.wert(-0.5);
    m.wert(0.5);
    m.wert(1.7);
    return aufn;
  });
  std::vector<double> werte;
  const auto e = lauf("v_kurz", quelle, Typ::AUDIO, Json::object(), &werte);
  EXPECT_EQ(werte, (std::vector<double>{0.0, 0.3, 0.6, 0.8, 1.0}));
  EXPECT_EQ(e.sitzung_id, "sitzung-7");
  EXPECT_EQ(e.ausgaben[0], work() / "Treffen - Kurzfassung.md");
  EXPECT_TRUE(speicher::lies(aufn, "kurzfassung"));

  Abbruch abbruch;
  abschrift_setzen([aufn, abbruch](const fs::path&, const konverter::ausfuehrung::Fortschritt&, const Abbruch&) {
    abbruch.setzen();
    return aufn;
  });
  EXPECT_EQ(fehlercode([&] { lauf("v_aufgaben", quelle, Typ::AUDIO, Json::object(), nullptr, abbruch); }), "abbruch");
  EXPECT_FALSE(fs::exists(work() / "Treffen - Aufgaben.md"));
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::konverter_ziele
