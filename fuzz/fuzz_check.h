#pragma once

// A property that every input must keep; a broken one is a finding, so the
// fuzzer stops and keeps the input.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

#include "ai/http_message.h"

#include <cstddef>
#include <cstdint>

// A service's response from a fuzzer's input: the first byte picks the status
// (mostly success, sometimes any status the transport could hand over), the
// rest is the body.
inline velnarod::ai::HttpResponse fuzzResponse(const std::uint8_t* data, std::size_t size) {
    velnarod::ai::HttpResponse response;
    response.status = size == 0 || data[0] < 0xC0 ? 200 : 100 + (data[0] - 0xC0) * 8;
    if (size > 0) {
        response.body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    }
    return response;
}
