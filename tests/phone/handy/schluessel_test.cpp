#include "phone/handy/schluessel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>
#include <unistd.h>

#include "core/atomic_file.h"
#include "core/json_text.h"
#include "data_folders.h"
#include "phone/handy/krypto.h"
#include "platform/data_protection.h"
#include "test_files.h"

namespace quorvel::handy::schluessel {
namespace {
namespace fs = std::filesystem;
using platform::dpapi::Knob;

Bytes hex(std::string_view h) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}

std::string meldung_von(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<keine Ausnahme>";
}

TEST(B64u, RefusesEveryNonCanonicalFormWithItsMessage) {
  const struct {
    std::string eingabe;
    std::optional<std::size_t> laenge;
    std::string meldung;
  } faelle[] = {
      {"A", {}, "kein Base64url"},
      {"AB", {}, "nicht kanonisch"},
      {"AA=", {}, "unzulaessige Zeichen"},
      {"AA==", {}, "unzulaessige Zeichen"},
      {"A A", {}, "unzulaessige Zeichen"},
      {"AA\n", {}, "unzulaessige Zeichen"},
      {"ab+/", {}, "unzulaessige Zeichen"},
      {"\xC3\xA4" "AA", {}, "unzulaessige Zeichen"},
      {std::string(22, 'A'), 32, "Laenge 16 statt 32"},
      {"", 1, "Laenge 0 statt 1"},
      {std::string(B64U_MAX_ZEICHEN + 1, '='), {}, "kein Text"},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(meldung_von([&] { b64u_zurueck(f.eingabe, f.laenge); }), f.meldung) << f.eingabe.substr(0, 10);
    EXPECT_THROW(b64u_zurueck(f.eingabe, f.laenge), std::invalid_argument);
  }
}

TEST(B64u, RoundTripsAndKeepsTheLengthRule) {
  EXPECT_EQ(b64u(Bytes(16, '\0')), std::string(22, 'A'));
  EXPECT_EQ(b64u_zurueck(std::string(22, 'A'), 16), Bytes(16, '\0'));
  EXPECT_EQ(b64u_zurueck(""), "");
  EXPECT_EQ(b64u_zurueck("AA"), Bytes(1, '\0'));
  EXPECT_EQ(b64u("\xfb\xff"), "-_8");
  for (std::size_t n = 0; n < 40; ++n) {
    const Bytes b = krypto::zufall(n);
    const std::string t = b64u(b);
    const std::size_t rest[] = {0, 2, 3};
    EXPECT_EQ(t.size(), 4 * (n / 3) + rest[n % 3]);
    EXPECT_EQ(b64u_zurueck(t, n), b);
  }
  const std::string grenze(B64U_MAX_ZEICHEN, 'A');
  EXPECT_EQ(b64u_zurueck(grenze).size(), 750'000u);
}

class PhoneFiles : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    platform::dpapi::set_knob(Knob::Works);
    atomic_file::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  fs::path basis() const { return work() / "basis"; }
  fs::path pc_datei() const { return basis() / "handy" / "pc.bin"; }
  std::vector<std::string> dateien() const {
    std::vector<std::string> namen;
    if (!fs::exists(basis() / "handy")) return namen;
    for (const auto& e : fs::directory_iterator(basis() / "handy")) namen.push_back(e.path().filename().string());
    return namen;
  }
  void lege_pc_bin(const std::string& klartext) { testing::write_file(pc_datei(), schuetzen(klartext)); }
};

TEST_F(PhoneFiles, ProtectionFailuresAreTheirOwnErrors) {
  const Bytes blob = schuetzen("geheim");
  EXPECT_EQ(entschuetzen(blob), "geheim");
  EXPECT_NE(blob.find("geheim"), 0u);
  // Another entropy (no entropy at all here) never opens.
  const auto fremd = platform::dpapi::protect(platform::dpapi::as_bytes("geheim"));
  EXPECT_EQ(meldung_von([&] { entschuetzen(Bytes(fremd.value.begin(), fremd.value.end())); }),
            "Datei laesst sich nicht entschluesseln (fremdes Profil?)");
  platform::dpapi::set_knob(Knob::NoDpapi);
  EXPECT_EQ(meldung_von([] { schuetzen("x"); }), "Windows-DPAPI fehlt: Geheimnisse werden nicht im Klartext abgelegt");
  EXPECT_EQ(meldung_von([&] { entschuetzen(blob); }), "Windows-DPAPI fehlt: Datei nicht lesbar");
  platform::dpapi::set_knob(Knob::Refuses);
  EXPECT_EQ(meldung_von([] { schuetzen("x"); }), "Windows-DPAPI hat das Verschluesseln abgelehnt");
  EXPECT_THROW(entschuetzen(blob), SchluesselFehler);
}

TEST_F(PhoneFiles, AtomicWriteCreatesTheFolderAndLeavesNoPartialFile) {
  const fs::path ziel = basis() / "a" / "b" / "datei.json";
  EXPECT_EQ(handy_ordner(basis() / "gibt_es_nicht"), basis() / "gibt_es_nicht" / "handy");
  EXPECT_FALSE(fs::exists(basis() / "gibt_es_nicht"));
  schreibe_atomar(ziel, "eins");
  schreibe_atomar(ziel, "zwei");
  EXPECT_EQ(testing::read_file(ziel), "zwei");
  EXPECT_EQ(std::distance(fs::directory_iterator(ziel.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(PhoneFiles, AtomicWriteRetriesARefusedRenameSixTimesThenGivesUp) {
  const fs::path ziel = basis() / "datei";
  schreibe_atomar(ziel, "alt");
  std::vector<std::string> teile;
  atomic_file::set_fault_injector([&](atomic_file::Step schritt, const fs::path& pfad) -> std::error_code {
    if (schritt != atomic_file::Step::Rename) return {};
    for (const auto& e : fs::directory_iterator(pfad.parent_path())) {
      if (e.path() != pfad) teile.push_back(e.path().filename().string());
    }
    return std::make_error_code(std::errc::permission_denied);
    return {};
  });
  std::vector<double> pausen;
  SchreibOptionen optionen{.schlafen = [&](double s) { pausen.push_back(s); }};
  try {
    schreibe_atomar(ziel, "neu", optionen);
    FAIL() << "kein Fehler";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::permission_denied);
  }
  EXPECT_EQ(pausen, (std::vector<double>{0.05, 0.1, 0.15000000000000002, 0.2, 0.25}));
  EXPECT_EQ(testing::read_file(ziel), "alt");
  EXPECT_EQ(std::distance(fs::directory_iterator(basis()), fs::directory_iterator()), 1);
  ASSERT_EQ(teile.size(), 6u);
  const std::string praefix = "datei." + std::to_string(::getpid()) + ".";
  EXPECT_EQ(teile[0].rfind(praefix, 0), 0u) << teile[0];
  EXPECT_EQ(teile[0].size(), praefix.size() + 8 + 4) << teile[0];
  EXPECT_EQ(teile[0].substr(teile[0].size() - 4), ".tmp");

  // Any other failure ends at once; a refusal that clears succeeds.
  pausen.clear();
  int rest = 2;
  atomic_file::set_fault_injector([&](atomic_file::Step schritt, const fs::path&) -> std::error_code {
    if (schritt == atomic_file::Step::Rename && rest-- > 0) return std::make_error_code(std::errc::device_or_resource_busy);
    return {};
  });
  schreibe_atomar(ziel, "neu", optionen);
  EXPECT_EQ(testing::read_file(ziel), "neu");
  EXPECT_EQ(pausen.size(), 2u);
  atomic_file::set_fault_injector([&](atomic_file::Step schritt, const fs::path&) -> std::error_code {
    return schritt == atomic_file::Step::Write ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
  });
  pausen.clear();
  EXPECT_THROW(schreibe_atomar(ziel, "voll", optionen), std::system_error);
  EXPECT_TRUE(pausen.empty());
  EXPECT_EQ(testing::read_file(ziel), "neu");
}

TEST_F(PhoneFiles, FirstCallCreatesTheKeyAndLaterCallsReadItUnchanged) {
  const PcSchluessel erst = lade_oder_erzeuge(basis());
  const std::string datei = testing::read_file(pc_datei());
  const PcSchluessel wieder = lade_oder_erzeuge(basis());
  EXPECT_EQ(erst, wieder);
  EXPECT_EQ(testing::read_file(pc_datei()), datei);
  EXPECT_EQ(wieder.pub, oeffentlich_zu(wieder.priv));
  EXPECT_EQ(dateien(), std::vector<std::string>{"pc.bin"});

  const std::string klar = entschuetzen(datei);
  EXPECT_EQ(klar.size(), 96u);
  EXPECT_EQ(klar, R"({"v":1,"pc_priv":")" + b64u(erst.priv) + R"(","pc_id":")" + erst.pc_id + R"("})");
  EXPECT_EQ(b64u_zurueck(erst.pc_id, 16).size(), 16u);

  const std::string t = text(erst);
  EXPECT_EQ(t, "PcSchluessel(pc_id='" + erst.pc_id + "', pub='" + b64u(erst.pub) + "')");
  EXPECT_EQ(t.find(b64u(erst.priv)), std::string::npos);
}

TEST_F(PhoneFiles, TwoFirstStartsEndWithOneKey) {
  // Both threads may find no file; the one that publishes second must read
  // the first one's key instead of replacing it.
  std::optional<PcSchluessel> a, b;
  std::thread t1([&] { a = lade_oder_erzeuge(basis()); });
  std::thread t2([&] { b = lade_oder_erzeuge(basis()); });
  t1.join();
  t2.join();
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(lade_oder_erzeuge(basis()), *a);
}

TEST_F(PhoneFiles, ALostRaceForTheFirstKeyReadsTheWinnersFile) {
  const PcSchluessel sieger = lade_oder_erzeuge(basis());
  const std::string blob = testing::read_file(pc_datei());
  fs::remove(pc_datei());
  // The other start publishes its key just before ours is renamed into place.
  atomic_file::set_fault_injector([&](atomic_file::Step schritt, const fs::path&) -> std::error_code {
    if (schritt == atomic_file::Step::Rename && !fs::exists(pc_datei())) testing::write_file(pc_datei(), blob);
    return {};
  });
  EXPECT_EQ(lade_oder_erzeuge(basis()), sieger);
  EXPECT_EQ(testing::read_file(pc_datei()), blob);
  EXPECT_EQ(dateien(), std::vector<std::string>{"pc.bin"});
}

TEST_F(PhoneFiles, WithoutProtectionNothingIsWritten) {
  for (Knob knob : {Knob::NoDpapi, Knob::Refuses}) {
    platform::dpapi::set_knob(knob);
    EXPECT_THROW(lade_oder_erzeuge(basis()), SchluesselFehler);
    EXPECT_TRUE(dateien().empty());
  }
  platform::dpapi::set_knob(Knob::NoDpapi);
  EXPECT_EQ(meldung_von([&] { lade_oder_erzeuge(basis()); }),
            "Windows-DPAPI fehlt: Geheimnisse werden nicht im Klartext abgelegt");
}

TEST_F(PhoneFiles, AnUnusableKeyFileRaisesAndStaysAsItIs) {
  const std::string priv = b64u(Bytes(32, '\x11'));
  const std::string id = b64u(Bytes(16, '\x22'));
  const struct {
    const char* fall;
    std::string klartext;
    std::string meldung;
  } faelle[] = {
      {"version 2", R"({"v":2,"pc_priv":")" + priv + R"(","pc_id":")" + id + R"("})",
       "unbekannte Fassung der Schluesseldatei: 2"},
      {"no version", R"({"pc_priv":")" + priv + R"(","pc_id":")" + id + R"("})",
       "unbekannte Fassung der Schluesseldatei: fehlt"},
      {"key members before the version", R"({"v":2,"pc_id":")" + id + R"("})",
       "Schluesseldatei unbrauchbar: fehlendes_feld"},
      {"31-byte key", R"({"v":1,"pc_priv":")" + b64u(Bytes(31, 'a')) + R"(","pc_id":")" + id + R"("})",
       "Schluesseldatei unbrauchbar: wert_abgelehnt"},
      {"key not a string", R"({"v":1,"pc_priv":5,"pc_id":")" + id + R"("})",
       "Schluesseldatei unbrauchbar: wert_abgelehnt"},
      {"id with padding", R"({"v":1,"pc_priv":")" + priv + R"(","pc_id":")" + id + R"(=="})",
       "Schluesseldatei unbrauchbar: wert_abgelehnt"},
      {"version as text", R"({"v":"1","pc_priv":")" + priv + R"(","pc_id":")" + id + R"("})",
       "Schluesseldatei unbrauchbar: wert_abgelehnt"},
      {"version as fraction", R"({"v":1.0,"pc_priv":")" + priv + R"(","pc_id":")" + id + R"("})",
       "Schluesseldatei unbrauchbar: wert_abgelehnt"},
      {"version true", R"({"v":true,"pc_priv":")" + priv + R"(","pc_id":")" + id + R"("})",
       "Schluesseldatei unbrauchbar: wert_abgelehnt"},
      {"version null", R"({"v":null,"pc_priv":")" + priv + R"(","pc_id":")" + id + R"("})",
       "Schluesseldatei unbrauchbar: falscher_typ"},
      {"array", R"([1,2])", "Schluesseldatei unbrauchbar: falscher_typ"},
      {"not json", "{v:1}", "Schluesseldatei unbrauchbar: kein_json"},
      {"byte-order mark", "\xEF\xBB\xBF{}", "Schluesseldatei unbrauchbar: kein_json"},
      {"not utf-8", "{\"v\":\"\xC0\xAF\"}", "Schluesseldatei unbrauchbar: kein_utf8"},
  };
  for (const auto& f : faelle) {
    lege_pc_bin(f.klartext);
    const std::string vorher = testing::read_file(pc_datei());
    EXPECT_EQ(meldung_von([&] { lade_oder_erzeuge(basis()); }), f.meldung) << f.fall;
    EXPECT_EQ(testing::read_file(pc_datei()), vorher) << f.fall;
    EXPECT_EQ(dateien(), std::vector<std::string>{"pc.bin"}) << f.fall;
  }
}

TEST_F(PhoneFiles, AKeyFileOfAnotherProfileOrOneThatCannotBeReadIsKept) {
  testing::write_file(pc_datei(), "kaputt");
  EXPECT_EQ(meldung_von([&] { lade_oder_erzeuge(basis()); }), "Datei laesst sich nicht entschluesseln (fremdes Profil?)");
  EXPECT_EQ(testing::read_file(pc_datei()), "kaputt");
  platform::dpapi::set_knob(Knob::NoDpapi);
  EXPECT_EQ(meldung_von([&] { lade_oder_erzeuge(basis()); }), "Windows-DPAPI fehlt: Datei nicht lesbar");
  platform::dpapi::set_knob(Knob::Works);
  fs::remove(pc_datei());
  fs::create_directories(pc_datei());
  try {
    lade_oder_erzeuge(basis());
    FAIL();
  } catch (const SchluesselFehler& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Schluesseldatei unbrauchbar: lesefehler", 0), 0u) << e.what();
    EXPECT_THROW(std::rethrow_if_nested(e), std::system_error);
  }
  EXPECT_TRUE(fs::is_directory(pc_datei()));
}

TEST(Krypto, PublishedVectors) {
  // RFC 7748 section 6.1.
  const Bytes a_priv = hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  const Bytes b_priv = hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
  EXPECT_EQ(oeffentlich_zu(a_priv), hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
  EXPECT_EQ(oeffentlich_zu(b_priv), hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"));
  EXPECT_EQ(krypto::x25519(a_priv, oeffentlich_zu(b_priv)),
            hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"));
  // RFC 5869 test cases 1 and 3 (the latter without salt and info).
  const Bytes ikm(22, '\x0b');
  EXPECT_EQ(krypto::hkdf_sha256(ikm, hex("000102030405060708090a0b0c"), hex("f0f1f2f3f4f5f6f7f8f9"), 42),
            hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"));
  EXPECT_EQ(krypto::hkdf_sha256(ikm, "", "", 42),
            hex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"));
  // RFC 4231 test case 2.
  EXPECT_EQ(krypto::hmac_sha256("Jefe", "what do ya want for nothing?"),
            hex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

TEST(Ableitung, BothSidesAgreeOnKAndTheTokenIsPartOfIt) {
  const Paar pc = neues_paar();
  const Paar handy = neues_paar();
  const Bytes token = Bytes(16, '\x01');
  const Bytes k = leite_k(pc.priv, handy.pub, token);
  EXPECT_EQ(k.size(), 32u);
  EXPECT_EQ(leite_k(handy.priv, pc.pub, token), k);
  EXPECT_EQ(krypto::hkdf_sha256(krypto::x25519(handy.priv, pc.pub), token, INFO, 32), k);
  EXPECT_NE(leite_k(pc.priv, handy.pub, Bytes(16, '\x02')), k);

  const Bytes einwurf = leite_einwurf(k);
  EXPECT_NE(einwurf, k);
  EXPECT_EQ(einwurf, krypto::hkdf_sha256(k, Bytes(32, '\0'), INFO_EINWURF, 32));
  EXPECT_EQ(beweis(k, ""), krypto::hmac_sha256(k, BEWEIS_LABEL));
  EXPECT_EQ(beweis(k, "abc"), krypto::hmac_sha256(k, std::string(BEWEIS_LABEL) + "abc"));
  EXPECT_THROW(beweis(k, "\xC3\xA4"), std::invalid_argument);
}

TEST(Ableitung, WrongLengthsAndSmallOrderKeysAreRefused) {
  const Paar p = neues_paar();
  const struct {
    Bytes priv, pub, token;
  } faelle[] = {{p.priv, p.pub, Bytes(15, 'x')}, {p.priv, Bytes(33, 'x'), Bytes(16, 'x')}, {Bytes(31, 'x'), p.pub, Bytes(16, 'x')}};
  for (const auto& f : faelle) EXPECT_EQ(meldung_von([&] { leite_k(f.priv, f.pub, f.token); }), "falsche Schluessellaenge");
  // Small-order points give an all-zero shared secret.
  Bytes eins(32, '\0');
  eins[0] = 1;
  for (const Bytes& klein : {Bytes(32, '\0'), eins}) {
    EXPECT_THROW(leite_k(p.priv, klein, Bytes(16, 'x')), std::invalid_argument);
  }
  EXPECT_EQ(meldung_von([] { leite_einwurf(Bytes(31, 'x')); }), "K muss 32 Byte lang sein");
  EXPECT_THROW(oeffentlich_zu(Bytes(31, 'x')), std::invalid_argument);
}

TEST(Ableitung, TheFrozenVectorsForThePhoneSideStillHold) {
  const auto v = json_text::parse(testing::read_file(fs::path(QUORVEL_TEST_SOURCE_ROOT) / "tests/phone/daten/schluessel_vektoren.json"));
  const auto h = [&](const char* name) { return hex(v.at(name).get<std::string>()); };
  EXPECT_EQ(v.at("info").get<std::string>(), INFO);
  EXPECT_EQ(v.at("info_einwurf").get<std::string>(), INFO_EINWURF);
  EXPECT_EQ(v.at("beweis_label").get<std::string>(), BEWEIS_LABEL);
  EXPECT_EQ(oeffentlich_zu(h("pc_priv")), h("pc_pub"));
  EXPECT_EQ(oeffentlich_zu(h("geraet_priv")), h("geraet_pub"));
  const Bytes k = leite_k(h("pc_priv"), h("geraet_pub"), h("token"));
  EXPECT_EQ(k, h("k"));
  EXPECT_EQ(leite_k(h("geraet_priv"), h("pc_pub"), h("token")), k);
  EXPECT_EQ(beweis(k, v.at("geraet_id").get<std::string>()), h("beweis"));
  EXPECT_EQ(leite_einwurf(k), h("einwurf"));
}

}  // namespace
}  // namespace quorvel::handy::schluessel
