#include "app/engines/engine_meldungen.h"

#include <gtest/gtest.h>

#include "app/verdrahtung/nachbarn.h"
#include "app_test_support.h"
#include "dictation/engines/fehlerart.h"
#include "models/downloader/netz.h"
#include "watch/fehlermelder.h"

namespace quorvel::start {
namespace {

namespace dl = downloader;

template <class E>
std::exception_ptr fehler(E e) {
  return std::make_exception_ptr(std::move(e));
}

// Texts as "key|name=value|..." so each case shows which sentence it got
// and what was filled in.
class EngineMeldungen : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    auto& ui = verdrahtung::nachbarn::alle().oberflaeche;
    ui.t = [this](const std::string& key, const verdrahtung::nachbarn::Texte& werte) {
      if (auto it = karte.find(key); it != karte.end()) return it->second;
      std::string s = key;
      for (const auto& [k, v] : werte) s += "|" + k + "=" + v;
      return s;
    };
    ui.hat = [this](const std::string& key) { return karte.count(key) > 0; };
    dl::set_probe([this](const std::string&, int, double) { return online; });
  }
  void TearDown() override {
    dl::set_probe({});
    StartTest::TearDown();
  }
  std::map<std::string, std::string> karte;
  bool online = true;
};

TEST_F(EngineMeldungen, DownloadTextByReasonAndConnection) {
  struct Fall {
    std::exception_ptr exc;
    bool online;
    std::string text;
  };
  const Fall faelle[] = {
      {fehler(dl::DownloadError("x", dl::GRUND_NETZ)), true, "main.err.model_abriss|id=e7"},
      {fehler(dl::DownloadError("x", dl::GRUND_NETZ)), false, "main.err.model_offline|id=e7"},
      {fehler(dl::DownloadError("x", dl::GRUND_UNVOLLSTAENDIG)), false, "main.err.model_offline|id=e7"},
      {fehler(dl::DownloadError("x", dl::GRUND_BESCHAEDIGT)), false, "main.err.model_beschaedigt|id=e7"},
      {fehler(dl::DownloadError("x", dl::GRUND_SCHREIBFEHLER)), true, "main.err.model_gesperrt|id=e7"},
      {fehler(dl::DownloadError("x", dl::GRUND_UNBEKANNT)), true, "main.err.model_load_grund|id=e7"},
      {fehler(dl::DownloadError("x", dl::GRUND_PLATTE_VOLL, 1'000'001, 5)), true, "main.err.model_platte|id=e7|mb=2"},
      {fehler(dl::DownloadError("x", dl::GRUND_PLATTE_VOLL)), true, "main.err.model_platte|id=e7|mb=4000"},
      {fehler(app_engines::ParakeetAbsage("  Brimo versteht Japanisch nicht. ", dl::GRUND_ABGELEHNT)), true,
       "Brimo versteht Japanisch nicht."},
      {fehler(app_engines::ParakeetAbsage(" ", dl::GRUND_ABGELEHNT)), true, "main.err.model_abgelehnt|id=e7"},
      {fehler(std::logic_error("?")), true, "main.err.model_load_grund|id=e7"},
  };
  for (const auto& f : faelle) {
    online = f.online;
    EXPECT_EQ(app_engines::_download_meldung(f.exc, "e7"), f.text);
  }
}

// A name that did not resolve: the sentence names the address that was
// tried and says whether the line or only that name is missing, also when
// the failure reaches the text as the cause of another.
TEST_F(EngineMeldungen, ANameThatDidNotResolveIsNamedWithTheAddress) {
  const auto name = [](std::string_view lage) {
    dl::DownloadError e("x", dl::GRUND_NETZ);
    e.adresse = "releases.quorvel.example";
    e.lage = lage;
    return e;
  };
  const std::pair<std::exception_ptr, std::string> faelle[] = {
      {fehler(name(dl::LAGE_KEIN_NETZ)), "main.err.model_offline_adresse|adresse=releases.quorvel.example|id=e7"},
      {fehler(name(dl::LAGE_ZIEL_GESPERRT)), "main.err.model_name|adresse=releases.quorvel.example|id=e7"},
      {fehler(name(dl::LAGE_ZIEL_DA)), "main.err.model_name_kurz|adresse=releases.quorvel.example|id=e7"},
      {fehler(dl::DownloadError("y", dl::GRUND_NETZ, 0, 0, fehler(name(dl::LAGE_ZIEL_GESPERRT)))),
       "main.err.model_name|adresse=releases.quorvel.example|id=e7"},
  };
  for (const auto& [exc, text] : faelle) EXPECT_EQ(app_engines::_download_meldung(exc, "e7"), text);
}

