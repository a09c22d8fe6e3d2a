// The log catcher first: Qt's emit keyword would clash with its sink.
#include "log_fang.h"
#include "sessions/qt/sitzung_ki_steuerung.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/atomic_file.h"
#include "data_folders.h"
#include "gui_app.h"
#include "meine_ki_attrappe.h"
#include "sessions/sitzung_ki/ergebnis_datei.h"

namespace quorvel::ui_qml::sitzung_ki_steuerung {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A worker stops here until the test lets it on; the test can wait until it
// stands there.
class Riegel {
 public:
  void halt() {
    std::unique_lock l(m_);
    da_ = true;
    cv_.notify_all();
    cv_.wait(l, [&] { return offen_; });
  }
  bool erreicht() {
    std::unique_lock l(m_);
    return cv_.wait_for(l, std::chrono::seconds(60), [&] { return da_; });
  }
  void oeffnen() {
    std::lock_guard l(m_);
    offen_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool da_ = false;
  bool offen_ = false;
};

const std::string FINAL =
    R"({"title": "Wochenplanung", "gist": "Die Woche.", "points": [{"text": "Start", "start": "00:00:05"}], "kind": "meeting"})";
const std::string AUFGABEN = R"({"tasks": [{"text": "Bericht", "who": "Vizo", "start": "00:00:10"}, {"text": "Mail", "who": "ich"}]})";

// An AI that answers by the question asked and keeps every prompt.
struct FakeKi {
  std::mutex m;
  std::vector<std::string> auftraege;
  std::function<void(const std::string&)> vorher;
  std::string antworte(const std::string& auftrag) {
    {
      std::lock_guard l(m);
      auftraege.push_back(auftrag);
    }
    if (vorher) vorher(auftrag);
    return auftrag.find("List the tasks") != std::string::npos ? AUFGABEN : FINAL;
  }
  std::function<std::string(const std::string&)> frage() {
    return [this](const std::string& a) { return antworte(a); };
  }
  std::size_t anzahl() {
    std::lock_guard l(m);
    return auftraege.size();
  }
};

class SitzungKiBruecke : public ::testing::Test {
 protected:
  void SetUp() override {
    quorvel::testing::gui_app();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    basis = quorvel::testing::fresh_directory("sitzungen");
    aufnahme = neue_aufnahme("a");
  }
  void TearDown() override { atomic_file::set_fault_injector(nullptr); }

  fs::path neue_aufnahme(const std::string& name, bool mit_erkennung = true) {
    const fs::path o = basis / name;
    fs::create_directories(o / "erkennung");
    std::ofstream(o / "sitzung.json") << R"({"dauer_s": 120.0})";
    if (mit_erkennung)
      std::ofstream(o / "erkennung" / "ergebnis.json")
          << R"({"saetze": [{"spur": "mikro", "start_s": 1, "ende_s": 3, "text": "Guten Morgen"},
                          {"spur": "desktop", "start_s": 4, "ende_s": 9, "text": "Wer schreibt den Bericht?"}]})";
    return o;
  }
  Optionen optionen(FakeKi& ki) {
    Optionen o;
    o.basis = basis;
    o.frage = ki.frage();
    o.jetzt = [] { return std::time_t{1791640000}; };
    o.tr = [](const std::string& k) { return k == "sitzung.text.du" ? std::string("Du") : "<" + k + ">"; };
    return o;
  }
  static QString q(const fs::path& p) { return QString::fromStdString(p.string()); }
  // Until the recording leaves "rechnet", on the bridge's own signal.
  static void bis_fertig(SitzungKi& s, const QString& o) {
    QSignalSpy spy(&s, &SitzungKi::geaendert);
    for (int i = 0; i < 200 && s.zustandVon(o) == QLatin1String("rechnet"); ++i) spy.wait(300);
    ASSERT_NE(s.zustandVon(o), QLatin1String("rechnet"));
  }
  static std::string bytes(const fs::path& p) {
    std::ifstream ein(p, std::ios::binary);
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
  }

  fs::path basis;
  fs::path aufnahme;
};

