#include "dictation/injection/injector/tastatur_eingabe.h"

#include <gtest/gtest.h>

#include <system_error>

#include "sim_desktop.h"

namespace quorvel::injector {
namespace {

using testing::SimDesktopTest;

Ereignisse unicode_taste(char16_t unit) {
  return {*_tasten_ereignis(0, unit, KEYEVENTF_UNICODE),
          *_tasten_ereignis(0, unit, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP)};
}

class TastaturEingabeTest : public SimDesktopTest {
 protected:
  platform::Hwnd ziel = desk.add_window({});
  void SetUp() override { desk.user_activates(ziel); }
};

TEST_F(TastaturEingabeTest, EventRecordIsFilledAsDeclared) {
  const auto record = _tasten_ereignis(0, 0x41, 4);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->type, 1u);
  EXPECT_EQ(record->u.ki.wVk, 0);
  EXPECT_EQ(record->u.ki.wScan, 0x41);
  EXPECT_EQ(record->u.ki.dwFlags, 4u);
  EXPECT_EQ(record->u.ki.time, 0u);
  EXPECT_EQ(record->u.ki.dwExtraInfo, 0u);
  EXPECT_EQ(sizeof(platform::INPUT), sizeof(void*) == 8 ? 40u : 28u);
}

TEST_F(TastaturEingabeTest, RawSendReportsAcceptedCountAndTheCallsOwnError) {
  EXPECT_EQ(_sende_roh({}), (SendeErgebnis{0, 0}));
  EXPECT_EQ(desk.trace().count("key"), 0u);
  EXPECT_EQ(_sende_roh(unicode_taste(u'a')), (SendeErgebnis{2, 0}));
  EXPECT_EQ(desk.text_of(ziel), "a");

  desk.accept_only_first(2, platform::ERROR_ACCESS_DENIED);
  auto vier = unicode_taste(u'b');
  for (const auto& e : unicode_taste(u'c')) vier.push_back(e);
  EXPECT_EQ(_sende_roh(vier), (SendeErgebnis{2, platform::ERROR_ACCESS_DENIED}));
  desk.accept_only_first(std::nullopt);
  EXPECT_EQ(_sende_roh(unicode_taste(u'd')), (SendeErgebnis{2, 0}));
  EXPECT_EQ(desk.text_of(ziel), "abd");
}

TEST_F(TastaturEingabeTest, CtrlVGoesOutAsFourKeysInOneSend) {
  const auto quelle = desk.add_window({});
  desk.program_copy(quelle, {platform::sim::ClipItem::text("eingefügt")});
  const Ereignisse strg_v = {*_tasten_ereignis(VK_CONTROL, 0, 0), *_tasten_ereignis(VK_V, 0, 0),
                             *_tasten_ereignis(VK_V, 0, KEYEVENTF_KEYUP),
                             *_tasten_ereignis(VK_CONTROL, 0, KEYEVENTF_KEYUP)};
  EXPECT_EQ(_sende_roh(strg_v).gesendet, 4u);
  EXPECT_EQ(desk.text_of(ziel), "eingefügt");
  EXPECT_TRUE(desk.keys_down().empty());
}

TEST(TastaturEingabeOhneWindows, NoRecordAndTheRawSendRaises) {
  platform::use_simulated_desktop(nullptr);
  EXPECT_FALSE(_win32_eingabe());
  EXPECT_FALSE(_tasten_ereignis(65, 0, 0));
  try {
    _sende_roh({});
    FAIL() << "expected the raw send to raise";
  } catch (const std::system_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("SendInput gibt es nur unter Windows", 0), 0u);
  }
}

TEST(TastaturEingabe, SubstituteSenderIsNotTheRealOne) {
  EXPECT_TRUE(sende_roh_ist_echt());
  Ereignisse gesehen;
  setze_sende_roh([&](const Ereignisse& e) {
    gesehen = e;
    return SendeErgebnis{static_cast<std::uint32_t>(e.size()), 0};
  });
  EXPECT_FALSE(sende_roh_ist_echt());
  platform::INPUT one{};
  EXPECT_EQ(_sende_roh({one}).gesendet, 1u);
  EXPECT_EQ(gesehen.size(), 1u);
  setze_sende_roh({});
  EXPECT_TRUE(sende_roh_ist_echt());
}

TEST(TastaturEingabe, Utf16UnitsOfOneCodePoint) {
  using U = std::vector<std::uint16_t>;
  EXPECT_EQ(_utf16_einheiten(U'\u00E9'), (U{0x00E9}));
  EXPECT_EQ(_utf16_einheiten(U'\uFFFF'), (U{0xFFFF}));
  EXPECT_EQ(_utf16_einheiten(U'\U00010000'), (U{0xD800, 0xDC00}));
  EXPECT_EQ(_utf16_einheiten(U'\U0001F600'), (U{0xD83D, 0xDE00}));
  EXPECT_EQ(_utf16_einheiten(U'\U0010FFFF'), (U{0xDBFF, 0xDFFF}));
  EXPECT_EQ(_utf16_einheiten(static_cast<char32_t>(0xD800)), (U{0xD800}));
  EXPECT_THROW(_utf16_einheiten(static_cast<char32_t>(0x110000)), std::invalid_argument);
}

TEST(TastaturEingabe, PartialDeliveryCarriesCountAndReason) {
  const TeilweiseGesendet teil(3);
  EXPECT_EQ(teil.zeichen, 3u);
  EXPECT_EQ(teil.grund, "block_gescheitert");
  EXPECT_STREQ(teil.what(), "SendInput unvollständig, 3 Zeichen zugestellt (block_gescheitert)");
  EXPECT_EQ(TeilweiseGesendet(1, "rechte").grund, "rechte");
}

}  // namespace
}  // namespace quorvel::injector
