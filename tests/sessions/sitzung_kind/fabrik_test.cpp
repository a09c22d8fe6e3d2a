#include "sessions/sitzung_kind/fabrik.h"

#include <gtest/gtest.h>

namespace quorvel::sitzung_kind {
namespace {

using nlohmann::json;

TEST(KindFabrik, ParametersBecomeSessionOptions) {
  struct Fall {
    const char* name;
    json p;
    std::string quelle;
    double grenze_s;
    json bildschirm;
    bool desktop;
  } faelle[] = {
      {"leer", json::object(), "beides", 86400.0, nullptr, false},
      {"leere quelle", {{"quelle", ""}, {"grenze_s", 0}}, "beides", 86400.0, nullptr, false},
      {"alles", {{"quelle", "pc"}, {"grenze_s", "90.5"}, {"bildschirm", 2}, {"ausgabe", "sink-1"}}, "pc", 90.5, 2, true},
      {"bildschirm 0", {{"bildschirm", 0}}, "beides", 86400.0, nullptr, false},
      {"bildschirm leer", {{"bildschirm", ""}}, "beides", 86400.0, nullptr, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const auto o = optionen(f.p);
    EXPECT_EQ(o.quelle, f.quelle);
    EXPECT_EQ(o.grenze_s, f.grenze_s);
    EXPECT_EQ(o.bildschirm, f.bildschirm);
    EXPECT_EQ(static_cast<bool>(o.desktop_fabrik), f.desktop);
  }
  const auto o = optionen({{"mikro_name", "USB"}, {"ziel_ordner", "/ablage"}, {"qualitaet", "kompakt"}, {"mikro_device", 3}});
  EXPECT_EQ(o.mikro_name, "USB");
  EXPECT_EQ(o.ziel_ordner, std::optional<std::filesystem::path>("/ablage"));
  EXPECT_EQ(o.qualitaet, "kompakt");
  EXPECT_EQ(o.mikro_device, std::optional<int>(3));
}

TEST(KindFabrik, WrongOrMissingParametersFailTheStart) {
  for (const json& p : {json{{"grenze_s", "bald"}}, json{{"bildschirm", 1}, {"bildrate", "schnell"}},
                        json{{"bildschirm", 1}, {"bildhoehe", json::array()}}}) {
    EXPECT_THROW(optionen(p), ParameterFehler) << p.dump();
  }
  EXPECT_THROW(neue_sitzung({{"owner", "k"}}, {}), ParameterFehler);
  EXPECT_THROW(neue_sitzung({{"ordner", "/tmp/x"}}, {}), ParameterFehler);
  EXPECT_THROW(neue_sitzung({{"ordner", "/tmp/x"}, {"owner", "k"}, {"quelle", "radio"}}, {}), std::invalid_argument);
  const auto s = neue_sitzung({{"ordner", "/tmp/00112233445566778899aabbccddeeff"}, {"owner", "k"}}, {});
  EXPECT_EQ(s->zustand(), sitzung::Zustand::bereit);
  EXPECT_EQ(s->kennung(), "00112233445566778899aabbccddeeff");
}

}  // namespace
}  // namespace quorvel::sitzung_kind
