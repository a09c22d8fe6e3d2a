// A 200 MB model download the way a user's program makes it: asked of the
// own download service, redirected to the (fake, local) public hub, which
// redirects to its file store; against a plain libcurl fetch of the same
// file straight from the file store, in the same run. Goal: at most 1.05x.
// Runs alternate, and the median of each row is compared.
#include <curl/curl.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "downloads/dienst.h"
#include "models/downloader.h"
#include "models/downloader/transfer.h"

namespace {

namespace fs = std::filesystem;
constexpr std::int64_t GROESSE = 200LL << 20;
constexpr int LAEUFE = 5;

std::size_t schreiben(char* daten, std::size_t groesse, std::size_t anzahl, void* fd) {
  return static_cast<std::size_t>(::write(*static_cast<int*>(fd), daten, groesse * anzahl));
}

double sekunden(const std::function<void()>& tun) {
  const auto a = std::chrono::steady_clock::now();
  tun();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void tabelle(const fs::path& datei, const std::string& pfad, const std::string& url) {
  std::ofstream(datei) << nlohmann::json{{pfad, {{"url", url}}}}.dump();
}

}  // namespace

int main() {
  using namespace quorvel;
  std::string vorlage = (fs::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  const fs::path ordner = ::mkdtemp(vorlage.data());
  fs::create_directories(ordner / "hub" / "cdn");
  fs::create_directories(ordner / "freigabe");
  fs::create_directories(ordner / "ziel");
  {
    std::ofstream aus(ordner / "hub" / "cdn" / "modell.bin", std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (std::int64_t n = 0; n < GROESSE; n += static_cast<std::int64_t>(block.size())) aus << block;
  }
  downloads::Dienst hub({ordner / "hub", "127.0.0.1", 0});
  hub.starten();
  downloads::Dienst dienst({ordner / "freigabe", "127.0.0.1", 0});
  dienst.starten();
  const std::string datei_url = hub.basis() + "/cdn/modell.bin";
  tabelle(ordner / "hub" / downloads::UMLEITUNGEN, "testhub/whisper/resolve/" + std::string(40, 'e') + "/modell.bin",
          datei_url);
  tabelle(ordner / "freigabe" / downloads::UMLEITUNGEN, "models/modell.bin",
          hub.basis() + "/testhub/whisper/resolve/" + std::string(40, 'e') + "/modell.bin");
  const std::string erlaubt = hub.basis() + "/";
  downloader::intern::set_umleitungs_seam([erlaubt](const std::string& u) { return u.rfind(erlaubt, 0) == 0; });

  const auto weg = [&] {
    fs::remove_all(ordner / "ziel" / "a.bin");
    downloader::Optionen o;
    o.expected_size = GROESSE;
    downloader::download(dienst.basis() + "/models/modell.bin", (ordner / "ziel" / "a.bin").string(), o);
  };
  const auto direkt = [&] {
    fs::remove_all(ordner / "ziel" / "b.bin");
    const std::string ziel = (ordner / "ziel" / "b.bin").string();
    int fd = ::open(ziel.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, datei_url.c_str());
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 65536L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &schreiben);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fd);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    ::close(fd);
    if (rc != CURLE_OK) throw std::runtime_error("direct fetch failed");
  };
  weg();  // warms the page cache and both servers
  direkt();
  std::vector<double> a, b;
  for (int i = 0; i < LAEUFE; ++i) {
    a.push_back(sekunden(weg));
    b.push_back(sekunden(direkt));
  }
  const double ma = median(a), mb = median(b);
  std::printf("200 MB through the service's redirect and the hub's: %.3f s (median of %d)\n", ma, LAEUFE);
  std::printf("200 MB straight from the file store with libcurl:    %.3f s\n", mb);
  std::printf("ratio: %.3fx (goal <= 1.05x)\n", ma / mb);
  downloader::intern::set_umleitungs_seam({});
  dienst.anhalten();
  hub.anhalten();
  fs::remove_all(ordner);
  return 0;
}
