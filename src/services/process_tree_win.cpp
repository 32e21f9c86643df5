#include "process_tree.h"

#include <QProcess>

#include <windows.h>

namespace velnarod::services {

ProcessTree::ProcessTree() {
    job_ = CreateJobObjectW(nullptr, nullptr);
    if (job_ != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
        info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &info, sizeof info);
    }
}

ProcessTree::~ProcessTree() {
    kill();
}

void ProcessTree::limitMemory(std::uint64_t bytes) {
    if (job_ == nullptr || bytes == 0) {
        return;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_JOB_MEMORY;
    info.JobMemoryLimit = static_cast<SIZE_T>(bytes);
    SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &info, sizeof info);
}

void ProcessTree::prepare(QProcess& process) {
    process.setCreateProcessArgumentsModifier([this](QProcess::CreateProcessArguments* args) {
        args->flags |= CREATE_SUSPENDED;
        started_ = args->processInformation;
    });
}

// QProcess keeps the PROCESS_INFORMATION it started the child with while the
// child runs; its thread handle is what lets the suspended child go.
void ProcessTree::adopt(QProcess& process) {
    pid_ = process.processId();
    auto* started = static_cast<PROCESS_INFORMATION*>(started_);
    started_ = nullptr;
    if (started == nullptr) {
        return;
    }
    if (job_ == nullptr || !AssignProcessToJobObject(job_, started->hProcess)) {
        process.kill();  // a child we could not end with its tree must not run
        return;
    }
    ResumeThread(started->hThread);
}

void ProcessTree::terminate() {
    kill();
}

void ProcessTree::kill() {
    if (job_ != nullptr) {
        CloseHandle(job_);
        job_ = nullptr;
    }
    pid_ = 0;
}

}  // namespace velnarod::services
