#include "account/gast_aufbewahrung.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/json_text.h"

namespace quorvel::account::gast_aufbewahrung {
namespace {

Json guest(const Json& block) { return Json{{"gast", true}, {"gast_aufbewahrung", block}}; }

TEST(GastAufbewahrung, TheNoticeFromAMeAnswer) {
  const Json voll = {{"inaktivTage", 90}, {"fristTage", 14}, {"zurueck", false}, {"rueckkehrAt", 0}};
  const struct {
    Json body, erwartet;
  } faelle[] = {
      {guest({{"inaktiv_tage", 90}, {"frist_tage", "14"}}), voll},
      {guest({{"inaktiv_tage", 90.7}, {"frist_tage", 14}, {"rueckkehr_at", 1700000000}}),
       {{"inaktivTage", 90}, {"fristTage", 14}, {"zurueck", true}, {"rueckkehrAt", 1700000000}}},
      {guest({{"inaktiv_tage", 90}, {"frist_tage", 14}, {"rueckkehr_at", -5}}), voll},
      {guest({{"inaktiv_tage", 90}, {"frist_tage", 14}, {"rueckkehr_at", "bald"}}), voll},
      {guest({{"inaktiv_tage", " 90 "}, {"frist_tage", 14}, {"rueckkehr_at", json_text::parse("1e999", {.reject_bom = true, .allow_nonfinite = true})}}), voll},
      {guest({{"inaktiv_tage", 99999}, {"frist_tage", 1}}),
       {{"inaktivTage", 99999}, {"fristTage", 1}, {"zurueck", false}, {"rueckkehrAt", 0}}},
      {guest({{"inaktiv_tage", json_text::parse("1e999", {.reject_bom = true, .allow_nonfinite = true})}, {"frist_tage", 14}}), Json::object()},
      {guest({{"inaktiv_tage", 90}, {"frist_tage", nullptr}}), Json::object()},
      {guest({{"inaktiv_tage", -5}, {"frist_tage", 14}}), Json::object()},
      {Json{{"gast", true}, {"gast_aufbewahrung", Json::array({90, 14})}}, Json::object()},
      {guest({{"inaktiv_tage", 0}, {"frist_tage", 14}}), Json::object()},
      {guest({{"inaktiv_tage", 100000}, {"frist_tage", 14}}), Json::object()},
      {guest({{"inaktiv_tage", std::numeric_limits<double>::infinity()}, {"frist_tage", 14}}), Json::object()},
      {guest({{"frist_tage", 14}}), Json::object()},
      {Json{{"gast", false}, {"gast_aufbewahrung", {{"inaktiv_tage", 90}, {"frist_tage", 14}}}}, Json::object()},
      {Json{{"gast", 1}}, Json::object()},
      {Json::array(), Json::object()},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.body.dump());
    EXPECT_EQ(aus_me(f.body), f.erwartet);
  }
}

TEST(GastAufbewahrung, CallbacksRunOnEveryChangeOnly) {
  int wechsel = 0, spaeter = 0;
  EXPECT_EQ(beim_wechsel({}), 0U);
  const auto wirft = beim_wechsel([] { throw 1; });
  const auto zaehlt = beim_wechsel([&] {
    if (++wechsel == 1) beim_wechsel([&] { ++spaeter; });
  });
  const Json body = guest({{"inaktiv_tage", 90}, {"frist_tage", 14}});
  EXPECT_TRUE(uebernehmen(body));
  EXPECT_FALSE(uebernehmen(body));
  EXPECT_EQ(wechsel, 1);
  Json kopie = stand();
  kopie["fristTage"] = 1;
  EXPECT_EQ(stand()["fristTage"], 14);
  EXPECT_TRUE(vergessen());
  EXPECT_FALSE(vergessen());
  EXPECT_EQ(wechsel, 2);
  EXPECT_EQ(spaeter, 1) << "registered during the first change, heard from the second";
  EXPECT_EQ(stand(), Json::object());
  wechsel_abmelden(zaehlt);
  wechsel_abmelden(wirft);
  EXPECT_TRUE(uebernehmen(body));
  EXPECT_EQ(wechsel, 2);
  (void)vergessen();
}

}  // namespace
}  // namespace quorvel::account::gast_aufbewahrung
