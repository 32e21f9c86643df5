#pragma once

#include "generation/generation.h"

#include <string>

namespace velnarod::test {

// A generation of the same small task against the service at `apiBase`.
inline generation::GenerationRequest generationRequestTo(const std::string& apiBase,
                                                         std::string language = "zh_CN") {
    return {"openai",
            {true, "sk-test", apiBase, "gpt-test"},
            "plot a sine",
            "Waves",
            std::move(language),
            std::nullopt};
}

}  // namespace velnarod::test
