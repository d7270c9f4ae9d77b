// One HTTPS GET on libcurl, the only way the program talks to the network: https only, the
// server's certificate and host name checked, TLS 1.2 or newer, redirects never followed, status
// 200 only, time-outs for connecting and for a stalled transfer, a cap on the body, and a cancel
// flag. A transfer that breaks part-way is a failure, never a short success.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct HttpsOptions {
    std::string caFile;           // trusted authorities (PEM); empty: the system's own
    int connectTimeoutMs = 5000;  // name, TCP and TLS handshake
    int stallTimeoutMs = 5000;    // after connecting, no byte for this long ends the transfer
    std::uint64_t maxBytes = 0;   // a larger body fails
    const std::atomic<bool>* cancel = nullptr;
    std::string userAgent = "KESTO MAR update";
    // Receives the body in pieces as it arrives; false stops the transfer (failure `Sink`).
    std::function<bool(const char* data, std::size_t size)> onBody;
};

enum class HttpsFailure {
    None,
    BadUrl,       // not an https URL
    Connect,      // name, connection or TLS handshake failed or timed out
    Untrusted,    // the certificate does not chain to a trusted authority
    HostName,     // the certificate does not name the host
    Status,       // an answer other than 200 (a redirect included)
    TooLarge,     // the body passed `maxBytes`
    Stalled,      // no byte for `stallTimeoutMs`
    Cut,          // the connection broke before the end of the body
    Cancelled,
    Sink,         // `onBody` refused a piece
};

struct HttpsError {
    HttpsFailure kind = HttpsFailure::None;
    long status = 0;       // the answer's status code, when one came
    std::string message;   // plain English, for logs and notices
};

// GETs `url` and hands the body to `options.onBody`. True only for a complete 200 answer.
bool httpsGet(const std::string& url, const HttpsOptions& options, HttpsError& error);

// The whole body as a text (empty on failure).
bool httpsGetText(const std::string& url, const HttpsOptions& options, std::string& body, HttpsError& error);

}  // namespace platform
