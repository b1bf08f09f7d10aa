// Every program a test starts ends with the test: the test process puts itself in a job
// that kills its members when its last handle closes. A test that stops at a failed check
// then leaves no copy of the program running (holding the test runner's output pipe open).
#include <windows.h>

namespace {

struct ChildrenEndWithTest {
    ChildrenEndWithTest()
    {
        HANDLE job = CreateJobObjectA(nullptr, nullptr);
        if (!job) return;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
            !AssignProcessToJobObject(job, GetCurrentProcess()))
            CloseHandle(job);
        // The handle stays open for the life of the process and closes with it.
    }
} children_end_with_test;

}  // namespace
