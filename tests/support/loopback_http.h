#pragma once

#include "error.h"

#include <string>

namespace velnarod::test {

struct LoopbackAnswer {
    int status = 0;
    std::string body;
};

// One blocking HTTP/1.0 POST to a server on this machine's loopback address
// ("http://127.0.0.1:PORT" and a path): for the tests' own control requests,
// which must not depend on the program's HTTP code under test.
Result<LoopbackAnswer> postLoopback(const std::string& address, const std::string& path,
                                    const std::string& body);

}  // namespace velnarod::test
