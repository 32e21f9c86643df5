// The HTTP transport on WinHTTP. It runs in WinHTTP's asynchronous mode so
// that every wait can end at the caller's deadline or on a cancellation: each
// step is started, then the calling thread waits for the step's completion,
// a stop or the deadline, whichever comes first. Proxies and trusted
// certificates are the system's.

#include "platform/http_transport.h"
#include "platform/text_win.h"

#include <algorithm>
#include <cwctype>
#include <memory>

#include <windows.h>
#include <winhttp.h>

namespace velnarod::platform {

namespace {

using Clock = std::chrono::steady_clock;

struct InternetDeleter {
    void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using Internet = std::unique_ptr<void, InternetDeleter>;

struct EventDeleter {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using Event = std::unique_ptr<void, EventDeleter>;

Event newEvent() {
    return Event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
}

// What the status callback reports from WinHTTP's threads. WinHTTP may write
// into its buffers until it says the request handle is closing, which can be
// long after a cancelled call has returned (a pending read is not always cut
// short), so from the moment the callback is installed the callback owns it
// and frees it on that last notice.
struct Exchange {
    Event stepDone = newEvent();
    DWORD error = 0;  // of the last step; 0 when it succeeded
    DWORD count = 0;  // bytes available or read by the last step
    std::string body;
    std::string chunk;
};

void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto* x = reinterpret_cast<Exchange*>(context);
    if (x == nullptr) {
        return;
    }
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        x->count = *static_cast<DWORD*>(info);
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        x->count = length;
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        x->error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
        break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        delete x;
        return;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        break;
    default:
        return;
    }
    SetEvent(x->stepDone.get());
}

std::string winHttpErrorText(DWORD code) {
    switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
        return "operation timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return "host name not resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT:
        return "connection refused";
    case ERROR_WINHTTP_CONNECTION_ERROR:
        return "connection reset";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return "invalid server response";
    case ERROR_WINHTTP_SECURE_FAILURE:
        return "TLS handshake or certificate check failed";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
        return "unsupported protocol";
    case ERROR_WINHTTP_INVALID_URL:
        return "invalid URL";
    case ERROR_WINHTTP_REDIRECT_FAILED:
        return "redirect failed";
    default:
        break;
    }
    return windowsErrorText(code, L"winhttp.dll", "WinHTTP");
}

bool unreachable(DWORD code) {
    return code == ERROR_WINHTTP_NAME_NOT_RESOLVED || code == ERROR_WINHTTP_CANNOT_CONNECT ||
           code == ERROR_WINHTTP_SECURE_FAILURE;
}

Error winHttpError(DWORD code) {
    Error cause(winHttpErrorText(code));
    if (unreachable(code)) {
        return Error(std::string(kUnreachableText), std::move(cause));
    }
    return cause;
}

Error lastError() {
    return winHttpError(GetLastError());
}

struct Target {
    bool secure = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring object;  // path and query
};

Result<Target> crackUrl(const std::string& url) {
    const std::wstring wide = widen(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = 1;
    parts.dwExtraInfoLength = 1;
    if (url.find("://") == std::string::npos) {
        return fail("invalid URL");
    }
    if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
        return std::unexpected(lastError());
    }
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        return fail("unsupported protocol");
    }
    Target t;
    t.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    t.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    t.port = parts.nPort;
    t.object.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    t.object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (t.object.empty()) {
        t.object = L"/";
    }
    return t;
}

bool isLoopback(const std::wstring& host) {
    std::wstring lower = host;
    std::ranges::transform(lower, lower.begin(), [](wchar_t c) { return std::towlower(c); });
    return lower == L"localhost" || lower.starts_with(L"127.") || lower == L"[::1]" ||
           lower == L"::1";
}

