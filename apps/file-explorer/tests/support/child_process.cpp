/*
 * Runs test programs and checks on them, with loopback-port and certificate helpers alongside. A
 * child starts in its own process group, with stdout and stderr sent to a file. Output is read
 * back by reopening that file, which wait_for_line polls until a matching line appears, the child
 * exits or the time runs out. Stop, move-assignment and destruction all end the whole group and
 * reap the child. The certificate helper runs the given openssl command through the shell.
 */
#include "support/child_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::optional<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv, const fs::path& output,
                                                const std::vector<std::string>& environment)
{
    // The inherited entries come first and the extra ones are appended after them. Pointers are
    // taken only once `env` is complete, because growing the vector could move the strings and
    // leave stale c_str pointers.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // execve needs both arrays null-terminated.
    args.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // O_TRUNC keeps output from an earlier run from answering wait_for_line. O_CLOEXEC keeps this
    // descriptor out of other programs, and the dup2 copies made in the child do not carry the
    // flag.
    int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return std::nullopt;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out);
        return std::nullopt;
    }
    // In the child, setpgid makes the child lead a group whose id is its pid, so kill(-pid)
    // reaches everything it starts. execve does no PATH search, so argv[0] must be a path.
    // _exit(127) reports a failed exec without running the forked copy of the test's exit
    // handlers.
    if (pid == 0) {
        ::setpgid(0, 0);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        // With stdin on /dev/null, a child that reads input sees end-of-file.
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    return ChildProcess(pid, output);
}

// The moved-from object gets -1, so its destructor's stop does nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_output(std::move(other.m_output))
{
}

// The child held until now is stopped first, so it is not left running and unreaped.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        stop();
        m_pid = std::exchange(other.m_pid, -1);
        m_output = std::move(other.m_output);
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    stop();
}

// With WNOHANG, waitpid returns 0 while the child runs. Once it has exited, the call reaps it and
// later calls fail with ECHILD, so the answer stays false.
bool ChildProcess::is_running() const
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    return ::waitpid(m_pid, &status, WNOHANG) == 0;
}

// SIGTERM goes both to the group and to the pid, because the child may not have called setpgid
// yet, in which case the group does not exist.
void ChildProcess::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(-m_pid, SIGTERM);
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // Up to 50 polls 100 ms apart give the program about 5 s to exit before SIGKILL.
    for (int i = 0; i < 50; ++i) {
        pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        // ECHILD means the child was already reaped, for example by is_running.
        if (done == m_pid || (done < 0 && errno == ECHILD)) {
            ::kill(-m_pid, SIGKILL); // anything the program left in its group
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(100ms);
    }
    ::kill(-m_pid, SIGKILL);
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

std::string ChildProcess::output() const
{
    std::ifstream in(m_output);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The do-while scans at least once, even with a zero timeout. Output is checked before is_running,
// so a line written just before exit is still found.
std::optional<std::string> ChildProcess::wait_for_line(const std::string& prefix,
                                                       std::chrono::milliseconds timeout) const
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        std::istringstream lines(output());
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with(prefix))
                return line;
        if (!is_running())
            return std::nullopt;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(port));
    return address;
}

} // namespace

// Binding to port 0 lets the kernel pick a free port, which getsockname reads back in network byte
// order.
int free_loopback_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool is_listening(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(port);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // A port in the ephemeral range with nothing listening can still "connect": the kernel may
    // pick that same port as the source and join the socket to itself. That is no listener.
    if (connected) {
        sockaddr_in local{};
        socklen_t size = sizeof local;
        // Both ports are in network byte order, so they compare without conversion.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0 && local.sin_port == address.sin_port)
            connected = false;
    }
    ::close(fd);
    return connected;
}

// Probes every 50 ms and gives false once the deadline passes; a zero timeout never probes.
bool wait_for_port(int port, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (is_listening(port))
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Three openssl runs: a self-signed P-256 CA valid for 2 days, a key and request for CN localhost,
// then the CA signs that request with server.ext's extensions. Paths are single-quoted for the
// shell, and any nonzero exit status gives nullopt.
std::optional<TestCertificates> make_test_certificates(const std::string& openssl, const fs::path& folder)
{
    const std::string dir = folder.string();
    {
        // The inner scope closes the stream, so server.ext is flushed before openssl reads it.
        std::ofstream extensions(folder / "server.ext");
        extensions << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                      "basicConstraints=critical,CA:FALSE\n"
                      "keyUsage=critical,digitalSignature,keyEncipherment\n"
                      "extendedKeyUsage=serverAuth\n";
    }
    // Each command appends its output to openssl.log in the folder.
    const std::string quiet = " >>'" + dir + "/openssl.log' 2>&1";
    const std::string commands[] = {
        "'" + openssl + "' req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2" +
            " -subj '/CN=Files test CA' -addext 'basicConstraints=critical,CA:TRUE'" +
            " -addext 'keyUsage=critical,keyCertSign,cRLSign' -keyout '" + dir + "/ca.key' -out '" + dir +
            "/ca.pem'",
        "'" + openssl +
            "' req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=localhost'" +
            " -keyout '" + dir + "/server.key' -out '" + dir + "/server.csr'",
        "'" + openssl + "' x509 -req -days 2 -in '" + dir + "/server.csr' -CA '" + dir + "/ca.pem' -CAkey '" +
            dir + "/ca.key' -CAcreateserial -extfile '" + dir + "/server.ext' -out '" + dir + "/server.crt'",
    };
    for (const auto& command : commands)
        if (std::system((command + quiet).c_str()) != 0)
            return std::nullopt;
    // The server presents its certificate followed by the CA's.
    {
        std::ifstream certificate(folder / "server.crt"), ca(folder / "ca.pem");
        std::ofstream chain(folder / "server.pem");
        chain << certificate.rdbuf() << ca.rdbuf();
        // A failed write to server.pem leaves the chain stream in a failed state.
        if (!chain)
            return std::nullopt;
    }
    return TestCertificates{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
}

} // namespace test_support
