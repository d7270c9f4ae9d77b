// The HTTPS client against python's own HTTPS server on 127.0.0.1, with certificates from a
// certificate authority the test makes.
#include "platform/net/https.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "support/https_server.h"

namespace {

using platform::HttpsFailure;

// A null server is recorded as a test failure, not a skip. ADD_FAILURE doesn't end the calling
// test, so each caller has to check for null and return before it uses the server.
kmtest::HttpsTestServer* httpsServerOrSkip() {
    std::string why;
    kmtest::HttpsTestServer* server = kmtest::HttpsTestServer::shared(&why);
    if (!server) ADD_FAILURE() << "no local HTTPS server: " << why;
    return server;
}

// Trusts the test's own authority through caFile and keeps the timeouts short, so that a stalled
// answer fails in about a second. The default cap is 1 << 20, or 1048576 bytes; tests about the
// cap pass their own.
platform::HttpsOptions quickOptions(const kmtest::HttpsTestServer& server, std::uint64_t maxBytes = 1 << 20) {
    platform::HttpsOptions options;
    options.caFile = server.caFile().string();
    options.connectTimeoutMs = 2000;
    options.stallTimeoutMs = 1000;
    options.maxBytes = maxBytes;
    return options;
}

TEST(Https, AWholeAnswerUpToTheCapArrives) {
    kmtest::HttpsTestServer* server = httpsServerOrSkip();
    if (!server) return;
    // An empty body, the smallest one, and one of exactly the 65536 bytes allowed: the cap is
    // inclusive. The table of failures below asks for 65537, the first size refused.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536}}) {
        std::string body;
        platform::HttpsError error;
        EXPECT_TRUE(platform::httpsGetText(server->url("/bytes?n=" + std::to_string(size)), quickOptions(*server, 65536),
                                           body, error))
            << size << ": " << error.message;
        EXPECT_EQ(body, std::string(size, 'x'));
        EXPECT_EQ(error.status, 200);
    }
}

struct HttpsFailureCase {
    const char* what;
    // A pointer to member, so that a row also picks which of the server's addresses its path is
    // joined to; the loop calls it as (server->*c.url)(c.path).
    std::string (kmtest::HttpsTestServer::*url)(const std::string&) const;
    const char* path;
    HttpsFailure kind;
    // Only a fragment to look for in the message, so the wording around it may change.
    const char* inMessage;
};

TEST(Https, EveryWayAnAnswerFailsHasItsReason) {
    kmtest::HttpsTestServer* server = httpsServerOrSkip();
    if (!server) return;
    using S = kmtest::HttpsTestServer;
    const HttpsFailureCase cases[] = {
        {"not found", &S::url, "/status?n=404", HttpsFailure::Status, "404"},
        {"redirect", &S::url, "/redirect", HttpsFailure::Status, "redirect"},
        {"server error", &S::url, "/status?n=500", HttpsFailure::Status, "500"},
        {"body over the cap", &S::url, "/bytes?n=65537", HttpsFailure::TooLarge, "larger than 65536"},
        {"stall in the body", &S::url, "/stall?n=100", HttpsFailure::Stalled, "stopped"},
        {"no answer at all", &S::url, "/silent", HttpsFailure::Stalled, "stopped"},
        {"cut part-way", &S::url, "/cut?n=3000", HttpsFailure::Cut, "broke"},
        {"wrong host name", &S::wrongHostUrl, "/bytes?n=1", HttpsFailure::HostName, "not for 127.0.0.1"},
        {"untrusted certificate", &S::untrustedUrl, "/bytes?n=1", HttpsFailure::Untrusted, "not trusted"},
    };
    for (const HttpsFailureCase& c : cases) {
        // Starts non-empty, so the check below shows that a failed fetch clears the caller's
        // string, not merely that it wrote nothing.
        std::string body = "left over";
        platform::HttpsError error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(platform::httpsGetText((server->*c.url)(c.path), quickOptions(*server, 65536), body, error)) << c.what;
        EXPECT_EQ(error.kind, c.kind) << c.what << ": " << error.message;
        EXPECT_NE(error.message.find(c.inMessage), std::string::npos) << c.what << ": " << error.message;
        EXPECT_TRUE(body.empty()) << c.what;
        // The connect and stall limits add up to 3 seconds, so 5 leaves slack while still catching
        // a timeout that isn't applied.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
    }
}

