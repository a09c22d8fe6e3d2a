#include "files/eingaenge/qt/eingaenge_bruecke.h"

#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QThread>

#include <chrono>
#include <future>
#include <thread>

#include "data_folders.h"
#include "einstellungen_im_speicher.h"
#include "gui_app.h"
#include "log_fang.h"
#include "test_files.h"

namespace quorvel::eingaenge::bruecke {
namespace {

using Json = nlohmann::ordered_json;
using testing::write_file;

// A menu service whose answers the test sets; einschalten and ausschalten
// move `an` only when they succeed.
struct FakeMenue : MenueDienst {
  std::optional<std::pair<std::string, std::string>> befehl = std::make_pair("\"/opt/q/Quorvel-Daza\"", "/opt/q/q.png");
  bool an = false;
  Befund ein{true, 12, {}}, aus{true, 12, {}};
  bool wirft_befehl = false, wirft_zustand = false, wirft_schalten = false;
  std::function<Befund()> abgleich = [] { return Befund{true, 0, {}}; };
  std::vector<std::string> ein_aufrufe;
  std::string abgleich_sprache;

  std::optional<std::pair<std::string, std::string>> programm_befehl() override {
    if (wirft_befehl) throw std::runtime_error("kaputt");
    return befehl;
  }
  bool zustand_an() override {
    if (wirft_zustand) throw std::runtime_error("kaputt");
    return an;
  }
  Befund einschalten(const std::string& basis, const std::string& symbol, const std::string& titel,
                     const std::string& sprache) override {
    if (wirft_schalten) throw std::runtime_error("kaputt");
    ein_aufrufe.push_back(basis + "|" + symbol + "|" + titel + "|" + sprache);
    if (ein.ok) an = true;
    return ein;
  }
  Befund ausschalten() override {
    if (wirft_schalten) throw std::runtime_error("kaputt");
    if (aus.ok) an = false;
    return aus;
  }
  std::string titel_fuer(const std::string& sprache) override { return "Umwandeln (" + sprache + ")"; }
  Befund abgleichen(bool, const std::string& sprache) override {
    abgleich_sprache = sprache;
    return abgleich();
  }
};

// Settings whose save can be made to fail.
class Einstellungen : public config::Einstellungen {
 public:
  testing::EinstellungenImSpeicher innen;
  bool save_scheitert = false;
  Json get(const std::string& key, const Json& vorgabe) const override { return innen.get(key, vorgabe); }
  void set(const std::string& key, const Json& wert) override { innen.set(key, wert); }
  std::error_code save() override {
    return save_scheitert ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
  }
};

class Bruecke : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    testing::gui_app();
    _zuruecksetzen();
    menue = std::make_shared<FakeMenue>();
    std::filesystem::create_directories(work());
  }
  void TearDown() override {
    _zuruecksetzen();
    DataFolderTest::TearDown();
  }
  std::unique_ptr<EingaengeBruecke> bauen(config::Einstellungen* cfg = nullptr, Teile teile = {}) {
    if (!teile.menue) teile.menue = menue;
    return std::make_unique<EingaengeBruecke>(nullptr, cfg, std::move(teile));
  }
  std::string datei(const std::string& name, const std::string& inhalt = "ID3 etwas Ton") {
    write_file(work() / name, inhalt);
    return (work() / name).string();
  }
  // Lets the reconciliation worker report; waits on its result, not on time.
  static void abholen_bis_fertig(EingaengeBruecke& b) {
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (b._rk_wartet() && std::chrono::steady_clock::now() < ende) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::shared_ptr<FakeMenue> menue;
};

// -- The surface the pages bind to --------------------------------------

TEST_F(Bruecke, PropertiesAreReadOnlyWithTheirTypeAndNotifySignal) {
  struct Eig {
    const char* name;
    const char* typ;
    const char* notify;  // nullptr: CONSTANT
  };
  const Eig tabelle[] = {
      {"offeneZahl", "int", "offeneGeaendert"},
      {"rechtsklickVerfuegbar", "bool", nullptr},
      {"rechtsklickAn", "bool", "rechtsklickGeaendert"},
      {"rechtsklickNachrichtKey", "QString", "rechtsklickGeaendert"},
      {"wachordnerPfad", "QString", "wachordnerGeaendert"},
      {"wachordnerAn", "bool", "wachordnerGeaendert"},
      {"wachordnerStatus", "QString", "wachordnerGeaendert"},
      {"wachordnerErledigt", "int", "wachordnerGeaendert"},
      {"wachordnerOffen", "int", "wachordnerGeaendert"},
      {"pcTonVerfuegbar", "bool", "pcTonGeaendert"},
      {"pcTonStatus", "QString", "pcTonGeaendert"},
      {"pcTonFehler", "QString", "pcTonGeaendert"},
      {"pcTonText", "QString", "pcTonTextGeaendert"},
      {"pcTonSaetze", "QVariantList", "pcTonTextGeaendert"},
      {"pcTonDauerS", "int", "pcTonGeaendert"},
      {"pcTonPegel", "double", "pcTonPegelGeaendert"},
      {"pcTonRueckstandS", "int", "pcTonGeaendert"},
  };
  const QMetaObject& mo = EingaengeBruecke::staticMetaObject;
  EXPECT_EQ(mo.propertyCount() - mo.propertyOffset(), static_cast<int>(std::size(tabelle)));
  for (const auto& e : tabelle) {
    SCOPED_TRACE(e.name);
    const int i = mo.indexOfProperty(e.name);
    ASSERT_GE(i, mo.propertyOffset());
    const QMetaProperty p = mo.property(i);
    EXPECT_STREQ(p.typeName(), e.typ);
    EXPECT_FALSE(p.isWritable());
    if (e.notify) {
      EXPECT_EQ(p.notifySignal().name(), QByteArray(e.notify));
      EXPECT_EQ(p.notifySignal().parameterCount(), 0);
    } else {
      EXPECT_TRUE(p.isConstant());
    }
  }
}

TEST_F(Bruecke, SignalsAndSlotsCarryTheirSignatures) {
  struct Methode {
    const char* signatur;
    QMetaMethod::MethodType art;
    const char* ergebnis;
  };
  const Methode tabelle[] = {
      {"dateienFuerUmwandler(QVariantList,QString)", QMetaMethod::Signal, "void"},
      {"offeneGeaendert()", QMetaMethod::Signal, "void"},
      {"rechtsklickGeaendert()", QMetaMethod::Signal, "void"},
      {"wachordnerGeaendert()", QMetaMethod::Signal, "void"},
      {"wachordnerDatei(QString,QString,QString)", QMetaMethod::Signal, "void"},
      {"pcTonGeaendert()", QMetaMethod::Signal, "void"},
      {"pcTonTextGeaendert()", QMetaMethod::Signal, "void"},
      {"pcTonPegelGeaendert()", QMetaMethod::Signal, "void"},
      {"pcTonFensterGewuenscht()", QMetaMethod::Signal, "void"},
      {"pcTonGespeichert(bool,QString,QString)", QMetaMethod::Signal, "void"},
      {"beimStart()", QMetaMethod::Slot, "void"},
      {"schliessen()", QMetaMethod::Slot, "void"},
      {"dateienAnnehmen(QVariantList,QString)", QMetaMethod::Slot, "QVariantMap"},
      {"dateienAnnehmen(QVariantList)", QMetaMethod::Slot, "QVariantMap"},
      {"offeneAbholen()", QMetaMethod::Slot, "QVariantList"},
      {"zwischenablageHatDateien()", QMetaMethod::Slot, "bool"},
      {"zwischenablageEinfuegen()", QMetaMethod::Slot, "QVariantMap"},
      {"rechtsklickSetzen(bool)", QMetaMethod::Slot, "bool"},
      {"wachordnerSetzen(QString)", QMetaMethod::Slot, "bool"},
      {"wachordnerEinschalten(bool)", QMetaMethod::Slot, "bool"},
      {"wachordnerVerlauf()", QMetaMethod::Slot, "QVariantList"},
      {"wachordnerJetztPruefen()", QMetaMethod::Slot, "void"},
      {"pcTonStarten()", QMetaMethod::Slot, "void"},
      {"pcTonStoppen()", QMetaMethod::Slot, "void"},
      {"pcTonSpeichern(bool)", QMetaMethod::Slot, "QVariantMap"},
      {"pcTonVerwerfen()", QMetaMethod::Slot, "void"},
      {"pcTonKopieren()", QMetaMethod::Slot, "void"},
      {"pcTonFensterZeigen()", QMetaMethod::Slot, "void"},
  };
  const QMetaObject& mo = EingaengeBruecke::staticMetaObject;
  for (const auto& m : tabelle) {
    SCOPED_TRACE(m.signatur);
    const int i = mo.indexOfMethod(m.signatur);
    ASSERT_GE(i, mo.methodOffset());
    EXPECT_EQ(mo.method(i).methodType(), m.art);
    EXPECT_STREQ(mo.method(i).typeName(), m.ergebnis);
    EXPECT_EQ(mo.method(i).access(), QMetaMethod::Public);
  }
}

TEST_F(Bruecke, AFreshBridgeReadsTheRestValues) {
  menue->an = true;  // the registry's state is read at construction
  auto b = bauen();
  const std::pair<const char*, QVariant> tabelle[] = {
      {"offeneZahl", 0},
      {"rechtsklickAn", true},
      {"rechtsklickNachrichtKey", QString()},
      {"wachordnerPfad", QString()},
      {"wachordnerAn", false},
      {"wachordnerStatus", QString("aus")},
      {"wachordnerErledigt", 0},
      {"wachordnerOffen", 0},
      {"pcTonStatus", QString("bereit")},
      {"pcTonFehler", QString()},
      {"pcTonText", QString()},
      {"pcTonSaetze", QVariantList()},
      {"pcTonDauerS", 0},
      {"pcTonPegel", 0.0},
      {"pcTonRueckstandS", 0},
  };
  for (const auto& [name, wert] : tabelle) {
    SCOPED_TRACE(name);
    EXPECT_EQ(b->property(name), wert);
  }
}

// -- Settings and language -----------------------------------------------

TEST_F(Bruecke, WithoutSettingsEveryKeyReadsItsDefaultAndNothingIsWritten) {
  auto fang = std::make_shared<testing::LogFang>();
  logging::get("quorvel.eingaenge").add_handler(fang);
  auto b = bauen();
  EXPECT_EQ(b->_cfg(K_WACH_AN, 7), Json(7));
  b->_cfg_set(K_WACH_AN, true);
  EXPECT_EQ(b->_cfg(K_WACH_AN, false), Json(false));
  logging::get("quorvel.eingaenge").remove_handler(fang);
  EXPECT_TRUE(fang->zeilen().empty());
}

TEST_F(Bruecke, AFailedSaveIsLoggedWithTheKeyAndTheValueStaysInMemory) {
  Einstellungen cfg;
  cfg.save_scheitert = true;
  auto fang = std::make_shared<testing::LogFang>();
  logging::get("quorvel.eingaenge").add_handler(fang);
  auto b = bauen(&cfg);
  b->_cfg_set(K_RECHTSKLICK, false);
  logging::get("quorvel.eingaenge").remove_handler(fang);
  EXPECT_EQ(cfg.get(K_RECHTSKLICK, true), Json(false));
  const auto zeilen = fang->zeilen();
  ASSERT_EQ(zeilen.size(), 1u);
  EXPECT_EQ(zeilen[0], "Eingänge: Einstellung eingaenge/rechtsklick nicht gespeichert");
}

TEST_F(Bruecke, TheStoredFolderIsReadAtConstruction) {
  Einstellungen cfg;
  cfg.innen.objekt[K_WACH_PFAD] = "/daten/eingang";
  EXPECT_EQ(bauen(&cfg)->wachordnerPfad(), "/daten/eingang");
}

TEST_F(Bruecke, LanguageIsTheStoredOneElseTheCurrentElseEnglish) {
  struct Fall {
    const char* gespeichert;
    std::function<std::string()> aktuell;
    const char* erwartet;
  };
  const Fall faelle[] = {
      {"fr", [] { return std::string("de"); }, "fr"},
      {"", [] { return std::string("de"); }, "de"},
      {"", [] { return std::string(); }, "en"},
      {"", []() -> std::string { throw std::runtime_error("weg"); }, "en"},
      {"", nullptr, "en"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.erwartet);
    Einstellungen cfg;
    cfg.innen.objekt["ui_language"] = f.gespeichert;
    EXPECT_EQ(bauen(&cfg, {.sprache = f.aktuell})->_sprache(), f.erwartet);
  }
}

TEST_F(Bruecke, AttachingTheRecognitionAlwaysAnnouncesThePcSoundAgain) {
  auto b = bauen();
  QSignalSpy spy(b.get(), &EingaengeBruecke::pcTonGeaendert);
  b->setze_erkennung({}, {}, {});
  b->setze_erkennung({}, {}, {});
  EXPECT_EQ(spy.count(), 2);
}

// -- Attaching and start work --------------------------------------------

TEST_F(Bruecke, OneBridgePerBackend) {
  QObject backend;
  auto* erste = bruecke_anhaengen(backend, nullptr, {.menue = menue});
  auto* zweite = bruecke_anhaengen(backend, nullptr, {.menue = menue});
  EXPECT_EQ(erste, zweite);
  EXPECT_EQ(backend.property("eingaenge_bruecke").value<QObject*>(), erste);
  EXPECT_EQ(dynamic_cast<ui_qml::eingaenge_bruecke::EingaengeBruecke*>(erste), erste);
}

TEST_F(Bruecke, WithTheWishOffTheStartWorkStartsNoReconciliation) {
  Einstellungen cfg;
  cfg.innen.objekt[K_RECHTSKLICK] = false;
  bool gefragt = false;
  menue->abgleich = [&] {
    gefragt = true;
    return Befund{true, 0, {}};
  };
  auto b = bauen(&cfg);
  b->_start_verzoegert();
  EXPECT_FALSE(b->_rk_wartet());
  b.reset();  // waits for a worker, were there one
  EXPECT_FALSE(gefragt);
}

TEST_F(Bruecke, ReconciliationResultsBecomeMessageKeys) {
  struct Fall {
    const char* name;
    std::function<Befund()> abgleich;
    const char* key;
  };
  const Fall faelle[] = {
      {"ok", [] { return Befund{true, 3, {}}; }, ""},
      {"kein_ziel", [] { return Befund{false, 0, "kein_ziel"}; }, "eingang_rechtsklick_ziel_fehlt"},
      {"anderer_grund", [] { return Befund{false, 2, "registry"}; }, "eingang_rechtsklick_fehler"},
      {"wirft", []() -> Befund { throw std::runtime_error("kaputt"); }, "eingang_rechtsklick_fehler"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    menue->abgleich = f.abgleich;
    Einstellungen cfg;
    cfg.innen.objekt["ui_language"] = "de";
    auto b = bauen(&cfg);  // no stored wish: on
    QSignalSpy gelesen(b.get(), &EingaengeBruecke::rechtsklickGeaendert);
    b->_start_verzoegert();
    EXPECT_TRUE(b->_rk_wartet());
    abholen_bis_fertig(*b);
    EXPECT_FALSE(b->_rk_wartet());
    EXPECT_EQ(b->rechtsklickNachrichtKey(), f.key);
    EXPECT_EQ(gelesen.count(), 1);
    EXPECT_EQ(menue->abgleich_sprache, "de");
  }
}

TEST_F(Bruecke, ATickBeforeTheResultLeavesTheTimerRunning) {
  std::promise<void> los;
  auto freigabe = los.get_future().share();
  menue->abgleich = [freigabe] {
    freigabe.wait();
    return Befund{true, 0, {}};
  };
  auto b = bauen();
  b->_start_verzoegert();
  b->_rk_abholen();
  EXPECT_TRUE(b->_rk_wartet());
  los.set_value();
  abholen_bis_fertig(*b);
  EXPECT_FALSE(b->_rk_wartet());
}

// -- The right-click switch ----------------------------------------------

TEST_F(Bruecke, SwitchingTable) {
  struct Fall {
    const char* name;
    bool an;
    bool befehl_da;
    Befund ergebnis;
    bool wirft;
    const char* key;
    std::optional<bool> wunsch;  // none: not stored
    bool rueckgabe;
  };
  const Fall faelle[] = {
      {"ein", true, true, {true, 12, {}}, false, "", true, true},
      {"aus", false, true, {true, 12, {}}, false, "", false, true},
      {"kein_programm", true, false, {true, 12, {}}, false, "eingang_rechtsklick_ziel_fehlt", std::nullopt, false},
      {"teilweise", true, true, {false, 3, {}}, false, "eingang_rechtsklick_teilweise", true, false},
      {"nichts_geschrieben", true, true, {false, 0, {}}, false, "eingang_rechtsklick_fehler", true, false},
      {"aus_unvollstaendig", false, true, {false, 0, {}}, false, "eingang_rechtsklick_fehler", false, false},
      {"wirft_beim_ein", true, true, {true, 12, {}}, true, "eingang_rechtsklick_fehler", true, false},
      {"wirft_beim_aus", false, true, {true, 12, {}}, true, "eingang_rechtsklick_fehler", false, true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    menue = std::make_shared<FakeMenue>();
    menue->an = !f.an;
    if (f.name == std::string("wirft_beim_aus")) menue->an = false;  // already off: the read matches the wish
    if (!f.befehl_da) menue->befehl.reset();
    menue->ein = menue->aus = f.ergebnis;
    menue->wirft_schalten = f.wirft;
    Einstellungen cfg;
    cfg.innen.objekt["ui_language"] = "fr";
    auto b = bauen(&cfg);
    QSignalSpy gelesen(b.get(), &EingaengeBruecke::rechtsklickGeaendert);
    EXPECT_EQ(b->rechtsklickSetzen(f.an), f.rueckgabe);
    EXPECT_EQ(b->rechtsklickNachrichtKey(), f.key);
    EXPECT_EQ(gelesen.count(), 1);
    if (f.wunsch) {
      EXPECT_EQ(cfg.get(K_RECHTSKLICK, nullptr), Json(*f.wunsch));
    } else {
      EXPECT_FALSE(cfg.innen.objekt.contains(K_RECHTSKLICK));
    }
  }
}

TEST_F(Bruecke, SwitchingOnNamesProgramIconAndTitleInTheInterfaceLanguage) {
  Einstellungen cfg;
  cfg.innen.objekt["ui_language"] = "fr";
  auto b = bauen(&cfg);
  ASSERT_TRUE(b->rechtsklickSetzen(true));
  ASSERT_EQ(menue->ein_aufrufe.size(), 1u);
  EXPECT_EQ(menue->ein_aufrufe[0], "\"/opt/q/Quorvel-Daza\"|/opt/q/q.png|Umwandeln (fr)|fr");
  EXPECT_TRUE(b->rechtsklickAn());
}

TEST_F(Bruecke, AFailingMenuServiceReadsAsOffAndUnavailable) {
  menue->wirft_zustand = true;
  menue->wirft_befehl = true;
  auto b = bauen();
  EXPECT_FALSE(b->rechtsklickAn());
  EXPECT_FALSE(b->rechtsklickVerfuegbar());
}

TEST_F(Bruecke, WithoutAMenuWriterTheSwitchIsUnavailableAndStoresNoWish) {
  Einstellungen cfg;
  EingaengeBruecke b(nullptr, &cfg);
  EXPECT_FALSE(b.rechtsklickVerfuegbar());
  EXPECT_FALSE(b.rechtsklickSetzen(true));
  EXPECT_EQ(b.rechtsklickNachrichtKey(), "eingang_rechtsklick_ziel_fehlt");
  EXPECT_FALSE(cfg.innen.objekt.contains(K_RECHTSKLICK));
}

}  // namespace
}  // namespace quorvel::eingaenge::bruecke