// As a new user: summarise a stored recording, tick its tasks, export it.
TEST_F(SitzungKiBruecke, ZusammenfassenAbhakenExportieren) {
  FakeKi ki;
  SitzungKi s(nullptr, optionen(ki));
  const QString o = q(aufnahme);
  EXPECT_EQ(s.zustandVon(o), "leer");
  EXPECT_TRUE(s.property("verfuegbar").toBool());
  s.zusammenfassen(o);
  EXPECT_EQ(s.zustandVon(o), "rechnet");
  EXPECT_TRUE(s.property("laeuft").toBool());
  bis_fertig(s, o);
  EXPECT_EQ(s.zustandVon(o), "fertig");
  EXPECT_EQ(s.fehlerVon(o), "");
  EXPECT_FALSE(s.property("laeuft").toBool());
  EXPECT_EQ(ki.anzahl(), 2u);
  EXPECT_NE(ki.auftraege[0].find("Write every text value in German"), std::string::npos);

  EXPECT_EQ(bytes(aufnahme / "zusammenfassung.json"),
            "{\n \"version\": 1,\n \"erstellt\": \"2026-10-10T13:46:40\",\n \"sprache\": \"de\",\n"
            " \"zusammenfassung\": {\n  \"titel\": \"Wochenplanung\",\n  \"worum\": \"Die Woche.\",\n"
            "  \"punkte\": [\n   {\n    \"text\": \"Start\",\n    \"start_s\": 5.0\n   }\n  ],\n  \"kapitel\": [],\n"
            "  \"art\": \"meeting\"\n },\n \"aufgaben\": [\n  {\n   \"text\": \"Bericht\",\n   \"wer\": \"Vizo\",\n"
            "   \"start_s\": 10.0,\n   \"fuer_mich\": false\n  },\n  {\n   \"text\": \"Mail\",\n   \"wer\": \"\",\n"
            "   \"start_s\": null,\n   \"fuer_mich\": true\n  }\n ]\n}");

  const auto v = s.ergebnisVon(o);
  EXPECT_EQ(v["titel"].toString(), "Wochenplanung");
  EXPECT_EQ(v["aufgaben"].toList().size(), 2);
  s.abhaken(o, 1, true);
  EXPECT_TRUE(s.ergebnisVon(o)["aufgaben"].toList()[1].toMap()["erledigt"].toBool());
  const auto vorher = bytes(aufnahme / "zusammenfassung.json");
  s.abhaken(o, 1, true);  // no change, no write
  EXPECT_EQ(bytes(aufnahme / "zusammenfassung.json"), vorher);

  EXPECT_EQ(s.text_von(o).toStdString(),
            "<sitzung.ki.ueberschrift>\n\nWochenplanung\n\nDie Woche.\n\n[00:05] Start\n\n<sitzung.ki.aufgaben>\n\n"
            "[ ] [00:10] Bericht (Vizo)\n[x] Mail (Du)");
  ASSERT_TRUE(s.kopieren(o));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), s.text_von(o));
  const auto e = s.exportVon(o);
  EXPECT_EQ(e["worum"].toString(), "Die Woche.");
  EXPECT_EQ(e["aufgaben"].toStringList(), (QStringList{"Bericht", "Mail"}));
}

TEST_F(SitzungKiBruecke, OrdnerWacheUndFruehesEnde) {
  FakeKi ki;
  SitzungKi s(nullptr, optionen(ki));
  auto fang = std::make_shared<quorvel::testing::LogFang>();
  logging::get("ui_qml.sitzung_ki_steuerung").add_handler(fang);
  const fs::path fremd = quorvel::testing::fresh_directory("fremd");
  std::ofstream(fremd / "sitzung.json") << "{}";
  fs::create_directory_symlink(fremd, basis / "link");
  fs::create_directories(aufnahme / "tiefer");
  std::ofstream(aufnahme / "tiefer" / "sitzung.json") << "{}";
  const fs::path ohne_kopf = basis / "ohne";
  fs::create_directories(ohne_kopf);
  QSignalSpy spy(&s, &SitzungKi::geaendert);
  for (const auto& p : {basis, aufnahme / "tiefer", basis / "link", aufnahme / "sitzung.json", ohne_kopf, fremd}) {
    s.zusammenfassen(q(p));
    EXPECT_EQ(s.zustandVon(q(p)), "leer") << p;
  }
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(fang->zeilen().size(), 6u);
  EXPECT_EQ(fang->zeilen()[0], "Zusammenfassen: Ordner nicht bei den Aufnahmen");
  logging::get("ui_qml.sitzung_ki_steuerung").remove_handler(fang);

  const auto leer = neue_aufnahme("b", false);
  s.zusammenfassen(q(leer));
  EXPECT_EQ(s.zustandVon(q(leer)), "fehler");
  EXPECT_EQ(s.fehlerVon(q(leer)), "empty_session");
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(ki.anzahl(), 0u);
  EXPECT_EQ(s.zustandVon(""), "leer");
  EXPECT_EQ(s.fortschrittVon("")["schritte"].toInt(), 0);

  Optionen ohne = optionen(ki);
  ohne.frage = nullptr;
  SitzungKi k(nullptr, ohne);
  EXPECT_FALSE(k.property("verfuegbar").toBool());
  k.zusammenfassen(q(aufnahme));
  EXPECT_EQ(k.fehlerVon(q(aufnahme)), "keine_ki");
  k.verwerfen(q(aufnahme));
  EXPECT_EQ(k.zustandVon(q(aufnahme)), "leer");
}

