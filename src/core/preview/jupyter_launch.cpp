/*
 * Starts Jupyter Notebook as a detached process. The program to run and the environment to give it
 * are worked out separately, then combined into one process description, so the provider's key
 * travels in the child's environment and not on its command line.
 */
#include "preview/jupyter_launch.h"

#include "config/config.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/python_layout.h"
#include "startup/python_environment.h"

namespace velnarod::preview {

std::string jupyterCommand() {
    const auto home = startup::pythonHomeForReaders();
    const std::string launcher = home ? platform::jupyterLauncherIn(*home) : std::string();
    if (launcher.empty() || !platform::mayExist(launcher)) {
        return "jupyter";  // looked up on the search path when started
    }
    return launcher;
}

std::vector<std::string> previewEnvironment(const config::Config& cfg) {
    std::vector<std::string> environment = platform::environmentCopy();
    const auto settings = cfg.GetProviderConfig(cfg.GetCurrentProvider());
    // With no settings for the current provider, an inherited key stays in place.
    if (!settings) {
        return environment;
    }
    const std::string prefix = "OPENAI_API_KEY=";
    // Inherited entries go first, so the appended one is not a duplicate. The "=" in the prefix
    // spares longer names such as OPENAI_API_KEY_2.
    std::erase_if(environment, [&](const std::string& entry) { return entry.starts_with(prefix); });
    environment.push_back(prefix + settings->APIKey);
    return environment;
}

Status startJupyterNotebook(const std::string& notebookPath, const config::Config& cfg) {
    platform::ProcessSpec spec{
        .program = jupyterCommand(),
        .args = {"notebook", notebookPath},
        .streams = platform::Streams::NullDevice,
        .environment = previewEnvironment(cfg),
    };
    return platform::startDetached(spec);
}

}  // namespace velnarod::preview
