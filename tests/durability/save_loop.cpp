// The child of the kill tests: saves one round's configuration or notebook
// over and over until it is killed, or once with "once".
//   save_loop config FOLDER ROUND [once]
//   save_loop notebook FILE ROUND [once]

#include "config_file.h"
#include "notebook_file.h"
#include "round_content.h"

#include <cstdio>
#include <string>

using namespace velnarod;

namespace {

// Tells the test that the saves begin now.
void sayReady() {
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
}

int fail(const Error& error) {
    std::fprintf(stderr, "save_loop: %s\n", error.text().c_str());
    return 1;
}

int saveConfig(const std::string& folder, int round, bool once) {
    config::Config cfg(std::make_unique<services::ConfigFile>(folder));
    if (auto loaded = cfg.Load(); !loaded) {
        return fail(loaded.error());
    }
    sayReady();
    do {
        if (auto saved = test::saveConfigRound(cfg, round); !saved) {
            return fail(saved.error());
        }
    } while (!once);
    return 0;
}

int saveNotebook(const std::string& file, int round, bool once) {
    const auto generator = test::notebookForRound(round);
    sayReady();
    do {
        if (auto saved = services::saveNotebook(generator->GetNotebook(), file); !saved) {
            return fail(saved.error());
        }
    } while (!once);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: save_loop config|notebook PATH ROUND [once]\n");
        return 2;
    }
    const std::string kind = argv[1];
    const int round = std::stoi(argv[3]);
    const bool once = argc > 4 && std::string(argv[4]) == "once";
    return kind == "config" ? saveConfig(argv[2], round, once) : saveNotebook(argv[2], round, once);
}