TEST_F(EngineMeldungen, ParakeetCardSentence) {
  karte = {{"set.pk.err.netz", "Die Verbindung brach ab."}, {"set.pk.err.platte", "Bitte etwa {mb} MB freigeben ({mb})."}};
  auto& pk = verdrahtung::nachbarn::alle().parakeet;
  pk.platzbedarf_mb = [] { return 716.4; };
  EXPECT_EQ(app_engines::_parakeet_grund_satz(std::string(dl::GRUND_NETZ)), "Die Verbindung brach ab.");
  EXPECT_EQ(app_engines::_parakeet_grund_satz(std::string(dl::GRUND_PLATTE_VOLL)), "Bitte etwa 716 MB freigeben (716).");
  for (const std::optional<std::string>& ohne : {std::optional<std::string>(), std::optional<std::string>(""),
                                                 std::optional<std::string>("quatsch"),
                                                 std::optional<std::string>(std::string(dl::GRUND_SERVER))}) {
    EXPECT_EQ(app_engines::_parakeet_grund_satz(ohne), "") << ohne.value_or("<none>");
  }
  pk.platzbedarf_mb = [] { return 0.0; };
  EXPECT_EQ(app_engines::_parakeet_grund_satz(std::string(dl::GRUND_PLATTE_VOLL)), "");
  pk.platzbedarf_mb = []() -> double { throw std::runtime_error("unbekannt"); };
  EXPECT_EQ(app_engines::_parakeet_grund_satz(std::string(dl::GRUND_PLATTE_VOLL)), "");
}

TEST_F(EngineMeldungen, StartTextPassesOnlyTheEnginesOwnSentence) {
  EXPECT_EQ(app_engines::_engine_start_meldung(fehler(std::runtime_error(" Die Visual C++ Laufzeit fehlt. ")), "e1"),
            "main.err.model_load|err=Die Visual C++ Laufzeit fehlt.");
  EXPECT_EQ(app_engines::_engine_start_meldung(fehler(std::runtime_error(" \n ")), "e1"), "main.err.model_load|err=Fehler e1");
  EXPECT_EQ(app_engines::_engine_start_meldung(fehler(engines::DateiFehlt("/pfad/whisper-server")), "e1"),
            "main.err.model_load|err=Fehler e1");
  EXPECT_EQ(app_engines::_engine_start_meldung(fehler(std::invalid_argument("intern")), "e1"), "main.err.model_load|err=Fehler e1");
  EXPECT_EQ(app_engines::_engine_start_meldung(std::make_exception_ptr(42), "e1"), "main.err.model_load|err=Fehler e1");
}

TEST_F(EngineMeldungen, CodeOfEachFailure) {
  ASSERT_TRUE(fehlermelder::einrichten(appdata()));
  const std::pair<std::exception_ptr, const char*> faelle[] = {
      {fehler(engines::CodeFehler("A-106", "zu wenig Speicher")), "A-106"},
      {fehler(engines::CodeFehler("A-105", "anderes")), "E-201"},
      {fehler(engines::DateiFehlt("/x")), "E-100"},
      {fehler(dl::DownloadError("x", dl::GRUND_NICHT_DA)), "E-101"},
      {fehler(dl::DownloadError("x", dl::GRUND_ABGELEHNT)), "E-101"},
      {fehler(dl::DownloadError("x", dl::GRUND_NETZ)), "E-102"},
      {fehler(dl::DownloadError("x", dl::GRUND_UNVOLLSTAENDIG)), "E-103"},
      {fehler(dl::DownloadError("x", dl::GRUND_PLATTE_VOLL)), "E-104"},
      {fehler(dl::DownloadError("x", dl::GRUND_SERVER)), "E-301"},
      {fehler(dl::DownloadError("x", "")), "E-301"},
      {fehler(std::runtime_error("Visual C++ fehlt; did not get ready in time")), "E-202"},
      {fehler(std::runtime_error("Server wurde nicht rechtzeitig bereit")), "E-204"},
      {fehler(std::runtime_error("Server Did not get ready in time")), "E-201"},
      {fehler(std::runtime_error("Absturz")), "E-201"},
  };
  for (const auto& [exc, code] : faelle) EXPECT_EQ(app_engines::_engine_code(exc), code) << code;
  EXPECT_TRUE(fehlermelder::ausstehend().empty()) << "only an error of no known kind is reported";

  EXPECT_EQ(app_engines::_engine_code(fehler(std::invalid_argument("geheimer Text"))), "E-901");
  auto berichte = fehlermelder::ausstehend();
  fehlermelder::beenden();
  ASSERT_EQ(berichte.size(), 1u);
  EXPECT_EQ(berichte[0].kennung.rfind("ausnahme:E901:", 0), 0u) << berichte[0].kennung;
  EXPECT_EQ(berichte[0].kennung.find("geheim"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::start
