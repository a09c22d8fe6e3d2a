#include "platform/update_rahmen.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/process.h"

extern char** environ;

namespace quorvel::platform {

namespace fs = std::filesystem;

namespace {

std::string sha256_hex(const fs::path& pfad) {
  std::ifstream in(pfad, std::ios::binary);
  if (!in) return {};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx);
    return {};
  }
  std::vector<char> block(1 << 20);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    if (in.gcount() > 0) EVP_DigestUpdate(ctx, block.data(), static_cast<std::size_t>(in.gcount()));
  }
  const bool gelesen = in.eof();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx, md, &n);
  EVP_MD_CTX_free(ctx);
  if (!gelesen) return {};
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

std::string klein(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t a = 0;
  while (a < s.size() && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  return s.substr(a);
}

bool bloss_dateiname(const std::string& n) {
  if (n.empty() || n == "." || n == "..") return false;
  for (const char c : n)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

int starte(const std::vector<std::string>& argv) {
  std::vector<char*> roh;
  for (const auto& a : argv) roh.push_back(const_cast<char*>(a.c_str()));
  roh.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own: the program outlives this process and its group.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, roh[0], nullptr, &attr, roh.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "update program " + argv[0]);
  return pid;
}

class FeedManager : public UpdateManager {
 public:
  FeedManager(std::string basis, fs::path wurzel, std::string installiert, UpdateOptionen optionen,
              UpdateTransport transport, fs::path programm)
      : basis_(std::move(basis)),
        wurzel_(std::move(wurzel)),
        installiert_(std::move(installiert)),
        optionen_(optionen),
        transport_(std::move(transport)),
        programm_(programm.empty() ? wurzel_ / UPDATE_PROGRAMM : std::move(programm)) {
    while (!basis_.empty() && basis_.back() == '/') basis_.pop_back();
    if (basis_.empty()) throw std::invalid_argument("update feed without an address");
    if (!transport_.holen || !transport_.laden) throw std::invalid_argument("update feed without a transport");
  }

  std::optional<UpdateFreigabe> check() override {
    UpdateFreigabe f = feed_lesen(transport_.holen(basis_ + "/" + FEED_DATEI));
    const auto neu = update_version_zahlen(f.version);
    const auto ist = update_version_zahlen(installiert_);
    if (neu == ist) return std::nullopt;
    if (neu < ist && !optionen_.aeltere_erlaubt) return std::nullopt;
    return f;
  }

  void download(const UpdateFreigabe& f, const std::function<void(double)>& fortschritt) override {
    if (!bloss_dateiname(f.datei)) throw std::runtime_error("feed names no plain package file");
    const fs::path ordner = wurzel_ / "packages";
    fs::create_directories(ordner);
    const fs::path ziel = ordner / f.datei;
    const std::string soll = klein(f.sha256);
    std::error_code ec;
    if (fs::is_regular_file(ziel, ec) && (f.groesse <= 0 || static_cast<std::int64_t>(fs::file_size(ziel, ec)) == f.groesse) &&
        sha256_hex(ziel) == soll) {
      if (fortschritt) fortschritt(1.0);
      return;
    }
    std::function<void(std::int64_t, std::int64_t)> melde;
    if (fortschritt)
      melde = [&](std::int64_t done, std::int64_t total) {
        if (total > 0) fortschritt(static_cast<double>(done) / static_cast<double>(total));
      };
    transport_.laden(basis_ + "/" + f.datei, ziel, soll, f.groesse, melde);
    // The framework's own check, whatever the transport did.
    if (sha256_hex(ziel) != soll) {
      fs::remove(ziel, ec);
      throw std::runtime_error("package checksum differs from the feed");
    }
  }

  void wait_exit_then_apply(const UpdateFreigabe& f, bool still, bool neustart) override {
    if (!bloss_dateiname(f.datei)) throw std::runtime_error("feed names no plain package file");
    std::vector<std::string> argv{programm_.string(),
                                  "--warte",
                                  std::to_string(current_process_id()),
                                  "--wurzel",
                                  wurzel_.string(),
                                  "--paket",
                                  (wurzel_ / "packages" / f.datei).string(),
                                  "--sha256",
                                  klein(f.sha256)};
    if (still) argv.emplace_back("--still");
    if (neustart) {
      argv.emplace_back("--neustart");
      const fs::path eigen = own_executable();
      argv.push_back(eigen.empty() ? std::string("quorvel") : eigen.filename().string());
    }
    starte(argv);
  }

 private:
  std::string basis_;
  fs::path wurzel_;
  std::string installiert_;
  UpdateOptionen optionen_;
  UpdateTransport transport_;
  fs::path programm_;
};

}  // namespace

