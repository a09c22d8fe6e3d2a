#include "postgres_server.h"

#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/process.h"
#include "platform/tcp.h"

namespace quorvel::testing {
namespace {

const std::filesystem::path BIN = "/usr/lib/postgresql/15/bin";
constexpr auto COMMAND_LIMIT = std::chrono::seconds(90);
// Another process may take the port between our look and the server's bind.
constexpr int PORT_ATTEMPTS = 3;

bool as_root() { return ::geteuid() == 0; }

// The server's tools refuse to run as root; there they run as nobody.
platform::Result<platform::ProcessOutput> run_tool(const std::string& tool, std::vector<std::string> arguments) {
  platform::ProcessRequest request;
  request.timeout = COMMAND_LIMIT;
  if (as_root()) {
    request.program = "runuser";
    arguments.insert(arguments.begin(), {"-u", "nobody", "--", (BIN / tool).string()});
  } else {
    request.program = (BIN / tool).string();
  }
  request.arguments = std::move(arguments);
  return run_process(request);
}

std::string tail_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

std::string complaint(const platform::Result<platform::ProcessOutput>& r) {
  if (!r.ok()) return r.error_text;
  return "exit " + std::to_string(r.value.exit_code) + ": " + r.value.err + r.value.out;
}

// The server's user must own the folder: the cluster, its log and its
// socket live inside.
bool hand_over(const std::filesystem::path& path, std::string& why_not) {
  // nobody:nogroup on Debian
  if (as_root() && ::chown(path.c_str(), 65534, 65534) != 0) {
    why_not = "cannot give the temporary folder to nobody: " + std::string(std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<PostgresServer> PostgresServer::start(std::string& why_not, bool durable) {
  if (!std::filesystem::exists(BIN / "initdb") || !std::filesystem::exists(BIN / "pg_ctl")) {
    why_not = "PostgreSQL 15 is not installed (no " + (BIN / "initdb").string() + "); tools/setup-deps.sh installs it";
    return nullptr;
  }
  // Not below TMPDIR: the tests point that into a folder of root's, which
  // the server's user could not enter.
  std::string pattern = std::string(P_tmpdir) + "/quorvel-pg.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    why_not = "no temporary folder for the cluster: " + std::string(std::strerror(errno));
    return nullptr;
  }
  std::unique_ptr<PostgresServer> server(new PostgresServer(pattern, durable));
  if (!hand_over(server->folder_, why_not)) return nullptr;
  const auto cluster = server->folder_ / "cluster";
  auto made = run_tool("initdb", {"-D", cluster.string(), "-A", "trust", "-U", "postgres", "-E", "UTF8",
                                  "--locale=C", "--no-sync", "--no-instructions"});
  if (!made.ok() || made.value.exit_code != 0) {
    why_not = "initdb failed: " + complaint(made);
    return nullptr;
  }
  for (int attempt = 0; attempt < PORT_ATTEMPTS; ++attempt) {
    auto port = platform::free_loopback_port();
    if (!port.ok()) {
      why_not = "no free loopback port: " + port.error_text;
      return nullptr;
    }
    server->port_ = port.value;
    if (server->start_cluster()) return server;
  }
  why_not = "the PostgreSQL server did not start: " + server->complaint_ + tail_of(server->folder_ / "server.log");
  return nullptr;
}

bool PostgresServer::start_cluster() {
  // Unix sockets go into our own folder, never the system's.
  const std::string options = "-p " + std::to_string(port_) + " -k " + folder_.string() +
                              " -c listen_addresses=127.0.0.1 -c max_connections=200" + (durable_ ? "" : " -c fsync=off");
  return pg_ctl("start", {"-l", (folder_ / "server.log").string(), "-o", options});
}

bool PostgresServer::pg_ctl(const std::string& action, const std::vector<std::string>& extra) {
  std::vector<std::string> arguments{action, "-D", (folder_ / "cluster").string(), "-w", "-t", "60", "-s"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  auto r = run_tool("pg_ctl", arguments);
  if (r.ok() && r.value.exit_code == 0) return true;
  complaint_ = complaint(r);
  return false;
}

bool PostgresServer::restart() {
  return pg_ctl("restart", {"-m", "fast", "-l", (folder_ / "server.log").string()});
}

std::string PostgresServer::url(const std::string& database) const {
  return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PostgresServer::new_database(std::string& why_not) {
  const std::string name = "quorvel_" + std::to_string(++databases_);
  PGconn* admin = PQconnectdb(url("postgres").c_str());
  std::string url_made;
  if (PQstatus(admin) != CONNECTION_OK) {
    why_not = PQerrorMessage(admin);
  } else {
    PGresult* r = PQexec(admin, ("CREATE DATABASE " + name).c_str());
    if (PQresultStatus(r) == PGRES_COMMAND_OK) {
      url_made = url(name);
    } else {
      why_not = PQresultErrorMessage(r);
    }
    PQclear(r);
  }
  PQfinish(admin);
  return url_made;
}

PostgresServer::~PostgresServer() {
  if (port_ != 0 && !pg_ctl("stop", {"-m", "immediate"})) {
    // pg_ctl could not stop it: end the postmaster by the id it wrote, so
    // no server outlives the tests.
    std::ifstream pid_file(folder_ / "cluster" / "postmaster.pid");
    long pid = 0;
    if (pid_file >> pid && pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace quorvel::testing