Result<Internet> openSession() {
    // The automatic proxy type (the user's and the system's settings, with
    // auto-configuration) exists from Windows 8.1; older systems get WinHTTP's
    // own default.
    for (const DWORD access :
         {WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY}) {
        Internet session(WinHttpOpen(L"Velnarod/1.0", access, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
        if (session) {
            return session;
        }
    }
    return std::unexpected(lastError());
}

void configureSession(HINTERNET session) {
    // The caller's deadline is the only bound: a model may think for minutes
    // before the first byte of its answer, far beyond WinHTTP's 30 seconds.
    WinHttpSetTimeouts(session, 0, 0, 0, 0);
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    if (!WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
        // Systems that know no TLS 1.3 refuse the whole set.
        protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
        WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
    }
}

std::wstring headerBlock(const HttpRequest& request) {
    std::wstring block;
    for (const auto& [name, value] : request.headers) {
        block += widen(name) + L": " + widen(value) + L"\r\n";
    }
    return block;
}

// One request on its own session, from the first byte sent to the last read.
class Call {
public:
    Call(const HttpRequest& request, Clock::time_point deadline, std::stop_token stop,
         const Streaming& streaming)
        : request_(request), deadline_(deadline), stop_(std::move(stop)), streaming_(streaming) {}
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    Result<HttpResponse> run();

private:
    Status open(const Target& target);
    Status send();
    Result<int> receiveStatus();
    std::vector<std::pair<std::string, std::string>> receiveHeaders();
    Status readBody();
    Status await();

    const HttpRequest& request_;
    Clock::time_point deadline_;
    std::stop_token stop_;
    const Streaming& streaming_;
    Clock::time_point lastByte_ = Clock::now();
    Exchange* x_ = new Exchange;
    bool callbackOwnsExchange_ = false;
    Internet session_;
    Internet connection_;
    HINTERNET handle_ = nullptr;  // the request; closed by hand, see ~Call
};

Call::~Call() {
    if (handle_ != nullptr) {
        WinHttpCloseHandle(handle_);  // the exchange must not be touched after this
    }
    if (!callbackOwnsExchange_) {
        delete x_;
    }
}

Status Call::open(const Target& target) {
    auto session = openSession();
    if (!session) {
        return std::unexpected(session.error());
    }
    session_ = std::move(*session);
    configureSession(session_.get());
    connection_.reset(WinHttpConnect(session_.get(), target.host.c_str(), target.port, 0));
    if (!connection_) {
        return std::unexpected(lastError());
    }
    handle_ = WinHttpOpenRequest(connection_.get(), L"POST", target.object.c_str(), nullptr,
                                 WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                 target.secure ? WINHTTP_FLAG_SECURE : 0);
    if (handle_ == nullptr) {
        return std::unexpected(lastError());
    }
    auto context = reinterpret_cast<DWORD_PTR>(x_);
    WinHttpSetOption(handle_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
    if (isLoopback(target.host)) {
        // Traffic to this machine never goes through a proxy.
        WINHTTP_PROXY_INFO direct{WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr};
        WinHttpSetOption(handle_, WINHTTP_OPTION_PROXY, &direct, sizeof direct);
    }
    const DWORD events = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES;
    if (WinHttpSetStatusCallback(handle_, onStatus, events, 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
        return std::unexpected(lastError());
    }
    callbackOwnsExchange_ = true;
    return {};
}

// The stop is polled rather than waited for: a std::stop_callback cannot be
// used here, as mingw's C++ library can miss the wake-up its removal waits for
// when the stop comes from another thread at that moment, and the request's
// thread then sleeps for good (a window closed during a generation never let
// the program end).
constexpr DWORD kStopPollMs = 20;

Status Call::await() {
    const auto silence = streaming_.silence;
    for (;;) {
        const auto quietUntil = silenceEnd(lastByte_, silence);
        const auto until = std::min(deadline_, quietUntil);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) {
            return fail(std::string(until == deadline_ ? kDeadlineText : kSilenceText));
        }
        const auto ms = static_cast<DWORD>(std::min<std::int64_t>(left.count(), kStopPollMs));
        const DWORD waited = WaitForSingleObject(x_->stepDone.get(), ms);
        // A stop asked for while the step ran (from a piece handed on) wins
        // over the step's own end.
        if (stop_.stop_requested()) {
            return fail(std::string(kCancelledText));
        }
        switch (waited) {
        case WAIT_OBJECT_0:
            if (x_->error != 0) {
                return std::unexpected(winHttpError(x_->error));
            }
            lastByte_ = Clock::now();
            return {};
        case WAIT_TIMEOUT:
            continue;
        default:
            return std::unexpected(Error("wait: " + windowsErrorText(GetLastError())));
        }
    }
}

Status Call::send() {
    const std::wstring headers = headerBlock(request_);
    x_->body = request_.body;  // WinHTTP reads it until the send completes
    const auto size = static_cast<DWORD>(x_->body.size());
    if (!WinHttpSendRequest(handle_,
                            headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            static_cast<DWORD>(headers.size()), x_->body.data(), size, size, 0)) {
        return std::unexpected(lastError());
    }
    if (auto sent = await(); !sent) {
        return sent;
    }
    if (!WinHttpReceiveResponse(handle_, nullptr)) {
        return std::unexpected(lastError());
    }
    return await();
}

Result<int> Call::receiveStatus() {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(handle_, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return std::unexpected(lastError());
    }
    return static_cast<int>(status);
}

std::vector<std::pair<std::string, std::string>> Call::receiveHeaders() {
    std::vector<std::pair<std::string, std::string>> headers;
    DWORD size = 0;
    WinHttpQueryHeaders(handle_, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (size == 0) {
        return headers;
    }
    std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
    if (WinHttpQueryHeaders(handle_, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                            raw.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
        raw.resize(size / sizeof(wchar_t));
        takeHeaderLines(narrow(raw), headers);
    }
    return headers;
}

Status Call::readBody() {
    x_->body.clear();
    for (;;) {
        if (!WinHttpQueryDataAvailable(handle_, nullptr)) {
            return std::unexpected(lastError());
        }
        if (auto ready = await(); !ready) {
            return ready;
        }
        if (x_->count == 0) {
            return {};
        }
        if (x_->count > kMaxResponseBody - x_->body.size()) {
            return fail(bodyTooLargeText());
        }
        x_->chunk.resize(x_->count);
        if (!WinHttpReadData(handle_, x_->chunk.data(), x_->count, nullptr)) {
            return std::unexpected(lastError());
        }
        if (auto read = await(); !read) {
            return read;
        }
        if (x_->count == 0) {
            return {};
        }
        x_->body.append(x_->chunk, 0, x_->count);
        if (streaming_.onBody) {
            streaming_.onBody(std::string_view(x_->chunk.data(), x_->count));
        }
    }
}

Result<HttpResponse> Call::run() {
    if (!x_->stepDone) {
        return fail("cannot create an event: " + windowsErrorText(GetLastError()));
    }
    auto target = crackUrl(request_.url);
    if (!target) {
        return std::unexpected(target.error());
    }
    Status done = open(*target);
    if (done) {
        done = send();
    }
    Result<int> status = done ? receiveStatus() : std::unexpected(done.error());
    std::vector<std::pair<std::string, std::string>> headers;
    if (status) {
        headers = receiveHeaders();
        done = readBody();
    }
    if (!status || !done) {
        return std::unexpected(status ? done.error() : status.error());
    }
    return HttpResponse{*status, std::move(x_->body), std::move(headers)};
}

class WinHttpTransport final : public HttpTransport {
public:
    Result<HttpResponse> postStreaming(const HttpRequest& request, Clock::time_point deadline,
                                       std::stop_token stop, const Streaming& streaming) override;
};

Result<HttpResponse> WinHttpTransport::postStreaming(const HttpRequest& request,
                                                     Clock::time_point deadline,
                                                     std::stop_token stop,
                                                     const Streaming& streaming) {
    const std::string what = "POST " + request.url;
    if (auto reason = interruption(deadline, stop)) {
        return fail(what, Error(*reason));
    }
    Result<HttpResponse> response = Call(request, deadline, std::move(stop), streaming).run();
    if (!response) {
        return fail(what, response.error());
    }
    return response;
}

}  // namespace

std::shared_ptr<HttpTransport> newHttpTransport() {
    return std::make_shared<WinHttpTransport>();
}

}  // namespace velnarod::platform
