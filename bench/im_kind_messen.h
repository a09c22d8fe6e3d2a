#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

// Small helpers of the media benches: the peak memory of one piece of work
// measured in a child of its own, and source files made once with the
// ffmpeg program.
namespace quorvel::bench {

// The peak resident size, in MiB, of a child that does `was` once.
inline double spitze_mib(const std::function<void()>& was) {
  const pid_t kind = ::fork();
  if (kind == 0) {
    was();
    ::_exit(0);
  }
  int status = 0;
  rusage r{};
  ::wait4(kind, &status, 0, &r);
  return static_cast<double>(r.ru_maxrss) / 1024.0;
}

// `ordner`/`name`, made by the ffmpeg program from `args` unless it is
// there already; a failing ffmpeg ends the bench.
inline std::filesystem::path ffmpeg_datei(const std::filesystem::path& ordner, const std::string& name,
                                          const std::string& args) {
  const std::filesystem::path p = ordner / name;
  if (!std::filesystem::exists(p)) {
    const std::string befehl = "ffmpeg -hide_banner -loglevel error -y " + args + " '" + p.string() + "'";
    if (std::system(befehl.c_str()) != 0) std::abort();
  }
  return p;
}

}  // namespace quorvel::bench
