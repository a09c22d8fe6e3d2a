#include "phone/handy/geraete.h"

#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "data_folders.h"
#include "phone/handy/schluessel.h"
#include "platform/data_protection.h"
#include "test_files.h"

namespace quorvel::handy::geraete {
namespace {
namespace fs = std::filesystem;
using platform::dpapi::Knob;
using schluessel::b64u;
using schluessel::schuetzen;

const std::string K(32, '\x5a');

class Liste : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    platform::dpapi::set_knob(Knob::Works);
    atomic_file::set_fault_injector({});
    file_ops::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  fs::path basis() const { return work(); }
  fs::path datei() const { return work() / "handy" / "geraete.json"; }
  std::string inhalt() const { return testing::read_file(datei()); }
  static std::string eintrag(const std::string& id, const std::string& rest, const std::string& k = K) {
    return R"({"geraet_id":")" + id + R"(",)" + rest + R"("k":")" + b64u(schuetzen(k)) + R"("})";
  }
  static std::string id(char c) { return b64u(std::string(16, c)); }
};

TEST_F(Liste, TheFirstPairingWritesTheFileInItsLayout) {
  Geraeteliste liste(basis());
  EXPECT_EQ(liste.groesse(), 0u);
  EXPECT_FALSE(fs::exists(work() / "handy"));
  const GeraetPtr g = liste.fuege_hinzu("Jörgs \"Handy\"", "android\n14", K, 12.9);
  EXPECT_EQ(g->gekoppelt, 12);
  EXPECT_EQ(schluessel::b64u_zurueck(g->geraet_id, 16).size(), 16u);
  const std::string datei_text = inhalt();
  const auto k_anfang = datei_text.find("\"k\": \"") + 6;
  const std::string k_text = datei_text.substr(k_anfang, datei_text.find('"', k_anfang) - k_anfang);
  EXPECT_EQ(datei_text, "{\n \"v\": 1,\n \"geraete\": [\n  {\n   \"geraet_id\": \"" + g->geraet_id +
                      "\",\n   \"name\": \"Jörgs \\\"Handy\\\"\",\n   \"system\": \"android\\n14\",\n"
                      "   \"gekoppelt\": 12,\n   \"k\": \"" + k_text + "\"\n  }\n ]\n}");
  EXPECT_EQ(schluessel::entschuetzen(schluessel::b64u_zurueck(k_text)), K);
  EXPECT_EQ(datei_text.find(b64u(K)), std::string::npos);

  // A fresh list reads back the same record.
  Geraeteliste wieder(basis());
  ASSERT_NE(wieder.hole(g->geraet_id), nullptr);
  EXPECT_EQ(*wieder.hole(g->geraet_id), *g);
  EXPECT_EQ(geraete::text(*g), "Geraet('" + g->geraet_id + "', 'Jörgs \"Handy\"', 'android\n14')");

  ASSERT_TRUE(wieder.entkoppeln(g->geraet_id));
  EXPECT_EQ(inhalt(), "{\n \"v\": 1,\n \"geraete\": []\n}");
  EXPECT_FALSE(wieder.entkoppeln(g->geraet_id));
}

TEST_F(Liste, ADamagedFileRefusesEveryPairingAndStaysUntouched) {
  const std::string faelle[] = {"{}", "{\"geraete\": ", "\xEF\xBB\xBF{\"geraete\": []}", "{\"geraete\": \"\xff\"}",
                                "[1]", "{\"geraete\": 5}"};
  for (const std::string& f : faelle) {
    testing::write_file(datei(), f);
    Geraeteliste liste(basis());
    EXPECT_EQ(liste.groesse(), 0u) << f;
    try {
      liste.fuege_hinzu("a", "b", K);
      ADD_FAILURE() << f;
    } catch (const schluessel::SchluesselFehler& e) {
      EXPECT_STREQ(e.what(), "geraete.json ist beschaedigt; bitte entfernen");
    }
    EXPECT_EQ(liste.groesse(), 0u);
    EXPECT_THROW(liste.fuege_hinzu("a", "b", std::string(16, 'k')), std::invalid_argument);
    EXPECT_EQ(inhalt(), f);
  }
  // An unreadable file counts as damaged too.
  testing::write_file(datei(), R"({"v":1,"geraete":[]})");
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::Read ? std::make_error_code(std::errc::io_error) : std::error_code{};
  });
  Geraeteliste unlesbar(basis());
  file_ops::set_fault_injector({});
  EXPECT_THROW(unlesbar.fuege_hinzu("a", "b", K), schluessel::SchluesselFehler);
  EXPECT_EQ(inhalt(), R"({"v":1,"geraete":[]})");
}

