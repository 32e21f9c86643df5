#pragma once

#include "error.h"

#include <optional>

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace velnarod::services {

// The file a start runs: a path as given, else the name found on the search
// path ("start NAME: executable file not found in PATH"). A program is never
// picked up from the working folder.
Result<QString> resolveProgram(const QString& program);

// How a child waited for in the foreground gets its standard streams.
enum class Streams {
    Inherit,    // ours, all three
    NullInput,  // standard input on the null device, the others ours
};

// Starts the program with this process's environment and waits for it,
// however long it takes (the start-up does this before any window exists),
// in `workingDirectory` (empty: ours).
// Fails when it cannot start, is ended by a signal, or ends with a status
// other than 0 ("exit status 3").
Status runToSuccess(const QString& program, const QStringList& args, Streams streams,
                    const QString& workingDirectory = {});

// Starts the program with its streams on the null device and lets it run on
// its own, in a session of its own where there are sessions; nobody waits
// for it, and it outlives this process. It runs in `workingDirectory` when
// one is given, else in ours.
Status startDetached(const QString& program, const QStringList& args,
                     const QProcessEnvironment& environment, const QString& workingDirectory = {});

}  // namespace velnarod::services
