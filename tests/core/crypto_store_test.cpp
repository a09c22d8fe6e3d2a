#include "core/crypto_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/crypto_store_intern.h"
#include "core/file_ops.h"
#include "core/kaputt_sicherung.h"
#include "data_folders.h"
#include "test_files.h"

namespace quorvel::crypto_store {
namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;
using testing::read_file;
using testing::write_file;

class CryptoStore : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    file_ops::set_fault_injector({});
    atomic_file::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  fs::path datei(const std::string& name = "history-max.json") { return work() / name; }
  // The file form of an older version: the header and a blob made under the fixed entropy alone.
  void alte_form(const fs::path& p, const J& wert) {
    auto blob = dpapi(intern::bytes(intern::json_text_von(wert)), true, ENTROPY());
    write_file(p, "QVV1" + std::string(blob->begin(), blob->end()));
  }
  std::vector<std::string> gruende() {
    std::vector<std::string> out;
    for (const auto& m : kaputt_sicherung::offene_meldungen()) out.push_back(m["grund"]);
    return out;
  }
  const J wert = J::parse(R"({"eintraege": [{"text": "Grüße", "n": 1.5}], "leer": null})");
};

TEST_F(CryptoStore, FehlendeDatei) {
  EXPECT_EQ(read_json_status(datei(), J::array(), "max"), std::make_pair(J::array(), std::string(FEHLT)));
  EXPECT_TRUE(gruende().empty());
  EXPECT_EQ(fs::directory_iterator(work()), fs::directory_iterator());
}

TEST_F(CryptoStore, SchluesselWirdNormalisiert) {
  ASSERT_TRUE(write_json_atomic(datei(), wert, "  Max@Example.DE "));
  EXPECT_EQ(read_file(datei()).substr(0, 4), "QVV1");
  EXPECT_EQ(read_json_status(datei(), nullptr, "max@example.de"), std::make_pair(wert, std::string(OK)));
  ASSERT_TRUE(write_json_atomic(datei(), wert, "max@example.de"));
  EXPECT_EQ(read_json(datei(), nullptr, "\tMAX@example.de"), wert);
}

TEST_F(CryptoStore, FremderSchluesselIstKaputtUndBleibtLiegen) {
  ASSERT_TRUE(write_json_atomic(datei(), wert, "anna"));
  const std::string vorher = read_file(datei());
  EXPECT_EQ(read_json_status(datei(), "std", "max"), std::make_pair(J("std"), std::string(KAPUTT)));
  EXPECT_EQ(gruende(), std::vector<std::string>{"nicht entschlüsselbar"});
  EXPECT_EQ(read_file(datei()), vorher);
}

TEST_F(CryptoStore, AlteFormWirdUmgeschluesselt) {
  alte_form(datei(), wert);
  const std::string alt = read_file(datei());
  EXPECT_EQ(read_json_status(datei(), nullptr, ""), std::make_pair(wert, std::string(OK)));
  EXPECT_EQ(read_file(datei()), alt);  // the empty key reads it at once, no rewrite
  EXPECT_EQ(read_json_status(datei(), nullptr, "max"), std::make_pair(wert, std::string(OK)));
  EXPECT_NE(read_file(datei()), alt);
  EXPECT_EQ(read_json_status(datei(), nullptr, "").second, KAPUTT);  // now bound to the account
  EXPECT_EQ(read_json(datei(), nullptr, "max"), wert);
}

TEST_F(CryptoStore, KlartextWirdMitSchluesselGeschuetzt) {
  write_file(datei(), R"({"a": 1})");
  EXPECT_EQ(read_json(datei(), nullptr, ""), (J{{"a", 1}}));
  EXPECT_EQ(read_file(datei()), R"({"a": 1})");
  EXPECT_EQ(read_json(datei(), nullptr, "max"), (J{{"a", 1}}));
  EXPECT_EQ(read_file(datei()).substr(0, 4), "QVV1");
}