TEST_F(SitzungKiBruecke, AbbruchVorUndNachDemSchreiben) {
  FakeKi ki;
  Riegel riegel;
  ki.vorher = [&](const std::string&) { riegel.halt(); };
  SitzungKi s(nullptr, optionen(ki));
  const QString o = q(aufnahme);
  s.zusammenfassen(o);
  ASSERT_TRUE(riegel.erreicht());
  // A second click while it runs: no second run, no signal.
  QSignalSpy spy(&s, &SitzungKi::geaendert);
  s.zusammenfassen(q(basis / "x" / ".." / "a"));
  EXPECT_EQ(spy.count(), 0);
  s.abbrechenVon(o);
  EXPECT_EQ(s.zustandVon(o), "leer");
  EXPECT_EQ(s.fehlerVon(o), "");
  // A fresh run right away; the cancelled worker's later reports are dropped.
  ki.vorher = nullptr;
  s.zusammenfassen(o);
  riegel.oeffnen();
  bis_fertig(s, o);
  EXPECT_EQ(s.zustandVon(o), "fertig");
  EXPECT_EQ(s.fehlerVon(o), "");

  // Held after the last cancel check, inside the write: the cancel is refused.
  Riegel beim_schreiben;
  atomic_file::set_fault_injector([&](atomic_file::Step schritt, const fs::path& ziel) {
    if (schritt == atomic_file::Step::Create && ziel.filename() == "zusammenfassung.json") beim_schreiben.halt();
    return std::error_code();
  });
  fs::remove(aufnahme / "zusammenfassung.json");
  s.zusammenfassen(o);
  ASSERT_TRUE(beim_schreiben.erreicht());
  s.abbrechenVon(o);
  EXPECT_EQ(s.zustandVon(o), "rechnet");
  beim_schreiben.oeffnen();
  bis_fertig(s, o);
  EXPECT_EQ(s.zustandVon(o), "fertig");
}

