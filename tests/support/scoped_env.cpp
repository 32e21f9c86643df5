/*
 * Sets or unsets one environment variable and puts its earlier state back on destruction; one that
 * did not exist before is removed again, not left empty.
 */
#include "support/scoped_env.h"

#include "platform/environment.h"

namespace velnarod::test {

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), old_(platform::getEnv(name_)) {
    if (value) {
        (void)platform::setEnv(name_, *value);
    } else {
        (void)platform::unsetEnv(name_);
    }
}

ScopedEnv::~ScopedEnv() {
    if (old_) {
        (void)platform::setEnv(name_, *old_);
    } else {
        (void)platform::unsetEnv(name_);
    }
}

}  // namespace velnarod::test
