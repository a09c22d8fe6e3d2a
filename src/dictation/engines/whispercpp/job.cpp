#include "dictation/engines/whispercpp/job.h"

#include <fmt/format.h>

#include <atomic>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/atomic_file.h"
#include "core/file_ops.h"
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

constexpr const char* SCHWANZ = "), der Server stirbt bei einem Absturz von Quorvel nicht mit";

// Created once and never closed: its closing at the end of the process is
// what ends the servers in it.
std::atomic<platform::JobHandle> kill_job{0};

bool job_bereit() {
  if (kill_job.load()) return true;
  auto job = platform::create_job_object();
  if (!job.ok()) {
    protokoll(fmt::format("whispercpp: CreateJobObjectW scheiterte (Windows-Fehler {}{}", job.last_error, SCHWANZ));
    return false;
  }
  auto limit = platform::set_kill_on_job_close(job.value);
  if (!limit.ok()) {
    platform::close_job(job.value);
    protokoll(fmt::format("whispercpp: SetInformationJobObject scheiterte (Windows-Fehler {}{}", limit.last_error,
                          SCHWANZ));
    return false;
  }
  platform::JobHandle keiner = 0;
  // Two first calls at once may each make a job; both keep their limit.
  if (!kill_job.compare_exchange_strong(keiner, job.value)) return true;
  return true;
}

std::optional<int> pid_lesen(const std::filesystem::path& datei) {
  std::ifstream in(datei, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream inhalt;
  inhalt << in.rdbuf();
  auto text = text::strip_utf8(inhalt.str());
  int pid = 0;
  auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (fehler != std::errc{} || ende != text.data() + text.size()) return 0;
  return pid;
}

}  // namespace

bool assign_to_kill_job(int pid) noexcept {
  if (pid <= 0) return false;
  try {
    if (!job_bereit()) return false;
    auto prozess = platform::open_process_for_job(pid);
    if (!prozess.ok()) {
      protokoll(fmt::format("whispercpp: OpenProcess({}) fuer das Job Object scheiterte (Windows-Fehler {}{}", pid,
                            prozess.last_error, SCHWANZ));
      return false;
    }
    auto zugeordnet = platform::assign_process_to_job_object(kill_job.load(), prozess.value);
    if (!zugeordnet.ok()) {
      protokoll(fmt::format("whispercpp: AssignProcessToJobObject({}) scheiterte (Windows-Fehler {}{}", pid,
                            zugeordnet.last_error, SCHWANZ));
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    protokoll(fmt::format("whispercpp: Job Object nicht einrichtbar ({}: {}{}", engines::fehlerart(e), e.what(),
                          SCHWANZ));
  } catch (...) {
    protokoll(fmt::format("whispercpp: Job Object nicht einrichtbar (unbekannt: -{}", SCHWANZ));
  }
  return false;
}

void kill_job_vergessen() { kill_job.store(0); }

std::filesystem::path pid_file() { return engines::appdata_dir() / "whisper-server.pid"; }

void pid_datei_schreiben(const std::filesystem::path& datei, int pid) noexcept {
  try {
    atomic_file::replace(datei, std::to_string(pid));
  } catch (...) {
  }
}

void pid_datei_freigeben(const std::filesystem::path& datei, int pid) noexcept {
  try {
    auto eingetragen = pid_lesen(datei);
    if (eingetragen && *eingetragen != 0 && *eingetragen != pid) return;
    file_ops::remove(datei);
  } catch (...) {
  }
}

void orphan_beenden(const std::filesystem::path& datei, std::string_view basisname,
                    std::chrono::milliseconds warten) noexcept {
  try {
    int pid = pid_lesen(datei).value_or(0);
    if (pid > 0) {
      auto name = platform::process_image_name(pid);
      if (name.ok() && text::lower_ascii(name.value).find(basisname) != std::string::npos) {
        platform::terminate_process(pid);
        if (!platform::wait_process_end(pid, warten)) platform::kill_process(pid);
      }
    }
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
