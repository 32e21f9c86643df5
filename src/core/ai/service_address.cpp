/*
 * Decides from the text of a URL alone, without a name lookup, whether it leads to this computer.
 * urlHost cuts out the host, isLoopbackHost tests it as a name, an IPv6 or an IPv4 address, and
 * the two URL tests build on these. The number parsers are strict: text they cannot read in full
 * is no address and so not loopback. A plain HTTP URL whose host cannot be read therefore counts
 * as sent in clear.
 */
#include "ai/service_address.h"

#include "ascii.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

namespace velnarod::ai {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Four decimal parts of 0..255 without leading zeros (which some resolvers
// read as octal); the first byte, or nothing.
std::optional<int> ipv4FirstByte(std::string_view text) {
    int first = -1;
    int parts = 0;
    while (true) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        int value = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0') ||
            !isDigit(part[0]) || ec != std::errc() || end != part.data() + part.size() ||
            value > 255) {
            return std::nullopt;
        }
        if (first < 0) {
            first = value;
        }
        ++parts;
        if (dot == std::string_view::npos) {
            break;
        }
        text.remove_prefix(dot + 1);
    }
    return parts == 4 ? std::optional(first) : std::nullopt;
}

// The groups of one side of "::" ("" gives none); a last group in dotted
// IPv4 form counts as two.
std::optional<std::vector<std::uint32_t>> ipv6Groups(std::string_view text, bool& mapped127) {
    std::vector<std::uint32_t> groups;
    while (!text.empty()) {
        const auto colon = text.find(':');
        const std::string_view group = text.substr(0, colon);
        if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
            const auto first = ipv4FirstByte(group);
            if (!first) {
                return std::nullopt;
            }
            mapped127 = *first == 127;
            groups.insert(groups.end(), {0x7f00, 1});  // stands for any IPv4 address
            return groups;
        }
        std::uint32_t value = 0;
        const auto [end, ec] =
            std::from_chars(group.data(), group.data() + group.size(), value, 16);
        if (group.empty() || group.size() > 4 || ec != std::errc() ||
            end != group.data() + group.size()) {
            return std::nullopt;
        }
        groups.push_back(value);
        if (colon == std::string_view::npos) {
            break;
        }
        text.remove_prefix(colon + 1);
        if (text.empty()) {
            return std::nullopt;  // a trailing single colon
        }
    }
    return groups;
}

std::optional<std::array<std::uint32_t, 8>> parseIpv6(std::string_view text, bool& mapped127) {
    const auto gap = text.find("::");
    const std::string_view head = text.substr(0, gap);
    const std::string_view tail =
        gap == std::string_view::npos ? std::string_view() : text.substr(gap + 2);
    if (tail.find("::") != std::string_view::npos) {
        return std::nullopt;
    }
    bool headMapped = false;
    const auto front = ipv6Groups(head, headMapped);
    const auto back = ipv6Groups(tail, mapped127);
    if (!front || !back || (headMapped && gap != std::string_view::npos)) {
        return std::nullopt;
    }
    mapped127 = mapped127 || headMapped;
    const std::size_t count = front->size() + back->size();
    // Without "::" all eight groups must be written out; with it at most seven, so that the gap
    // stands for at least one zero group.
    if (gap == std::string_view::npos ? count != 8 : count > 7) {
        return std::nullopt;
    }
    std::array<std::uint32_t, 8> address{};
    std::copy(front->begin(), front->end(), address.begin());
    std::copy(back->begin(), back->end(), address.end() - static_cast<long>(back->size()));
    return address;
}

bool isIpv6Loopback(std::string_view text) {
    bool mapped127 = false;
    const auto address = parseIpv6(text, mapped127);
    if (!address) {
        return false;
    }
    const auto& a = *address;
    const bool zeroHead = a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0 && a[4] == 0;
    if (zeroHead && a[5] == 0 && a[6] == 0 && a[7] == 1 && !mapped127) {
        return true;  // ::1
    }
    return zeroHead && a[5] == 0xffff && mapped127;  // ::ffff:127.x.y.z
}

}  // namespace

std::optional<std::string> urlHost(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos || scheme == 0) {
        return std::nullopt;
    }
    std::string_view authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = authority.substr(1, close - 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    if (host.empty()) {
        return std::nullopt;
    }
    return asciiLower(host);
}

bool isLoopbackHost(std::string_view host) {
    if (asciiEqualFold(host, "localhost")) {
        return true;
    }
    // The host must come without its port, as urlHost gives it: any colon left here means IPv6, so
    // "localhost:80" would be refused.
    if (host.find(':') != std::string_view::npos) {
        return isIpv6Loopback(host);
    }
    const auto first = ipv4FirstByte(host);
    return first && *first == 127;
}

bool isLoopbackUrl(std::string_view url) {
    const auto host = urlHost(url);
    return host && isLoopbackHost(*host);
}

bool sendsInClear(std::string_view url) {
    const auto scheme = url.find("://");
    return scheme != std::string_view::npos && asciiEqualFold(url.substr(0, scheme), "http") &&
           !isLoopbackUrl(url);
}

}  // namespace velnarod::ai
