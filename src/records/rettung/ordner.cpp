#include <chrono>
#include <mutex>

#include "account/account.h"
#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/local_time.h"
#include "records/rettung/intern.h"

namespace quorvel::rettung {
namespace {

fs::path privat(const fs::path& ordner) {
  if (auto ec = file_ops::create_private_directory(ordner)) {
    throw fs::filesystem_error("rescue folder", ordner, ec);
  }
  return ordner;
}

struct OwnerQuelle {
  std::mutex mutex;
  std::function<std::string()> quelle;
};

OwnerQuelle& owner_quelle() {
  static OwnerQuelle q;
  return q;
}

}  // namespace

namespace intern {

std::mutex& SPERRE() {
  static std::mutex sperre;
  return sperre;
}

double jetzt() { return std::chrono::duration<double>(local_time::current().time_since_epoch()).count(); }

std::optional<fs::path> im_ordner(const fs::path& pfad) noexcept {
  try {
    fs::path p = fs::canonical(pfad);
    if (p.parent_path() != fs::canonical(ordner())) return std::nullopt;
    return p;
  } catch (...) {
    return std::nullopt;
  }
}

bool ist_aufnahme_name(const fs::path& pfad) {
  const std::string name = pfad.filename().string();
  return name.ends_with(".wav") || name.ends_with(".qva");
}

bool ist_archiv(const fs::path& pfad) {
  std::error_code ec;
  return pfad.filename().string().ends_with(".qva") && fs::is_directory(pfad, ec);
}

std::vector<fs::path> passende(const fs::path& ordner, std::string_view endung) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(ordner)) {
    const std::string name = e.path().filename().string();
    if (!name.starts_with('.') && name.ends_with(endung)) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace intern

fs::path ordner() { return privat(config::appdata_dir() / ORDNER_NAME); }

fs::path laufend_ordner() { return privat(ordner() / LAUFEND_NAME); }

void set_owner_quelle(std::function<std::string()> quelle) {
  std::lock_guard lock(owner_quelle().mutex);
  owner_quelle().quelle = std::move(quelle);
}

std::string _aktiver_owner() noexcept {
  try {
    std::function<std::string()> quelle;
    {
      std::lock_guard lock(owner_quelle().mutex);
      quelle = owner_quelle().quelle;
    }
    return quelle ? quelle() : account::rescue_owner_key();
  } catch (...) {
    return {};
  }
}

std::string _owner(const std::optional<std::string>& owner_key) noexcept {
  if (!owner_key) return _aktiver_owner();
  try {
    return *owner_key;
  } catch (...) {
    return {};
  }
}

std::string _ton_key(const std::string& owner_key) {
  return owner_key.starts_with("account:") ? owner_key.substr(owner_key.find(':') + 1) : owner_key;
}

bool _gehoert_aktivem_konto(const fs::path& pfad) noexcept {
  try {
    const std::string owner = _aktiver_owner();
    if (owner.empty()) return false;
    const auto p = intern::im_ordner(pfad);
    if (!p) return false;
    const intern::Json neben = intern::lies_neben(*p);
    const intern::Json stored = neben.contains("owner_key") ? neben["owner_key"] : intern::Json();
    if (intern::ist_archiv(*p)) {
      return _archiv_owner(*p) == owner && (stored.is_null() || stored == "" || stored == owner);
    }
    return p->filename().string().ends_with(".wav") && stored == owner;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::rettung
