/*
 * Runs one blocking libcurl transfer per call and turns whatever ended it into a single failure
 * kind with a message. The callbacks share a Transfer on the caller's stack: data and headers
 * refresh its activity time, the progress callback measures silence against it, and a callback
 * that stops the transfer first sets a flag saying why. After the transfer those flags are read
 * before libcurl's own code, which cannot tell these reasons apart. The text variant runs the same
 * transfer with a body callback that appends to a string.
 */
#include "platform/net/https.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// OpenSSL's verify results that leave the chain trusted: libcurl's own name check reports a
// mismatch as the unspecified result, OpenSSL's as one of the two mismatch results.
constexpr long kVerifiedChain = 0;
constexpr long kNameCheckFailed = 1;
constexpr long kHostNameMismatch = 62;
constexpr long kIpAddressMismatch = 64;

// The callbacks reach this through their user pointer and run inside curl_easy_perform on the
// calling thread, so the fields need no lock.
struct Transfer {
    CURL* curl = nullptr;
    Clock::time_point lastActivity;
    bool connected = false;  // TLS handshake done; before that the connect time-out rules
    bool stalled = false;
    const HttpsOptions* options = nullptr;
    std::uint64_t received = 0;
    long refusedStatus = 0;
    bool tooLarge = false;
    bool cancelled = false;
    bool sinkRefused = false;
};

// The flag publishes no other data, so relaxed order is enough; with a null pointer the call
// cannot be cancelled.
bool cancelRequested(const HttpsOptions& options) {
    return options.cancel && options.cancel->load(std::memory_order_relaxed);
}

// libcurl's item size is always 1, so `size` is the byte count. Returning another count, here 0,
// makes libcurl end the transfer with a write error.
std::size_t onData(char* data, std::size_t, std::size_t size, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    if (cancelRequested(*t.options)) {
        t.cancelled = true;
        return 0;
    }
    t.lastActivity = Clock::now();
    // The body of anything but a 200 answer is never handed on.
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        t.refusedStatus = status;
        return 0;
    }
    // Written as a subtraction so that the sum cannot overflow; `received` never passes
    // `maxBytes`, so the difference cannot wrap either. With maxBytes 10 and 8 received, a piece
    // of 3 is refused (3 > 2) and a piece of 2 still fits.
    if (size > t.options->maxBytes - t.received) {
        t.tooLarge = true;
        return 0;
    }
    t.received += size;
    if (t.options->onBody && !t.options->onBody(data, size)) {
        t.sinkRefused = true;
        return 0;
    }
    return size;
}

std::size_t onHeader(char*, std::size_t, std::size_t size, void* user) {
    static_cast<Transfer*>(user)->lastActivity = Clock::now();
    return size;
}

// Called by libcurl at least once a second, also while nothing arrives.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (cancelRequested(*t.options)) {
        t.cancelled = true;
        return 1;
    }
    // libcurl reports 0 here until the TLS handshake is done. The stall clock starts afresh at the
    // first call that sees it done, so time spent connecting is not counted as silence.
    if (!t.connected) {
        curl_off_t handshakeDone = 0;
        curl_easy_getinfo(t.curl, CURLINFO_APPCONNECT_TIME_T, &handshakeDone);
        if (handshakeDone <= 0) return 0;
        t.connected = true;
        t.lastActivity = Clock::now();
    }
    if (Clock::now() - t.lastActivity > std::chrono::milliseconds(t.options->stallTimeoutMs)) {
        t.stalled = true;
        return 1;
    }
    return 0;
}

bool fail(HttpsError& error, HttpsFailure kind, std::string message) {
    error.kind = kind;
    error.message = std::move(message);
    return false;
}

std::string hostOf(const std::string& url) {
    const std::size_t start = url.find("://");
    if (start == std::string::npos) return url;
    const std::size_t end = url.find_first_of(":/?#", start + 3);
    return url.substr(start + 3, end == std::string::npos ? end : end - start - 3);
}

bool startsWithHttps(const std::string& url) {
    static constexpr char kScheme[] = "https://";
    if (url.size() <= sizeof kScheme - 1) return false;
    for (std::size_t i = 0; i + 1 < sizeof kScheme; ++i) {
        const char c = url[i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != kScheme[i]) return false;
    }
    return true;
}

}  // namespace

