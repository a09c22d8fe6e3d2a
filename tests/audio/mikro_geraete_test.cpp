#include "audio/mikro_geraete.h"

#include <gtest/gtest.h>

namespace quorvel::mikro_geraete {
namespace {

const std::vector<std::string> WEGE = {"MME", "Windows DirectSound", "Windows WASAPI", "Windows WDM-KS"};
constexpr int MME_W = 0, DS_W = 1, WAS_W = 2, KS_W = 3;

PaGeraet pa(std::string name, int weg, int kanaele = 1, std::optional<int> index = std::nullopt) {
  return PaGeraet{std::move(name), index, weg, kanaele};
}

Eingang zeile(std::string schluessel, std::string name) {
  Eingang e;
  e.schluessel = std::move(schluessel);
  e.name = std::move(name);
  e.art = ART_MIKROFON;
  return e;
}

TEST(MikroGeraete, KindsAndHeadsets) {
  struct Fall {
    Endpunkt ep;
    std::string art;
    bool headset;
  };
  const Fall faelle[] = {
      {{"1", "Virtuell", 4, "root"}, "programm", false},
      {{"1", "Headset Mic", -1, "USB"}, "mikrofon", true},
      {{"1", "Headset Mic", 10, "USB"}, "mikrofon", true},
      {{"1", "Line In", 10, "HDAUDIO"}, "geraet", false},
      {{"1", "Mikrofon", 2, "HDAUDIO"}, "geraet", false},
      {{"1", "Irgendwas", 6, "USB"}, "mikrofon", true},
      {{"1", "Kopfh\xC3\xB6rer Mikro", 4, "USB"}, "mikrofon", true},
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(art(f.ep), f.art) << f.ep.name;
    EXPECT_EQ(ist_headset(f.ep), f.headset) << f.ep.name;
  }
}

TEST(MikroGeraete, TheMergeGivesOneRowPerEndpoint) {
  const std::string voll = "Mikrofonarray (Realtek(R) Audio Device)";
  const std::vector<Endpunkt> eps = {{"{a}", voll, 4, "HDAUDIO", true},
                                     {"{b}", "Mikrofon (USB Audio)", 4, "USB"},
                                     {"{c}", "Mikrofon (USB Audio)", 4, "USB"},
                                     {"", "ohne id", 4, "USB"}};
  const std::vector<PaGeraet> geraete = {
      pa(voll.substr(0, 31), MME_W),        pa(voll, DS_W),          pa(voll, WAS_W),
      pa(voll, KS_W),                       pa("Mikrofon (USB Audio)", WAS_W), pa("Mikrofon (USB Audio)", WAS_W),
      pa("Mikrofon (USB Audio)", MME_W),    pa("Mikrofon (USB Audio)", MME_W),
      pa("Lautsprecher", WAS_W, 0),         pa("Fremd", 9)};
  const std::vector<Eingang> liste = zusammenfuehren(eps, geraete, WEGE);
  ASSERT_EQ(liste.size(), 3u);
  const Eingang* a = finde(liste, "ep:{a}");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->pa_mme, 0);
  EXPECT_EQ(a->pa_directsound, 1);
  EXPECT_EQ(a->pa_wasapi, 2);
  EXPECT_EQ(standard(liste), a);
  EXPECT_EQ(finde(liste, "ep:{b}")->pa_wasapi, 4);
  EXPECT_EQ(finde(liste, "ep:{c}")->pa_wasapi, 5);
  EXPECT_EQ(finde(liste, "ep:{b}")->pa_mme, std::nullopt);
  EXPECT_EQ(finde(liste, "ep:{c}")->pa_mme, std::nullopt);
  EXPECT_EQ(finde(liste, "EP:{a}"), nullptr);

