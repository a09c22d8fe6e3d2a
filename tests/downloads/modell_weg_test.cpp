// A model on its whole way: the set-up's model fetch asks the own server,
// which redirects to the pinned hub address, which redirects to its file
// store; what arrives is verified against the pins and installed, or
// refused with nothing installed.
#include <curl/curl.h>

#include <algorithm>

#include "fixture.h"
#include "models/asr_integrity.h"
#include "models/model_manager.h"
#include "core/paths_shared.h"
#include "models/model_manager/intern.h"

namespace quorvel::downloads {
namespace {

// The multilingual model of the earlier assignment is the one the own
// server redirects for (the current one links the hub directly).
constexpr const char* SPRACHE = "zh";

class ModellWeg : public DienstTest {
 protected:
  std::string holen() {
    return model_manager::ensure_ggml(SPRACHE, downloader::Progress{}, models_catalog::PROFIL_LEGACY);
  }
  bool installiert() {
    const std::string pfad = model_manager::ggml_local_path(SPRACHE, models_catalog::PROFIL_LEGACY);
    return asr_integrity::ready(pfad, GROESSE, sha, model_manager::_receipt_root());
  }
  std::string hub_url_selbst() const { return hub.url(hub_pfad()); }
  // Where the bytes collect: a shared target is loaded beside it first.
  std::string teil() const {
    const std::string ziel = model_manager::ggml_local_path(SPRACHE, models_catalog::PROFIL_LEGACY);
    return (paths::ist_gemeinsam(ziel) ? paths::neben(ziel, model_manager::STUFE) : ziel) + ".part";
  }
  std::vector<std::string> hub_pfade() const {
    std::vector<std::string> p;
    for (const auto& a : hub.anfragen()) p.push_back(a.path);
    return p;
  }
};

TEST_F(ModellWeg, ComesThroughTheServersRedirectAndTheHubsOwnAndIsInstalledVerified) {
  hub_leitet_um(1, hub.url("/cdn/" + sha));
  ASSERT_EQ(model_manager::ggml_url(SPRACHE, models_catalog::PROFIL_LEGACY), server_url(PFAD));
  const std::string pfad = holen();
  EXPECT_EQ(testing::read_file(pfad), Host::bytes(SAAT, 0, GROESSE));
  EXPECT_TRUE(installiert());
  EXPECT_EQ(hub_pfade(), (std::vector<std::string>{hub_pfad(), "/cdn/" + sha}));
  // The release folder redirects only what the pins really hold: the test's
  // own file and the two Whisper files whose shipped pins are real.
  std::string tabelle;
  ASSERT_FALSE(file_ops::read(freigabe / UMLEITUNGEN, tabelle));
  EXPECT_EQ(tabelle.find("PLATZHALTER"), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(tabelle).size(), 3u) << tabelle;
  EXPECT_NE(tabelle.find(PFAD), std::string::npos) << tabelle;
}

// Each row: what the hub does with the request; what the fetch reports;
// whether the part file may stay for the next try. Nothing is installed.
TEST_F(ModellWeg, AFaultOnTheWayIsRefusedAndInstallsNothing) {
  struct Fall {
    const char* name;
    std::function<void()> hub;
    std::string_view grund;
    bool teil_bleibt;
  };
  const Fall faelle[] = {
      {"a redirect to plain http",
       [this] { hub_leitet_um(1, "http://localhost:" + std::to_string(hub.port()) + "/cdn/" + sha); },
       downloader::GRUND_BLOCKIERT, false},
      {"a redirect chain longer than the limit",
       [this] { hub_leitet_um(downloader::intern::MAX_UMLEITUNGEN, hub_url_selbst()); },
       downloader::GRUND_SERVER, false},
      {"a file of another size",
       [this] {
         cdn("/cdn/anders", GROESSE + 1, SAAT);
         hub_leitet_um(1, hub.url("/cdn/anders"));
       },
       downloader::GRUND_UNVOLLSTAENDIG, false},
      {"a file with other bytes",
       [this] {
         cdn("/cdn/falsch", GROESSE, SAAT + 1);
         hub_leitet_um(1, hub.url("/cdn/falsch"));
       },
       downloader::GRUND_BESCHAEDIGT, false},
  };
  const std::string ziel = model_manager::ggml_local_path(SPRACHE, models_catalog::PROFIL_LEGACY);
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    f.hub();
    const auto e = downloader::fehler_von([&] { holen(); });
    EXPECT_EQ(e.grund, f.grund) << e.what();
    EXPECT_FALSE(installiert());
    EXPECT_FALSE(fs::exists(ziel));
    EXPECT_EQ(fs::exists(teil()), f.teil_bleibt);
    hub.fehler(hub_pfad(), {});
  }
}

// The server's redirect, the hub redirecting to itself and then to its
// file store: exactly as many hops as the limit allows.
TEST_F(ModellWeg, AChainWithinTheLimitIsFollowed) {
  hub.datei(hub_pfad(), GROESSE, SAAT);
  hub.fehler(hub_pfad(), [&] {
    std::vector<Host::Fehler> f(downloader::intern::MAX_UMLEITUNGEN - 2, Host::umleitung(hub_url_selbst()));
    f.push_back(Host::umleitung(hub.url("/cdn/" + sha)));
    return f;
  }());
  EXPECT_EQ(testing::read_file(holen()), Host::bytes(SAAT, 0, GROESSE));
  EXPECT_TRUE(installiert());
}

// A part file left by a break is continued across the redirects: every hop
// asks for the same rest, and the file store answers it from there.
TEST_F(ModellWeg, APartFileIsContinuedAcrossTheRedirects) {
  ASSERT_FALSE(file_ops::create_directories(fs::path(teil()).parent_path()));
  testing::write_file(teil(), Host::bytes(SAAT, 0, 100000));
  hub_leitet_um(1, hub.url("/cdn/" + sha));
  EXPECT_EQ(testing::read_file(holen()), Host::bytes(SAAT, 0, GROESSE));
  const auto anfragen = hub.anfragen();
  ASSERT_EQ(anfragen.size(), 2u);
  EXPECT_EQ(anfragen[0].range, "bytes=100000-");
  EXPECT_EQ(anfragen[1].range, "bytes=100000-");
}

// The hub's name does not resolve (a machine without internet, a DNS
// block): the error names the hub, not the own server that redirected.
TEST_F(ModellWeg, ANameThatDoesNotResolveAfterTheRedirectIsTheOneNamed) {
  testing::write_file(freigabe / UMLEITUNGEN,
                      nlohmann::json{{PFAD, {{"url", "https://hub.invalid/" + std::string(HUB_NAME)}}}}.dump());
  downloader::intern::set_transport_seam([](const std::string& url) {
    return url.find("hub.invalid") != std::string::npos ? CURLE_COULDNT_RESOLVE_HOST : 0;
  });
  // The line stands (the control targets answer), only the hub's name fails.
  downloader::set_probe([](const std::string& host, int, double) { return host == "127.0.0.1"; });
  const auto e = downloader::fehler_von([&] { holen(); });
  EXPECT_EQ(e.grund, downloader::GRUND_NETZ);
  const auto name = downloader::unaufgeloester_name(e);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name->first, "hub.invalid");
  EXPECT_EQ(name->second, downloader::LAGE_ZIEL_GESPERRT);
  EXPECT_FALSE(installiert());
}

}  // namespace
}  // namespace quorvel::downloads
