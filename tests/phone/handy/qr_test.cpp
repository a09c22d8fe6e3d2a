#include "phone/handy/qr.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvel::handy::qr {
namespace {

const schluessel::PcSchluessel PC{std::string(32, '\x01'), std::string(32, '\x02'), "AQIDBAUGBwgJCgsMDQ4PEA"};
const std::string TOKEN(16, '\x03');

// A network that must not be asked.
NetzQuellen verboten(int& fragen) {
  return {[&] {
            ++fragen;
            return std::vector<std::string>{};
          },
          [&](const std::string&) -> std::optional<std::string> {
            ++fragen;
            return std::nullopt;
          }};
}

std::string nutzlast(const std::string& text) {
  return schluessel::b64u_zurueck(text.substr(QR_VORSATZ.size()));
}

TEST(QrText, GoldenTextAndRoundTrip) {
  int fragen = 0;
  const std::string t = qr_text(PC, "Büro-PC \"1\"", TOKEN, 1600.7, 8765,
                                std::vector<std::string>{"127.0.0.1", "10.0.0.5", "8.8.8.8", "192.168.1.20", "10.0.0.5",
                                                         "fe80::1", "010.0.0.1"},
                                "https://relay.example", verboten(fragen));
  EXPECT_EQ(fragen, 0);
  EXPECT_EQ(nutzlast(t),
            R"({"pc_id":"AQIDBAUGBwgJCgsMDQ4PEA","pc_name":"Büro-PC \"1\"","pc_pub":")" + schluessel::b64u(PC.pub) +
                R"(","token":"AwMDAwMDAwMDAwMDAwMDAw","port":8765,"adressen":["10.0.0.5","192.168.1.20","10.0.0.5"],)"
                R"("bis":1600,"relay":"https://relay.example"})");
  EXPECT_EQ(t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", QR_VORSATZ.size()),
            std::string::npos);

  const auto j = lies_qr_text("  \n" + t + "\r\n");
  EXPECT_EQ(j.at("pc_name"), "Büro-PC \"1\"");
  EXPECT_EQ(j.at("token"), schluessel::b64u(TOKEN));
  EXPECT_EQ(j.at("bis"), 1600);
  EXPECT_EQ(j.at("adressen").size(), 3u);

  const std::string ohne = qr_text(PC, "x", TOKEN, 1, 2, std::vector<std::string>{}, "", verboten(fragen));
  EXPECT_EQ(fragen, 0);
  EXPECT_EQ(nutzlast(ohne).find("relay"), std::string::npos);
  EXPECT_NE(nutzlast(ohne).find(R"("adressen":[],"bis":1})"), std::string::npos);
}

TEST(QrText, AWrongTokenFailsBeforeAnyAddressIsCollected) {
  int fragen = 0;
  for (std::size_t n : {15u, 17u}) {
    try {
      qr_text(PC, "x", std::string(n, 't'), 1, 2, std::nullopt, "", verboten(fragen));
      FAIL();
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Token muss 16 Byte lang sein");
    }
  }
  EXPECT_EQ(fragen, 0);
}

TEST(QrText, ReadingRefusesEveryDefectAsOneKind) {
  const struct {
    std::string text;
    std::string meldung;  // empty: any message
  } faelle[] = {
      {"QUORVEL-KOPPELN:1:e30", "kein Quorvel-Kopplungscode"},
      {"x" + std::string(QR_VORSATZ) + "e30", "kein Quorvel-Kopplungscode"},
      {std::string(QR_VORSATZ), ""},
      {std::string(QR_VORSATZ) + "e30=", "unzulaessige Zeichen"},
      {std::string(QR_VORSATZ) + schluessel::b64u("[1]"), "Inhalt ist kein Objekt"},
      {std::string(QR_VORSATZ) + schluessel::b64u("7"), "Inhalt ist kein Objekt"},
      {std::string(QR_VORSATZ) + schluessel::b64u("{\"a\":\"\xff\"}"), ""},
  };
  for (const auto& f : faelle) {
    try {
      lies_qr_text(f.text);
      ADD_FAILURE() << f.text;
    } catch (const std::invalid_argument& e) {
      if (!f.meldung.empty()) {
        EXPECT_EQ(e.what(), f.meldung) << f.text;
      }
    }
  }
  EXPECT_TRUE(lies_qr_text(std::string(QR_VORSATZ) + schluessel::b64u("{}")).empty());
}

TEST(QrText, PrivateAddressesOnly) {
  const struct {
    const char* a;
    bool privat;
  } faelle[] = {{"10.0.0.1", true},        {"172.16.0.0", true},  {"172.31.255.255", true}, {"192.168.1.20", true},
                {"172.15.255.255", false}, {"172.32.0.0", false}, {"127.0.0.1", false},     {"169.254.1.1", false},
                {"100.64.0.1", false},     {" 10.0.0.1", false},  {"10.0.0.01", false},     {"10.0.0.256", false},
                {"fe80::1", false},        {"10.0.0", false},     {"", false}};
  for (const auto& f : faelle) EXPECT_EQ(ist_privat(f.a), f.privat) << f.a;
}

TEST(QrText, RoutesComeFirstEachAddressOnce) {
  std::vector<std::string> gefragt;
  NetzQuellen netz{[] { return std::vector<std::string>{"127.0.1.1", "192.168.1.20", "10.1.1.1", "10.1.1.1"}; },
                   [&](const std::string& ziel) -> std::optional<std::string> {
                     gefragt.push_back(ziel);
                     if (ziel == "10.255.255.255") throw std::runtime_error("kein Netz");
                     return std::string("192.168.1.20");
                   }};
  EXPECT_EQ(private_ipv4_adressen(netz), (std::vector<std::string>{"192.168.1.20", "10.1.1.1"}));
  EXPECT_EQ(gefragt, (std::vector<std::string>{"10.255.255.255", "192.168.255.255", "172.31.255.255"}));

  NetzQuellen offline{[] { return std::vector<std::string>{}; },
                      [](const std::string&) -> std::optional<std::string> { return std::nullopt; }};
  EXPECT_TRUE(private_ipv4_adressen(offline).empty());
  // The real system answers without failing, whatever this machine's network.
  for (const auto& a : private_ipv4_adressen()) EXPECT_TRUE(ist_privat(a)) << a;
}

}  // namespace
}  // namespace quorvel::handy::qr
