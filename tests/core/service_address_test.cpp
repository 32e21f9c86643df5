/*
 * Checks what is read from a service's address: its host, whether that host is this computer, and
 * whether requests to it would cross the network unencrypted. The last answer depends on the
 * second, because plain http counts as clear only when the host is not loopback. A malformed
 * address is never taken for loopback.
 */
#include "ai/service_address.h"

#include <gtest/gtest.h>

namespace velnarod::ai {
namespace {

// Only the parsed address counts: a name that merely begins like a loopback
// address belongs to whoever owns that name.
TEST(ServiceAddressTest, LoopbackIsMatchedOnTheParsedAddress) {
    struct Case {
        const char* url;
        bool loopback;
    };
    // The host starts after any user information, so the same digits before an @ are only a user
    // name. An IPv4 address needs exactly four numbers up to 255, and the first must be 127, with
    // 126 and 128 tested as its neighbours. An IPv6 address may be written short or in full, and
    // one that wraps an IPv4 address is judged by the address inside.
    const Case cases[] = {
        {"http://127.0.0.1:11434/v1", true},
        {"http://127.255.3.4/v1", true},
        {"http://localhost:1234/v1", true},
        {"http://LOCALHOST/v1", true},
        {"http://[::1]:8080/v1", true},
        {"http://[0:0:0:0:0:0:0:1]/v1", true},
        {"http://[::ffff:127.0.0.1]/v1", true},
        {"http://user:pw@127.0.0.1/v1", true},
        {"http://127.0.0.1", true},
        {"http://127.0.0.1.evil.com/v1", false},
        {"http://127.0.0.1@evil.com/v1", false},
        {"http://evil.com/127.0.0.1", false},
        {"http://evil.com?host=127.0.0.1", false},
        {"http://localhost.evil.com/v1", false},
        {"http://128.0.0.1/v1", false},
        {"http://126.255.255.255/v1", false},
        {"http://127.0.0/v1", false},
        {"http://127.0.0.1.1/v1", false},
        {"http://127.0.0.256/v1", false},
        {"http://127.000.0.1/v1", false},  // leading zeros: octal to some resolvers
        {"http://2130706433/v1", false},
        {"http://[::2]/v1", false},
        {"http://[::ffff:10.0.0.1]/v1", false},
        {"http://[1::1]/v1", false},
        {"http://[::1/v1", false},
        {"http://[::1::]/v1", false},
        {"http://0.0.0.0/v1", false},
        {"http://192.168.1.5:11434/v1", false},
        {"127.0.0.1:11434/v1", false},  // no scheme: no address at all
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isLoopbackUrl(c.url), c.loopback);
    }
}

TEST(ServiceAddressTest, OnlyPlainHttpToAnotherComputerSendsInClear) {
    EXPECT_TRUE(sendsInClear("http://192.168.1.5:11434/v1"));
    EXPECT_TRUE(sendsInClear("HTTP://example.com/v1"));
    // A name that only looks like loopback must count as another computer here too.
    EXPECT_TRUE(sendsInClear("http://127.0.0.1.evil.com/v1"));
    EXPECT_FALSE(sendsInClear("http://127.0.0.1:11434/v1"));
    EXPECT_FALSE(sendsInClear("http://[::1]:8080/v1"));
    EXPECT_FALSE(sendsInClear("https://example.com/v1"));
    EXPECT_FALSE(sendsInClear("https://127.0.0.1.evil.com/v1"));
}

TEST(ServiceAddressTest, HostIsLowerCaseWithoutBracketsOrPort) {
    EXPECT_EQ(urlHost("https://API.Example.com:443/v1"), "api.example.com");
    EXPECT_EQ(urlHost("http://[::1]:8080/v1"), "::1");
    // The user information ends at the last @, not the first.
    EXPECT_EQ(urlHost("http://a@b@host/x"), "host");
    // A missing host or scheme gives no value at all rather than an empty name.
    EXPECT_FALSE(urlHost("http:///v1"));
    EXPECT_FALSE(urlHost("no scheme"));
}

}  // namespace
}  // namespace velnarod::ai
