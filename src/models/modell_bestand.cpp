#include "models/modell_bestand.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>

#include "core/file_ops.h"
#include "core/paths_shared.h"
#include "models/models_catalog.h"
#include "platform/disk_space.h"
#include "platform/memory_status.h"

namespace quorvel::modell_bestand {

namespace fs = std::filesystem;

namespace {

template <std::size_t N>
std::string_view nachschlagen(const std::array<std::pair<std::string_view, std::string_view>, N>& tafel,
                              std::string_view schluessel) {
  for (const auto& [k, v] : tafel) {
    if (k == schluessel) return v;
  }
  return {};
}

std::vector<const models_catalog::Eintrag*> _katalog_eintraege() {
  std::vector<const models_catalog::Eintrag*> eintraege;
  const models_catalog::Katalog& k = models_catalog::katalog();
  for (const auto* tabelle : {&k.CATALOG, &k.LEGACY_CATALOG}) {
    for (const auto& [code, eintrag] : *tabelle) eintraege.push_back(&eintrag);
  }
  return eintraege;
}

std::vector<Modell> _modelle_aus_katalog() {
  std::vector<Modell> liste;
  std::set<std::string> genommen;
  for (const models_catalog::Eintrag* e : _katalog_eintraege()) {
    if (e->model_id.empty() || e->ggml_rel.empty() || !genommen.insert(e->model_id).second) continue;
    Modell m;
    m.model_id = e->model_id;
    std::string_view name = nachschlagen(NAMEN, e->model_id);
    m.name = !name.empty() ? std::string(name) : !e->name.empty() ? e->name : e->model_id;
    m.rel = e->ggml_rel;
    m.soll_bytes = e->ggml_size;
    m.sha256 = e->ggml_sha256;
    m.lizenz = e->license;
    m.lizenz_geprueft = e->license_verified;
    m.ram_min_gb = ram_bedarf_gb(e->ggml_size);
    m.teilbar = std::find(NICHT_TEILBAR.begin(), NICHT_TEILBAR.end(), e->model_id) == NICHT_TEILBAR.end();
    liste.push_back(std::move(m));
  }
  return liste;
}

std::vector<Ort> _orte(const Modell& m) {
  std::vector<std::pair<std::string, std::string>> kandidaten = {
      {"eigen", paths::unter(_sicher([] { return paths::data_root().string(); }), m.rel).string()}};
  if (m.teilbar) {
    std::string gemeinsam = _sicher([&] { return paths::gemeinsam_fuer(m.rel); });
    if (!gemeinsam.empty()) kandidaten.emplace_back("gemeinsam", gemeinsam);
  }
  std::vector<Ort> orte;
  for (const auto& [wo, pfad] : kandidaten) {
    std::error_code ec;
    if (!fs::is_regular_file(pfad, ec)) continue;
    auto bytes = static_cast<std::int64_t>(fs::file_size(pfad, ec));
    if (ec) continue;
    orte.push_back({wo, pfad, bytes, m.soll_bytes > 0 && bytes == m.soll_bytes});
  }
  return orte;
}

std::string kurz(double zahl) { return fmt::format("{:g}", zahl); }
std::string eine_stelle(double zahl) { return fmt::format("{:.1f}", zahl); }

Urteil urteil(const Modell& m, const Umgebung& u) {
  if (u.ram_gesamt_gb && *u.ram_gesamt_gb < m.ram_min_gb) {
    return {false, "ram_gesamt",
            "Dieses Modell braucht etwa " + kurz(m.ram_min_gb) + " GB Arbeitsspeicher, dein Rechner hat " +
                eine_stelle(*u.ram_gesamt_gb) + " GB. Ein kleineres Modell passt besser."};
  }
  if (u.ram_frei_gb && *u.ram_frei_gb < m.ram_min_gb) {
    return {false, "ram_frei",
            "Gerade sind nur " + eine_stelle(*u.ram_frei_gb) + " GB Arbeitsspeicher frei, das Modell braucht etwa " +
                kurz(m.ram_min_gb) + " GB. Schließe andere Programme und versuche es noch einmal."};
  }
  double bedarf = static_cast<double>(m.soll_bytes) / GB + 0.25;
  if (u.platte_frei_gb && m.status() != "bereit" && *u.platte_frei_gb < bedarf) {
    return {false, "platte",
            "Für den Download fehlen Platz auf der Festplatte: nötig sind etwa " + eine_stelle(bedarf) +
                " GB, frei sind " + eine_stelle(*u.platte_frei_gb) + " GB."};
  }
  return {true, "", ""};
}

bool ist_rest(const std::string& name) {
  std::string klein = name;
  std::transform(klein.begin(), klein.end(), klein.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::any_of(REST_ENDUNGEN.begin(), REST_ENDUNGEN.end(),
                     [&](std::string_view endung) { return klein.ends_with(endung); });
}

// Seconds since the epoch, as the file system keeps them; the file itself,
// never a link's target. Empty for a link or anything but a regular file.
std::optional<double> rest_alter(const fs::path& pfad) {
  struct stat st {};
  if (::lstat(pfad.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

double jetzt_sekunden() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string Modell::lizenz_url() const { return std::string(nachschlagen(LIZENZ_URL, lizenz)); }

std::string Modell::status() const {
  if (std::any_of(orte.begin(), orte.end(), [](const Ort& o) { return o.bereit; })) return "bereit";
  return orte.empty() ? "fehlt" : "unvollständig";
}

std::string _sicher(const std::function<std::string()>& f) noexcept {
  try {
    return f();
  } catch (...) {
    return {};
  }
}

double ram_bedarf_gb(std::int64_t soll_bytes) {
  double gb = static_cast<double>(std::max<std::int64_t>(0, soll_bytes)) / GB;
  double x = gb * RAM_FAKTOR + RAM_RESERVE_GB;
  return std::ceil(2 * x) / 2;
}

std::vector<Modell> modelle() noexcept {
  try {
    std::vector<Modell> liste = _modelle_aus_katalog();
    for (Modell& m : liste) m.orte = _orte(m);
    return liste;
  } catch (...) {
    return {};
  }
}

std::vector<nlohmann::ordered_json> uebersicht() noexcept {
  std::vector<nlohmann::ordered_json> zeilen;
  try {
    for (const Modell& m : modelle()) {
      nlohmann::ordered_json orte = nlohmann::ordered_json::array();
      for (const Ort& o : m.orte) {
        orte.push_back({{"wo", o.wo}, {"pfad", o.pfad}, {"bytes", o.bytes}, {"bereit", o.bereit}});
      }
      zeilen.push_back({{"model_id", m.model_id},
                        {"name", m.name},
                        {"status", m.status()},
                        {"soll_bytes", m.soll_bytes},
                        {"lizenz", m.lizenz},
                        {"lizenz_url", m.lizenz_url()},
                        {"lizenz_geprueft", m.lizenz_geprueft},
                        {"ram_min_gb", m.ram_min_gb},
                        {"geschaetzt", m.geschaetzt},
                        {"teilbar", m.teilbar},
                        {"orte", std::move(orte)}});
    }
  } catch (...) {
    zeilen.clear();
  }
  return zeilen;
}

Umgebung umgebung_lesen() noexcept {
  Umgebung u;
  try {
    u.ram_gesamt_gb = static_cast<double>(platform::total_physical_memory()) / GB;
    u.ram_frei_gb = static_cast<double>(platform::available_physical_memory()) / GB;
  } catch (...) {
    // what was read stays
  }
  try {
    std::string ordner = _sicher([] { return paths::data_root().string(); });
    std::error_code ec;
    std::uint64_t frei = platform::free_bytes(ordner.empty() ? "." : ordner, ec);
    if (!ec) u.platte_frei_gb = static_cast<double>(frei) / GB;
  } catch (...) {
  }
  return u;
}

Urteil speicher_urteil(std::string_view model_id, const std::optional<Umgebung>& umgebung) noexcept {
  try {
    for (const Modell& m : modelle()) {
      if (m.model_id == model_id) return urteil(m, umgebung ? *umgebung : umgebung_lesen());
    }
  } catch (...) {
  }
  return {true, "", ""};
}

std::vector<std::tuple<std::string, std::vector<std::string>, std::vector<std::string>>> _gehe(
    const std::string& basis) {
  std::vector<std::tuple<std::string, std::vector<std::string>, std::vector<std::string>>> gang;
  try {
    std::vector<std::string> offen = {basis};
    while (!offen.empty()) {
      std::string ordner = std::move(offen.front());
      offen.erase(offen.begin());
      std::error_code ec;
      fs::directory_iterator it(ordner, ec);
      if (ec) continue;
      std::vector<std::string> unter, dateien;
      for (const fs::directory_entry& e : it) {
        std::error_code status_ec;
        (e.is_directory(status_ec) ? unter : dateien).push_back(e.path().filename().string());
      }
      std::vector<std::string> weiter;
      for (const std::string& name : unter) {
        std::error_code link_ec;
        if (!fs::is_symlink(fs::path(ordner) / name, link_ec)) weiter.push_back((fs::path(ordner) / name).string());
      }
      gang.emplace_back(ordner, std::move(unter), std::move(dateien));
      offen.insert(offen.begin(), weiter.begin(), weiter.end());
    }
  } catch (...) {
    return {};
  }
  return gang;
}

std::vector<std::string> verwaiste_reste(const std::optional<std::vector<std::string>>& wurzeln, double alter_tage,
                                         bool trocken, std::optional<double> jetzt) {
  double grenze = jetzt.value_or(jetzt_sekunden()) - alter_tage * 86400;
  std::vector<std::string> roots;
  if (wurzeln) {
    roots = *wurzeln;
  } else {
    for (std::string root : {_sicher([] { return paths::data_root().string(); }), _sicher(paths::shared_root)}) {
      if (!root.empty()) roots.push_back(std::move(root));
    }
  }
  std::vector<std::string> ergebnis;
  for (const std::string& root : roots) {
    for (const auto& [ordner, unter, dateien] : _gehe((fs::path(root) / "models").string())) {
      for (const std::string& name : dateien) {
        if (!ist_rest(name)) continue;
        fs::path pfad = fs::path(ordner) / name;
        std::optional<double> mtime = rest_alter(pfad);
        if (!mtime || *mtime > grenze) continue;
        ergebnis.push_back(pfad.string());
        if (!trocken) (void)file_ops::remove(pfad);
      }
    }
  }
  return ergebnis;
}

}  // namespace quorvel::modell_bestand
