#pragma once
// Lets a test make every allocation of the calling thread fail with std::bad_alloc.
namespace jobs_test {

// While alive, every operator new on the constructing thread throws std::bad_alloc.
class FailAllocationsOnThisThread {
public:
    FailAllocationsOnThisThread();
    ~FailAllocationsOnThisThread();
    FailAllocationsOnThisThread(const FailAllocationsOnThisThread&) = delete;
    FailAllocationsOnThisThread& operator=(const FailAllocationsOnThisThread&) = delete;
};

}  // namespace jobs_test
