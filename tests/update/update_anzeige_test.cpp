#include "update/update_anzeige.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "data_folders.h"

namespace quorvel::update {
namespace {

using Json = nlohmann::ordered_json;
const std::string ID = "0123456789abcdef0123456789abcdef";

std::string lesen(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::int32_t zahl_bei(const std::string& b, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The UTF-16 text of a field, up to its first zero unit.
std::u16string feld(const std::string& b, std::size_t at, std::size_t n) {
  std::u16string s;
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t u = static_cast<char16_t>(static_cast<unsigned char>(b[at + 2 * i]) |
                                             (static_cast<unsigned char>(b[at + 2 * i + 1]) << 8));
    if (u == 0) break;
    s += u;
  }
  return s;
}

class Anzeigedateien : public testing::DataFolderTest {
 protected:
  std::unique_ptr<UpdateAnzeige> anzeige(std::function<std::string(const std::string&)> t = {}) {
    if (!t) t = [](const std::string& k) { return "<" + k + ">"; };
    return std::make_unique<UpdateAnzeige>([this] { return reduziert; }, t, work() / "anzeige");
  }
  std::string state() { return lesen(work() / "anzeige" / ID / "state.bin"); }
  bool reduziert = false;
};

TEST_F(Anzeigedateien, TheStateFileIsWrittenWholeOnceAJobIsAttached) {
  auto a = anzeige();
  a->publish(Json{{"phase", "download"}, {"progress_known", true}, {"done", 1}, {"total", 8}});
  EXPECT_FALSE(std::filesystem::exists(work() / "anzeige" / ID)) << "nothing before a job";
  a->attach(Json{{"id", ID}});
  std::string b = state();
  ASSERT_EQ(b.size(), STATE_GROESSE);
  EXPECT_EQ(b.substr(0, 4), "QUP1");
  EXPECT_EQ(zahl_bei(b, 4), 12) << "12.5 goes to the even neighbour";
  EXPECT_EQ(zahl_bei(b, 8), 0);
  EXPECT_EQ(feld(b, 12, 160), u"<update.applying.title>");
  EXPECT_EQ(feld(b, 332, 320), u"<update.applying.restart>");
  EXPECT_EQ(feld(b, 972, 320), u"<update.failed.sub>");

  struct Fall {
    Json info;
    std::u16string titel, status;
    std::int32_t zahl;
  };
  const Fall faelle[] = {
      {{{"phase", "download"}, {"progress_known", true}, {"done", 3}, {"total", 8}}, u"<update.applying.title>",
       u"<update.applying.restart>", 38},
      {{{"phase", "download"}, {"progress_known", true}, {"done", 1}, {"total", 8}}, u"<update.applying.title>",
       u"<update.applying.restart>", 38},  // never backwards within a phase
      {{{"phase", "model_download"}, {"progress_known", true}, {"done", 9}, {"total", 8}, {"includes_pelko", true}},
       u"<update.pelko.title>", u"<update.pelko.phase.download>", 100},
      {{{"phase", "model_verify"}, {"progress_known", true}, {"done", -1}, {"total", 8}}, u"<update.applying.title>",
       u"<update.pelko.phase.verify>", 0},
      {{{"phase", "model_verify"}, {"progress_known", true}, {"done", 1}, {"total", 0}}, u"<update.applying.title>",
       u"<update.pelko.phase.verify>", -1},
      {{{"phase", "install"}, {"includes_pelko", true}}, u"<update.pelko.title>", u"<update.applying.install>", -1},
      {{{"phase", "error"}, {"includes_pelko", true}}, u"<update.failed.title>", u"<update.failed.sub>", -1},
      {Json::object(), u"<update.applying.install>", u"<update.applying.restart>", -1},
  };
  for (const auto& f : faelle) {
    a->publish(f.info);
    b = state();
    EXPECT_EQ(feld(b, 12, 160), f.titel) << f.info.dump();
    EXPECT_EQ(feld(b, 332, 320), f.status) << f.info.dump();
    EXPECT_EQ(zahl_bei(b, 4), f.zahl) << f.info.dump();
  }
  // An unreadable total shows nothing and keeps the remembered number.
  a->publish(Json{{"phase", "download"}, {"progress_known", true}, {"done", 5}, {"total", 10}});
  a->publish(Json{{"phase", "download"}, {"progress_known", true}, {"done", 5}, {"total", "viel"}});
  EXPECT_EQ(zahl_bei(state(), 4), -1);
  a->publish(Json{{"phase", "download"}, {"progress_known", true}, {"done", 4}, {"total", 10}});
  EXPECT_EQ(zahl_bei(state(), 4), 50);

  reduziert = true;
  a->publish(Json{{"phase", "install"}});
  EXPECT_EQ(zahl_bei(state(), 8), 2);
  a->finish();
  EXPECT_EQ(zahl_bei(state(), 8), 3);
  a->publish(Json{{"phase", "error"}});
  EXPECT_EQ(feld(state(), 12, 160), u"<update.applying.install>") << "nothing after finish";
  a->attach(Json{{"id", ID}});
  EXPECT_EQ(feld(state(), 12, 160), u"<update.failed.title>") << "a new attach writes the last information";
  EXPECT_FALSE(std::filesystem::exists(work() / "anzeige" / ID / "state.tmp"));
}

TEST_F(Anzeigedateien, BadJobsShortFilesAndFieldCuts) {
  auto a = anzeige();
  for (const Json& job : {Json{{"id", std::string(ID).replace(0, 1, "A")}}, Json{{"id", ID.substr(1)}},
                          Json{{"id", ID + "0"}}, Json{{"id", "0123456789abcdef0123456789abcdeg"}}, Json::object()}) {
    try {
      a->attach(job);
      ADD_FAILURE() << job.dump();
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Ungültiger Anzeigeauftrag");
    }
  }
  EXPECT_FALSE(a->path().has_value());
  a->finish();  // nothing attached: only marked

  // 200 characters keep 159 units and end in a zero; a cut between the
  // halves of a pair drops the first half.
  const std::string lang(200, 'x');
  const std::string f = _wide(lang, 160);
  ASSERT_EQ(f.size(), 320u);
  EXPECT_EQ(f[2 * 158], 'x');
  EXPECT_EQ(f[2 * 159], '\0');
  const std::string paar = std::string(158, 'y') + "\xF0\x9F\x98\x80";  // U+1F600 at units 158 and 159
  const std::string g = _wide(paar, 160);
  EXPECT_EQ(g[2 * 157], 'y');
  EXPECT_EQ(g[2 * 158], '\0') << "no lone first half";
  EXPECT_EQ(_wide("", 4), std::string(8, '\0'));
  // Broken UTF-8 reads as everywhere else: an overlong "/" is two U+FFFD.
  EXPECT_EQ(_wide("\xC0\xAF", 4), std::string("\xFD\xFF\xFD\xFF\0\0\0\0", 8));

  // A state file of another length is left alone by finish.
  std::filesystem::create_directories(work() / "anzeige" / ID);
  auto b = anzeige([](const std::string& k) { return k; });
  b->attach(Json{{"id", ID}});
  std::ofstream(work() / "anzeige" / ID / "state.bin", std::ios::binary) << std::string(1000, 'z');
  b->finish();
  EXPECT_EQ(lesen(work() / "anzeige" / ID / "state.bin"), std::string(1000, 'z'));
}

TEST_F(Anzeigedateien, TheFailureWordsFileHoldsOnlyRealShortWords) {
  auto a = anzeige([](const std::string& k) -> std::string {
    if (k == "update.failed.restart_button") return "  Jetzt\n  neu   starten ";
    if (k == "update.failed.restart_countdown") return k;  // no text for it
    if (k == "update.failed.close_button") return std::string(149, 's');
    if (k == "update.failed.close_countdown") return std::string(150, 'l');
    return k;
  });
  a->attach(Json{{"id", ID}});
  EXPECT_EQ(lesen(work() / "anzeige" / ID / "worte.txt"),
            "knopf_neustart=Jetzt neu starten\nknopf_schliessen=" + std::string(149, 's') + "\n");
  auto leer = anzeige([](const std::string& k) { return k; });
  leer->attach(Json{{"id", ID}});
  EXPECT_EQ(lesen(work() / "anzeige" / ID / "worte.txt"), "\n");
}

}  // namespace
}  // namespace quorvel::update