TEST_F(SitzungKiBruecke, FehlschlagLaesstDasFruehereErgebnis) {
  FakeKi ki;
  SitzungKi s(nullptr, optionen(ki));
  const QString o = q(aufnahme);
  s.zusammenfassen(o);
  bis_fertig(s, o);
  const auto vorher = bytes(aufnahme / "zusammenfassung.json");
  ki.vorher = [](const std::string&) { throw ki_types::ProviderError("rate_limit"); };
  s.zusammenfassen(o);
  bis_fertig(s, o);
  EXPECT_EQ(s.zustandVon(o), "fehler");
  EXPECT_EQ(s.fehlerVon(o), "rate_limit");
  EXPECT_EQ(bytes(aufnahme / "zusammenfassung.json"), vorher);
  s.verwerfen(o);
  EXPECT_EQ(s.zustandVon(o), "fertig");

  // A failing write is "internal", and the earlier file stays byte for byte.
  ki.vorher = nullptr;
  atomic_file::set_fault_injector([](atomic_file::Step schritt, const fs::path&) {
    return schritt == atomic_file::Step::Rename ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
  s.zusammenfassen(o);
  bis_fertig(s, o);
  EXPECT_EQ(s.fehlerVon(o), "internal");
  EXPECT_EQ(bytes(aufnahme / "zusammenfassung.json"), vorher);
}

TEST_F(SitzungKiBruecke, GeplanteSchritte) {
  // Three pieces: 3 + 1 summary questions and 3 task questions.
  Json saetze = Json::array();
  for (int i = 0; i < 9; ++i)
    saetze.push_back({{"spur", "mikro"}, {"start_s", i * 100}, {"ende_s", i * 100 + 5}, {"text", std::string(88, 'x')}});
  std::ofstream(aufnahme / "erkennung" / "ergebnis.json") << Json{{"saetze", saetze}}.dump();
  FakeKi ki;
  std::mutex m;
  std::vector<std::pair<int, int>> gesehen;
  auto o = optionen(ki);
  o.stueck_zeichen = 300;
  o.frage = [&](const std::string& a) {
    if (a.find("This is part") != std::string::npos && a.find("List the tasks") == std::string::npos)
      return std::string(R"({"chapter_title": "K", "summary": "S", "points": []})");
    if (a.find("Summarize the whole session") != std::string::npos)
      return std::string(R"({"title": "T", "gist": "G", "points": ["a", "b", "c"], "kind": "talk"})");
    return ki.antworte(a);
  };
  SitzungKi s(nullptr, o);
  const QString ordner = q(aufnahme);
  QObject::connect(&s, &SitzungKi::geaendert, [&] {
    const auto f = s.fortschrittVon(ordner);
    if (f["schritte"].toInt()) gesehen.emplace_back(f["schritt"].toInt(), f["schritte"].toInt());
  });
  s.zusammenfassen(ordner);
  bis_fertig(s, ordner);
  EXPECT_EQ(s.zustandVon(ordner), "fertig");
  ASSERT_FALSE(gesehen.empty());
  for (const auto& [a, b] : gesehen) EXPECT_GE(b, 7);
  EXPECT_EQ(gesehen.back(), (std::pair<int, int>{7, 7}));

  // One piece: one summary and one task question.
  std::ofstream(aufnahme / "erkennung" / "ergebnis.json") << Json{{"saetze", Json::array({saetze[0]})}}.dump();
  gesehen.clear();
  s.zusammenfassen(ordner);
  bis_fertig(s, ordner);
  EXPECT_EQ(s.zustandVon(ordner), "fertig");
  ASSERT_FALSE(gesehen.empty());
  for (const auto& [a, b] : gesehen) EXPECT_EQ(b, 2);
  EXPECT_EQ(gesehen.back(), (std::pair<int, int>{2, 2}));
}

// A provider that answers by the question and keeps what it was asked.
class FakeProvider : public ki_types::Provider {
 public:
  ki_types::Reply generate(const ki_types::Request& r, std::stop_token stop,
                           const std::function<void(std::string_view)>&) override {
    {
      std::lock_guard l(m);
      anfragen.push_back(r);
    }
    if (haengen) {
      std::mutex warte;
      std::unique_lock l(warte);
      std::condition_variable_any cv;
      da = true;
      cv.wait(l, stop, [] { return false; });
      throw ki_types::ProviderError("cancelled");
    }
    const auto& text = r.messages().front().content();
    return {text.find("List the tasks") != std::string::npos ? AUFGABEN : FINAL, r.model()};
  }
  std::mutex m;
  std::vector<ki_types::Request> anfragen;
  std::atomic<bool> haengen{false};
  std::atomic<bool> da{false};
};

TEST_F(SitzungKiBruecke, EigeneKiBereitschaftUndSprache) {
  auto provider = std::make_shared<FakeProvider>();
  testing::MeineKiAttrappe wahl;
  wahl.zugang_ = "ok";
  wahl.aktiv_ = "openai";
  wahl.modell_ = "gpt";
  wahl.values_ = Json{{"cloud_allowed", true}};
  wahl.key_ = true;
  wahl.faehig_ = Json{{"kontext", 8192}};
  wahl.anbieter = provider;
  std::string konto = "k1";
  Optionen o;
  o.basis = basis;
  o.meine_ki = [&] { return &wahl; };
  o.account_id = [&] { return konto; };
  Json sprache = "de_AT";
  o.cfg = [&](const std::string& k, const Json& v) { return k == "language" ? sprache : v; };
  SitzungKi s(nullptr, o);

  struct Fall {
    std::function<void()> aendern;
    bool bereit;
  };
  const auto gut = [&] {
    wahl.zugang_ = "ok";
    wahl.aktiv_ = "openai";
    wahl.modell_ = "gpt";
    wahl.values_ = Json{{"cloud_allowed", true}};
    wahl.key_ = true;
  };
  const Fall faelle[] = {
      {[&] {}, true},
      {[&] { wahl.values_ = Json{{"cloud_allowed", 1}}; }, false},
      {[&] { wahl.values_ = Json::object(); }, false},
      {[&] { wahl.key_ = false; }, false},
      {[&] { wahl.aktiv_ = "lokal"; wahl.key_ = false; wahl.values_ = nullptr; }, true},
      {[&] { wahl.modell_ = "   "; }, false},
      {[&] { wahl.zugang_ = "anmelden"; }, false},
      {[&] { konto.clear(); }, false},
  };
  for (std::size_t i = 0; i < std::size(faelle); ++i) {
    gut();
    konto = "k1";
    faelle[i].aendern();
    EXPECT_EQ(s.property("verfuegbar").toBool(), faelle[i].bereit) << i;
  }
  gut();
  konto = "k1";

  const QString ordner = q(aufnahme);
  s.zusammenfassen(ordner);
  bis_fertig(s, ordner);
  EXPECT_EQ(s.zustandVon(ordner), "fertig");
  ASSERT_EQ(provider->anfragen.size(), 2u);
  EXPECT_EQ(wahl.aufgeloest().at(0), "openai|gpt|k1|assistant.chat");
  const auto& r = provider->anfragen[0];
  EXPECT_EQ(r.model(), "gpt");
  ASSERT_EQ(r.messages().size(), 1u);
  EXPECT_EQ(r.messages()[0].role(), "user");
  EXPECT_EQ(r.max_output_tokens(), 8192);
  EXPECT_FALSE(r.temperature());
  EXPECT_NE(r.messages()[0].content().find("(language code \"de\")"), std::string::npos);

  // The answer language from the setting, as the prompt names it.
  const std::pair<Json, const char*> sprachen[] = {{"pt-BR", "pt"}, {"EN", "en"}, {"gsw", "en"}, {"", "de"}, {5, "en"}};
  for (const auto& [wert, code] : sprachen) {
    sprache = wert;
    provider->anfragen.clear();
    s.zusammenfassen(ordner);
    bis_fertig(s, ordner);
    ASSERT_FALSE(provider->anfragen.empty());
    EXPECT_NE(provider->anfragen[0].messages()[0].content().find("(language code \"" + std::string(code) + "\")"),
              std::string::npos)
        << wert.dump();
  }

  // A question in flight ends with the cancel; no result, no error.
  fs::remove(aufnahme / "zusammenfassung.json");
  provider->haengen = true;
  s.zusammenfassen(ordner);
  QSignalSpy spy(&s, &SitzungKi::geaendert);
  for (int i = 0; i < 200 && !provider->da; ++i) spy.wait(50);
  ASSERT_TRUE(provider->da);
  s.abbrechenVon(ordner);
  EXPECT_EQ(s.zustandVon(ordner), "leer");
  EXPECT_EQ(s.fehlerVon(ordner), "");
}

TEST_F(SitzungKiBruecke, KontowechselBeendetDenLauf) {
  FakeKi ki;
  Riegel riegel;
  ki.vorher = [&](const std::string&) { riegel.halt(); };
  std::mutex m;
  std::string konto = "account:a";
  auto o = optionen(ki);
  o.owner = [&] {
    std::lock_guard l(m);
    return konto;
  };
  SitzungKi s(nullptr, o);
  const QString ordner = q(aufnahme);
  s.zusammenfassen(ordner);
  ASSERT_TRUE(riegel.erreicht());
  {
    std::lock_guard l(m);
    konto = "";
  }
  riegel.oeffnen();
  bis_fertig(s, ordner);
  EXPECT_EQ(s.zustandVon(ordner), "leer");
  EXPECT_EQ(s.fehlerVon(ordner), "");
  EXPECT_FALSE(fs::exists(aufnahme / "zusammenfassung.json"));
  EXPECT_EQ(ki.anzahl(), 1u);
}

// The user's choice is the only AI a run asks. When it moved on between
// the click and the question, the page's own error ends the run and the
// earlier result stays byte for byte; nothing falls back to another AI.
TEST_F(SitzungKiBruecke, EineVerschwundeneWahlFragtKeineAndereKi) {
  auto anbieter = std::make_shared<testing::SkriptAnbieter>(
      std::vector<testing::SkriptAnbieter::Schritt>{[](const ki_types::Request& r, std::stop_token) {
        const auto& text = r.messages().front().content();
        return ki_types::Reply{text.find("List the tasks") != std::string::npos ? AUFGABEN : FINAL, r.model()};
      }});
  testing::MeineKiAttrappe wahl;
  wahl.anbieter = anbieter;
  Optionen o;
  o.basis = basis;
  o.meine_ki = [&] { return &wahl; };
  o.account_id = [] { return std::string("k1"); };
  SitzungKi s(nullptr, o);
  const QString ordner = q(aufnahme);
  s.zusammenfassen(ordner);
  bis_fertig(s, ordner);
  ASSERT_EQ(s.zustandVon(ordner), "fertig");
  const std::string vorher = bytes(aufnahme / "zusammenfassung.json");
  const std::size_t gefragt = anbieter->anfragen().size();

  struct Fall {
    const char* code;  // what the page raises
    const char* fehler;
  };
  for (const Fall& f : {Fall{"model_missing", "model_missing"}, Fall{"auth", "auth"}, Fall{"cancelled", ""}}) {
    std::vector<std::string> versucht;
    wahl.setze_aufloesen([&, code = std::string(f.code)](const std::string& quelle, const std::string& modell,
                                                        const std::string&, const std::string&)
                             -> std::shared_ptr<ki_types::Provider> {
      versucht.push_back(quelle + "|" + modell);
      throw ki_types::ProviderError(code);
    });
    s.zusammenfassen(ordner);
    bis_fertig(s, ordner);
    EXPECT_EQ(s.fehlerVon(ordner), f.fehler) << f.code;
    EXPECT_EQ(s.zustandVon(ordner), *f.fehler ? "fehler" : "fertig") << f.code;
    EXPECT_EQ(versucht, (std::vector<std::string>{"ollama|m1"})) << f.code;
    EXPECT_EQ(anbieter->anfragen().size(), gefragt) << f.code;
    EXPECT_EQ(bytes(aufnahme / "zusammenfassung.json"), vorher) << f.code;
  }
}

// The page goes away while a run is under way: the run's question finds it
// closed and ends as a cancel, without reaching into the gone object.
TEST_F(SitzungKiBruecke, EinGeschlossenesMeineKiBeendetDenLaufAlsAbbruch) {
  auto anbieter = std::make_shared<testing::SkriptAnbieter>(
      std::vector<testing::SkriptAnbieter::Schritt>{testing::SkriptAnbieter::text(FINAL)});
  auto wahl = std::make_unique<testing::MeineKiAttrappe>();
  wahl->anbieter = anbieter;
  Riegel riegel;
  const auto haupt = std::this_thread::get_id();
  std::atomic<bool> einmal{false};
  Optionen o;
  o.basis = basis;
  o.meine_ki = [&] { return wahl.get(); };
  o.account_id = [] { return std::string("k1"); };
  o.owner = [&] {
    if (std::this_thread::get_id() != haupt && !einmal.exchange(true)) riegel.halt();
    return std::string("account:a");
  };
  SitzungKi s(nullptr, o);
  const QString ordner = q(aufnahme);
  s.zusammenfassen(ordner);
  ASSERT_TRUE(riegel.erreicht());
  wahl.reset();
  riegel.oeffnen();
  bis_fertig(s, ordner);
  EXPECT_EQ(s.zustandVon(ordner), "leer");
  EXPECT_EQ(s.fehlerVon(ordner), "");
  EXPECT_TRUE(anbieter->anfragen().empty());
  EXPECT_FALSE(fs::exists(aufnahme / "zusammenfassung.json"));
}

}  // namespace
}  // namespace quorvel::ui_qml::sitzung_ki_steuerung
