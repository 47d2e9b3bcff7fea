#pragma once

// Starts the fake management server (tests/server) on a free loopback port for one test and
// stops it at the end. Its answers are scripted through a file; its log lists what it received.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace oblanto::testing {

class FakeServer {
 public:
  explicit FakeServer(std::filesystem::path folder, int port = 0) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    if (!std::filesystem::exists(script())) setAnswers(nlohmann::json::array({{{"mode", "ok"}}}));
    start(port);
  }
  ~FakeServer() { stop(); }
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  void start(int port = 0) {
    std::filesystem::remove(folder_ / "port");
    const std::string program = std::string(OBLANTO_SOURCE_DIR) + "/tests/server/fake_management_server.py";
    // The system interpreter: a version-manager shim adds seconds to every start.
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::vector<std::string> args = {python, program, "--port", std::to_string(port),
                                           "--port-file", (folder_ / "port").string(),
                                           "--script", script().string(), "--log", log().string(),
                                           "--public-key-out", (folder_ / "server.pub").string(),
                                           // kept over a restart, as a real server keeps its key
                                           "--key", (folder_ / "server.key").string()};
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    // Waits for the server to listen (its first start makes its key with openssl, which a loaded machine
    // may take long over): bounded at 120 s, and over at once when the server has exited.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!std::filesystem::exists(folder_ / "port") && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream(folder_ / "port") >> port_;
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  int port() const { return port_; }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string publicKeyPem() const {
    std::ifstream in(folder_ / "server.pub");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The answers in order; the last repeats. Takes effect with the next request.
  void setAnswers(const nlohmann::json& answers, const nlohmann::json& extra = nlohmann::json::object()) {
    nlohmann::json script = extra;
    script["answers"] = answers;
    const auto tmp = folder_ / "script.json.tmp";
    std::ofstream(tmp) << script.dump();
    std::filesystem::rename(tmp, this->script());
  }

  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  // Waits until the server has logged `count` requests; bounded by `limit`.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (requests().size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  std::filesystem::path script() const { return folder_ / "script.json"; }
  std::filesystem::path log() const { return folder_ / "requests.jsonl"; }

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace oblanto::testing
