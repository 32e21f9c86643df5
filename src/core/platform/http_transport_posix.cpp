// The HTTP transport on libcurl. The multi interface lets the wait end at the
// caller's deadline, and a cancellation wakes the wait at once.

#include "platform/http_transport.h"

#include <algorithm>
#include <mutex>

#include <curl/curl.h>

namespace velnarod::platform {

namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// State of one transfer, filled by the two callbacks and read by drive and postStreaming. libcurl
// runs the callbacks inside curl_multi_perform on the calling thread, so no lock is needed.
struct Sink {
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool tooLarge = false;
    const Streaming* streaming = nullptr;  // set before the transfer starts
    Clock::time_point lastByte = Clock::now();
};

// The held body never exceeds kMaxResponseBody, so the subtraction cannot wrap. With a limit of
// 100 and 90 bytes held, a piece of 10 is taken and one of 11 ends the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto* sink = static_cast<Sink*>(userdata);
    const std::size_t n = size * count;
    sink->lastByte = Clock::now();
    if (n > kMaxResponseBody - sink->body.size()) {
        sink->tooLarge = true;
        return 0;  // makes libcurl stop with a write error
    }
    sink->body.append(data, n);
    // The view points into libcurl's buffer and is valid only during the call. The status is not
    // checked here, so the body of an error response is handed on too.
    if (sink->streaming->onBody) {
        sink->streaming->onBody(std::string_view(data, n));
    }
    return n;
}

std::size_t collectHeader(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto* sink = static_cast<Sink*>(userdata);
    sink->lastByte = Clock::now();
    takeHeaderLines(std::string_view(data, size * count), sink->headers);
    return size * count;
}

// The first call's result is kept for the whole process: a failed initialisation is not retried,
// and later transfers fail with it.
bool initialiseCurl() {
    static std::once_flag once;
    static CURLcode code = CURLE_OK;
    std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return code == CURLE_OK;
}

HeaderList headerList(const HttpRequest& request) {
    curl_slist* list = nullptr;
    auto append = [&list](const std::string& line) {
        // A null return leaves the old list intact, so the head is replaced only on success and
        // stays owned.
        if (curl_slist* next = curl_slist_append(list, line.c_str())) {
            list = next;
        }
    };
    for (const auto& [name, value] : request.headers) {
        append(name + ": " + value);
    }
    // Without this libcurl may hold the body back for a "100 Continue".
    append("Expect:");
    return HeaderList(list);
}

// libcurl copies the URL but not the request body, the header list or the error buffer; these and
// the sink must stay alive and in place until the transfer is over.
void configure(CURL* easy, const HttpRequest& request, curl_slist* headers, Sink& sink,
               char* errorBuffer) {
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // Keeps libcurl from using signals for its timeouts, which is unsafe in a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    // Without an explicit size libcurl would measure the body with strlen and cut it at the first
    // zero byte.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // Refuses a response whose announced length is already too large; collect catches those that
    // announce none.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxResponseBody));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &sink);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
}

// Rounds up and never returns 0, which would make drive spin through the last fraction of a
// millisecond: 0.4 ms left gives 1, and 2500 ms gives 1000, after which drive looks again.
int waitMillis(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 1, 1000));
}

// Runs the transfer until it ends, the deadline passes, the server stays
// silent too long or a stop is asked for. An empty string means the transfer
// ended on its own.
std::string drive(CURLM* multi, Clock::time_point deadline, const Sink& sink,
                  const std::stop_token& stop) {
    const auto silence = sink.streaming->silence;
    while (true) {
        int running = 0;
        const CURLMcode code = curl_multi_perform(multi, &running);
        if (code != CURLM_OK) {
            return curl_multi_strerror(code);
        }
        // Checked before the interruption, so a transfer that completes just as the deadline
        // passes still counts as finished.
        if (running == 0) {
            return {};
        }
        if (auto reason = interruption(deadline, stop)) {
            return *reason;
        }
        // Worked out anew on each pass, since the callbacks move lastByte forward during
        // curl_multi_perform. Header bytes count as a sign of life as well as body bytes.
        const auto quietUntil = silenceEnd(sink.lastByte, silence);
        if (Clock::now() >= quietUntil) {
            return std::string(kSilenceText);
        }
        curl_multi_poll(multi, nullptr, 0, waitMillis(std::min(deadline, quietUntil)), nullptr);
    }
}

bool unreachable(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return true;
    default:
        return false;
    }
}

// The multi handle carries a single transfer, so the first completion message is its result. If
// there is none, the fallback is an error, so a missing message cannot pass for success.
CURLcode transferResult(CURLM* multi) {
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
            return msg->data.result;
        }
    }
    return CURLE_RECV_ERROR;
}

class CurlTransport final : public HttpTransport {
public:
    Result<HttpResponse> postStreaming(const HttpRequest& request, Clock::time_point deadline,
                                       std::stop_token stop, const Streaming& streaming) override;
};

Result<HttpResponse> CurlTransport::postStreaming(const HttpRequest& request,
                                                  Clock::time_point deadline, std::stop_token stop,
                                                  const Streaming& streaming) {
    const std::string what = "POST " + request.url;
    if (auto reason = interruption(deadline, stop)) {
        return fail(what, Error(*reason));
    }
    if (!initialiseCurl()) {
        return fail(what, Error("cannot initialise libcurl"));
    }
    EasyHandle easy(curl_easy_init());
    MultiHandle multi(curl_multi_init());
    if (!easy || !multi) {
        return fail(what, Error("cannot create a libcurl handle"));
    }
    Sink sink;
    sink.streaming = &streaming;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const HeaderList headers = headerList(request);
    configure(easy.get(), request, headers.get(), sink, errorBuffer);

    curl_multi_add_handle(multi.get(), easy.get());
    std::string interrupted;
    {
        // Declared inside the handles' lifetime: the wake-up must not outlive them.
        const std::stop_callback wake(stop, [&multi] { curl_multi_wakeup(multi.get()); });
        // A stop that arrives between drive's check and its poll is not lost: the wake-up makes
        // the next poll return at once, and the following pass sees the token.
        interrupted = drive(multi.get(), deadline, sink, stop);
    }
    const CURLcode result = interrupted.empty() ? transferResult(multi.get()) : CURLE_OK;
    // The easy handle has to leave the multi handle before either is cleaned up, so this runs on
    // the interrupted path too.
    curl_multi_remove_handle(multi.get(), easy.get());

    if (!interrupted.empty()) {
        return fail(what, Error(interrupted));
    }
    // Comes before the general error check because collect's refusal reaches us as a plain write
    // error, which would hide the real reason.
    if (sink.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        return fail(what, Error(bodyTooLargeText()));
    }
    if (result != CURLE_OK) {
        // The buffer starts out empty, so a first character means libcurl wrote a more detailed
        // text than the code's general one.
        Error cause(errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(result));
        if (unreachable(result)) {
            return fail(what, Error(std::string(kUnreachableText), std::move(cause)));
        }
        return fail(what, std::move(cause));
    }
    // Any HTTP status counts as success here, 404 and 500 included; judging it is left to the
    // caller.
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    return HttpResponse{static_cast<int>(status), std::move(sink.body), std::move(sink.headers)};
}

}  // namespace

}  // namespace velnarod::platform

// The entry of the module that holds this transport (http_module_posix.cpp).
extern "C" __attribute__((visibility("default"))) velnarod::platform::HttpTransport*
velnarod_new_http_transport() {
    return new velnarod::platform::CurlTransport();
}