TEST_F(CryptoStore, LeerraumSchluesselZaehltAlsGegeben) {
  write_file(datei(), "[1, 2]");
  EXPECT_EQ(read_json(datei(), nullptr, "   "), J({1, 2}));
  EXPECT_EQ(read_file(datei()).substr(0, 4), "QVV1");
  EXPECT_EQ(read_json_status(datei(), nullptr, "").second, OK);
  EXPECT_EQ(entropy_for("   "), entropy_for(""));
}

TEST_F(CryptoStore, UnlesbareFormen) {
  struct Fall {
    std::string inhalt;
    const char* grund;
  };
  const Fall faelle[] = {{"", "nicht lesbar"},
                         {"\xEF\xBB\xBF{\"a\": 1}", "nicht lesbar"},
                         {"QVV1", "nicht entschlüsselbar"},
                         {"{\"a\": \"\xff\"}", "nicht lesbar"}};
  int i = 0;
  for (const auto& f : faelle) {
    fs::path p = datei("f" + std::to_string(i++) + ".json");
    write_file(p, f.inhalt);
    EXPECT_EQ(read_json_status(p, 7, "").second, KAPUTT) << f.inhalt;
    EXPECT_EQ(gruende().back(), f.grund) << f.inhalt;
    EXPECT_EQ(read_file(p), f.inhalt);
  }
}

TEST_F(CryptoStore, GesperrteDateiOhneMeldung) {
  ASSERT_TRUE(write_json_atomic(datei(), wert, "max"));
  file_ops::set_fault_injector([](file_ops::Op s, const fs::path&) {
    return s == file_ops::Op::Read ? std::make_error_code(std::errc::permission_denied) : std::error_code();
  });
  EXPECT_EQ(read_json_status(datei(), nullptr, "max").second, KAPUTT);
  file_ops::set_fault_injector({});
  EXPECT_TRUE(gruende().empty());
}

TEST_F(CryptoStore, SchreibenScheitertSauber) {
  EXPECT_FALSE(write_json_atomic(work() / "fehlt" / "x.json", wert, "max"));
  EXPECT_FALSE(fs::exists(work() / "fehlt"));
  ASSERT_TRUE(write_json_atomic(datei(), wert, "max"));
  const std::string vorher = read_file(datei());
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Rename ? std::make_error_code(std::errc::permission_denied) : std::error_code();
  });
  EXPECT_FALSE(write_json_atomic(datei(), J::array(), "max"));
  EXPECT_EQ(read_file(datei()), vorher);
  for (const auto& e : fs::directory_iterator(work())) EXPECT_EQ(e.path().extension(), ".json") << e.path();
}

TEST_F(CryptoStore, NichtEndlicheZahlen) {
  J zahlen{{"nan", std::nan("")}, {"inf", INFINITY}, {"minus", -INFINITY}};
  ASSERT_TRUE(write_json_atomic(datei(), zahlen, ""));
  J gelesen = read_json(datei(), nullptr, "");
  EXPECT_TRUE(std::isnan(gelesen["nan"].get<double>()));
  EXPECT_EQ(gelesen["minus"].get<double>(), -INFINITY);
  write_file(datei("plain.json"), "[NaN, -Infinity]");
  EXPECT_EQ(read_json_status(datei("plain.json"), nullptr, "").second, OK);
}

TEST_F(CryptoStore, EntropieDesSchluessels) {
  const std::string fest(ENTROPY().begin(), ENTROPY().end());
  EXPECT_EQ(fest.size(), 23u);
  auto text = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
  EXPECT_EQ(text(entropy_for("")), fest);
  const std::string mit = text(entropy_for(" AbC "));
  EXPECT_EQ(mit.size(), 23u + 6u + 3u);
  EXPECT_EQ(mit.substr(0, 23), fest);
  EXPECT_EQ(mit.substr(29), "abc");
  EXPECT_EQ(text(entropy_for("ÄRGER")).substr(29), "ärger");
}

TEST_F(CryptoStore, SchluesselMitPfadzeichenWirdAbgelehnt) {
  for (const char* key : {"../x", "a/b", "a\\b", ".."}) {
    EXPECT_FALSE(write_json_atomic(datei(), wert, key)) << key;
    EXPECT_FALSE(zeile_anhaengen(datei("z.lines"), wert, key)) << key;
    EXPECT_EQ(read_json_status(datei(), nullptr, key).second, KAPUTT) << key;
  }
  EXPECT_TRUE(key_ist_zulaessig("max.muster@example.de"));
  EXPECT_FALSE(fs::exists(datei()));
}

