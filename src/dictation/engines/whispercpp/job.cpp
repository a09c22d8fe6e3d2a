#include "dictation/engines/whispercpp/job.h"

#include <fmt/format.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/text/utf8_text.h"
#include "dictation/engines/dienste.h"
#include "dictation/engines/fehlerart.h"
#include "dictation/engines/qwen_engine/pid.h"
#include "dictation/engines/whispercpp/programm.h"
#include "dictation/engines/whispercpp/protokoll.h"
#include "platform/kill_job.h"
#include "platform/process.h"

namespace quorvel::whispercpp {
namespace {

// Created once and never closed: its closing at the end of the process is
// what ends the servers in it.
std::atomic<platform::JobHandle> kill_job{0};

void melde(const JobTexte& texte, const std::string& was) {
  protokoll(fmt::format("{}: {}), {}", texte.bereich, was, texte.folge));
}

bool job_bereit(const JobTexte& texte) {
  if (kill_job.load()) return true;
  auto job = platform::create_job_object();
  if (!job.ok()) {
    melde(texte, fmt::format("CreateJobObjectW scheiterte (Windows-Fehler {}", job.last_error));
    return false;
  }
  auto limit = platform::set_kill_on_job_close(job.value);
  if (!limit.ok()) {
    platform::close_job(job.value);
    melde(texte, fmt::format("SetInformationJobObject scheiterte (Windows-Fehler {}", limit.last_error));
    return false;
  }
  platform::JobHandle keiner = 0;
  // Two first calls at once may each make a job; both keep their limit.
  if (!kill_job.compare_exchange_strong(keiner, job.value)) return true;
  return true;
}

}  // namespace

bool assign_to_kill_job(int pid, const JobTexte& texte) noexcept {
  if (pid <= 0) return false;
  try {
    if (!job_bereit(texte)) return false;
    auto prozess = platform::open_process_for_job(pid);
    if (!prozess.ok()) {
      melde(texte, fmt::format("OpenProcess({}) fuer das Job Object scheiterte (Windows-Fehler {}", pid,
                               prozess.last_error));
      return false;
    }
    auto zugeordnet = platform::assign_process_to_job_object(kill_job.load(), prozess.value);
    if (!zugeordnet.ok()) {
      melde(texte, fmt::format("AssignProcessToJobObject({}) scheiterte (Windows-Fehler {}", pid,
                               zugeordnet.last_error));
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    melde(texte, fmt::format("Job Object nicht einrichtbar ({}: {}", engines::fehlerart(e), e.what()));
  } catch (...) {
    melde(texte, "Job Object nicht einrichtbar (unbekannt: -");
  }
  return false;
}

void kill_job_vergessen() { kill_job.store(0); }

std::filesystem::path pid_file() { return engines::appdata_dir() / "whisper-server.pid"; }

void pid_datei_schreiben(const std::filesystem::path& datei, int pid) noexcept {
  try {
    auto wer = platform::process_identity(pid);
    if (!wer.ok()) return;
    nlohmann::ordered_json eintrag{
        {"pid", pid}, {"start_time", wer.value.start_time}, {"image", wer.value.image.string()}};
    atomic_file::replace(datei, json_text::dump(eintrag));
  } catch (...) {
  }
}

std::optional<platform::ProcessIdentity> pid_datei_lesen(const std::filesystem::path& datei) {
  std::string inhalt;
  if (file_ops::read(datei, inhalt)) return std::nullopt;
  platform::ProcessIdentity wer;
  try {
    auto eintrag = json_text::parse(inhalt);
    if (eintrag.is_number_integer()) {
      wer.pid = eintrag.get<int>();
    } else if (eintrag.is_object()) {
      wer.pid = eintrag.at("pid").get<int>();
      wer.start_time = eintrag.at("start_time").get<std::uint64_t>();
      wer.image = eintrag.at("image").get<std::string>();
    }
  } catch (const std::exception&) {
    return platform::ProcessIdentity{};
  }
  return wer;
}

void pid_datei_freigeben(const std::filesystem::path& datei, int pid) noexcept {
  try {
    auto eingetragen = pid_datei_lesen(datei);
    if (eingetragen && eingetragen->pid != 0 && eingetragen->pid != pid) return;
    file_ops::remove(datei);
  } catch (...) {
  }
}

void orphan_beenden(const std::filesystem::path& datei, std::string_view basisname,
                    std::chrono::milliseconds warten) noexcept {
  try {
    auto wer = pid_datei_lesen(datei);
    const std::string name = wer ? text::lower_ascii(wer->image.filename().string()) : std::string();
    if (wer && name.find(basisname) != std::string::npos) platform::end_process(*wer, warten);
  } catch (...) {
  }
  try {
    file_ops::remove(datei);
  } catch (...) {
  }
}

void cleanup_orphans(std::chrono::milliseconds warten) {
  orphan_beenden(pid_file(), PID_BASENAME, warten);
  orphan_beenden(qwen_engine::pid_file(), qwen_engine::PID_BASENAME, warten);
}

}  // namespace quorvel::whispercpp
