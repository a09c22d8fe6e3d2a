#include "core/atomic_file.h"
#include "core/atomic_file_reste.h"

#include "core/file_ops.h"
#include "core/schreibsperre.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <exception>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace quorvel::atomic_file {
namespace {

std::mutex& injector_mutex() {
  static std::mutex m;
  return m;
}

FaultInjector& injector() {
  static FaultInjector f;
  return f;
}

std::error_code injected(Step step, const std::filesystem::path& target) {
  FaultInjector f;
  {
    std::lock_guard lock(injector_mutex());
    f = injector();
  }
  // Called outside the lock: a seam that holds one write back must not hold
  // up every other writer.
  return f ? f(step, target) : std::error_code();
}

std::error_code last_errno() { return {errno, std::system_category()}; }

// A name no other writer uses: the target's name, the process, the thread and
// a random tag, in the target's own folder (so the rename cannot cross disks).
std::filesystem::path temporary_name(const std::filesystem::path& target) {
  thread_local std::mt19937_64 random{std::random_device{}() ^
                                      std::hash<std::thread::id>{}(std::this_thread::get_id())};
  std::string name = "." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                     std::to_string(random() & 0xffffffffu) + ".tmp";
  return target.parent_path() / name;
}

std::error_code write_all(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_errno();
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

// Makes the rename itself durable; a folder that cannot be synced (some
// file systems refuse) does not undo a replacement that already happened.
void sync_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::error_code fill_temporary(int fd, const std::filesystem::path& target, std::string_view bytes) {
  if (auto ec = injected(Step::Write, target)) return ec;
  if (auto ec = write_all(fd, bytes)) return ec;
  if (auto ec = injected(Step::Flush, target)) return ec;
  if (::fsync(fd) != 0) return last_errno();
  return {};
}

int publish(const std::filesystem::path& temp, const std::filesystem::path& target, bool no_replace) {
  if (no_replace) return ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  return ::rename(temp.c_str(), target.c_str());
}

}  // namespace

void set_fault_injector(FaultInjector f) {
  std::lock_guard lock(injector_mutex());
  injector() = std::move(f);
}

std::error_code replace(const std::filesystem::path& target, std::string_view bytes) {
  return replace(target, bytes, Options{});
}

std::error_code replace(const std::filesystem::path& target, std::string_view bytes, const Options& options) {
  schreibsperre::pruefen(target);
  if (!options.partial.empty()) schreibsperre::pruefen(options.partial);
  std::exception_ptr callback_error;
  std::error_code ec;
  try {
    const std::filesystem::path temp = options.partial.empty() ? temporary_name(target) : options.partial;
    if (auto fault = injected(Step::Create, target)) return fault;
    struct stat existing {};
    bool had_target = ::stat(target.c_str(), &existing) == 0;
    const int flags = options.partial.empty() || options.partial_exclusive ? O_EXCL : O_TRUNC | O_NOFOLLOW;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, options.mode.value_or(0666));
    if (fd < 0) return last_errno();
    if (options.mode) {
      ::fchmod(fd, *options.mode);
    } else if (had_target) {
      ::fchmod(fd, existing.st_mode & 07777);
    }

    ec = fill_temporary(fd, target, bytes);
    if (::close(fd) != 0 && !ec) ec = last_errno();
    if (!ec && options.before_rename) {
      try {
        ec = options.before_rename();
      } catch (...) {
        callback_error = std::current_exception();
        ec = std::make_error_code(std::errc::io_error);
      }
    }
    if (!ec) ec = injected(Step::Rename, target);
    if (!ec && publish(temp, target, options.no_replace) != 0) ec = last_errno();
    if (ec) {
      ::unlink(temp.c_str());
    } else {
      sync_folder(target.parent_path());
    }
  } catch (const std::bad_alloc&) {
    return std::make_error_code(std::errc::not_enough_memory);
  } catch (...) {
    return std::make_error_code(std::errc::io_error);
  }
  if (callback_error) std::rethrow_exception(callback_error);
  return ec;
}

std::error_code create_exclusive(const std::filesystem::path& teil) {
  schreibsperre::pruefen(teil);
  if (auto fault = injected(Step::Create, teil)) return fault;
  int fd = ::open(teil.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return last_errno();
  if (::close(fd) != 0) return last_errno();
  return {};
}

std::error_code publish_first_free(const std::filesystem::path& teil, int von, int bis,
                                   const std::function<std::filesystem::path(int nr)>& name,
                                   std::filesystem::path& veroeffentlicht) {
  schreibsperre::pruefen(teil);
  if (auto fault = injected(Step::Flush, teil)) return fault;
  {
    int fd = ::open(teil.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return last_errno();
    const bool ok = ::fsync(fd) == 0;
    const std::error_code ec = ok ? std::error_code{} : last_errno();
    ::close(fd);
    if (ec) return ec;
  }
  for (int nr = von; nr <= bis; ++nr) {
    const std::filesystem::path ziel = name(nr);
    if (ziel.empty()) continue;
    struct stat st {};
    if (::lstat(ziel.c_str(), &st) == 0) continue;
    const std::error_code ec = file_ops::rename_no_replace(teil, ziel);
    if (ec == std::errc::file_exists) continue;
    if (ec) return ec;
    veroeffentlicht = ziel;
    sync_folder(ziel.parent_path());
    return {};
  }
  return std::make_error_code(std::errc::file_exists);
}

void replace_or_throw(const std::filesystem::path& target, std::string_view bytes) {
  if (auto ec = replace(target, bytes)) {
    throw std::system_error(ec, "atomic file replacement failed");
  }
}

namespace {

// The writer's process id, when `name` has the form temporary_name() gives.
std::optional<pid_t> schreiber_von(const std::string& name) {
  constexpr std::string_view ENDE = ".tmp";
  if (name.size() < 2 + ENDE.size() || name.front() != '.' || !name.ends_with(ENDE)) return std::nullopt;
  const std::string_view kern(name.data(), name.size() - ENDE.size());
  const auto zufall = kern.rfind('.');
  if (zufall == std::string_view::npos || zufall == 0) return std::nullopt;
  const auto prozess = kern.rfind('.', zufall - 1);
  if (prozess == std::string_view::npos || prozess == 0) return std::nullopt;
  const auto zahl = [](std::string_view t, auto& wert) {
    const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), wert);
    return !t.empty() && fehler == std::errc() && ende == t.data() + t.size();
  };
  unsigned long long tag = 0;
  pid_t pid = 0;
  if (!zahl(kern.substr(zufall + 1), tag) || !zahl(kern.substr(prozess + 1, zufall - prozess - 1), pid) || pid <= 0)
    return std::nullopt;
  return pid;
}

bool laeuft(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

int verwaiste_entfernen(const std::filesystem::path& folder, int tiefe) noexcept {
  int entfernt = 0;
  try {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), ende;
         !ec && it != ende; it.increment(ec)) {
      if (it.depth() >= tiefe) it.disable_recursion_pending();
      std::error_code art;
      if (!it->is_regular_file(art) || it->is_symlink(art)) continue;
      const auto pid = schreiber_von(it->path().filename().string());
      if (!pid || laeuft(*pid)) continue;
      std::error_code weg;
      if (fs::remove(it->path(), weg)) ++entfernt;
    }
  } catch (...) {
  }
  return entfernt;
}

}  // namespace quorvel::atomic_file
