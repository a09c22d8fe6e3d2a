#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include "core/crypto_store.h"
#include "core/sha256.h"
#include "fixture.h"

namespace quorvel::datensicherung {
namespace {

class Paket : public testing::Fixture {
 protected:
  // A record sealed by hand, for contents the packing would never make.
  static std::string lokal_aus_text(const std::string& text) {
    uLongf n = compressBound(static_cast<uLong>(text.size()));
    std::string z(n, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), 6);
    z.resize(n);
    return lokal_aus_roh(z);
  }
  static std::string lokal_aus_roh(const std::string& roh) {
    // The envelope of a local package around any bytes: seal a record and
    // swap its body through the same protection.
    auto blob = crypto_store::dpapi(platform::dpapi::as_bytes(roh), true,
                                    platform::dpapi::as_bytes("Quorvel-Sicherung-v1"));
    return std::string(MAGIC_LOKAL) + std::string(blob->begin(), blob->end());
  }
  static Json record(Json dateien) {
    Json p = {{"format", FORMAT}, {"version", 1}, {"dateien", dateien}};
    p["pruefsumme"] = sha256::hex(kanonisch(dateien));
    return p;
  }
  // A zlib stream of `mib` MiB of zeros, made piece by piece so the test
  // itself never holds the inflated bytes.
  static std::string nullen_gepackt(std::size_t mib) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    const std::string stueck(1 << 20, '\0');
    std::string out;
    char puffer[65536];
    for (std::size_t i = 0; i <= mib; ++i) {
      const bool letztes = i == mib;
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stueck.data()));
      z.avail_in = letztes ? 0 : static_cast<uInt>(stueck.size());
      do {
        z.next_out = reinterpret_cast<Bytef*>(puffer);
        z.avail_out = sizeof puffer;
        deflate(&z, letztes ? Z_FINISH : Z_NO_FLUSH);
        out.append(puffer, sizeof puffer - z.avail_out);
      } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
  }
  // The highest resident size of this process so far, in MiB.
  static long hoechster_speicher_mib() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss / 1024;
  }
  static std::string satz(const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "-";
  }
};

TEST_F(Paket, PasswordRulesInTheirOrder) {
  const std::string kurz = "Das Passwort braucht mindestens 8 Zeichen.";
  const std::string leicht = "Dieses Passwort ist zu leicht zu erraten.";
  const std::vector<std::pair<std::string, std::string>> faelle = {
      {"", kurz},
      {"1234567", kurz},
      {"aaaaaaaa", leicht},
      {"abababab", leicht},
      {"abcabcab", "-"},
      {"PassWort", leicht},
      {"Passwort1", leicht},
      {"passwort12", "-"},
      {"QWERTZ123", leicht},
      {"Quorvel123", leicht},
      {"87654321", leicht},
      {"aBcDeFgH", leicht},
      {"hgfedcba", leicht},
      {"12345679", "-"},
      {"12334567", "-"},
      {"3456789:;<", leicht},
      {"Aa1Aa1Aa", "-"},
      {"ÄäÄäÄäÄä", leicht},
  };
  for (const auto& [pw, erwartet] : faelle) {
    SCOPED_TRACE(pw);
    EXPECT_EQ(satz([&] { passwort_pruefen(pw); }), erwartet);
  }
  EXPECT_THROW(passwort_pruefen("aaaaaaaa"), PasswortZuLeicht);
  try {
    passwort_pruefen("kurz");
  } catch (const PasswortZuLeicht&) {
    ADD_FAILURE() << "the length comes first";
  } catch (const NichtMoeglich&) {
  }
}

TEST_F(Paket, ABuiltRecordCoversItsFilesAndSealsBothWays) {
  schreiben(daten() / "config.json", R"({"a": 1, "sicherung_hash": "alt", "telemetrie_optin": true})");
  schreiben(daten() / "discord_setup.json", "{kaputt");
  // Values that must hash the same after a trip through the package text.
  schreiben(daten() / "kopftraining.json",
            R"({"gross": 123456789012345678901234567890, "bruch": 0.1, "klein": 1e-7, "neg": -9223372036854775808,
                "u": 18446744073709551615, "text": "ü\u0000\"", "e": 1E400})");
  const Json p = paket_bauen("1.2.3", daten(), lokal());
  EXPECT_EQ(p["format"], FORMAT);
  EXPECT_EQ(p["app_version"], "1.2.3");
  EXPECT_EQ(p["erstellt"], "2026-03-01 09:00:00");
  EXPECT_EQ(p["dateien"]["config.json"], (Json{{"a", 1}}));
  EXPECT_TRUE(p["ausgelassen"]["discord_setup.json"].get<std::string>().starts_with("JsonFehler: "));
  EXPECT_EQ(p["nicht_dabei"].size(), 3u);
  ASSERT_TRUE(p["dateien"].contains("kopftraining.json")) << p["ausgelassen"].dump();
  EXPECT_EQ(inhalts_hash(p), sha256::hex(kanonisch(p["dateien"])));

  // The device's own keys never change the hash.
  weiter(3600);
  schreiben(daten() / "config.json", R"({"a": 1, "sicherung_hash": "neu"})");
  EXPECT_EQ(inhalts_hash(paket_bauen("", daten(), lokal())), inhalts_hash(p));

  const Json lokal_offen = auspacken(verpacken_lokal(p));
  EXPECT_EQ(lokal_offen, p);
  const std::string umzug = verpacken_umzug_mit(p, "Umzug-2026!", SCRYPT_EXP_MIN);
  EXPECT_EQ(auspacken(umzug, "Umzug-2026!"), p);
  EXPECT_NE(verpacken_umzug_mit(p, "Umzug-2026!", SCRYPT_EXP_MIN), umzug);

  // The same password typed decomposed opens it.
  const std::string zusammen = verpacken_umzug_mit(p, "Bär-Bär-Bär", SCRYPT_EXP_MIN);
  EXPECT_EQ(auspacken(zusammen, "Ba\u0308r-Ba\u0308r-Ba\u0308r"), p);

  EXPECT_TRUE(inhalts_hash(Json()).empty());
  EXPECT_TRUE(inhalts_hash(Json::object()).empty());
  EXPECT_EQ(paket_bauen("", daten() / "leer")["pruefsumme"], sha256::hex("{}"));
}

