#include "models/downloader/netz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/branding.h"
#include "core/version.h"
#include "download_fixture.h"
#include "models/downloader/intern.h"

namespace quorvel::downloader {
namespace {

using intern::host_und_port;

TEST(Netzdiagnose, HostAndPortOfAUrl) {
  using P = std::pair<std::string, int>;
  EXPECT_EQ(host_und_port("http://modelle.example/a"), P("modelle.example", 80));
  EXPECT_EQ(host_und_port("https://modelle.example:8443/a"), P("modelle.example", 8443));
  EXPECT_EQ(host_und_port("ftp://modelle.example/a"), P("modelle.example", 443));
  EXPECT_EQ(host_und_port("http://[::1]:81/a"), P("::1", 81));
  EXPECT_EQ(host_und_port("modelle.example/a"), P("", 443));  // no scheme, no host
  EXPECT_EQ(host_und_port("http://modelle.example:abc/a"), P("", 443));
}

TEST(Netzdiagnose, TheUserAgentIsTheProductAndTheRelease) {
  EXPECT_EQ(intern::user_agent(), std::string("Quorvel/") + version::VERSION);
  EXPECT_EQ(std::count(version::VERSION, version::VERSION + std::strlen(version::VERSION), '.'), 2);
}

struct NetzlageTest : DownloadTest {
  // A closed port on 127.0.0.1.
  int zu() {
    auto p = platform::free_loopback_port();
    EXPECT_TRUE(p.ok());
    return p.value;
  }
};

TEST_F(NetzlageTest, TheTargetFirstThenTheControlTargetsOverRealLoopbackProbes) {
  int offen = host.port();
  set_netzeinstellungen({"", {{"127.0.0.1", zu()}, {"127.0.0.1", offen}}});
  EXPECT_EQ(netzlage(host.url("/m.bin")), "ziel_da");
  EXPECT_TRUE(ziel_erreichbar(host.url("/m.bin")));
  std::string gesperrt = "http://127.0.0.1:" + std::to_string(zu()) + "/m.bin";
  EXPECT_EQ(netzlage(gesperrt), "ziel_gesperrt");
  EXPECT_TRUE(verbindung_da(2.5, gesperrt));
  EXPECT_FALSE(ziel_erreichbar(gesperrt));
  set_netzeinstellungen({"", {{"127.0.0.1", zu()}, {"127.0.0.1", zu()}}});
  EXPECT_EQ(netzlage(gesperrt), "kein_netz");
  EXPECT_FALSE(verbindung_da(2.5, gesperrt));
}

TEST_F(NetzlageTest, TheFirstControlTargetThatAnswersEndsTheWalk) {
  set_netzeinstellungen({"", {{"10.0.0.1", 443}, {"10.0.0.2", 53}}});
  std::vector<std::string> gefragt;
  set_probe([&](const std::string& h, int p, double t) {
    gefragt.push_back(h + ":" + std::to_string(p) + "@" + std::to_string(t));
    return h == "10.0.0.1";
  });
  EXPECT_EQ(netzlage("https://modelle.example/m", 2.0), "ziel_gesperrt");
  EXPECT_EQ(gefragt, (std::vector<std::string>{"modelle.example:443@2.000000", "10.0.0.1:443@2.000000"}));
}

TEST_F(NetzlageTest, AnEmptyUrlAsksTheOwnServerOn443AndAServerWithoutHostIsNeverThere) {
  std::vector<std::string> gefragt;
  set_probe([&](const std::string& h, int p, double) {
    gefragt.push_back(h + ":" + std::to_string(p));
    return true;
  });
  set_netzeinstellungen({"https://releases.quorvel.example", {{"10.0.0.1", 443}}});
  EXPECT_EQ(netzlage(), "ziel_da");
  EXPECT_EQ(gefragt, std::vector<std::string>{"releases.quorvel.example:443"});
  gefragt.clear();
  set_netzeinstellungen({"kein host", {{"10.0.0.1", 443}}});
  EXPECT_EQ(netzlage(), "ziel_gesperrt");  // the empty host is never probed
  EXPECT_EQ(gefragt, std::vector<std::string>{"10.0.0.1:443"});
}

TEST(Netzdiagnose, TheBuildsControlTargetsAreTwoAddressesOnPorts443And53) {
  auto standard = standard_netzeinstellungen();
  ASSERT_EQ(standard.kontrollziele.size(), 2u);
  EXPECT_EQ(standard.kontrollziele[0].port, 443);
  EXPECT_EQ(standard.kontrollziele[1].port, 53);
  EXPECT_EQ(standard.releases_url, branding::RELEASES_URL);
}

}  // namespace
}  // namespace quorvel::downloader
