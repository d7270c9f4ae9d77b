/*
 * Runs a Python HTTPS server as a child process, with certificates freshly made by openssl, and
 * builds the URLs that reach it. The first call of shared() runs start(), which makes two
 * authorities and three leaf certificates, writes the script to the temporary folder, spawns it
 * and polls its output file for the ports. The order of the leaves, of the printed ports and of
 * ports_ must agree, since the URL methods pick a certificate by index alone. The destructor kills
 * and reaps the child.
 */
#include "support/https_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/run_program.h"

extern char** environ;

namespace kmtest {

namespace fs = std::filesystem;

namespace {

// Arguments are the served folder, then certificate and key paths in pairs. Each pair gets its own
// listener on port 0, so the system picks a free port, and the PORTS line names them in the order
// of the pairs. The TLS handshake is left out of accept and happens in the connection's own
// thread, so a client that stalls in it does not hold up others. For a file with ".slow" beside
// it, ".hold" stops the last piece only: 40000 bytes go out at offsets 0 and 16384, and the piece
// at 32768 waits.
constexpr const char* kServerScript = R"PY(
import http.server, os, socket, ssl, sys, threading, time, urllib.parse

root = sys.argv[1]
pairs = sys.argv[2:]

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, code, body=b"", length=None, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        n = int(urllib.parse.parse_qs(parts.query).get("n", ["0"])[0])
        path = parts.path
        if path == "/bytes":
            self.answer(200, b"x" * n)
        elif path == "/status":
            self.answer(n)
        elif path == "/redirect":
            self.answer(301, headers=[("Location", "/bytes?n=1")])
        elif path == "/stall":
            self.answer(200, b"x" * n, length=2 * n)
            time.sleep(60)
        elif path == "/silent":
            time.sleep(60)
        elif path == "/cut":
            self.answer(200, b"x" * n, length=2 * n)
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            sent = 0
            while sent < n:
                piece = min(16384, n - sent)
                self.wfile.write(b"s" * piece)
                self.wfile.flush()
                sent += piece
                time.sleep(0.02)
        else:
            name = os.path.normpath(os.path.join(root, path.lstrip("/")))
            if name.startswith(root + os.sep) and os.path.isfile(name):
                with open(name, "rb") as f:
                    body = f.read()
                if not os.path.isfile(name + ".slow"):
                    self.answer(200, body)
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                for start in range(0, len(body), 16384):
                    while start + 16384 >= len(body) and os.path.isfile(name + ".hold"):
                        time.sleep(0.02)
                    self.wfile.write(body[start:start + 16384])
                    self.wfile.flush()
                    time.sleep(0.02)
            else:
                self.answer(404, b"not here")

class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    def handle_error(self, request, address):
        pass

ports = []
for i in range(0, len(pairs), 2):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pairs[i], pairs[i + 1])
    server = Server(("127.0.0.1", 0), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    ports.append(server.server_address[1])
    threading.Thread(target=server.serve_forever, daemon=True).start()
print("PORTS", *ports, flush=True)
# Ends with the test process that started it, and after ten minutes in any case.
parent = os.getppid()
deadline = time.monotonic() + 600
while os.getppid() == parent and time.monotonic() < deadline:
    time.sleep(0.2)
os._exit(0)
)PY";

// Runs argv[0] with the rest as its arguments. argv needs at least two entries, as the failure
// text quotes argv[1]. A non-zero exit and an exception from runProgram both end as false with the
// reason in `why`, so callers can chain steps with ||.
bool run(const std::vector<std::string>& argv, std::string& why) {
    try {
        const ProgramRun result = runProgram(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()));
        if (result.exit_code == 0) return true;
        why = argv[0] + " " + argv[1] + " failed: " + result.err;
    } catch (const std::exception& e) {
        why = e.what();
    }
    return false;
}

// A key pair and a certificate for `names` (subjectAltName text) signed by `ca`.
bool makeLeaf(const fs::path& dir, const std::string& name, const std::string& names, const std::string& ca,
              std::string& why) {
    const std::string base = (dir / name).string();
    // `ca` is a path without its extension, and both its .pem and .key must exist already. -nodes
    // leaves the key unencrypted, so the server can load it without a passphrase. `name` serves as
    // file stem and common name, while the hosts a client checks come from `names`.
    return run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", base + ".key", "-out", base + ".pem", "-days", "2", "-subj", "/CN=" + name, "-CA",
                ca + ".pem", "-CAkey", ca + ".key", "-addext", "subjectAltName=" + names, "-addext",
                "basicConstraints=CA:FALSE"},
               why);
}