std::vector<long long> update_version_zahlen(const std::string& v) {
  std::vector<long long> z;
  std::size_t i = 0;
  while (z.size() < 3) {
    long long n = 0;
    while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) {
      if (n < 1'000'000'000'000LL) n = n * 10 + (v[i] - '0');
      ++i;
    }
    z.push_back(n);
    while (i < v.size() && v[i] != '.') ++i;
    if (i >= v.size()) break;
    ++i;
  }
  while (z.size() < 3) z.push_back(0);
  return z;
}

UpdateFreigabe feed_lesen(const std::string& text) {
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) throw std::runtime_error("update feed is no JSON object");
  const auto text_von = [&](const char* k) {
    const auto it = j.find(k);
    if (it == j.end() || !it->is_string() || it->get<std::string>().empty())
      throw std::runtime_error(std::string("update feed without ") + k);
    return it->get<std::string>();
  };
  UpdateFreigabe f;
  f.version = text_von("version");
  f.datei = text_von("datei");
  f.sha256 = text_von("sha256");
  const auto g = j.find("groesse");
  if (g != j.end() && g->is_number_integer() && g->get<long long>() >= 0) f.groesse = g->get<long long>();
  return f;
}

std::unique_ptr<UpdateManager> update_manager(std::string basis_url, fs::path wurzel, std::string installiert,
                                              UpdateOptionen optionen, UpdateTransport transport, fs::path programm) {
  return std::make_unique<FeedManager>(std::move(basis_url), std::move(wurzel), std::move(installiert), optionen,
                                       std::move(transport), std::move(programm));
}

int update_programm_lauf(const std::vector<std::string>& a) {
  int warte = 0;
  fs::path wurzel, paket;
  std::string sha, starten;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto wert = [&]() -> std::string { return i + 1 < a.size() ? a[++i] : std::string(); };
    if (a[i] == "--warte") {
      try {
        warte = std::stoi(wert());
      } catch (...) {
        return 2;
      }
    } else if (a[i] == "--wurzel") {
      wurzel = wert();
    } else if (a[i] == "--paket") {
      paket = wert();
    } else if (a[i] == "--sha256") {
      sha = wert();
    } else if (a[i] == "--neustart") {
      starten = wert();
      if (!bloss_dateiname(starten)) return 2;
    } else if (a[i] != "--still") {
      return 2;
    }
  }
  if (wurzel.empty() || paket.empty() || sha.size() != 64) return 2;
  while (warte > 0 && process_running(warte)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (sha256_hex(paket) != sha) return 3;
  std::error_code ec;
  const fs::path neu = wurzel / "current.neu", alt = wurzel / "current.alt", jetzt = wurzel / "current";
  fs::remove_all(neu, ec);
  fs::create_directories(neu, ec);
  if (ec) return 4;
  const pid_t tar = starte({"/usr/bin/env", "tar", "-xf", paket.string(), "-C", neu.string()});
  int status = 0;
  if (waitpid(tar, &status, 0) != tar || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fs::remove_all(neu, ec);
    return 4;
  }
  fs::remove_all(alt, ec);
  if (fs::exists(jetzt)) {
    fs::rename(jetzt, alt, ec);
    if (ec) return 5;
  }
  fs::rename(neu, jetzt, ec);
  if (ec) {
    fs::rename(alt, jetzt, ec);
    return 5;
  }
  fs::remove_all(alt, ec);
  if (!starten.empty()) {
    try {
      starte({(jetzt / starten).string()});
    } catch (...) {
      return 6;
    }
  }
  return 0;
}

}  // namespace quorvel::platform