TEST_F(Liste, UnusableEntriesAreLeftOutAndDroppedAtTheNextSave) {
  const auto fremd = [&] {
    platform::dpapi::set_knob(Knob::AnotherUser);
    std::string e = eintrag(id('f'), R"("name":"fremd",)");
    platform::dpapi::set_knob(Knob::Works);
    return e;
  }();
  const std::string eintraege[] = {
      eintrag(id('a'), R"("name":"A","system":"ios","gekoppelt":30,"zusatz":1,)"),
      fremd,
      eintrag(id('b'), R"("name":"kurz",)", std::string(31, 'k')),
      eintrag(id('c') + "=", R"("name":"gepolstert",)"),
      eintrag(id('d').substr(1), R"("name":"21",)"),
      eintrag(id('e'), R"("gekoppelt":"bald",)"),
      R"("kein Objekt")",
      eintrag(id('g'), ""),
      eintrag(id('a'), R"("name":"A2","gekoppelt":20.7,)"),
  };
  std::string datei_text = R"({"v":7,"geraete":[)";
  for (const auto& e : eintraege) datei_text += e + ",";
  datei_text.back() = ']';
  datei_text += R"(,"oben":true})";
  testing::write_file(datei(), datei_text);

  Geraeteliste liste(basis());
  ASSERT_EQ(liste.groesse(), 2u);
  const auto alle = liste.liste();
  EXPECT_EQ(alle[0]->geraet_id, id('g'));
  EXPECT_EQ(alle[0]->name, "");
  EXPECT_EQ(alle[0]->gekoppelt, 0);
  // The later entry of the same id wins at the earlier one's place.
  EXPECT_EQ(alle[1]->name, "A2");
  EXPECT_EQ(alle[1]->gekoppelt, 20);
  EXPECT_EQ(liste.hole(id('f')), nullptr);
  EXPECT_EQ(inhalt(), datei_text);

  liste.fuege_hinzu("neu", "x", K, 5);
  const std::string neu = inhalt();
  EXPECT_EQ(neu.find("fremd"), std::string::npos);
  EXPECT_EQ(neu.find("oben"), std::string::npos);
  EXPECT_EQ(Geraeteliste(basis()).groesse(), 3u);
  // Sorted by pairing time, whatever the file's order.
  const auto sortiert = liste.liste();
  EXPECT_EQ(sortiert[0]->gekoppelt, 0);
  EXPECT_EQ(sortiert[1]->gekoppelt, 5);
  EXPECT_EQ(sortiert[2]->gekoppelt, 20);
}

TEST_F(Liste, AFailedSaveChangesNothing) {
  Geraeteliste liste(basis());
  const GeraetPtr da = liste.fuege_hinzu("da", "", K, 1);
  // A second phone, so every save has a K to protect.
  liste.fuege_hinzu("bleibt", "", K, 1);
  const std::string vorher = inhalt();
  for (int art = 0; art < 2; ++art) {
    if (art == 0) {
      platform::dpapi::set_knob(Knob::NoDpapi);
    } else {
      atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
        return s == atomic_file::Step::Write ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
      });
    }
    EXPECT_ANY_THROW(liste.fuege_hinzu("neu", "", K, 2));
    EXPECT_EQ(liste.groesse(), 2u);
    EXPECT_ANY_THROW(liste.entkoppeln(da->geraet_id));
    EXPECT_NE(liste.hole(da->geraet_id), nullptr);
    EXPECT_EQ(inhalt(), vorher);
    platform::dpapi::set_knob(Knob::Works);
    atomic_file::set_fault_injector({});
  }
  EXPECT_EQ(Geraeteliste(basis()).groesse(), 2u);
}

TEST_F(Liste, FiftyPhonesAreTheLimit) {
  Geraeteliste liste(basis());
  for (int i = 0; i < 49; ++i) liste.fuege_hinzu("h" + std::to_string(i), "", K, i);
  EXPECT_NO_THROW(liste.fuege_hinzu("letztes", "", K));
  try {
    liste.fuege_hinzu("zuviel", "", K);
    FAIL();
  } catch (const schluessel::SchluesselFehler& e) {
    EXPECT_STREQ(e.what(), "zu viele gekoppelte Handys");
  }
  EXPECT_THROW(liste.fuege_hinzu("zuviel", "", "k"), std::invalid_argument);
  EXPECT_EQ(liste.groesse(), MAX_GERAETE);
  EXPECT_EQ(Geraeteliste(basis()).groesse(), MAX_GERAETE);
}

}  // namespace
}  // namespace quorvel::handy::geraete
