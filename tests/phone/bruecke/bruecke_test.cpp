// Our logging's names first: Qt's keyword macros would meet them.
#include "einstellungen_im_speicher.h"
#include "log_fang.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "attrappen.h"
#include "gui_app.h"
#include "platform/shell_open.h"
#include "phone/bruecke/bruecke.h"

#include <QCoreApplication>

namespace quorvel::handy::bruecke {
namespace {

// A gate the fake service's worker waits at until the test opens it.
struct Tor {
  std::mutex m;
  std::condition_variable cv;
  bool offen = false;
  bool erreicht = false;
  void warten() {
    std::unique_lock l(m);
    erreicht = true;
    cv.notify_all();
    cv.wait(l, [this] { return offen; });
  }
  void bis_erreicht() {
    std::unique_lock l(m);
    cv.wait(l, [this] { return erreicht; });
  }
  void oeffnen() {
    std::lock_guard l(m);
    offen = true;
    cv.notify_all();
  }
};

struct Zaehler {
  int notizen = 0, geraete = 0, zustand = 0, qr = 0, dialog = 0, kasten = 0, chat = 0;
};

class Bruecke : public ::testing::Test {
 protected:
  void SetUp() override { testing::gui_app(); }

  void bauen(bool synchron = true, bool mit_lieferant = true) {
    Optionen o;
    if (mit_lieferant) {
      o.lieferant = [this](bool anlegen) -> std::shared_ptr<bruecke::Dienst> {
        angefragt.push_back(anlegen);
        return dienst;
      };
    }
    o.config = &cfg;
    o.firewall = fw;
    o.synchron = synchron;
    o.uhr = [this] { return sekunden + static_cast<double>(uhr.jetzt) / 1000.0; };
    o.wecker = uhr.fabrik();
    o.zwischenablage = [this](const std::string& t) { kopiert.push_back(t); };
    b = std::make_unique<HandyBruecke>(nullptr, std::move(o));
    QObject::connect(b.get(), &HandyBruecke::notizenChanged, [this] { ++z.notizen; });
    QObject::connect(b.get(), &HandyBruecke::geraeteChanged, [this] { ++z.geraete; });
    QObject::connect(b.get(), &HandyBruecke::zustandChanged, [this] { ++z.zustand; });
    QObject::connect(b.get(), &HandyBruecke::qrChanged, [this] { ++z.qr; });
    QObject::connect(b.get(), &HandyBruecke::dialogChanged, [this] { ++z.dialog; });
    QObject::connect(b.get(), &HandyBruecke::briefkastenChanged, [this] { ++z.kasten; });
    QObject::connect(b.get(), &HandyBruecke::chatChanged, [this] { ++z.chat; });
  }

  // Waits for the worker's result signal, then delivers it.
  void ergebnis_abwarten() {
    std::unique_lock l(erg_m);
    erg_cv.wait(l, [this] { return erg_da; });
    erg_da = false;
    l.unlock();
    QCoreApplication::processEvents();
  }
  void ergebnis_hoeren() {
    const auto da = [this](int, const QVariant&) {
      std::lock_guard g(erg_m);
      erg_da = true;
      erg_cv.notify_all();
    };
    QObject::connect(b.get(), &HandyBruecke::_ergebnis, b.get(), da, Qt::DirectConnection);
    QObject::connect(b.get(), &HandyBruecke::_bk_ergebnis, b.get(), da, Qt::DirectConnection);
    QObject::connect(b.get(), &HandyBruecke::_chat_ergebnis, b.get(),
                     [da](int gen, const QString&, const QVariant& erg) { da(gen, erg); }, Qt::DirectConnection);
  }

