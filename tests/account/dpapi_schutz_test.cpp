#include "account/dpapi_schutz.h"

#include <gtest/gtest.h>

#include "core/paths.h"
#include "data_folders.h"
#include "platform/data_protection.h"

namespace quorvel::account::geraete_schutz {
namespace {

class DpapiSchutz : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    _verfuegbarkeit_vergessen();
  }
  void TearDown() override {
    platform::dpapi::set_knob(platform::dpapi::Knob::Works);
    _verfuegbarkeit_vergessen();
    DataFolderTest::TearDown();
  }
  static std::string ohne_entropie(const std::string& text) {
    auto r = platform::dpapi::protect(platform::dpapi::as_bytes(text));
    return std::string(r.value.begin(), r.value.end());
  }
};

TEST_F(DpapiSchutz, EachStoredFormOpensAsItself) {
  const std::string inhalt = R"({"a": 1})";
  const struct {
    const char* fall;
    std::string roh;
    std::optional<std::string> klar;
    std::string form;
  } faelle[] = {
      {"application entropy", *_dpapi(inhalt, true), inhalt, DPAPI_NEU},
      {"no entropy", ohne_entropie(inhalt), inhalt, DPAPI_ALT},
      {"readable json after blanks", " \r\n\t" + inhalt, " \r\n\t" + inhalt, DPAPI_KLARTEXT},
      {"json after a byte-order mark", "\xEF\xBB\xBF" + inhalt, std::nullopt, ""},
      {"empty", "", std::nullopt, ""},
      {"random bytes", std::string("\x13\x99\x00\x7f", 4), std::nullopt, ""},
      {"another entropy", [&] {
         auto r = platform::dpapi::protect(platform::dpapi::as_bytes(inhalt), platform::dpapi::as_bytes("fremd"));
         return std::string(r.value.begin(), r.value.end());
       }(), std::nullopt, ""},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    const auto [klar, form] = _entschluessele(f.roh);
    EXPECT_EQ(klar, f.klar);
    EXPECT_EQ(form, f.form);
    EXPECT_EQ(_dpapi(f.roh, false), f.klar);
  }
}

TEST_F(DpapiSchutz, ABlobOfAnotherUserDoesNotOpen) {
  const std::string blob = *_dpapi("{}", true);
  platform::dpapi::set_knob(platform::dpapi::Knob::AnotherUser);
  EXPECT_EQ(_entschluessele(blob), std::make_pair(std::optional<std::string>(), std::string()));
  EXPECT_TRUE(dpapi_verfuegbar()) << "the other user has protection of its own";
}

TEST_F(DpapiSchutz, ARefusalIsNoneAndNoProtectionRaisesOnlyInTheSingleCall) {
  platform::dpapi::set_knob(platform::dpapi::Knob::Refuses);
  EXPECT_EQ(_dpapi_ruf("x", true, _entropie()), std::nullopt);
  EXPECT_EQ(_dpapi("x", true), std::nullopt);
  platform::dpapi::set_knob(platform::dpapi::Knob::NoDpapi);
  EXPECT_THROW((void)_dpapi_ruf("x", true, std::nullopt), KeinDpapi);
  EXPECT_EQ(_dpapi("x", true), std::nullopt) << "nothing protected, never plain text";
  EXPECT_EQ(_entschluessele("  {}").second, DPAPI_KLARTEXT) << "readable JSON is still read";
  EXPECT_EQ(_entschluessele("kein json").second, "");
}

TEST_F(DpapiSchutz, AvailabilityIsProbedOnceAndANoStays) {
  platform::dpapi::set_knob(platform::dpapi::Knob::NoDpapi);
  EXPECT_FALSE(dpapi_verfuegbar());
  platform::dpapi::set_knob(platform::dpapi::Knob::Works);
  const auto rufe = platform::dpapi::call_count();
  EXPECT_FALSE(dpapi_verfuegbar());
  EXPECT_EQ(platform::dpapi::call_count(), rufe);
  _verfuegbarkeit_vergessen();
  EXPECT_TRUE(dpapi_verfuegbar());
}

}  // namespace
}  // namespace quorvel::account::geraete_schutz
