// The module that holds the libcurl transport: where it is looked for, what a
// failure to load it says, and that the module built here serves requests.

#ifndef _WIN32

#include "platform/files.h"
#include "platform/http_module.h"
#include "platform/process.h"
#include "support/fake_openai_server.h"

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

using namespace velnarod;
using namespace std::chrono_literals;

namespace {

TEST(HttpModuleTest, LooksBesideTheInstalledProgramFirst) {
    const auto paths = platform::httpModuleCandidates();
    const auto exe = platform::executablePath();
    // The value is read on the next line, so a failed lookup has to end the test here.
    ASSERT_TRUE(exe.has_value());
    const std::string folder = platform::fromPath(platform::toPath(*exe).parent_path());
    // The size is asserted because the lines below index the list up to 2.
    ASSERT_EQ(paths.size(), 3u);
    // bin/../lib/velnarod, as the package installs it
    EXPECT_TRUE(paths[0].starts_with(folder + "/../")) << paths[0];
    EXPECT_TRUE(paths[0].ends_with("/velnarod/libvelnarod_http.so")) << paths[0];
    EXPECT_EQ(paths[1], folder + "/libvelnarod_http.so");
    // A name without a slash leaves the search to the dynamic loader and its own library folders,
    // so it comes last.
    EXPECT_EQ(paths[2], "libvelnarod_http.so");
}

TEST(HttpModuleTest, SaysWhyNoPathLoaded) {
    // Neither file exists, and the error must give the reason for both paths, joined by "; ", not
    // just for the last one tried.
    const auto loaded = platform::loadHttpModule({"/nonexistent/a.so", "/nonexistent/b.so"});
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().message(), "cannot load the HTTP module");
    const std::string why = loaded.error().text();
    EXPECT_NE(why.find("/nonexistent/a.so"), std::string::npos) << why;
    EXPECT_NE(why.find("; /nonexistent/b.so"), std::string::npos) << why;
}

TEST(HttpModuleTest, RefusesALibraryThatIsNotTheModule) {
    // libz loads but does not offer the transport, and that ends the search: the real module
    // stands second in the list and must not be used to cover up the wrong library.
    const auto loaded = platform::loadHttpModule({"libz.so.1", VELNAROD_HTTP_MODULE_FILE});
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().text(), "HTTP module libz.so.1 has no transport");
}

TEST(HttpModuleTest, TheBuiltModuleServesRequests) {
    // Declared before the transport, the server is destroyed after it and so is there for as long
    // as the transport lives.
    test::FakeOpenAiServer server;
    ASSERT_TRUE(server.started()) << server.started().error().text();
    ASSERT_TRUE(server.replyWithContent("hello"));

    // The first path fails on purpose: a file that cannot be loaded is passed over when a later
    // one works.
    const auto factory = platform::loadHttpModule({"/nonexistent/a.so", VELNAROD_HTTP_MODULE_FILE});
    ASSERT_TRUE(factory.has_value()) << factory.error().text();
    // The factory returns a bare pointer that the caller owns, so it goes straight into a
    // unique_ptr.
    const std::unique_ptr<platform::HttpTransport> transport((*factory)());
    // The deadline is a point in time on the steady clock, so a server that does not answer fails
    // the test after 20 seconds instead of hanging it.
    const auto response = transport->post({server.apiBase() + "/chat/completions", {}, "{}"},
                                          std::chrono::steady_clock::now() + 20s, {});
    ASSERT_TRUE(response.has_value()) << response.error().text();
    EXPECT_EQ(response->status, 200);
    EXPECT_NE(response->body.find("hello"), std::string::npos) << response->body;
}

}  // namespace

#endif
