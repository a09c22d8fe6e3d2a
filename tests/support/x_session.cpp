#include "x_session.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "data_folders.h"
#include "platform/process.h"

namespace quorvel::testing {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// On PATH, as a shell finds it; the usual folders only without a PATH.
std::optional<std::filesystem::path> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/usr/local/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const auto candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// `set` and `drop` change the child's environment alone: by the time the
// programs of a session start, threads of this process may read its own.
std::shared_ptr<platform::Child> start_logged(const std::filesystem::path& program, std::vector<std::string> arguments,
                                       const std::filesystem::path& log,
                                       std::vector<std::pair<std::string, std::string>> set = {},
                                       std::vector<std::string> drop = {}) {
  auto out = platform::AppendFile::open(log);
  if (!out.ok()) return nullptr;
  platform::ChildRequest request;
  request.program = program;
  request.arguments = std::move(arguments);
  request.output = out.value;
  request.input_null = true;
  request.die_with_parent = true;
  request.set_environment = std::move(set);
  request.drop_environment = std::move(drop);
  auto child = platform::start_child(request);
  return child.ok() ? child.value : nullptr;
}

void end(const std::shared_ptr<platform::Child>& child) {
  if (!child) return;
  child->kill();
  child->wait(std::chrono::seconds(10));
}

}  // namespace

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::unique_ptr<XSession> XSession::start(bool with_accessibility, std::string& why_not, bool with_window_manager) {
  const auto xvfb = find_program("Xvfb");
  if (!xvfb) {
    why_not = "Xvfb is not installed";
    return nullptr;
  }
  std::unique_ptr<XSession> session(new XSession);
  session->folder_ = fresh_directory("x");
  const auto server_log = session->folder_ / "xvfb.log";
  // The server picks a free display number itself and writes it to its
  // standard output, which goes to the log.
  // An X server resets itself when its last client leaves, and refuses new
  // clients while it does: the probe that waits for it to take clients is
  // such a last client, and the window manager started right after it could
  // meet the reset. `-noreset` keeps the server as it is for the session.
  session->server_ = start_logged(
      *xvfb, {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x800x24"}, server_log);
  std::string number;
  const std::regex line("(^|\\n)([0-9]+)\\n");
  const bool up = session->server_ && wait_until([&] {
    std::smatch m;
    const std::string text = read_file(server_log);
    if (std::regex_search(text, m, line)) number = m[2];
    return !number.empty() || session->server_->exit_code().has_value();
  });
  if (!up || number.empty()) {
    why_not = "Xvfb did not start";
    return nullptr;
  }
  session->display_ = ":" + number;
  session->display_env_.emplace("DISPLAY", session->display_);
  if (with_window_manager && !session->start_window_manager(why_not)) return nullptr;
  if (!with_accessibility) {
    // No bus at all, and none started on demand for this display either.
    session->bus_env_.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (session->folder_ / "no-bus").string());
    session->a11y_env_.emplace("AT_SPI_BUS_ADDRESS", "unix:path=" + (session->folder_ / "no-a11y").string());
    return session;
  }

  const auto dbus = find_program("dbus-daemon");
  const auto send = find_program("dbus-send");
  if (!dbus || !send) {
    why_not = "dbus-daemon is not installed";
    return nullptr;
  }
  const auto bus_log = session->folder_ / "bus.log";
  session->bus_ = start_logged(*dbus, {"--session", "--nofork", "--print-address=1"}, bus_log);
  std::string address;
  wait_until([&] {
    const std::string text = read_file(bus_log);
    const auto at = text.find("unix:");
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      address = text.substr(at, text.find('\n', at) - at);
    }
    return !address.empty() || !session->bus_ || session->bus_->exit_code().has_value();
  });
  if (address.empty()) {
    why_not = "the session bus did not start";
    return nullptr;
  }
  session->bus_env_.emplace("DBUS_SESSION_BUS_ADDRESS", address);
  // The accessibility bus starts on demand. Programs offer their objects
  // only when the desktop says accessibility is on, and register only with
  // a registry that is already there, as on a desktop whose session started
  // them both.
  const auto ask = [&](std::vector<std::string> arguments) {
    const auto done = platform::run_process({send->string(), std::move(arguments), {}, std::chrono::seconds(20)});
    return done.ok() && done.value.exit_code == 0 ? std::optional<std::string>(done.value.out) : std::nullopt;
  };
  const auto a11y = ask({"--session", "--dest=org.a11y.Bus", "--print-reply=literal", "/org/a11y/bus",
                         "org.a11y.Bus.GetAddress"});
  const auto at = a11y ? a11y->find("unix:") : std::string::npos;
  if (at == std::string::npos) {
    why_not = "the accessibility bus did not start";
    return nullptr;
  }
  std::string a11y_address = a11y->substr(at);
  while (!a11y_address.empty() && std::isspace(static_cast<unsigned char>(a11y_address.back()))) a11y_address.pop_back();
  const bool on = ask({"--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                       "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                       "variant:boolean:true"}) &&
                  ask({"--bus=" + a11y_address, "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus.StartServiceByName", "string:org.a11y.atspi.Registry", "uint32:0"});
  if (!on) {
    why_not = "the accessibility registry did not start";
    return nullptr;
  }
  // Our own reader connects to it directly: the library keeps a session bus
  // connection for the whole process, which would outlive this session.
  session->a11y_env_.emplace("AT_SPI_BUS_ADDRESS", a11y_address);
  return session;
}

