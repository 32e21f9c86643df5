#pragma once

#include "files.h"
#include "history_store.h"
#include "job.h"
#include "notebook/generator.h"
#include "part_queue.h"

#include <memory>
#include <optional>
#include <string>

#include <QFuture>
#include <QFutureWatcher>

namespace velnarod::services {

// A notebook to keep: beside the kept version it changes (`folder` set, for a
// follow-up or a repair) or as the newest version of `project`. The notebook
// is read on the worker thread: it must not change until the job is done.
struct KeepRequest {
    std::shared_ptr<const notebook::Generator> notebook;
    std::string project;
    QString folder;
    history::Version version;
};

// Keeps a notebook in the history. Its file's text is made on a worker
// thread (a notebook of many thousand cells takes longer than a frame) a part
// at a time, and each part is written here as it comes, in a turn of the
// event loop of its own; the file is then flushed to disk, put in place and
// named in the project's index. Reports the KiB written so far. Whoever
// starts these jobs starts one only when the one before has ended, so that
// versions are written in order. Ends with the kept version or why it could
// not be kept. A version once begun is always written: a cancel ends the job
// at once but the version is still written, in the destructor if not before.
class KeepJob : public JobOf<KeptVersion> {
    Q_OBJECT

public:
    KeepJob(HistoryStore store, KeepRequest request, QObject* parent = nullptr);
    ~KeepJob() override;

    // Waits for the write and ends the job with its outcome now, without
    // going through the event loop: at shutdown, or when the next change of
    // the history needs this version on disk.
    void finishNow();
    // Started if it was waiting for its turn, and finished now.
    void endForShutdown() override;

protected:
    void begin() override;
    void abort() override {}

private:
    Status startFile();
    void startMaking();
    // One part, if one has come; the flush once the text has ended.
    void writeNextPart();
    Status write(const std::string& part);
    Result<KeptVersion> record();
    void end(Result<KeptVersion> kept);
    // What is left of the work, done now.
    Result<KeptVersion> completeNow();

    HistoryStore store_;
    KeepRequest request_;
    std::optional<KeptVersion> placed_;
    std::unique_ptr<FileReplacement> file_;
    std::shared_ptr<PartQueue> parts_;
    QFuture<void> making_;
    std::size_t written_ = 0;
    QFutureWatcher<void> flushing_;
};

}  // namespace velnarod::services
