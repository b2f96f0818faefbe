// Hides a stretch of one thread's work from ThreadSanitizer, for the tests' own orchestration:
// nothing outside a ThreadSanitizer build changes.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define TVL_THREAD_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TVL_THREAD_CHECKS 1
#endif
#endif

#if defined(TVL_THREAD_CHECKS)
extern "C" {
void AnnotateIgnoreSyncBegin(const char* file, int line);
void AnnotateIgnoreSyncEnd(const char* file, int line);
void AnnotateIgnoreReadsBegin(const char* file, int line);
void AnnotateIgnoreReadsEnd(const char* file, int line);
void AnnotateIgnoreWritesBegin(const char* file, int line);
void AnnotateIgnoreWritesEnd(const char* file, int line);
}
#endif

namespace tvl {

// While one lives, this thread's locks, waits and atomics order nothing for ThreadSanitizer, and
// its reads and writes are not checked. A test harness that runs the simulation tick and the
// frame by turns (the stepped simulation thread) orders them by its hand-over; hidden, the tool
// sees the two threads as the free-running program runs them, ordered only by the program's own
// locks and atomics, and reports what the hand-over alone would have kept apart.
class ThreadCheckBlind {
public:
#if defined(TVL_THREAD_CHECKS)
  ThreadCheckBlind() {
    AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
  }
  ~ThreadCheckBlind() {
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
    AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
  }
#else
  ThreadCheckBlind() = default;
#endif
  ThreadCheckBlind(const ThreadCheckBlind&) = delete;
  ThreadCheckBlind& operator=(const ThreadCheckBlind&) = delete;
};

} // namespace tvl