bool httpsGet(const std::string& url, const HttpsOptions& options, HttpsError& error) {
    error = HttpsError{};
    if (!startsWithHttps(url)) return fail(error, HttpsFailure::BadUrl, "only https addresses are fetched: " + url);

    static std::once_flag once;
    static bool initialised = false;
    // Concurrent first calls wait here for the one initialisation. A failed one is not tried
    // again: every later call then fails as well.
    std::call_once(once, [] { initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    if (!initialised) return fail(error, HttpsFailure::Connect, "the HTTPS library could not start");

    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return fail(error, HttpsFailure::Connect, "the HTTPS library could not start");
    CURL* c = curl.get();

    Transfer t;
    t.curl = c;
    t.options = &options;
    char curlMessage[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // A redirect therefore ends as an ordinary 3xx answer, which is reported as a Status failure
    // below.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!options.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, options.userAgent.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for name look-ups
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // libcurl leaves progress calls off by default; without this line onProgress would not run,
    // and neither a stall nor a cancel during silence would be noticed.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, curlMessage);

    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    error.status = status;
    const std::string detail = curlMessage[0] ? std::string(curlMessage) : std::string(curl_easy_strerror(code));

    // The flags come before `code`: a stop by a callback gives a generic libcurl error, which the
    // switch below would report as a failed connection.
    if (t.cancelled) return fail(error, HttpsFailure::Cancelled, "cancelled");
    if (t.stalled) return fail(error, HttpsFailure::Stalled, "the server stopped sending");
    // The second condition catches answers without a body, such as a 204, for which onData never
    // recorded a status.
    if (t.refusedStatus != 0 || (code == CURLE_OK && status != 200)) {
        const long answered = t.refusedStatus != 0 ? t.refusedStatus : status;
        std::string message = "the server answered " + std::to_string(answered);
        if (answered >= 300 && answered < 400) message += " (a redirect, not followed)";
        return fail(error, HttpsFailure::Status, message);
    }
    if (t.tooLarge) return fail(error, HttpsFailure::TooLarge, "the answer is larger than " + std::to_string(options.maxBytes) + " bytes");
    if (t.sinkRefused) return fail(error, HttpsFailure::Sink, "the received data could not be kept");

    switch (code) {
    case CURLE_OK: {
        // libcurl already refuses a body shorter than its announced length; keep the guard here too.
        curl_off_t announced = -1;
        // Stays -1 when the server announced no length, and the comparison is then skipped. With
        // 100 announced and 60 received the result is Cut.
        curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced >= 0 && static_cast<std::uint64_t>(announced) != t.received) {
            return fail(error, HttpsFailure::Cut, "the connection broke before the end of the answer");
        }
        return true;
    }
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return fail(error, HttpsFailure::BadUrl, "not a usable https address: " + detail);
    case CURLE_PEER_FAILED_VERIFICATION: {
        // libcurl gives the same code for an untrusted chain and for a wrong name, so the verify
        // result has to separate them.
        long verify = 0;
        curl_easy_getinfo(c, CURLINFO_SSL_VERIFYRESULT, &verify);
        if (verify == kVerifiedChain || verify == kNameCheckFailed || verify == kHostNameMismatch ||
            verify == kIpAddressMismatch) {
            return fail(error, HttpsFailure::HostName, "the server's certificate is not for " + hostOf(url));
        }
        return fail(error, HttpsFailure::Untrusted, "the server's certificate is not trusted (" + detail + ")");
    }
    case CURLE_FILESIZE_EXCEEDED:
        if (status != 0 && status != 200) return fail(error, HttpsFailure::Status, "the server answered " + std::to_string(status));
        return fail(error, HttpsFailure::TooLarge, "the answer is larger than " + std::to_string(options.maxBytes) + " bytes");
    // The connect time-out is the only one set on the handle; silence after the handshake is ended
    // by onProgress and has already returned as Stalled.
    case CURLE_OPERATION_TIMEDOUT:
        return fail(error, HttpsFailure::Connect, "could not connect to " + hostOf(url) + " in time");
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return fail(error, HttpsFailure::Cut, "the connection broke before the end of the answer (" + detail + ")");
    default:
        return fail(error, HttpsFailure::Connect, "could not connect to " + hostOf(url) + " (" + detail + ")");
    }
}

bool httpsGetText(const std::string& url, const HttpsOptions& options, std::string& body, HttpsError& error) {
    body.clear();
    HttpsOptions withText = options;
    // Replaces any `onBody` of the caller in the copy. Capturing `body` by reference is sound
    // because httpsGet returns only after the last piece.
    withText.onBody = [&body](const char* data, std::size_t size) {
        body.append(data, size);
        return true;
    };
    if (httpsGet(url, withText, error)) return true;
    // Pieces received before the failure were already appended, and a partial text must not reach
    // the caller.
    body.clear();
    return false;
}

}  // namespace platform
