#include "dictation/triggers/zwischenablage/mime_ablage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dictation/triggers/zwischenablage/schnappschuss.h"

namespace quorvel::zwischenablage {
namespace {

using Entry = platform::ClipboardMime::Entry;

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A toolkit clipboard held in memory; `kaputt` makes reading fail,
// `sperrt` makes writing fail.
class FakeMime : public platform::ClipboardMime {
 public:
  platform::Result<std::vector<Entry>> read_all() override {
    if (kaputt) return platform::Result<std::vector<Entry>>::failure(5, "no clipboard");
    return platform::Result<std::vector<Entry>>::success(inhalt);
  }
  platform::Result<bool> write_all(const std::vector<Entry>& entries) override {
    if (sperrt) return platform::Result<bool>{false, 5, "refused"};
    inhalt = entries;
    return platform::Result<bool>::success(true);
  }
  std::vector<Entry> inhalt;
  bool kaputt = false;
  bool sperrt = false;
};

const std::vector<Entry> NUTZER = {
    {"image/png", bytes(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff", 17))},
    {"text/html", bytes("<b>Titel</b>")},
    {"text/plain", bytes("Titel \xc3\xa4")},
    {"application/x-eigen", {}},
};

TEST(MimeAblage, EveryFormatComesBackByteForByteInItsOrder) {
  auto fake = std::make_shared<FakeMime>();
  fake->inhalt = NUTZER;
  MimeAblage ablage(fake);
  const Schnappschuss schnapp = schnappschuss(&ablage);
  ASSERT_TRUE(schnapp) << schnapp.text();
  ASSERT_EQ(schnapp.eintraege.size(), NUTZER.size());
  EXPECT_EQ(benenne(schnapp.formate[0], &ablage), "image/png");

  fake->inhalt = {{"text/plain", bytes("das Diktat")}};
  ASSERT_TRUE(zuruecklegen(schnapp, &ablage));
  EXPECT_EQ(fake->inhalt, NUTZER);

  // A second snapshot of the same content names its formats alike, so the
  // hand-back can tell its own snapshot from a fresh copy.
  EXPECT_EQ(schnappschuss(&ablage).formate, schnapp.formate);
}

TEST(MimeAblage, AFailedReadOrWriteIsNeverTakenForSuccess) {
  auto fake = std::make_shared<FakeMime>();
  fake->inhalt = NUTZER;
  MimeAblage ablage(fake);
  const Schnappschuss schnapp = schnappschuss(&ablage);
  ASSERT_TRUE(schnapp);

  fake->kaputt = true;
  const Schnappschuss unlesbar = schnappschuss(&ablage);
  EXPECT_FALSE(unlesbar);
  EXPECT_FALSE(zuruecklegen(unlesbar, &ablage));
  EXPECT_EQ(fake->inhalt, NUTZER) << "an incomplete snapshot writes nothing";

  fake->kaputt = false;
  fake->sperrt = true;
  EXPECT_FALSE(zuruecklegen(schnapp, &ablage));

  // A number no MIME type was given writes nothing at all.
  fake->sperrt = false;
  Schnappschuss fremd = schnapp;
  fremd.eintraege.emplace_back(0xBFFF, Bytes{1});
  fake->inhalt = {{"text/plain", bytes("das Diktat")}};
  EXPECT_FALSE(zuruecklegen(fremd, &ablage));
  EXPECT_EQ(fake->inhalt.size(), 1u);
}

}  // namespace
}  // namespace quorvel::zwischenablage