TEST_F(Paket, TheWrittenMovePackageUsesTheFullCost) {
  const Json p = record(Json{{"config.json", Json{{"a", 1}}}});
  const std::string paket = verpacken_umzug(p, "Umzug-2026!");
  ASSERT_GE(paket.size(), 49u);
  EXPECT_EQ(paket.substr(0, 4), "QVU1");
  EXPECT_EQ(static_cast<int>(paket[4]), 17);
  EXPECT_EQ(auspacken(paket, "Umzug-2026!"), p);
}

TEST_F(Paket, OpeningRefusesEachFaultWithItsSentence) {
  const Json p = record(Json{{"config.json", Json{{"a", 1}}}});
  const std::string gut = verpacken_umzug_mit(p, "Umzug-2026!", SCRYPT_EXP_MIN);
  const auto geaendert = [&](std::size_t stelle, char wert) {
    std::string s = gut;
    s[stelle] = wert;
    return s;
  };
  const auto gekippt = [&](std::size_t stelle) {
    std::string s = gut;
    s[stelle] = static_cast<char>(s[stelle] ^ 0x01);
    return s;
  };
  const std::string falsch = "Das Passwort stimmt nicht, oder die Datei wurde verändert.";
  const std::string keine = "Das ist keine Quorvel-Sicherung.";
  const std::string offen = "Die Sicherung ist beschädigt und lässt sich nicht öffnen.";
  Json neuer = p;
  neuer["version"] = 2;
  Json ohne_version = p;
  ohne_version.erase("version");
  Json version_text = p;
  version_text["version"] = "eins";
  Json version_liste = p;
  version_liste["version"] = Json::array({1});
  Json fremd = p;
  fremd["format"] = "anders";
  Json summe = p;
  summe["dateien"]["config.json"]["a"] = 2;

  struct Fall {
    std::string was;
    std::string daten;
    std::string passwort;
    std::string satz;
  };
  const std::vector<Fall> faelle = {
      {"48 bytes", gut.substr(0, 48), "Umzug-2026!", "Das Umzugspaket ist unvollständig."},
      {"49 bytes", gut.substr(0, 49), "Umzug-2026!", falsch},
      {"exponent 13", geaendert(4, 13), "Umzug-2026!", "Das Umzugspaket ist beschädigt."},
      {"exponent 21", geaendert(4, 21), "Umzug-2026!", "Das Umzugspaket ist beschädigt."},
      {"exponent 255", geaendert(4, static_cast<char>(255)), "Umzug-2026!", "Das Umzugspaket ist beschädigt."},
      {"exponent 15", geaendert(4, 15), "Umzug-2026!", falsch},
      {"salt", gekippt(7), "Umzug-2026!", falsch},
      {"nonce", gekippt(25), "Umzug-2026!", falsch},
      {"body", gekippt(40), "Umzug-2026!", falsch},
      {"tag", gekippt(gut.size() - 1), "Umzug-2026!", falsch},
      {"no password", gut, "", falsch},
      {"wrong password", gut, "Umzug-2027!", falsch},
      {"foreign magic", "ZIP1" + gut.substr(4), "", keine},
      {"empty", "", "", keine},
      {"move body as local", "QVS1" + gut.substr(4), "",
       "Diese Sicherung gehört einem anderen Windows-Benutzer oder einem anderen PC. Für einen Umzug braucht es "
       "ein Umzugspaket mit Passwort."},
      {"not zlib", lokal_aus_roh("kein zlib"), "", offen},
      {"not utf-8", lokal_aus_text("{\"format\": \"\xff\"}"), "", offen},
      {"not json", lokal_aus_text("{format"), "", offen},
      {"not an object", lokal_aus_text("[1]"), "", keine},
      {"other format", verpacken_lokal(fremd), "", keine},
      {"files not an object", lokal_aus_text(R"({"format": "quorvel-sicherung", "dateien": []})"), "", keine},
      {"newer", verpacken_lokal(neuer), "",
       "Diese Sicherung stammt aus einer neueren Quorvel-Version. Bitte Quorvel zuerst aktualisieren."},
      {"checksum", verpacken_lokal(summe), "", "Die Sicherung ist beschädigt (Prüfsumme stimmt nicht)."},
      {"no version", verpacken_lokal(ohne_version), "", "-"},
      {"version a word", verpacken_lokal(version_text), "", "Die Version der Sicherung ist nicht lesbar."},
      {"version a list", verpacken_lokal(version_liste), "", "Die Version der Sicherung ist nicht lesbar."},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    EXPECT_EQ(satz([&] { auspacken(f.daten, f.passwort); }), f.satz);
  }
  EXPECT_THROW(auspacken(gekippt(40), "Umzug-2026!"), PasswortFalsch);
  EXPECT_THROW(auspacken("QVU1", ""), PaketBeschaedigt);
  // An unreadable version is damage, so the user gets its sentence, not the generic one.
  EXPECT_THROW(auspacken(verpacken_lokal(version_text)), PaketBeschaedigt);
  EXPECT_THROW(auspacken(verpacken_lokal(version_liste)), PaketBeschaedigt);
}