TEST(Https, OnlyHttpsAddressesAreFetched) {
    kmtest::HttpsTestServer* server = httpsServerOrSkip();
    if (!server) return;
    std::string plain = server->url("/bytes?n=1");
    // Swaps the five characters of "https" and keeps host, port and path, so the scheme alone is
    // what gets this address refused.
    plain.replace(0, 5, "http");
    for (const std::string& url : {plain, std::string("ftp://127.0.0.1/x"), std::string("file:///etc/passwd")}) {
        std::string body;
        platform::HttpsError error;
        EXPECT_FALSE(platform::httpsGetText(url, quickOptions(*server), body, error)) << url;
        EXPECT_EQ(error.kind, HttpsFailure::BadUrl) << url;
    }
}

TEST(Https, NoServerIsAConnectFailure) {
    kmtest::HttpsTestServer* server = httpsServerOrSkip();
    if (!server) return;
    std::string body;
    platform::HttpsError error;
    // Relies on nothing listening on port 1 of this machine. The test server is needed here only
    // for the certificate file in the options.
    EXPECT_FALSE(platform::httpsGetText("https://127.0.0.1:1/x", quickOptions(*server), body, error));
    EXPECT_EQ(error.kind, HttpsFailure::Connect) << error.message;
}

TEST(Https, TheBodyOfARefusedAnswerNeverReachesTheCaller) {
    kmtest::HttpsTestServer* server = httpsServerOrSkip();
    if (!server) return;
    platform::HttpsOptions options = quickOptions(*server);
    std::size_t handed = 0;
    // Accepts whatever it is given, so any bytes of the error page would be counted instead of
    // ending the transfer.
    options.onBody = [&](const char*, std::size_t size) {
        handed += size;
        return true;
    };
    platform::HttpsError error;
    EXPECT_FALSE(platform::httpsGet(server->url("/missing-file"), options, error));
    // The status is filled in although the call fails.
    EXPECT_EQ(error.status, 404);
    EXPECT_EQ(handed, 0u);
}

TEST(Https, CancelStopsATransferThatIsUnderWay) {
    kmtest::HttpsTestServer* server = httpsServerOrSkip();
    if (!server) return;
    constexpr std::size_t kSize = 4 << 20;  // minutes at the server's pace
    std::atomic<bool> cancel{false};
    // The cap equals the full size, 4194304 bytes, so the transfer can't end as TooLarge before it
    // is cancelled.
    platform::HttpsOptions options = quickOptions(*server, kSize);
    // The options hold just a pointer, so the flag must outlive the call.
    options.cancel = &cancel;
    std::size_t received = 0;
    options.onBody = [&](const char*, std::size_t size) {
        received += size;
        // Set from inside the receiver once 32768 bytes are in, which proves the transfer has
        // begun. The receiver still returns true: false would end it as Sink, not Cancelled.
        if (received >= 32768) cancel.store(true);
        return true;
    };
    platform::HttpsError error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::httpsGet(server->url("/slow?n=" + std::to_string(kSize)), options, error));
    EXPECT_EQ(error.kind, HttpsFailure::Cancelled) << error.message;
    EXPECT_LT(received, kSize);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(Https, ARefusingReceiverStopsTheTransfer) {
    kmtest::HttpsTestServer* server = httpsServerOrSkip();
    if (!server) return;
    platform::HttpsOptions options = quickOptions(*server);
    // Refuses the first piece it is handed. Ten bytes are far below the cap, so the refusal is
    // what ends the transfer.
    options.onBody = [](const char*, std::size_t) { return false; };
    platform::HttpsError error;
    EXPECT_FALSE(platform::httpsGet(server->url("/bytes?n=10"), options, error));
    EXPECT_EQ(error.kind, HttpsFailure::Sink);
}

}  // namespace
