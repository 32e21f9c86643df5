// The libcurl transport lives in a module of its own, loaded when the first
// request is made. Linked into the program, libcurl and the two dozen
// libraries it needs (Kerberos, LDAP, SSH, GnuTLS, ...) would be loaded and
// searched for every symbol at start, although no request is made until the
// first generation.

#include "platform/files.h"
#include "platform/http_module.h"
#include "platform/http_transport.h"
#include "platform/process.h"

#include <mutex>

#include <dlfcn.h>

namespace velnarod::platform {
namespace {

constexpr const char* kModuleName = "libvelnarod_http.so";

// Stands in when the module cannot be loaded, so the failure reaches the user
// as the outcome of the request.
class UnavailableTransport final : public HttpTransport {
public:
    explicit UnavailableTransport(Error why) : why_(std::move(why)) {}

    Result<HttpResponse> postStreaming(const HttpRequest& request,
                                       std::chrono::steady_clock::time_point, std::stop_token,
                                       const Streaming&) override {
        return fail("POST " + request.url, why_);
    }

private:
    Error why_;
};

}  // namespace

std::vector<std::string> httpModuleCandidates() {
    std::vector<std::string> paths;
    if (const Result<std::string> exe = executablePath()) {
        const std::string folder = fromPath(toPath(*exe).parent_path());
        paths.push_back(joinPath(joinPath(folder, VELNAROD_HTTP_MODULE_DIR), kModuleName));
        paths.push_back(joinPath(folder, kModuleName));
    }
    paths.emplace_back(kModuleName);
    return paths;
}

Result<HttpTransportFactory> loadHttpModule(const std::vector<std::string>& paths) {
    std::string reasons;
    for (const std::string& path : paths) {
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            reasons += reasons.empty() ? "" : "; ";
            reasons += dlerror();
            continue;
        }
        if (void* entry = dlsym(module, "velnarod_new_http_transport")) {
            return reinterpret_cast<HttpTransportFactory>(entry);
        }
        return fail("HTTP module " + path + " has no transport");
    }
    return fail("cannot load the HTTP module", Error(reasons.empty() ? "no path" : reasons));
}

std::shared_ptr<HttpTransport> newHttpTransport() {
    static std::once_flag once;
    static Result<HttpTransportFactory> factory = fail("not loaded");
    std::call_once(once, [] { factory = loadHttpModule(httpModuleCandidates()); });
    if (!factory) {
        return std::make_shared<UnavailableTransport>(factory.error());
    }
    return std::shared_ptr<HttpTransport>((*factory)());
}

}  // namespace velnarod::platform