TEST_F(Paket, ALocalPackageOpensOnlyForItsUserAndIsNeverWrittenPlain) {
  const Json p = record(Json{{"config.json", Json{{"a", 1}}}});
  const std::string bytes = verpacken_lokal(p);
  EXPECT_EQ(bytes.find("config.json"), std::string::npos);
  platform::dpapi::set_knob(platform::dpapi::Knob::AnotherUser);
  EXPECT_THROW(auspacken(bytes), NichtMoeglich);
  platform::dpapi::set_knob(platform::dpapi::Knob::NoDpapi);
  try {
    verpacken_lokal(p);
    ADD_FAILURE() << "sealed without protection";
  } catch (const NichtMoeglich& e) {
    EXPECT_STREQ(e.what(),
                 "Der Windows-Benutzerschutz ist nicht verfügbar. Es wird nichts unverschlüsselt gesichert.");
  }
}

TEST_F(Paket, ARecordThatInflatesBeyondTheBoundIsDamaged) {
  const Json p = record(Json{{"woerter_buch.jsonl", std::string(4 << 20, 'a')}});
  const std::string bytes = verpacken_lokal(p);
  EXPECT_LT(bytes.size(), 64u << 10);
  set_grenzen_fuer_tests({.datei = 1 << 30, .entpackt = 1 << 20});
  EXPECT_THROW(auspacken(bytes), PaketBeschaedigt);
  schreiben(work() / "gross.qvs", bytes);
  set_grenzen_fuer_tests({.datei = 1 << 10, .entpackt = 1 << 30});
  EXPECT_THROW(datei_lesen(work() / "gross.qvs"), NichtMoeglich);
  set_grenzen_fuer_tests({});
  EXPECT_EQ(auspacken(datei_lesen(work() / "gross.qvs")), p);
}

TEST_F(Paket, TheProductionBoundsRefuseABombWithoutItsMemory) {
  // Far below what the bounds used to allow: a quarter of a GiB and a little.
  EXPECT_LE(grenzen().entpackt, std::uint64_t{256} << 20);
  EXPECT_LE(grenzen().datei, grenzen().entpackt + (std::uint64_t{1} << 20));

  const std::string bombe = lokal_aus_roh(nullen_gepackt(300));
  ASSERT_LT(bombe.size(), 1u << 20);
  const long vorher = hoechster_speicher_mib();
  EXPECT_THROW(auspacken(bombe), PaketBeschaedigt);
  EXPECT_LT(hoechster_speicher_mib() - vorher, 64) << "the inflated bytes were held";

  // A sparse file of 5 GB costs no disk; it is refused before it is read.
  const fs::path gross = work() / "riesig.qvu";
  fs::create_directories(work());
  const int fd = ::open(gross.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{5} << 30), 0);
  ::close(fd);
  const long davor = hoechster_speicher_mib();
  EXPECT_THROW(datei_lesen(gross), NichtMoeglich);
  EXPECT_LT(hoechster_speicher_mib() - davor, 64) << "the file was read before it was refused";
}

TEST_F(Paket, ARecordNoOpeningWouldTakeIsNeverSealed) {
  set_grenzen_fuer_tests({.datei = 1 << 30, .entpackt = 1 << 16});
  const Json p = record(Json{{"woerter_buch.jsonl", std::string(1 << 17, 'a')}});
  EXPECT_THROW(verpacken_lokal(p), NichtMoeglich);
  EXPECT_THROW(verpacken_umzug_mit(p, "Umzug-2026!", SCRYPT_EXP_MIN), NichtMoeglich);
}

}  // namespace
}  // namespace quorvel::datensicherung
