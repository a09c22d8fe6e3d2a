#include "dictation/audio/aufnahme_sicherung.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "data_folders.h"

namespace quorvel::aufnahme_sicherung {
namespace {

namespace fs = std::filesystem;

audio::BlockRef block(std::size_t n, float wert) {
  auto b = std::make_shared<audio::Block>();
  b->frames = n;
  b->daten.assign(n, wert);
  return b;
}
nlohmann::json seite(const fs::path& p) {
  std::ifstream in(p);
  return nlohmann::json::parse(in);
}
std::vector<float> roh(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  const std::string b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<float> out(b.size() / 4);
  std::memcpy(out.data(), b.data(), out.size() * 4);
  return out;
}

// Polls `bedingung` for up to two seconds.
template <class F>
bool bis(F bedingung) {
  for (int i = 0; i < 400; ++i) {
    if (bedingung()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return bedingung();
}

class AufnahmeSicherungTest : public quorvel::testing::DataFolderTest {
 protected:
  void TearDown() override {
    set_schreib_bremse({});
    DataFolderTest::TearDown();
  }
  fs::path ordner() { return work() / "_laufend"; }
};

TEST_F(AufnahmeSicherungTest, PairIsWrittenAndDeletedAtTheNormalEnd) {
  auto s = Sicherung::starten(48000, ordner(), "account:ö");
  EXPECT_EQ(s->roh.filename().string().size(), std::string("aufnahme-").size() + 32 + 4);
  const auto d = seite(s->meta);
  EXPECT_EQ(d["sample_rate"], 48000);
  EXPECT_EQ(d["abgeschlossen"], false);
  EXPECT_EQ(d["owner_key"], "account:ö");
  std::ifstream raw(s->meta);
  const std::string text{std::istreambuf_iterator<char>(raw), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("account:ö"), std::string::npos) << "non-ASCII unescaped";
  EXPECT_LT(text.find("sample_rate"), text.find("owner_key"));
  for (int i = 0; i < 100; ++i) s->block(block(10, static_cast<float>(i)));
  s->journal_setzen("j-1");
  EXPECT_EQ(seite(s->meta)["journal"], "j-1");
  EXPECT_EQ(aktive().size(), 1u);
  s->abgeschlossen();
  s->block(block(10, 1));
  s->sitzung_sichern("abmelden", 0.0);
  EXPECT_TRUE(bis([&] { return s->beendet() && !fs::exists(s->meta); }));
  EXPECT_FALSE(fs::exists(s->roh));
  EXPECT_TRUE(aktive().empty());
  s->abgeschlossen();
  s->anhalten();
}

TEST_F(AufnahmeSicherungTest, FullQueueKeepsAnUnbrokenPrefix) {
  audio::Ereignis los;
  set_schreib_bremse([&] { los.warten(std::nullopt); });
  auto s = Sicherung::starten(16000, ordner(), "local");
  for (int i = 0; i < 300; ++i) s->block(block(4, static_cast<float>(i)));
  EXPECT_TRUE(s->fehlgeschlagen());
  los.setzen();
  s->block(block(4, 999));
  s->anhalten();
  ASSERT_TRUE(bis([&] { return s->beendet(); }));
  const auto samples = roh(s->roh);
  ASSERT_EQ(samples.size(), 256u * 4);
  EXPECT_EQ(samples.back(), 255.0f) << "ends with block 256";
  EXPECT_TRUE(fs::exists(s->meta)) << "a stopped backup keeps its pair";
}

TEST_F(AufnahmeSicherungTest, SessionEndMarkAndWithdrawal) {
  auto s = Sicherung::starten(16000, ordner(), "local");
  EXPECT_FALSE(s->sitzung_fortgesetzt()) << "no mark yet";
  s->block(block(160, 0.5f));
  EXPECT_TRUE(s->sitzung_sichern("schlafmodus"));
  EXPECT_EQ(roh(s->roh).size(), 160u) << "the block before the marker is on disk";
  auto d = seite(s->meta);
  EXPECT_EQ(d["unterbrochen"], "schlafmodus");
  EXPECT_TRUE(d["unterbrochen_um"].is_number());
  EXPECT_TRUE(s->sitzung_fortgesetzt());
  d = seite(s->meta);
  EXPECT_FALSE(d.contains("unterbrochen"));
  EXPECT_FALSE(d.contains("unterbrochen_um"));
  s->anhalten();
  ASSERT_TRUE(bis([&] { return s->beendet(); }));
  EXPECT_FALSE(s->sitzung_sichern("herunterfahren", 0.0)) << "the writer has ended";
  EXPECT_EQ(seite(s->meta)["unterbrochen"], "herunterfahren") << "the mark is written all the same";
}

// The restore at start, with a rescue store that records what it saved.
class WiederherstellenTest : public AufnahmeSicherungTest {
 protected:
  void SetUp() override {
    AufnahmeSicherungTest::SetUp();
    fs::create_directories(ordner());
    r.aktiver_owner = [this] { return owner(); };
    r.laufend_ordner = [this] { return ordner(); };
    r.sichere = [this](const std::vector<float>& audio, double dauer, const std::string& grund,
                       std::optional<double> zeit, const std::string& o, bool retry) -> std::optional<fs::path> {
      gesichert.push_back({audio.size(), dauer, grund, zeit, o, retry});
      if (!sichern_geht) return std::nullopt;
      return work() / ("r" + std::to_string(gesichert.size()) + ".wav");
    };
    r.entferne_ungefiltert = [this](const fs::path& p) { entfernt.push_back(p); };
  }
  std::string owner() {
    ++owner_fragen;
    return owner_fragen > owner_wechsel_ab ? "account:b" : owner_;
  }
  // A pair as an interrupted run leaves it.
  fs::path paar(const std::string& hex, nlohmann::json daten, const std::vector<float>& samples,
                std::size_t extra = 0) {
    const fs::path stamm = ordner() / ("aufnahme-" + hex);
    std::ofstream(fs::path(stamm).replace_extension(".json")) << daten.dump();
    std::ofstream raw(fs::path(stamm).replace_extension(".raw"), std::ios::binary);
    raw.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
    raw << std::string(extra, 'x');
    return stamm;
  }
  static nlohmann::json daten(int rate, const std::string& owner = "local", const std::string& journal = "") {
    return {{"sample_rate", rate}, {"begonnen", 1.5}, {"abgeschlossen", false}, {"journal", journal},
            {"owner_key", owner}};
  }
  static std::vector<float> sprache(std::size_t n) {
    std::vector<float> v(n, 0.0f);
    v[n / 2] = 0.0001f;
    return v;
  }
  struct Gesichert {
    std::size_t samples;
    double dauer;
    std::string grund;
    std::optional<double> zeit;
    std::string owner;
    bool retry_unsafe;
  };
  Rettung r;
  std::string owner_ = "local";
  int owner_fragen = 0;
  int owner_wechsel_ab = 1'000'000;
  bool sichern_geht = true;
  std::vector<Gesichert> gesichert;
  std::vector<fs::path> entfernt;
};

TEST_F(WiederherstellenTest, RestoresOnlyWhatAnInterruptionLeft) {
  const auto gut = paar("0001", daten(48000), sprache(12000), 3);
  const auto kurz = paar("0002", daten(48000), sprache(11999));
  const auto fertig = paar("0003", [] { auto d = daten(16000); d["abgeschlossen"] = true; return d; }(),
                           sprache(16000));
  const auto journal = paar("0004", daten(16000, "local", "j7"), sprache(16000));
  const auto still = paar("0005", daten(16000), std::vector<float>(16000, 0.00001f));
  const auto fremd = paar("0006", daten(16000, "account:x"), sprache(16000));
  const auto null_rate = paar("0007", daten(0), sprache(16000));
  std::ofstream(ordner() / "aufnahme-0008.json.5.tmp") << "{}";
  std::ofstream(ordner() / "aufnahme-0009.json") << "not json";
  std::ofstream(ordner() / "aufnahme-0010.raw") << "raw without side file";

  const auto pfade = wiederherstellen(r, std::nullopt, {"j7"});
  ASSERT_EQ(pfade.size(), 1u);
  ASSERT_EQ(gesichert.size(), 1u);
  EXPECT_EQ(gesichert[0].samples, 4000u) << "48 kHz resampled to 16 kHz";
  EXPECT_DOUBLE_EQ(gesichert[0].dauer, 0.25);
  EXPECT_EQ(gesichert[0].grund, "D-701");
  EXPECT_EQ(gesichert[0].zeit, 1.5);
  EXPECT_TRUE(gesichert[0].retry_unsafe);
  for (const auto& weg : {gut, kurz, fertig, journal, still, null_rate}) {
    EXPECT_FALSE(fs::exists(fs::path(weg).replace_extension(".json"))) << weg;
    EXPECT_FALSE(fs::exists(fs::path(weg).replace_extension(".raw"))) << weg;
  }
  EXPECT_TRUE(fs::exists(fs::path(fremd).replace_extension(".raw")));
  EXPECT_TRUE(fs::exists(ordner() / "aufnahme-0008.json.5.tmp"));
  EXPECT_TRUE(fs::exists(ordner() / "aufnahme-0009.json"));
  EXPECT_TRUE(fs::exists(ordner() / "aufnahme-0010.raw"));
}

TEST_F(WiederherstellenTest, SaveFailureAndOwnerChangeKeepThePairs) {
  const auto a = paar("a1", daten(16000), sprache(4000));
  sichern_geht = false;
  EXPECT_TRUE(wiederherstellen(r).empty());
  EXPECT_TRUE(fs::exists(fs::path(a).replace_extension(".raw"))) << "tried again at the next start";
  sichern_geht = true;
  const auto b = paar("a2", daten(16000), sprache(4000));
  const auto c = paar("a3", daten(16000), sprache(4000));
  owner_fragen = 0;
  owner_wechsel_ab = 3;  // the start, before and after the first save; then another account
  EXPECT_TRUE(wiederherstellen(r).empty());
  EXPECT_FALSE(fs::exists(fs::path(a).replace_extension(".raw"))) << "the first pair was saved";
  EXPECT_TRUE(fs::exists(fs::path(b).replace_extension(".raw")));
  EXPECT_TRUE(fs::exists(fs::path(c).replace_extension(".raw")));
  owner_ = "";
  owner_wechsel_ab = 1'000'000;
  EXPECT_TRUE(wiederherstellen(r).empty());
  EXPECT_TRUE(fs::exists(fs::path(b).replace_extension(".raw"))) << "no owner: nothing touched";
}

}  // namespace
}  // namespace quorvel::aufnahme_sicherung