bool XSession::start_window_manager(std::string& why_not) {
  const auto openbox = find_program("openbox");
  if (!openbox) {
    why_not = "openbox is not installed";
    return false;
  }
  const auto log = folder_ / "openbox.log";
  // The manager gives up at once on a display it cannot open: it starts
  // once the server takes clients.
  const bool offen = wait_until([&] {
    const auto done = platform::run_process({"/usr/bin/xprop", {"-display", display_, "-root"}, {}, std::chrono::seconds(20)});
    return done.ok() && done.value.exit_code == 0;
  });
  if (!offen) {
    why_not = "the X server takes no clients";
    return false;
  }
  // The manager's own session would start the desktop's autostart programs.
  window_manager_ = start_logged(*openbox, {"--sm-disable", "--startup", "/bin/true"}, log);
  // It owns the screen's manager selection once it manages windows.
  const bool up = window_manager_ && wait_until([&] {
    if (window_manager_->exit_code()) return true;
    const auto done = platform::run_process({"/usr/bin/xprop", {"-display", display_, "-root", "_NET_SUPPORTING_WM_CHECK"}, {}, std::chrono::seconds(20)});
    return done.ok() && done.value.out.find("window id") != std::string::npos;
  });
  if (!up || window_manager_->exit_code()) {
    why_not = "the window manager did not start: " + read_file(log);
    return false;
  }
  return true;
}

XSession::~XSession() {
  end(window_manager_);
  end(bus_);
  end(server_);
}

void XSession::kill_server() { end(server_); }

bool XSession::run_tool(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> all{"-display", display_};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const auto done = platform::run_process({program, all, {}, std::chrono::seconds(20)});
  return done.ok() && done.value.exit_code == 0;
}

std::unique_ptr<TargetProgram> XSession::start_target() { return start_program(QUORVEL_X11_TARGET, "target"); }

std::unique_ptr<TargetProgram> XSession::start_target_as(const std::string& file_name) {
  const auto copy = folder_ / file_name;
  std::error_code error;
  std::filesystem::copy_file(QUORVEL_X11_TARGET, copy, std::filesystem::copy_options::overwrite_existing, error);
  if (error) return nullptr;
  return start_program(copy.c_str(), file_name);
}

std::unique_ptr<TargetProgram> XSession::start_clipboard_side() {
  // A test run's programs never write the machine's clipboard; this one's
  // is the session's own server's, and it is told so.
  return start_program(QUORVEL_X11_ABLAGE, "ablage", {{"QUORVEL_TEST_X_DISPLAY", display_}});
}

std::unique_ptr<TargetProgram> XSession::start_program(const char* program, const std::string& name,
                                                       std::vector<std::pair<std::string, std::string>> set) {
  const auto socket = folder_ / (name + ".socket");
  // Only the programs started here run on the X server; the test binary
  // stays offscreen.
  set.emplace_back("QT_QPA_PLATFORM", "xcb");
  // Qt finds the accessibility bus through the session bus; told the
  // address directly, it never registers with the registry.
  auto child = start_logged(program, {socket.string()}, folder_ / (name + ".log"), std::move(set),
                            {"AT_SPI_BUS_ADDRESS="});
  if (!child) return nullptr;
  auto target = std::make_unique<TargetProgram>(std::move(child), socket);
  if (!target->ask("clear")) return nullptr;
  return target;
}

TargetProgram::TargetProgram(std::shared_ptr<platform::Child> child, std::filesystem::path socket)
    : child_(std::move(child)), socket_path_(std::move(socket)) {}

TargetProgram::~TargetProgram() {
  if (fd_ >= 0) close(fd_);
  end(child_);
}

bool TargetProgram::connect() {
  if (fd_ >= 0) return true;
  return wait_until([&] {
    if (child_->exit_code()) return true;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path_.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      fd_ = fd;
      return true;
    }
    close(fd);
    return false;
  }) && fd_ >= 0;
}

std::optional<std::string> TargetProgram::ask(const std::string& command) {
  if (!connect()) return std::nullopt;
  const std::string line = command + "\n";
  // A program that has ended is no answer, not a signal that ends the test.
  if (::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) return std::nullopt;
  std::string got;
  char c = 0;
  while (read(fd_, &c, 1) == 1 && c != '\n') got.push_back(c);
  if (got.empty()) return std::nullopt;
  std::string answer(std::stoul(got), '\0');
  std::size_t have = 0;
  while (have < answer.size()) {
    const auto n = read(fd_, answer.data() + have, answer.size() - have);
    if (n <= 0) return std::nullopt;
    have += static_cast<std::size_t>(n);
  }
  return answer;
}

unsigned long TargetProgram::window(const std::string& field) {
  const auto id = ask("window " + field);
  return id ? std::stoul(*id) : 0;
}

bool TargetProgram::focus(const std::string& field, const std::function<unsigned long()>& foreground) {
  const unsigned long wanted = window(field);
  if (!wanted || ask("focus " + field) != "ok") return false;
  return wait_until([&] { return foreground() == wanted; });
}

}  // namespace quorvel::testing
