// Clang's thread-safety analysis (-Wthread-safety, an error in the clang build): which mutex
// guards which member, and which functions take or need it, written where the compiler checks
// them. Other compilers see nothing. The standard library's mutexes carry no annotations, so
// guarded state uses vorl::Mutex and vorl::MutexLock (base/mutex.h).
#pragma once

#if defined(__clang__)
#define VORL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VORL_THREAD_ANNOTATION(x)
#endif

#define VORL_CAPABILITY(name) VORL_THREAD_ANNOTATION(capability(name))
#define VORL_SCOPED_CAPABILITY VORL_THREAD_ANNOTATION(scoped_lockable)
#define VORL_GUARDED_BY(mu) VORL_THREAD_ANNOTATION(guarded_by(mu))
#define VORL_ACQUIRE(...) VORL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VORL_RELEASE(...) VORL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define VORL_TRY_ACQUIRE(...) VORL_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define VORL_REQUIRES(...) VORL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define VORL_EXCLUDES(...) VORL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define VORL_NO_THREAD_SAFETY_ANALYSIS VORL_THREAD_ANNOTATION(no_thread_safety_analysis)