TEST_F(CryptoStore, ZeilendateiUebersteht) {
  const fs::path p = datei("notfall.lines");
  ASSERT_TRUE(zeile_anhaengen(p, J{{"n", 1}}, "max"));
  ASSERT_TRUE(zeile_anhaengen(p, J{{"n", 2}}, "max"));
  std::string text = read_file(p);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(text[0], '1');
  // Blank lines, blanks around a line, a plain record under another marker,
  // a line of another account and a cut last line.
  std::string plain = intern::base64(intern::bytes(R"({"n": 3})"));
  write_file(p, text + "\r\n   \n  0" + plain + "  \rx" + plain + "\n");
  ASSERT_TRUE(zeile_anhaengen(p, J{{"n", 4}}, "anna"));
  text = read_file(p);
  write_file(p, text + text.substr(0, 30));
  EXPECT_EQ(zeilen_lesen(p, "max"), (std::vector<J>{{{"n", 1}}, {{"n", 2}}, {{"n", 3}}, {{"n", 3}}}));
  // An append after the cut line still comes back.
  ASSERT_TRUE(zeile_anhaengen(p, J{{"n", 5}}, "max"));
  EXPECT_EQ(zeilen_lesen(p, "max").back(), (J{{"n", 5}}));
}

TEST_F(CryptoStore, ZeilendateiOhneDateiUndMitFremdbytes) {
  EXPECT_TRUE(zeilen_lesen(datei("fehlt.lines")).empty());
  const fs::path p = datei("z.lines");
  ASSERT_TRUE(zeile_anhaengen(p, J{{"n", 1}}));
  write_file(p, read_file(p) + "1\xc3\xa4kaputt\r\n");
  ASSERT_TRUE(zeile_anhaengen(p, J{{"n", 2}}));
  EXPECT_EQ(zeilen_lesen(p), (std::vector<J>{{{"n", 1}}, {{"n", 2}}}));
  EXPECT_FALSE(zeile_anhaengen(work() / "fehlt" / "z.lines", J{{"n", 1}}));
}

TEST_F(CryptoStore, ZeilendateiErsetzenBehaeltBeiFehlerDasAlte) {
  const fs::path p = datei("z.lines");
  ASSERT_TRUE(zeile_anhaengen(p, J{{"n", 1}}));
  ASSERT_TRUE(zeile_anhaengen(p, J{{"n", 2}}));
  atomic_file::set_fault_injector([](atomic_file::Step step, const fs::path&) {
    return step == atomic_file::Step::Rename ? std::make_error_code(std::errc::io_error) : std::error_code();
  });
  EXPECT_FALSE(zeilen_ersetzen(p, {J{{"n", 2}}}));
  EXPECT_EQ(zeilen_lesen(p), (std::vector<J>{{{"n", 1}}, {{"n", 2}}}));
  atomic_file::set_fault_injector({});
  ASSERT_TRUE(zeilen_ersetzen(p, {J{{"n", 2}}}));
  EXPECT_EQ(zeilen_lesen(p), (std::vector<J>{{{"n", 2}}}));
  EXPECT_EQ(read_file(p)[0], '1');
  EXPECT_FALSE(zeilen_ersetzen(p, {J{{"n", 3}}}, "../x"));
}

TEST(CryptoBase64, Formen) {
  EXPECT_EQ(intern::base64(intern::bytes("ab")), "YWI=");
  EXPECT_EQ(intern::base64_aus("Y W\nI="), intern::bytes("ab"));
  EXPECT_EQ(intern::base64_aus("YWI"), std::nullopt);
  EXPECT_EQ(intern::base64_aus("YWJj"), intern::bytes("abc"));
  EXPECT_EQ(intern::base64_aus("Y"), std::nullopt);
  EXPECT_EQ(intern::base64_aus(""), Bytes());
}

}  // namespace
}  // namespace quorvel::crypto_store