bool makeAuthority(const fs::path& dir, const std::string& name, std::string& why) {
    const std::string base = (dir / name).string();
    // Without -CA and -CAkey the certificate is signed by its own key, which makes it a root.
    return run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", base + ".key", "-out", base + ".pem", "-days", "2", "-subj", "/CN=" + name},
               why);
}

}  // namespace

// The static initialiser runs once, even with several threads calling. A failed start is not tried
// again: later calls return null with the same stored reason. `failure` is declared first because
// the initialiser writes to it.
HttpsTestServer* HttpsTestServer::shared(std::string* why) {
    static std::string failure;
    static std::unique_ptr<HttpsTestServer> server = [] {
        std::unique_ptr<HttpsTestServer> s(new HttpsTestServer());
        // Dropping the object runs the destructor, which also ends a child that was started but
        // never reported its ports.
        if (!s->start(failure)) s.reset();
        return s;
    }();
    if (!server && why) *why = failure;
    return server.get();
}

bool HttpsTestServer::start(std::string& why) {
    const fs::path dir = dir_.path();
    root_ = dir / "root";
    fs::create_directories(root_);
    // The authorities come first because the leaves are signed with their files; the first failing
    // step skips the rest and leaves its reason in `why`.
    if (!makeAuthority(dir, "test-ca", why) || !makeAuthority(dir, "stranger-ca", why) ||
        !makeLeaf(dir, "good", "DNS:localhost,IP:127.0.0.1", (dir / "test-ca").string(), why) ||
        !makeLeaf(dir, "wronghost", "DNS:other.invalid", (dir / "test-ca").string(), why) ||
        !makeLeaf(dir, "untrusted", "DNS:localhost,IP:127.0.0.1", (dir / "stranger-ca").string(), why)) {
        return false;
    }
    // Only test-ca is handed to clients. The leaf signed by stranger-ca therefore fails on its
    // issuer, while "wronghost" has a good issuer but names other.invalid instead of 127.0.0.1.
    caFile_ = dir / "test-ca.pem";
    writeFile(dir / "server.py", kServerScript);

    const fs::path out = dir / "server.out";
    // Debian's own python3 (scripts/deps) before any other on PATH: version managers' shims cost seconds.
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::vector<std::string> argv = {python, (dir / "server.py").string(), root_.string()};
    // This order fixes the meaning of ports_: 0 is good, 1 is wronghost, 2 is untrusted.
    for (const char* leaf : {"good", "wronghost", "untrusted"}) {
        argv.push_back((dir / (std::string(leaf) + ".pem")).string());
        argv.push_back((dir / (std::string(leaf) + ".key")).string());
    }
    std::vector<char*> args;
    // These pointers go into the strings of argv, so argv must not change until the spawn is done.
    // The list has to end with a null pointer.
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is the child's standard output, so the PORTS line lands in a file that can be
    // read again and again without blocking.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        why = "python3 could not be started";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        std::istringstream line(readFile(out));
        std::string word;
        // Until the whole line is there the extraction fails and the loop tries again 20 ms later.
        if (line >> word && word == "PORTS" && line >> ports_[0] >> ports_[1] >> ports_[2]) return true;
        int status = 0;
        // WNOHANG makes this a mere check. A child that has ended is reaped here, so pid_ is
        // cleared to keep the destructor from signalling a process number that may be in use
        // again.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why = "the test server ended at once";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // pid_ stays set on a timeout, which leaves the running child to the destructor.
    why = "the test server did not start";
    return false;
}

HttpsTestServer::~HttpsTestServer() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        // Collects the killed child so that it does not remain as a zombie.
        waitpid(pid_, nullptr, 0);
    }
}

std::string HttpsTestServer::baseUrl() const { return "https://127.0.0.1:" + std::to_string(ports_[0]); }
std::string HttpsTestServer::url(const std::string& path) const { return baseUrl() + path; }
std::string HttpsTestServer::wrongHostUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(ports_[1]) + path;
}
std::string HttpsTestServer::untrustedUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(ports_[2]) + path;
}

}  // namespace kmtest
