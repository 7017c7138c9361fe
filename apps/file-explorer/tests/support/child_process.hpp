#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// A program started by a test, its output (stdout and stderr) kept in a file; stopped (SIGTERM,
// then SIGKILL) and reaped when dropped, so nothing it started outlives the test.
class ChildProcess {
  public:
    // Starts `argv[0]` with `argv`, adding `environment` ("NAME=value") to the test's own.
    static std::optional<ChildProcess> start(const std::vector<std::string>& argv,
                                             const std::filesystem::path& output,
                                             const std::vector<std::string>& environment = {});
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();

    // Waits until the output holds a line starting with `prefix`; returns that line.
    std::optional<std::string> wait_for_line(const std::string& prefix,
                                             std::chrono::milliseconds timeout) const;
    // The output so far.
    std::string output() const;
    bool is_running() const;
    void stop();

  private:
    ChildProcess(int pid, std::filesystem::path output) : m_pid(pid), m_output(std::move(output)) {}
    int m_pid = -1;
    std::filesystem::path m_output;
};

// A loopback TCP port that was free a moment ago.
int free_loopback_port();

// Waits until something accepts TCP connections on the loopback `port`.
bool wait_for_port(int port, std::chrono::milliseconds timeout);

// True when something listens on the loopback `port` now.
bool is_listening(int port);

// A certificate authority and a server certificate for 127.0.0.1 and localhost it signed, made
// with the openssl command in `folder`: ca.pem, server.pem (certificate and CA), server.key.
struct TestCertificates {
    std::filesystem::path ca;
    std::filesystem::path certificate;
    std::filesystem::path key;
};
std::optional<TestCertificates> make_test_certificates(const std::string& openssl,
                                                       const std::filesystem::path& folder);

} // namespace test_support
