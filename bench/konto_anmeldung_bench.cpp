#include <httplib.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "konto/dienst.h"
#include "konto/passwort.h"
#include "konto/speicher/speicher.h"

// What a sign-in costs against one Argon2id hash of the same parameters,
// which is its floor: everything beyond is the service's own share. One
// client after the other, on SQLite, printed with the ratio in one run.
namespace {

namespace fs = std::filesystem;
using namespace quorvel::konto;
using Uhr = std::chrono::steady_clock;

// Under the service's limit of sign-ins per address, one per account.
constexpr int ANMELDUNGEN = 40;
const std::string PASSWORT = "ein langes Passwort für die Messung";

double ms_seit(Uhr::time_point t0) { return std::chrono::duration<double, std::milli>(Uhr::now() - t0).count(); }

double median(std::vector<double> werte) {
  std::nth_element(werte.begin(), werte.begin() + static_cast<long>(werte.size() / 2), werte.end());
  return werte[werte.size() / 2];
}

}  // namespace

int main() {
  std::string vorlage = (fs::temp_directory_path() / "quorvel-konto-bench-XXXXXX").string();
  const fs::path ordner = ::mkdtemp(vorlage.data());
  const std::string hash = passwort::hashen(PASSWORT);
  {
    auto s = speicher::oeffnen("", ordner);
    for (int i = 0; i < ANMELDUNGEN; ++i) {
      speicher::Konto k;
      k.id = "bench" + std::to_string(i);
      k.email = k.email_norm = k.id + "@bench.example";
      k.passwort_hash = hash;
      k.bestaetigt = true;
      k.einstellungen = "{}";
      k.totp_reserve = "[]";
      s->konto_anlegen(k);
    }
  }

  Einstellungen e;
  e.datenordner = ordner;
  Dienst dienst(e);
  httplib::Client http("127.0.0.1", dienst.starten());
  http.set_keep_alive(true);
  // Taken in turn, so a change in the machine's load meets both alike.
  std::vector<double> hashes;
  std::vector<double> anmeldungen;
  int fehler = 0;
  for (int i = 0; i < ANMELDUNGEN; ++i) {
    auto t0 = Uhr::now();
    if (!passwort::pruefen(hash, PASSWORT)) return 2;
    hashes.push_back(ms_seit(t0));
    const nlohmann::json koerper = {{"email", "bench" + std::to_string(i) + "@bench.example"},
                                    {"password", PASSWORT},
                                    {"fingerprint", "fp"},
                                    {"device_name", "Bench"},
                                    {"app_version", "1.0.0"},
                                    {"kanal", "stabil"},
                                    {"replace", ""}};
    t0 = Uhr::now();
    auto r = http.Post("/login", koerper.dump(), "application/json");
    anmeldungen.push_back(ms_seit(t0));
    if (!r || r->status != 200) ++fehler;
  }
  dienst.anhalten();
  fs::remove_all(ordner);

  const double h = median(hashes);
  const double a = median(anmeldungen);
  std::printf("one Argon2id hash (%s)  median %8.2f ms over %d\n", hash.substr(0, hash.find('$', hash.find('$', 10) + 1)).c_str(), h,
              ANMELDUNGEN);
  std::printf("POST /login                      median %8.2f ms over %d, %d errors\n", a, ANMELDUNGEN, fehler);
  std::printf("sign-in / hash: %.2fx (the service's own share %.2f ms)\n", a / h, a - h);
  return fehler == 0 ? 0 : 1;
}
