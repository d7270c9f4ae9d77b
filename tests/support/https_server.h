// A local HTTPS server for tests of the update client: python3's http.server on 127.0.0.1 with
// certificates made by openssl at test time under a certificate authority of our own. One process
// serves three ports: a proper certificate, one for another host name, and one from an authority
// the client does not trust. Besides the files of its folder it answers a few test paths:
//   /bytes?n=N     200 with N bytes
//   /status?n=N    an empty answer with status N
//   /redirect      301 to /bytes?n=1
//   /stall?n=N     announces 2N bytes, sends N, then goes silent
//   /silent        reads the request and never answers
//   /cut?n=N       announces 2N bytes, sends N, then closes the connection
//   /slow?n=N      N bytes in 16 KiB pieces, 20 ms apart
// A file "<name>" beside a file "<name>.slow" is sent like /slow; its last piece waits while a file
// "<name>.hold" is there.
// The server ends with the test process that started it (and after ten minutes in any case), so a
// test that dies leaves nothing running.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace kmtest {

class HttpsTestServer {
public:
    // The server of this test process, started on first use; null (with the reason in `why`) when
    // python3 or openssl cannot be run.
    static HttpsTestServer* shared(std::string* why = nullptr);

    ~HttpsTestServer();

    std::string url(const std::string& path) const;               // trusted, named for 127.0.0.1
    std::string wrongHostUrl(const std::string& path) const;       // trusted, named for another host
    std::string untrustedUrl(const std::string& path) const;       // right name, unknown authority
    std::string baseUrl() const;                                   // "https://127.0.0.1:<port>"
    const std::filesystem::path& caFile() const { return caFile_; }
    const std::filesystem::path& root() const { return root_; }    // files served at "/<name>"

private:
    HttpsTestServer() = default;
    bool start(std::string& why);

    TempDir dir_{"kmtest-https"};
    std::filesystem::path root_;
    std::filesystem::path caFile_;
    pid_t pid_ = -1;
    int ports_[3] = {0, 0, 0};
};

}  // namespace kmtest
