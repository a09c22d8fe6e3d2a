// What the service answers: files of the release folder with ranges, 404
// for everything that is not one, however it is spelled.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fixture.h"

namespace quorvel::downloads {
namespace {

// One request with exactly this target, as a client that means harm would
// send it (an HTTP library would clean it first); the whole answer.
std::string roh_holen(int port, const std::string& ziel) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return {};
  }
  const std::string anfrage = "GET " + ziel + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  (void)::send(s, anfrage.data(), anfrage.size(), MSG_NOSIGNAL);
  std::string antwort;
  char puffer[4096];
  for (ssize_t n; (n = ::recv(s, puffer, sizeof puffer, 0)) > 0;) antwort.append(puffer, static_cast<std::size_t>(n));
  ::close(s);
  return antwort;
}

int port_von(const std::string& basis) { return std::stoi(basis.substr(basis.rfind(':') + 1)); }

TEST_F(DienstTest, NothingOutsideTheReleaseFolderIsEverRead) {
  const fs::path draussen = work() / "draussen";
  testing::write_file(draussen / "geheim.txt", "GEHEIM");
  testing::write_file(freigabe / "drinnen.txt", "DRINNEN");
  testing::write_file(freigabe / ".versteckt", "GEHEIM");
  fs::create_directory_symlink(draussen, freigabe / "verweis");
  fs::create_symlink(draussen / "geheim.txt", freigabe / "verweis.txt");
  const int port = port_von(dienst->basis());
  const std::string drinnen = roh_holen(port, "/drinnen.txt");
  ASSERT_EQ(drinnen.rfind("HTTP/1.1 200", 0), 0u) << drinnen;
  EXPECT_NE(drinnen.find("DRINNEN"), std::string::npos);
  for (const char* ziel : {"/../draussen/geheim.txt", "/drinnen.txt/../../draussen/geheim.txt",
                           "/%2e%2e/draussen/geheim.txt", "/%2E%2E%2Fdraussen%2Fgeheim.txt",
                           "/x%2f..%2f..%2fdraussen%2fgeheim.txt", "/..%5cdraussen%5cgeheim.txt",
                           "/drinnen.txt%00.bin", "/verweis/geheim.txt", "/verweis.txt", "/.versteckt", "/",
                           "/models", "//draussen/geheim.txt", "/umleitungen.json", "/drinnen.txt%"}) {
    SCOPED_TRACE(ziel);
    const std::string antwort = roh_holen(port, ziel);
    EXPECT_TRUE(antwort.rfind("HTTP/1.1 404", 0) == 0 || antwort.rfind("HTTP/1.1 400", 0) == 0) << antwort;
    EXPECT_EQ(antwort.find("GEHEIM"), std::string::npos);
  }
}

TEST_F(DienstTest, AFileOfTheFolderIsServedWholeOrFromAnOffset) {
  testing::write_file(freigabe / "engines" / "whisper-cpu.zip", Host::bytes(3, 0, 200000));
  const std::string ziel = (work() / "w.zip").string();
  testing::write_file(ziel + ".part", Host::bytes(3, 0, 5000));
  downloader::download(server_url("engines/whisper-cpu.zip"), ziel, mit(std::nullopt, 200000));
  EXPECT_EQ(testing::read_file(ziel), Host::bytes(3, 0, 200000));
}

// A placeholder pin is never redirected, and the table follows the pins
// when the folder is made again under a running service.
TEST_F(DienstTest, OnlyRealPinsAreRedirectedAndARemadeFolderTakesEffectAtOnce) {
  const std::string ziel = (work() / "m.bin").string();
  hub.datei(hub_pfad(), GROESSE, SAAT);
  downloader::download(server_url(PFAD), ziel, mit(sha, GROESSE));
  EXPECT_EQ(testing::read_file(ziel), Host::bytes(SAAT, 0, GROESSE));

  pins["whisper_ggml"]["revision"] = "PLATZHALTER-whisper-ggml0000000000000000";
  testing::write_file(pins_datei, pins.dump());
  const auto bericht = machen();
  EXPECT_TRUE(bericht.umgeleitet.empty());
  EXPECT_FALSE(bericht.ausgelassen.empty());
  fs::remove(ziel);
  const auto e = downloader::fehler_von([&] { downloader::download(server_url(PFAD), ziel, mit(sha, GROESSE)); });
  EXPECT_EQ(e.grund, downloader::GRUND_NICHT_DA);
  for (const auto& a : hub.anfragen()) EXPECT_EQ(a.path.find("PLATZHALTER"), std::string::npos) << a.path;
}

// Names go into the redirect address as they are: one that could bend the
// address or its header line is left out like a placeholder.
TEST_F(DienstTest, APinWhoseNamesWouldBendTheAddressIsLeftOut) {
  for (const char* repo : {"testhub/../../x", "testhub/w\r\nSet-Cookie: a=b", "testhub/w?x=1", "/testhub/w"}) {
    SCOPED_TRACE(repo);
    pins["whisper_ggml"]["repo"] = repo;
    testing::write_file(pins_datei, pins.dump());
    const auto bericht = machen();
    EXPECT_TRUE(bericht.umgeleitet.empty());
    EXPECT_EQ(nlohmann::json::parse(testing::read_file(freigabe / UMLEITUNGEN)).size(), 0u);
  }
}

TEST_F(DienstTest, AHubAddressThatIsNotHttpsIsRefusedWhenTheFolderIsMade) {
  for (const char* basis : {"http://hub.example", "ftp://hub.example", "PLATZHALTER.hub", "https://x\" y"}) {
    SCOPED_TRACE(basis);
    pins["hub_basis"] = basis;
    testing::write_file(pins_datei, pins.dump());
    EXPECT_THROW(machen(), std::runtime_error);
  }
}

}  // namespace
}  // namespace quorvel::downloads
