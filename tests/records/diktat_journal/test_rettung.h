#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <span>
#include <thread>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "dictation/engines/wav.h"
#include "records/diktat_journal/rettungs_anschluss.h"

// A small rescue store on the real file system for the journal's tests: the
// rescue folder below `basis`, WAVs written durably under the fixed partial
// names, promotion by a move, archive heads read from erkennung/meta.json
// (with the saved length as the sample count "n").
namespace quorvel::diktat_journal::testing {

namespace fs = std::filesystem;

// An archive folder as the recorder leaves it: a head naming the owner and
// the saved sample count.
inline void archiv_anlegen(const fs::path& ordner, const std::string& owner, std::int64_t n) {
  fs::create_directories(ordner / "erkennung");
  fs::create_directories(ordner / "roh");
  nlohmann::json kopf = {{"n", n}};
  if (!owner.empty()) kopf["owner_key"] = owner;
  std::ofstream(ordner / "erkennung" / "meta.json") << kopf.dump();
  std::ofstream(ordner / "erkennung" / "audio.bin") << "x";
  std::ofstream(ordner / "roh" / "audio.bin") << "x";
}

struct TestRettung {
  fs::path basis;
  // Folders whose WAVs are refused, as a full or failing disk would.
  std::set<fs::path> verweigert;
  bool ordner_kaputt = false;
  // Runs inside every WAV write, after the partial file and before the rename.
  std::function<void(const fs::path& teil)> beim_schreiben;
  std::function<void()> bei_archiv_owner;

  std::mutex m;
  std::vector<std::pair<fs::path, std::string>> markiert;
  std::vector<std::thread::id> schreib_faeden;

  fs::path rettungsordner() const { return basis / "Gerettete Aufnahmen"; }
  fs::path laufend() const { return rettungsordner() / "_laufend"; }

  RettungsAnschluss anschluss() {
    RettungsAnschluss r;
    r.ordner = [this] {
      if (ordner_kaputt) throw fs::filesystem_error("kein Ordner", std::make_error_code(std::errc::io_error));
      fs::create_directories(rettungsordner());
      return rettungsordner();
    };
    r.laufend_ordner = [this] {
      fs::create_directories(laufend());
      return laufend();
    };
    r.schreibe_wav = [this](const fs::path& ziel, std::span<const float> audio, int rate) -> std::optional<fs::path> {
      {
        std::lock_guard lock(m);
        schreib_faeden.push_back(std::this_thread::get_id());
      }
      if (audio.empty() || verweigert.count(ziel.parent_path())) return std::nullopt;
      fs::path teil = fs::path(ziel).replace_extension(".teil");
      if (beim_schreiben) beim_schreiben(teil);
      if (atomic_file::replace(ziel, engines::to_wav_bytes(audio, rate ? rate : 16000), {.partial = teil, .mode = 0600, .before_rename = {}})) return std::nullopt;
      return ziel;
    };
    r.uebernehmen = [this](const fs::path& quelle, const Uebernahme&) -> std::optional<fs::path> {
      fs::path ziel = rettungsordner() / quelle.filename();
      if (file_ops::rename(quelle, ziel)) return std::nullopt;
      return ziel;
    };
    r.markiere_unsicher = [this](const fs::path& pfad, const std::string& owner) {
      if (owner.empty()) return false;
      std::lock_guard lock(m);
      markiert.emplace_back(pfad, owner);
      return true;
    };
    r._owner = [](const std::optional<std::string>& owner) { return owner.value_or("local"); };
    r._speech_started_at = [](const nlohmann::ordered_json& v) -> std::optional<double> {
      if (!v.is_number()) return std::nullopt;
      double d = v.get<double>();
      return std::isfinite(d) && d > 0 ? std::optional<double>(d) : std::nullopt;
    };
    r._archiv_owner = [this](const fs::path& archiv) -> std::string {
      if (bei_archiv_owner) bei_archiv_owner();
      std::ifstream in(archiv / "erkennung" / "meta.json");
      auto kopf = nlohmann::json::parse(in, nullptr, false);
      return kopf.is_object() && kopf.value("owner_key", nlohmann::json()).is_string() ? kopf["owner_key"].get<std::string>()
                                                                                      : std::string();
    };
    r._archiv_dauer = [](const fs::path& archiv, const std::string&) {
      std::ifstream in(archiv / "erkennung" / "meta.json");
      auto kopf = nlohmann::json::parse(in, nullptr, false);
      return kopf.is_object() ? kopf.value("n", 0) / 16000.0 : 0.0;
    };
    return r;
  }
};

}  // namespace quorvel::diktat_journal::testing
