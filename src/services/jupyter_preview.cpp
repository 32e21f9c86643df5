#include "jupyter_preview.h"

#include "config/config.h"
#include "processes.h"
#include "python_paths.h"

namespace velnarod::services {

Status startJupyterNotebook(const std::string& notebookPath, const config::Config& cfg) {
    const auto settings = cfg.GetProviderConfig(cfg.GetCurrentProvider());
    const auto key =
        settings ? std::optional(QString::fromStdString(settings->APIKey)) : std::nullopt;
    return startDetached(jupyterCommand(),
                         {QStringLiteral("notebook"), QString::fromStdString(notebookPath)},
                         notebookEnvironment(key));
}

}  // namespace velnarod::services