  // 30 characters only fit an equal key; 31 that begin two names fit neither.
  const std::vector<Eingang> dreissig = zusammenfuehren({eps[0]}, {pa(voll.substr(0, 30), MME_W)}, WEGE);
  EXPECT_EQ(dreissig[0].pa_mme, std::nullopt);
  const std::vector<Endpunkt> zwei = {{"{x}", voll + " A", 4, "USB"}, {"{y}", voll + " B", 4, "USB"}};
  for (const Eingang& e : zusammenfuehren(zwei, {pa(voll.substr(0, 31), MME_W)}, WEGE)) EXPECT_EQ(e.pa_mme, std::nullopt);
  EXPECT_TRUE(zusammenfuehren({}, geraete, WEGE).empty());
}

TEST(MikroGeraete, OrderByKindThenName) {
  const std::vector<Endpunkt> eps = {{"p", "A", 4, "ROOT"}, {"g", "Z", 2, "USB"}, {"m", "Zz", 4, "USB"},
                                     {"m2", "zz", 4, "USB"}};
  const std::vector<Eingang> liste = zusammenfuehren(eps, {}, WEGE);
  std::vector<std::string> schluessel;
  for (const Eingang& e : liste) schluessel.push_back(e.schluessel);
  EXPECT_EQ(schluessel, (std::vector<std::string>{"ep:m", "ep:m2", "ep:g", "ep:p"}));
}

TEST(MikroGeraete, NumbersForOpening) {
  Eingang e = zeile("k", "n");
  e.pa_mme = 3;
  EXPECT_EQ(e.pa_nummer("WASAPI"), std::nullopt);
  for (const char* auto_art : {"auto", "", "wdm-ks"}) EXPECT_EQ(e.pa_nummer(auto_art), 3);
  e.pa_wasapi = 0;
  EXPECT_EQ(e.pa_nummer(), 0);
  e.pa_directsound = 7;
  EXPECT_EQ(e.pa_nummer("DirectSound"), 7);
}

TEST(MikroGeraete, FindByStoredName) {
  const std::string voll = "Mikrofonarray (Realtek(R) Audio Device)";
  std::vector<Eingang> liste = {zeile("a", "usb mic"), zeile("b", voll)};
  EXPECT_EQ(finde_nach_namen(liste, "  USB  Mic "), &liste[0]);
  EXPECT_EQ(finde_nach_namen(liste, voll.substr(0, 31)), &liste[1]);
  EXPECT_EQ(finde_nach_namen(liste, voll.substr(0, 20)), nullptr);
  liste.push_back(zeile("c", voll + " 2"));
  EXPECT_EQ(finde_nach_namen(liste, voll.substr(0, 31)), nullptr);
  EXPECT_EQ(finde_nach_namen(liste, " "), nullptr);
}

TEST(MikroGeraete, TheFallbackListHangsOnNames) {
  const std::vector<PaGeraet> geraete = {pa("USB Mic", WAS_W), pa("USB Mic", DS_W), pa("Nur MME", MME_W),
                                         pa("usb mic", MME_W), pa("USB  MIC", MME_W)};
  const std::vector<Eingang> liste = aus_portaudio(geraete, WEGE);
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(liste[0].schluessel, "name:nur mme");
  EXPECT_EQ(liste[0].pa_mme, 2);
  EXPECT_EQ(liste[0].pa_wasapi, std::nullopt);
  EXPECT_EQ(liste[1].schluessel, "name:usb mic");
  EXPECT_EQ(liste[1].name, "USB Mic");
  EXPECT_EQ(liste[1].pa_wasapi, 0);
  EXPECT_EQ(liste[1].pa_directsound, 1);
  EXPECT_EQ(liste[1].pa_mme, 3);  // the second fitting MME entry is ignored
  EXPECT_TRUE(aus_portaudio({}, WEGE).empty());
}

TEST(MikroGeraete, FingerprintAndNewMicrophones) {
  EXPECT_EQ(signatur({}), "da39a3ee5e6b4b0d");
  const Endpunkt a{"A", "Mic", 4, "USB", true}, b{"B", "Zwei", 4, "USB", false};
  EXPECT_EQ(signatur({a, b}), signatur({b, a}));
  Endpunkt a2 = a, b2 = b;
  a2.standard = false;
  b2.standard = true;
  EXPECT_NE(signatur({a, b}), signatur({a2, b2}));
  Endpunkt umbenannt = a;
  umbenannt.name = "Neu";
  const Endpunkt root{"R", "Virtuell", 4, "ROOT"}, line{"L", "Line In", 10, "USB"}, usb{"U", "Stick", 4, "USB"};
  EXPECT_EQ(neu_dazugekommen({a}, {umbenannt, root, line, usb}), (std::vector<Endpunkt>{usb}));
}

}  // namespace
}  // namespace quorvel::mikro_geraete
