#include "notes/cloud/aufnahmen.h"

#include "data_folders.h"
#include "phone/mailbox/netz.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvel::sprachnotizen::notizen_cloud {
namespace {

namespace fs = std::filesystem;
namespace netz = handy::briefkasten::netz;
using testing::read_file;
using testing::write_file;

std::string kennung(int i) {
  char puffer[37];
  std::snprintf(puffer, sizeof puffer, "%08d-0000-4000-8000-000000000000", i);
  return puffer;
}

// The relay's waiting recordings: a list, their bytes, and the answers to
// filing and deleting, each request kept with its id header.
struct Warteschlange {
  Json liste = Json::array();
  std::map<std::string, std::string> bytes;
  int text_status = 200;
  int loeschen_status = 200;
  std::vector<std::string> anfragen;
  std::vector<std::string> diktat_ids;
  std::vector<Json> texte;
  handy::relay::AnfrageFn fn() {
    return [this](std::string_view m, std::string_view url, const netz::Optionen& o) {
      const std::string pfad(url.substr(url.find("/v1/notizen/pc/") + 15));
      anfragen.push_back(std::string(m) + " " + pfad);
      auto antwort = [](int st, const std::string& body) { return netz::Antwort{st, {}, body}; };
      if (pfad == "wartet") return antwort(200, Json{{"wartet", liste}}.dump());
      if (pfad == "text") {
        diktat_ids.push_back(o.header->at("X-Diktat-Id"));
        texte.push_back(Json::parse(*o.daten));
        return antwort(text_status, "{}");
      }
      const std::string id = pfad.substr(pfad.find('/') + 1);
      if (m == "DELETE") return antwort(loeschen_status, "{}");
      const auto it = bytes.find(id);
      return it == bytes.end() ? antwort(404, "{}") : antwort(200, it->second);
    };
  }
};

class NotizCloudAufnahmen : public testing::DataFolderTest {
 protected:
  Aufnahmen aufnahmen(CloudApi& api) {
    return Aufnahmen{api,
                     work() / "daten",
                     [this](const fs::path& p, std::stop_token) {
                       ++abgeschrieben_;
                       if (abschrift_wirft_) throw std::runtime_error("kein Erkenner");
                       return abschrift_.empty() ? read_file(p) : abschrift_;
                     },
                     [] { return true; },
                     halt_.get_token(),
                     [this](int s, const Json&) { geprueft_.push_back(s); },
                     [this] { ++gemeldet_; }};
  }
  fs::path ordner() const { return work() / "daten" / "cloud_aufnahmen"; }
  Warteschlange q_;
  std::string abschrift_;
  bool abschrift_wirft_ = false;
  std::stop_source halt_;
  int abgeschrieben_ = 0;
  int gemeldet_ = 0;
  std::vector<int> geprueft_;
};

TEST(NotizCloudEndung, MediaTypes) {
  EXPECT_EQ(endung("audio/webm;codecs=opus"), ".webm");
  EXPECT_EQ(endung("  AUDIO/MP4 "), ".m4a");
  EXPECT_EQ(endung("audio/flac"), ".bin");
  EXPECT_EQ(endung(nullptr), ".bin");
  EXPECT_EQ(endung("audio/x-wav"), ".wav");
}

TEST_F(NotizCloudAufnahmen, FiledThenDeletedInOrderOfTheirTime) {
  CloudApi api("http://relay", "pc", "k", q_.fn());
  for (int i = 1; i <= 7; ++i) {
    q_.liste.push_back(Json{{"id", kennung(i)}, {"typ", "audio/wav"}, {"seit", 10 - i}});
    q_.bytes[kennung(i)] = "Sprache " + std::to_string(i);
  }
  q_.liste.push_back(Json{{"id", "0000000A-0000-4000-8000-000000000000"}});
  q_.liste.push_back("kein Objekt");
  auto a = aufnahmen(api);
  EXPECT_FALSE(a.wartende());  // seven valid, five per pass
  ASSERT_EQ(q_.texte.size(), 5u);
  EXPECT_EQ(q_.texte[0]["text"], "Sprache 7");  // the smallest time first
  EXPECT_EQ(q_.texte[0]["drei_hoechste"], true);
  EXPECT_EQ(q_.diktat_ids[0], kennung(7));
  EXPECT_EQ(gemeldet_, 5);
  EXPECT_TRUE(fs::is_empty(ordner()));
}

TEST_F(NotizCloudAufnahmen, AFailedDeletionRepeatsTheSameFilingWithoutTranscribingAgain) {
  CloudApi api("http://relay", "pc", "k", q_.fn());
  const Json w{{"id", kennung(1)}, {"typ", "audio/ogg"}};
  q_.bytes[kennung(1)] = "Ton";
  abschrift_ = std::string(25000, 'w');
  q_.loeschen_status = 503;
  auto a = aufnahmen(api);
  EXPECT_FALSE(a.eine(ordner(), w));
  EXPECT_EQ(geprueft_.back(), 503);
  EXPECT_TRUE(fs::exists(ordner() / (kennung(1) + ".ogg")));
  EXPECT_TRUE(fs::exists(ordner() / (kennung(1) + ".txt")));
  EXPECT_EQ(q_.texte[0]["text"].get<std::string>().size(), 20000u);
  q_.loeschen_status = 404;
  q_.bytes.clear();  // no second fetch is needed
  EXPECT_TRUE(a.eine(ordner(), w));
  EXPECT_EQ(abgeschrieben_, 1);
  EXPECT_EQ(q_.diktat_ids, (std::vector<std::string>{kennung(1), kennung(1)}));
  EXPECT_TRUE(fs::is_empty(ordner()));
}

TEST_F(NotizCloudAufnahmen, NothingUnderstoodIsSetAside) {
  CloudApi api("http://relay", "pc", "k", q_.fn());
  const Json w{{"id", kennung(2)}, {"typ", "audio/webm"}};
  q_.bytes[kennung(2)] = "Rauschen";
  abschrift_ = " \t ";
  auto a = aufnahmen(api);
  EXPECT_TRUE(a.eine(ordner(), w));
  EXPECT_EQ(read_file(ordner() / "nicht-verstanden" / (kennung(2) + ".webm")), "Rauschen");
  EXPECT_FALSE(fs::exists(ordner() / (kennung(2) + ".txt")));
  EXPECT_TRUE(q_.texte.empty());
  EXPECT_EQ(gemeldet_, 0);
}

TEST_F(NotizCloudAufnahmen, FailuresLeaveTheRecordingWaiting) {
  CloudApi api("http://relay", "pc", "k", q_.fn());
  const Json w{{"id", kennung(3)}};
  auto a = aufnahmen(api);
  EXPECT_TRUE(a.eine(ordner(), w));  // gone on the server: finished
  q_.bytes[kennung(3)] = "Ton";
  abschrift_wirft_ = true;
  EXPECT_FALSE(a.eine(ordner(), w));
  EXPECT_TRUE(fs::exists(ordner() / (kennung(3) + ".bin")));
  abschrift_wirft_ = false;
  q_.text_status = 500;
  EXPECT_FALSE(a.eine(ordner(), w));
  EXPECT_EQ(geprueft_.back(), 500);
  // A transcript that is not UTF-8 makes this one wait; it ends nothing else.
  write_file(ordner() / (kennung(4) + ".bin"), "Ton");
  write_file(ordner() / (kennung(4) + ".txt"), "\xFF");
  EXPECT_FALSE(a.eine(ordner(), Json{{"id", kennung(4)}}));
  // Halted: the list is asked, nothing touched.
  halt_.request_stop();
  q_.liste = Json::array({Json{{"id", kennung(5)}}});
  q_.anfragen.clear();
  EXPECT_FALSE(a.wartende());
  EXPECT_EQ(q_.anfragen, (std::vector<std::string>{"GET wartet"}));
}

TEST_F(NotizCloudAufnahmen, ATimeThatCannotBeComparedWaitsAlone) {
  CloudApi api("http://relay", "pc", "k", q_.fn());
  q_.liste = Json::array({Json{{"id", kennung(1)}, {"seit", Json::array({1})}}, Json{{"id", kennung(2)}, {"seit", 5}}});
  q_.bytes[kennung(2)] = "Ton";
  auto a = aufnahmen(api);
  EXPECT_FALSE(a.wartende());
  EXPECT_EQ(q_.diktat_ids, (std::vector<std::string>{kennung(2)}));
}

}  // namespace
}  // namespace quorvel::sprachnotizen::notizen_cloud