  std::shared_ptr<attrappe::Dienst> dienst = std::make_shared<attrappe::Dienst>();
  std::shared_ptr<attrappe::Firewall> fw = std::make_shared<attrappe::Firewall>();
  testing::EinstellungenImSpeicher cfg;
  attrappe::Uhr uhr;
  double sekunden = 1'700'000'000.0;
  std::vector<bool> angefragt;
  std::vector<std::string> kopiert;
  std::unique_ptr<HandyBruecke> b;
  Zaehler z;
  std::mutex erg_m;
  std::condition_variable erg_cv;
  bool erg_da = false;
};

// A note that arrived `an` seconds after 1'700'000'000 s, stored in milliseconds as the store keeps it.
Json notiz(const std::string& id, double an, const std::string& status = "fertig", const std::string& text = "Hallo") {
  const long long ms = std::llround((1'700'000'000.0 + an) * 1000.0);
  return Json{{"notiz_id", id}, {"text", text}, {"erstellt", ms}, {"angekommen", ms}, {"status", status},
              {"dauer_ms", 1500}};
}

TEST_F(Bruecke, WithoutSupplierShowsNothingAndPairingEndsInServiceError) {
  bauen(true, false);
  b->neu_lesen();
  EXPECT_EQ(z.notizen + z.geraete, 0) << "nothing differs from the initial values";
  EXPECT_EQ(b->zustand(), "aus");
  EXPECT_FALSE(b->dialogOffen());
  b->verbinden_oeffnen();
  EXPECT_EQ(b->zustand(), "bestaetigen");
  EXPECT_TRUE(b->freigabeNoetig());
  EXPECT_TRUE(b->dialogOffen());
  b->verbinden_starten();
  EXPECT_EQ(b->zustand(), "fehler");
  EXPECT_EQ(b->fehlerText(), ERR_DIENST);
}

TEST_F(Bruecke, ReReadSignalsOnlyWhatChanged) {
  dienst->notizen_.push_back(notiz("n1", -1000));
  dienst->geraete_.push_back(Json{{"geraet_id", "g1"}, {"name", "Pixel"}, {"system", "android"}, {"gekoppelt", 5}});
  bauen();
  b->neu_lesen();
  EXPECT_EQ(z.notizen, 1);
  EXPECT_EQ(z.geraete, 1);
  EXPECT_TRUE(b->freigabeFehlt()) << "a paired phone and a receiver on this PC only";
  EXPECT_TRUE(b->hatQuelle());
  b->neu_lesen();
  EXPECT_EQ(z.notizen, 1);
  EXPECT_EQ(z.geraete, 1);
  dienst->host_ = HEIMNETZ;
  b->neu_lesen();
  EXPECT_EQ(z.geraete, 2);
  EXPECT_FALSE(b->freigabeFehlt());
  for (bool a : angefragt) EXPECT_FALSE(a) << "a re-read never creates the service";
}

TEST_F(Bruecke, SeenUpToDecidesTheNewCount) {
  struct Fall {
    const char* name;
    Json wert;
    int neu;
  };
  const Fall faelle[] = {{"absent", Json(), 2},          {"not a number", "abc", 2}, {"false", false, 2},
                         {"between", 1'699'999'500.0, 1}, {"the newest", 1'700'000'000.0, 0}};
  dienst->notizen_ = {notiz("n2", 0), notiz("n1", -1000)};
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    cfg.objekt = Json::object();
    if (!f.wert.is_null()) cfg.objekt[K_GESEHEN] = f.wert;
    bauen();
    b->neu_lesen();
    EXPECT_EQ(b->neueZahl(), f.neu);
  }
}

TEST_F(Bruecke, AReportFromAnotherThreadReReadsOnTheInterfaceThreadOncePerCall) {
  bauen();
  std::thread t([this] {
    for (int i = 0; i < 3; ++i) b->aenderung_melden();
  });
  t.join();
  EXPECT_EQ(dienst->notizen_gelesen, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(dienst->notizen_gelesen, 3);
  for (const auto& id : dienst->lese_faeden) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(Bruecke, PairingShowsTheCodeUntilTheNewestPhoneArrives) {
  dienst->geraete_.push_back(Json{{"geraet_id", "alt"}, {"name", "Alt"}, {"gekoppelt", 1}});
  dienst->qr_text = "quorvel-koppeln:1:eyJiaXMiOiAxNzAwMDAwMTAwLjB9";  // {"bis": 1700000100.0}
  bauen();
  b->verbinden_oeffnen();
  EXPECT_TRUE(b->freigabeNoetig()) << "no rule for the port yet";
  b->verbinden_starten();
  EXPECT_EQ(b->zustand(), "qr");
  EXPECT_EQ(cfg.objekt.value(K_AKTIV, false), true);
  EXPECT_EQ(fw->angelegt, std::vector<int>{5000});
  EXPECT_EQ(dienst->host_gesetzt, std::vector<std::string>{HEIMNETZ});
  EXPECT_EQ(b->qrMatrix(), qr_matrix(dienst->qr_text));
  EXPECT_EQ(uhr.wecker[0]->ms, 100'000) << "the code's own expiry";
  EXPECT_EQ(uhr.laufende(), 1) << "synchronous: no watchdog";

  // Two new phones at once: the newest pairing names the connection.
  dienst->geraete_.push_back(Json{{"geraet_id", "a"}, {"name", "Erst"}, {"gekoppelt", 7}});
  dienst->geraete_.push_back(Json{{"geraet_id", "b"}, {"name", "Zweit"}, {"gekoppelt", 9}});
  sekunden += 10;
  dienst->notizen_ = {notiz("spaet", 9.6), notiz("vorher", 8.4)};
  b->aenderung_melden();
  QCoreApplication::processEvents();
  EXPECT_EQ(b->zustand(), "verbunden");
  EXPECT_EQ(b->verbundenName(), "Zweit");
  EXPECT_EQ(uhr.laufende(), 0) << "the code no longer expires";
  EXPECT_EQ(b->ersteNotiz(), "Hallo");
}

TEST_F(Bruecke, FirstNoteAfterPairingNeedsAFinishedTextWithinOneSecond) {
  struct Fall {
    const char* name;
    std::vector<Json> notizen;
    const char* erwartet;
  };
  // Detection at 0 s.
  const Fall faelle[] = {
      {"half a second before", {notiz("a", -0.5, "fertig", "Eins")}, "Eins"},
      {"one and a half before", {notiz("a", -1.5, "fertig", "Eins")}, ""},
      {"still waiting", {notiz("a", 0.5, "wartet_auf_abschrift", "")}, ""},
      {"finished but empty", {notiz("a", 0.5, "fertig", "")}, ""},
      {"first in the list wins",
       {notiz("a", 0.8, "fertig", "Neu"), notiz("b", 0.3, "fertig", "Alt")},
       "Neu"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    dienst->geraete_.clear();
    dienst->notizen_ = f.notizen;
    bauen();
    b->verbinden_oeffnen();
    b->verbinden_starten();
    ASSERT_EQ(b->zustand(), "qr");
    EXPECT_EQ(b->ersteNotiz(), "") << "only once connected";
    dienst->geraete_.push_back(Json{{"geraet_id", "a"}});
    b->neu_lesen();
    ASSERT_EQ(b->zustand(), "verbunden");
    EXPECT_EQ(b->verbundenName(), "") << "a phone without a name";
    EXPECT_EQ(b->ersteNotiz().toStdString(), f.erwartet);
  }
}

TEST_F(Bruecke, HomeNetworkReleaseOutcomes) {
  struct Fall {
    const char* name;
    std::string host;
    bool regel;
    std::string antwort;
    std::vector<int> neue_ports;
    bool start_wirft;
    const char* modus;
    const char* zustand;
    const char* fehler;
    std::vector<int> gefragt;
  };
  const Fall faelle[] = {
      {"declined prompt", "127.0.0.1", false, FW_ABGELEHNT, {}, false, KOPPELN, "fehler", ERR_ABGELEHNT, {5000}},
      {"rule not made", "127.0.0.1", false, "fehler", {}, false, KOPPELN, "fehler", ERR_FREIGABE, {5000}},
      {"rule stands", "127.0.0.1", true, FW_OK, {}, false, KOPPELN, "qr", "", {5000}},
      {"new port once", "127.0.0.1", true, FW_OK, {5001}, false, KOPPELN, "qr", "", {5000, 5001}},
      {"new port twice", "127.0.0.1", true, FW_OK, {5001, 5002}, false, KOPPELN, "fehler", ERR_FREIGABE,
       {5000, 5001}},
      {"already home network", HEIMNETZ, false, FW_OK, {}, false, KOPPELN, "qr", "", {}},
      {"receiver does not start", "127.0.0.1", true, FW_OK, {}, true, KOPPELN, "fehler", ERR_DIENST, {}},
      {"release only", "127.0.0.1", false, FW_OK, {}, false, FREIGABE, "freigegeben", "", {5000}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    dienst = std::make_shared<attrappe::Dienst>();
    dienst->host_ = f.host;
    dienst->neue_ports = f.neue_ports;
    dienst->start_wirft = f.start_wirft;
    fw = std::make_shared<attrappe::Firewall>();
    fw->regeln[5000] = f.regel;
    fw->regeln[5001] = f.regel;
    fw->antwort = f.antwort;
    bauen();
    b->verbinden_oeffnen(f.modus);
    fw->gefragt.clear();
    b->verbinden_starten();
    EXPECT_EQ(b->zustand(), f.zustand);
    EXPECT_EQ(b->fehlerText(), f.fehler);
    EXPECT_EQ(fw->gefragt, f.gefragt);
    if (std::string(f.fehler) == ERR_ABGELEHNT) {
      EXPECT_TRUE(dienst->host_gesetzt.empty()) << "nothing changed";
    }
    EXPECT_EQ(b->qrMatrix().isEmpty(), std::string(f.zustand) != "qr");
  }
}

TEST_F(Bruecke, TheRelayLinkIsTheCodeAndItsAbsenceFallsBackToTheHomeNetwork) {
  dienst->host_ = HEIMNETZ;
  dienst->laeuft_ = true;
  dienst->relay_geht = true;
  dienst->relay_link = "https://relay.test/koppeln#eyJiaXMiOiAxNzAwMDAwMTAwLjB9";
  bauen();
  b->verbinden_oeffnen();
  EXPECT_FALSE(b->freigabeNoetig()) << "home network and listening need no prompt";
  b->verbinden_starten();
  EXPECT_EQ(b->qrMatrix(), qr_matrix(dienst->relay_link));
  EXPECT_EQ(uhr.wecker[0]->ms, 100'000);
  dienst->relay_geht = false;
  b->verbinden_starten();
  EXPECT_EQ(b->qrMatrix(), qr_matrix(dienst->qr_text));
  EXPECT_EQ(uhr.wecker[0]->ms, 1000) << "a code without expiry still ends";
  uhr.vor(1000);
  EXPECT_EQ(b->zustand(), "fehler");
  EXPECT_EQ(b->fehlerText(), ERR_ABGELAUFEN);
  EXPECT_TRUE(b->qrMatrix().isEmpty());
}

TEST_F(Bruecke, WatchdogEndsAHangingRunAndItsLateResultIsDropped) {
  Tor tor;
  dienst->beim_start = [&] { tor.warten(); };
  bauen(false);
  ergebnis_hoeren();
  b->verbinden_oeffnen();
  b->verbinden_starten();
  EXPECT_EQ(b->zustand(), "arbeitet");
  tor.bis_erreicht();
  b->verbinden_starten();
  EXPECT_EQ(uhr.laufende(), 1) << "a second click starts nothing";
  uhr.vor(VERBINDEN_WACHE_MS - 1);
  EXPECT_EQ(b->zustand(), "arbeitet");
  uhr.vor(1);
  EXPECT_EQ(b->zustand(), "fehler");
  EXPECT_EQ(b->fehlerText(), ERR_ZEIT);
  EXPECT_EQ(dienst->widerrufen, 1);
  tor.oeffnen();
  ergebnis_abwarten();
  EXPECT_EQ(b->zustand(), "fehler");
  EXPECT_EQ(b->fehlerText(), ERR_ZEIT);
  EXPECT_TRUE(dienst->host_gesetzt.empty()) << "the outdated run stopped before the host switch";
}

TEST_F(Bruecke, CancelDuringTheRunClosesAtOnceAndTheWorkerStops) {
  Tor tor;
  dienst->beim_start = [&] { tor.warten(); };
  bauen(false);
  ergebnis_hoeren();
  b->verbinden_oeffnen();
  b->verbinden_starten();
  tor.bis_erreicht();
  b->verbinden_abbrechen();
  EXPECT_EQ(b->zustand(), "aus");
  EXPECT_FALSE(b->dialogOffen());
  EXPECT_EQ(uhr.laufende(), 0);
  tor.oeffnen();
  ergebnis_abwarten();
  EXPECT_EQ(b->zustand(), "aus");
  EXPECT_TRUE(dienst->host_gesetzt.empty());
  EXPECT_TRUE(fw->angelegt.empty());
}

TEST_F(Bruecke, ClosingRevokesOpenCodesOnlyWhereOneCanBeOpen) {
  struct Fall {
    const char* name;
    std::function<void(HandyBruecke&, attrappe::Dienst&)> hin;
    int widerrufen;
  };
  const Fall faelle[] = {
      {"bestaetigen", [](HandyBruecke& b, attrappe::Dienst&) { b.verbinden_oeffnen(); }, 0},
      {"qr", [](HandyBruecke& b, attrappe::Dienst&) { b.verbinden_oeffnen(), b.verbinden_starten(); }, 1},
      {"fehler",
       [](HandyBruecke& b, attrappe::Dienst& d) {
         d.start_wirft = true;
         b.verbinden_oeffnen(), b.verbinden_starten();
       },
       1},
      {"freigegeben",
       [](HandyBruecke& b, attrappe::Dienst&) { b.freigabe_oeffnen(), b.verbinden_starten(); }, 0},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    dienst = std::make_shared<attrappe::Dienst>();
    fw->regeln[5000] = true;
    bauen();
    f.hin(*b, *dienst);
    ASSERT_EQ(b->zustand(), f.name);
    b->verbinden_abbrechen();
    EXPECT_EQ(dienst->widerrufen, f.widerrufen);
    EXPECT_EQ(b->zustand(), "aus");
    EXPECT_TRUE(b->qrMatrix().isEmpty());
  }
}

TEST_F(Bruecke, SettingStateEmitsEvenWhenUnchanged) {
  bauen();
  b->verbinden_oeffnen();
  const Zaehler vorher = z;
  b->verbinden_oeffnen();
  EXPECT_EQ(z.zustand, vorher.zustand + 1);
  EXPECT_EQ(z.notizen, vorher.notizen + 1) << "ersteNotiz depends on the state";
}

TEST_F(Bruecke, AFailingSupplierCostsOneLogLinePerCallAndCountsAsNoService) {
  auto fang = std::make_shared<testing::LogFang>();
  logging::get("quorvel.handy").add_handler(fang);
  Optionen o;
  o.lieferant = [](bool) -> std::shared_ptr<bruecke::Dienst> { throw std::runtime_error("kaputt"); };
  o.synchron = true;
  o.wecker = uhr.fabrik();
  HandyBruecke br(nullptr, std::move(o));
  br.neu_lesen();
  br.verbinden_oeffnen();
  br.verbinden_starten();
  logging::get("quorvel.handy").remove_handler(fang);
  EXPECT_EQ(fang->zeilen(), std::vector<std::string>(3, "[handy] Handy-Bruecke: Dienst nicht erreichbar"));
  EXPECT_EQ(br.fehlerText(), ERR_DIENST);
}

}  // namespace
}  // namespace quorvel::handy::bruecke

namespace quorvel::handy::bruecke {
namespace {

class BrueckeListe : public Bruecke {};

TEST_F(BrueckeListe, CopyTakesTheRowsTextOnceAndNothingForUnknownOrEmpty) {
  dienst->notizen_ = {notiz("a", 0, "fertig", "Erster Satz"), notiz("b", -1, "wartet_auf_abschrift", "")};
  bauen();
  b->neu_lesen();
  b->text_kopieren("a");
  b->text_kopieren("b");
  b->text_kopieren("gibt-es-nicht");
  EXPECT_EQ(kopiert, std::vector<std::string>{"Erster Satz"});
}

TEST_F(BrueckeListe, DeleteAndTranscribeAgainReReadOnlyWhenTheServiceActed) {
  dienst->notizen_ = {notiz("a", 0), notiz("b", -1)};
  dienst->loeschbar["a"] = true;
  bauen();
  b->neu_lesen();
  const int gelesen = dienst->notizen_gelesen;
  b->notiz_loeschen("b");
  b->abschrift_erneut("b");
  EXPECT_EQ(dienst->notizen_gelesen, gelesen) << "refused: no re-read";
  b->notiz_loeschen("a");
  EXPECT_EQ(b->notizen().size(), 1);
  EXPECT_EQ(b->letzte().toMap(), b->notizen().front().toMap());
  b->abschrift_erneut("a");
  EXPECT_EQ(dienst->notizen_gelesen, gelesen + 2);
}

TEST_F(BrueckeListe, UnpairingThatRaisesStillReReadsAndKeepsThePhone) {
  dienst->geraete_ = {Json{{"geraet_id", "g1"}, {"name", "Pixel"}}};
  dienst->entkoppeln_wirft = true;
  auto fang = std::make_shared<testing::LogFang>();
  logging::get("quorvel.handy").add_handler(fang);
  bauen();
  const int gelesen = dienst->notizen_gelesen;
  b->entkoppeln("g1");
  logging::get("quorvel.handy").remove_handler(fang);
  EXPECT_EQ(dienst->entkoppelt, std::vector<std::string>{"g1"});
  EXPECT_EQ(dienst->notizen_gelesen, gelesen + 1);
  EXPECT_TRUE(b->hatGeraete());
  EXPECT_EQ(b->geraete().front().toMap().value("anzeige").toString(), "Quorvel Notizen");
  EXPECT_EQ(fang->zeilen(), std::vector<std::string>{"[handy] Handy-Bruecke: Entkoppeln fehlgeschlagen"});
}

TEST_F(BrueckeListe, AllSeenRaisesTheMarkOnlyForANewerArrival) {
  bauen();
  b->alles_gesehen();
  EXPECT_EQ(cfg.sets, 0) << "an empty list writes nothing";
  dienst->notizen_ = {notiz("a", 0), notiz("b", -5)};
  b->neu_lesen();
  EXPECT_EQ(b->neueZahl(), 2);
  b->alles_gesehen();
  EXPECT_EQ(cfg.objekt[K_GESEHEN], 1'700'000'000.0);
  EXPECT_EQ(b->neueZahl(), 0);
  for (const QVariant& z : b->notizen()) EXPECT_FALSE(z.toMap().value("neu").toBool());
  b->alles_gesehen();
  EXPECT_EQ(cfg.sets, 1) << "the same newest arrival writes nothing";
  dienst->notizen_.insert(dienst->notizen_.begin(), notiz("c", 3));
  b->neu_lesen();
  EXPECT_EQ(b->neueZahl(), 1) << "a later arrival is new";
}

TEST_F(BrueckeListe, WithoutServiceTheSlotsDoNothing) {
  bauen(true, false);
  b->notiz_loeschen("a");
  b->abschrift_erneut("a");
  b->entkoppeln("g");
  b->text_kopieren("a");
  b->alles_gesehen();
  EXPECT_TRUE(kopiert.empty());
  EXPECT_EQ(cfg.sets, 0);
  EXPECT_EQ(z.notizen + z.geraete, 0);
  EXPECT_EQ(b->letzte().toMap(), QVariantMap());
  EXPECT_FALSE(b->hatQuelle());
}

}  // namespace
}  // namespace quorvel::handy::bruecke

namespace quorvel::handy::bruecke {
namespace {

class VollePlatte final : public config::Einstellungen {
 public:
  Json get(const std::string&, const Json& vorgabe) const override { return vorgabe; }
  void set(const std::string&, const Json&) override {}
  std::error_code save() override { return std::make_error_code(std::errc::no_space_on_device); }
};

TEST_F(BrueckeListe, ASettingThatCannotBeSavedIsLoggedAndTheBridgeGoesOn) {
  VollePlatte platte;
  dienst->notizen_ = {notiz("a", 0)};
  auto fang = std::make_shared<testing::LogFang>();
  logging::get("quorvel.handy").add_handler(fang);
  bauen();
  b->anbinden(b ? Lieferant([this](bool) -> std::shared_ptr<bruecke::Dienst> { return dienst; }) : nullptr, &platte);
  b->alles_gesehen();
  logging::get("quorvel.handy").remove_handler(fang);
  EXPECT_EQ(fang->zeilen(), std::vector<std::string>{"[handy] Handy-Bruecke: Einstellung nicht gespeichert"});
  EXPECT_EQ(b->neueZahl(), 1) << "nothing was saved, so nothing counts as seen";
}

}  // namespace
}  // namespace quorvel::handy::bruecke

namespace quorvel::handy::bruecke {
namespace {

class BrueckeKasten : public Bruecke {};

TEST_F(BrueckeKasten, OneHintFromTheServicesStateInRuleOrder) {
  struct Fall {
    const char* name;
    Json zustand;
    const char* hinweis;
    const char* anbieter;
    const char* konto;
    bool verbunden;
  };
  const Fall faelle[] = {
      {"expired", {{"verbunden", "gdrive"}, {"abgelaufen", true}}, "neu_anmelden", "Google Drive", "", true},
      {"expired and unreachable", {{"verbunden", "gdrive"}, {"abgelaufen", true}, {"netz", true}}, "neu_anmelden",
       "Google Drive", "", true},
      {"folder missing", {{"verbunden", "onedrive"}, {"konto_pruefen", true}}, "konto_pruefen", "OneDrive", "", true},
      {"unreachable", {{"verbunden", "dropbox"}, {"netz", true}}, "netz", "Dropbox", "", true},
      {"the phone's wish", {{"wunsch", "dropbox"}, {"konto", "anna@example.org"}}, "verbinden", "Dropbox",
       "anna@example.org", false},
      {"fine", {{"verbunden", "nextcloud"}}, "", "Nextcloud", "", true},
      {"unknown provider expired", {{"verbunden", "webdav"}, {"abgelaufen", true}}, "neu_anmelden", "webdav", "", true},
      {"unknown provider unreachable", {{"verbunden", "webdav"}, {"netz", true}}, "netz", "webdav", "", true},
      {"unknown provider fine", {{"verbunden", "webdav"}}, "", "", "", true},
      {"signing in for the wish", {{"wunsch", "gdrive"}, {"verbunden", "dropbox"}, {"arbeitet", true}}, "arbeitet",
       "Google Drive", "", true},
      {"nothing", Json::object(), "", "", "", false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    dienst->bk_zustand = f.zustand;
    bauen();
    b->neu_lesen();
    EXPECT_EQ(b->briefkastenHinweis(), f.hinweis);
    EXPECT_EQ(b->briefkastenAnbieter(), f.anbieter);
    EXPECT_EQ(b->briefkastenKonto(), f.konto);
    EXPECT_EQ(b->briefkastenVerbunden(), f.verbunden);
    const int vorher = z.kasten;
    b->neu_lesen();
    EXPECT_EQ(z.kasten, vorher) << "the same state again";
  }
}

TEST_F(BrueckeKasten, TheButtonFollowsTheHint) {
  struct Fall {
    const char* name;
    Json zustand;
    std::vector<std::string> aufrufe;
  };
  const Fall faelle[] = {
      {"no hint", {{"verbunden", "gdrive"}}, {}},
      {"signing in already", {{"arbeitet", true}}, {}},
      {"unreachable: check now", {{"verbunden", "gdrive"}, {"netz", true}}, {"pruefen"}},
      {"another account", {{"verbunden", "gdrive"}, {"konto_pruefen", true}}, {"trennen", "verbinden"}},
      {"expired", {{"verbunden", "gdrive"}, {"abgelaufen", true}}, {"verbinden"}},
      {"the phone's wish", {{"wunsch", "gdrive"}}, {"verbinden"}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    dienst = std::make_shared<attrappe::Dienst>();
    dienst->bk_zustand = f.zustand;
    cfg.objekt = Json::object();
    bauen();
    b->neu_lesen();
    b->briefkasten_aktion();
    EXPECT_EQ(dienst->bk_aufrufe, f.aufrufe);
    EXPECT_EQ(b->briefkastenFehler(), "");
    EXPECT_EQ(cfg.objekt.contains(K_AKTIV), f.aufrufe.size() > 0 && f.aufrufe.back() == "verbinden");
    EXPECT_EQ(uhr.laufende(), 0) << "synchronous: no watchdog";
  }
}

TEST_F(BrueckeKasten, TheServicesFailureKeyIsShownAndASuccessClearsIt) {
  dienst->bk_zustand = Json{{"wunsch", "gdrive"}};
  dienst->bk_antwort = Json{{"fehler", "handy.briefkasten.err.anmeldung"}};
  bauen();
  b->neu_lesen();
  b->briefkasten_aktion();
  EXPECT_EQ(b->briefkastenFehler(), "handy.briefkasten.err.anmeldung");
  EXPECT_FALSE(cfg.objekt.contains(K_AKTIV));
  dienst->bk_antwort = Json{{"ok", true}};
  b->briefkasten_aktion();
  EXPECT_EQ(b->briefkastenFehler(), "");
  EXPECT_EQ(cfg.objekt.value(K_AKTIV, false), true);
}

TEST_F(BrueckeKasten, CancelAndWatchdogEndTheRunAndDropItsLateResult) {
  for (const bool wache : {false, true}) {
    SCOPED_TRACE(wache ? "watchdog" : "cancel");
    Tor tor;
    dienst = std::make_shared<attrappe::Dienst>();
    dienst->bk_zustand = Json{{"wunsch", "gdrive"}};
    dienst->beim_anmelden = [&] { tor.warten(); };
    cfg.objekt = Json::object();
    bauen(false);
    ergebnis_hoeren();
    b->neu_lesen();
    b->briefkasten_aktion();
    EXPECT_EQ(b->briefkastenHinweis(), "arbeitet");
    tor.bis_erreicht();
    b->briefkasten_aktion();
    EXPECT_EQ(uhr.laufende(), 1) << "a second click starts nothing";
    if (wache) {
      uhr.vor(BK_WACHE_MS);
    } else {
      b->briefkasten_abbrechen();
    }
    EXPECT_EQ(b->briefkastenFehler(), wache ? ERR_BK_ZEIT : ERR_BK_ABGEBROCHEN);
    EXPECT_EQ(b->briefkastenHinweis(), "verbinden") << "usable again at once";
    EXPECT_EQ(uhr.laufende(), 0);
    tor.oeffnen();
    ergebnis_abwarten();
    EXPECT_EQ(b->briefkastenFehler(), wache ? ERR_BK_ZEIT : ERR_BK_ABGEBROCHEN);
    EXPECT_FALSE(cfg.objekt.contains(K_AKTIV)) << "the late success changes nothing";
    EXPECT_EQ(dienst->bk_aufrufe, (std::vector<std::string>{"abbrechen", "verbinden"}));
  }
}

TEST_F(BrueckeKasten, CancelWhileIdleDoesNothing) {
  dienst->bk_zustand = Json{{"verbunden", "gdrive"}};
  bauen();
  b->neu_lesen();
  b->briefkasten_abbrechen();
  EXPECT_TRUE(dienst->bk_aufrufe.empty());
  EXPECT_EQ(b->briefkastenFehler(), "");
}

TEST_F(BrueckeKasten, FailuresOfTheServiceAreLoggedAndTheCardGoesOn) {
  auto fang = std::make_shared<testing::LogFang>();
  logging::get("quorvel.handy").add_handler(fang);
  dienst->bk_zustand = Json{{"wunsch", "gdrive"}};
  bauen();
  b->neu_lesen();
  b->briefkasten_abbrechen();
  dienst->bk_antwort = Json{{"fehler", "handy.briefkasten.err.netz"}};
  b->briefkasten_aktion();
  ASSERT_EQ(b->briefkastenFehler(), "handy.briefkasten.err.netz");
  dienst->bk_trennen_wirft = true;
  const int gelesen = dienst->notizen_gelesen;
  b->briefkasten_trennen();
  EXPECT_EQ(b->briefkastenFehler(), "") << "cleared although the service failed";
  EXPECT_EQ(dienst->notizen_gelesen, gelesen + 1);
  dienst->bk_zustand_wirft = true;
  b->neu_lesen();
  logging::get("quorvel.handy").remove_handler(fang);
  EXPECT_EQ(b->briefkastenHinweis(), "");
  EXPECT_FALSE(b->briefkastenVerbunden());
  EXPECT_EQ(fang->zeilen(), (std::vector<std::string>{"[handy] Handy-Bruecke: Briefkasten trennen",
                                                      "[handy] Handy-Bruecke: Briefkasten-Zustand"}));
}

}  // namespace
}  // namespace quorvel::handy::bruecke

namespace quorvel::handy::bruecke {
namespace {

class BrueckeChat : public Bruecke {};

const Json TELEGRAM_KOPPELN{{"weg", "telegram"}, {"schritt", "koppeln"}, {"name", "NotizBot"}, {"ort", ""},
                            {"link", "https://t.me/NotizBot?start=abc123"}, {"netz", false}, {"zeit", false}};

TEST_F(BrueckeChat, OpeningOnlyForAPathAndWithoutServiceBothReadOff) {
  bauen(true, false);
  b->chat_oeffnen("signal");
  EXPECT_EQ(z.chat, 0);
  EXPECT_EQ(b->chatDialog(), "");
  b->chat_oeffnen("discord");
  EXPECT_EQ(b->chatDialog(), "discord");
  EXPECT_EQ(b->chatTelegram(), (QVariantMap{{"weg", "telegram"}, {"schritt", "aus"}}));
  EXPECT_EQ(b->chatDiscord(), (QVariantMap{{"weg", "discord"}, {"schritt", "aus"}}));
  EXPECT_FALSE(b->hatQuelle());
  b->chat_pruefen("discord", "schluessel");
  EXPECT_EQ(b->chatFehler(), "handy.chat.err.dienst");
  EXPECT_FALSE(b->chatArbeitet());
}

TEST_F(BrueckeChat, TheTelegramStartLinkIsTheQrOnlyWhileItsDialogWaitsForPairing) {
  dienst->chat["telegram"] = TELEGRAM_KOPPELN;
  bauen();
  b->neu_lesen();
  EXPECT_TRUE(b->hatQuelle()) << "a path waiting for pairing counts";
  EXPECT_TRUE(b->chatQr().isEmpty()) << "closed dialog";
  b->chat_oeffnen("telegram");
  EXPECT_EQ(b->chatQr(), qr_matrix(TELEGRAM_KOPPELN["link"].get<std::string>()));
  const int vorher = z.chat + z.geraete;
  b->neu_lesen();
  EXPECT_EQ(z.chat + z.geraete, vorher) << "the same states again";
  b->chat_oeffnen("discord");
  EXPECT_TRUE(b->chatQr().isEmpty());
  b->chat_oeffnen("telegram");
  dienst->chat["telegram"]["schritt"] = "verbunden";
  b->neu_lesen();
  EXPECT_TRUE(b->chatQr().isEmpty());
  b->chat_schliessen();
  EXPECT_EQ(b->chatDialog(), "");
}

TEST_F(BrueckeChat, KeyCheckOutcomes) {
  struct Fall {
    const char* name;
    QString weg;
    QString schluessel;
    Json antwort;
    const char* fehler;
    bool aktiv;
    std::size_t aufrufe;
  };
  const Fall faelle[] = {
      {"good key", "telegram", "123:abc", Json{{"ok", true}}, "", true, 1},
      {"rejected", "telegram", "123:abc", Json{{"fehler", "handy.chat.err.schluessel"}}, "handy.chat.err.schluessel",
       false, 1},
      {"only blanks", "discord", "  \t ", Json{{"ok", true}}, "handy.chat.err.leer", false, 0},
      {"no path", "signal", "123:abc", Json{{"ok", true}}, "", false, 0},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    dienst = std::make_shared<attrappe::Dienst>();
    dienst->chat_antwort = f.antwort;
    cfg.objekt = Json::object();
    bauen();
    b->chat_oeffnen("telegram");
    b->chat_pruefen(f.weg, f.schluessel);
    EXPECT_EQ(b->chatFehler(), f.fehler);
    EXPECT_FALSE(b->chatArbeitet());
    EXPECT_EQ(cfg.objekt.contains(K_AKTIV), f.aktiv);
    EXPECT_EQ(dienst->chat_aufrufe.size(), f.aufrufe);
    EXPECT_EQ(uhr.laufende(), 0);
  }
}

TEST_F(BrueckeChat, CancelWatchdogAndCloseEndTheCheckAndDropItsLateGoodResult) {
  enum class Ende { Abbrechen, Wache, Schliessen };
  for (const Ende ende : {Ende::Abbrechen, Ende::Wache, Ende::Schliessen}) {
    SCOPED_TRACE(static_cast<int>(ende));
    Tor tor;
    dienst = std::make_shared<attrappe::Dienst>();
    dienst->beim_einrichten = [&] { tor.warten(); };
    cfg.objekt = Json::object();
    bauen(false);
    ergebnis_hoeren();
    b->chat_oeffnen("telegram");
    b->chat_pruefen("telegram", "123:abc");
    EXPECT_TRUE(b->chatArbeitet());
    tor.bis_erreicht();
    b->chat_pruefen("telegram", "456:def");
    EXPECT_EQ(dienst->chat_aufrufe.size(), 1u) << "one check at a time";
    if (ende == Ende::Abbrechen) b->chat_abbrechen();
    if (ende == Ende::Wache) uhr.vor(CHAT_WACHE_MS);
    if (ende == Ende::Schliessen) b->chat_schliessen();
    EXPECT_FALSE(b->chatArbeitet());
    EXPECT_EQ(b->chatFehler(), ende == Ende::Wache ? ERR_CHAT_ZEIT : "");
    EXPECT_EQ(b->chatDialog(), ende == Ende::Schliessen ? "" : "telegram");
    EXPECT_TRUE(dienst->letzter_abbruch->load()) << "the service's check is told before it returns";
    EXPECT_EQ(dienst->chat_aufrufe.back(), "abbrechen");
    EXPECT_EQ(uhr.laufende(), 0);
    tor.oeffnen();
    ergebnis_abwarten();
    EXPECT_EQ(b->chatFehler(), ende == Ende::Wache ? ERR_CHAT_ZEIT : "");
    EXPECT_FALSE(b->chatArbeitet());
  }
}

TEST_F(BrueckeChat, TheCancelFlagIsTheBridgesOwnSoAnEarlyCancelIsNotLost) {
  bauen(false);
  ergebnis_hoeren();
  Tor tor;
  // The worker has the flag before the service's check starts.
  dienst->beim_einrichten = [&] { tor.warten(); };
  b->chat_pruefen("discord", "schluessel");
  b->chat_abbrechen();
  tor.oeffnen();
  ergebnis_abwarten();
  ASSERT_NE(dienst->letzter_abbruch, nullptr);
  EXPECT_TRUE(dienst->letzter_abbruch->load());
}

TEST_F(BrueckeChat, RetryRemovalAndAnUnreadableStateAreQuiet) {
  auto fang = std::make_shared<testing::LogFang>();
  logging::get("quorvel.handy").add_handler(fang);
  dienst->chat["discord"] = Json{{"weg", "discord"}, {"schritt", "koppeln"}, {"zeit", true}};
  dienst->chat["telegram"] = TELEGRAM_KOPPELN;
  dienst->chat_zustand_wirft_telegram = true;
  bauen();
  b->chat_oeffnen("discord");
  EXPECT_EQ(b->chatTelegram(), (QVariantMap{{"weg", "telegram"}, {"schritt", "aus"}}));
  EXPECT_EQ(b->chatDiscord().value("schritt"), "koppeln");
  b->chat_pruefen("discord", " ");
  b->chat_nochmal("discord");
  EXPECT_EQ(b->chatFehler(), "");
  b->chat_pruefen("discord", " ");
  const int vorher = z.chat;
  b->chat_trennen("signal");
  EXPECT_EQ(b->chatFehler(), "");
  EXPECT_EQ(z.chat, vorher + 1) << "the cleared error reaches the dialog";
  b->chat_nochmal("signal");
  logging::get("quorvel.handy").remove_handler(fang);
  EXPECT_EQ(dienst->chat_aufrufe, (std::vector<std::string>{"nochmal discord", "trennen signal"}));
  for (const auto& zeile : fang->zeilen()) EXPECT_EQ(zeile, "[handy] Handy-Bruecke: Chat-Zustand");
  EXPECT_FALSE(fang->zeilen().empty());
}

TEST_F(BrueckeChat, OnlyTheTwoServicesLinksOpen) {
  bauen();
  platform::sim_shell_leeren();
  for (const char* url : {"https://t.me/BotFather", "https://discord.com/developers/applications",
                          "http://t.me/BotFather", "https://t.me.example.org/x", "HTTPS://DISCORD.COM/",
                          "https://discord.com", "https://evil.example/https://t.me/", ""}) {
    b->link_oeffnen(url);
  }
  EXPECT_EQ(platform::sim_shell_geoeffnet(),
            (std::vector<std::string>{"https://t.me/BotFather", "https://discord.com/developers/applications"}));
}

}  // namespace
}  // namespace quorvel::handy::bruecke
