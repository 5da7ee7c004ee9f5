// Loaded with LD_PRELOAD into the end-to-end test's programs, it counts the
// installer's file-changing calls and kills the installer with SIGKILL just
// before or just after one of them, as a power cut or an impatient user
// would. Only a process named brixupdate-apply is touched.
//
//   TALVORO_KILL_AT     point n: before call (n+1)/2 when n is odd, after
//                       call n/2 when n is even; unset or 0: never
//   TALVORO_KILL_TALLY  file that receives the number of calls at exit
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<long> calls{0};
long killAt = -1;  // -1: not read yet, 0: never
bool installer = false;

void setUp() {
  if (killAt >= 0) return;
  installer = strcmp(program_invocation_short_name, "brixupdate-apply") == 0;
  char const* at = getenv("TALVORO_KILL_AT");
  killAt = installer && at ? atol(at) : 0;
}

void die() {
  kill(getpid(), SIGKILL);
  for (;;) pause();
}

// Counts one call; kills before it when this is the chosen point.
void before() {
  setUp();
  if (!installer) return;
  long const n = ++calls;
  if (killAt > 0 && killAt == 2 * n - 1) die();
}

void after() {
  if (installer && killAt > 0 && killAt == 2 * calls.load()) die();
}

struct Tally {
  ~Tally() {
    char const* file = getenv("TALVORO_KILL_TALLY");
    if (!installer || !file) return;
    if (FILE* out = fopen(file, "w")) {
      fprintf(out, "%ld\n", calls.load());
      fclose(out);
    }
  }
} tally;

template <typename Fn>
Fn next(char const* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

bool changes(int flags) { return (flags & (O_CREAT | O_TRUNC | O_WRONLY | O_RDWR | O_APPEND)) != 0; }

// A write to a plain file (not a pipe, a terminal or a socket).
bool toFile(int fd) {
  struct stat st {};
  return fd > 2 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Runs one real call; when it counts, between the kill points before and
// after it. The call's errno survives.
template <typename Call>
auto around(bool counts, Call call) {
  if (counts) before();
  auto const result = call();
  int const saved = errno;
  if (counts) after();
  errno = saved;
  return result;
}

}  // namespace

#define WRAP(ret, name, params, args)               \
  extern "C" ret name params {                      \
    using Fn = ret(*) params;                       \
    static Fn real = next<Fn>(#name);               \
    return around(true, [&] { return real args; }); \
  }

WRAP(int, rename, (char const* a, char const* b), (a, b))
WRAP(int, renameat, (int d1, char const* a, int d2, char const* b), (d1, a, d2, b))
WRAP(int, renameat2, (int d1, char const* a, int d2, char const* b, unsigned f), (d1, a, d2, b, f))
WRAP(int, unlink, (char const* a), (a))
WRAP(int, unlinkat, (int d, char const* a, int f), (d, a, f))
WRAP(int, mkdir, (char const* a, mode_t m), (a, m))
WRAP(int, mkdirat, (int d, char const* a, mode_t m), (d, a, m))
WRAP(int, rmdir, (char const* a), (a))
WRAP(int, fsync, (int fd), (fd))
WRAP(int, fdatasync, (int fd), (fd))
WRAP(int, ftruncate, (int fd, off_t n), (fd, n))
WRAP(int, fchmod, (int fd, mode_t m), (fd, m))
WRAP(int, chmod, (char const* a, mode_t m), (a, m))
WRAP(int, symlink, (char const* a, char const* b), (a, b))
WRAP(int, symlinkat, (char const* a, int d, char const* b), (a, d, b))
WRAP(int, link, (char const* a, char const* b), (a, b))

extern "C" ssize_t write(int fd, void const* data, size_t size) {
  using Fn = ssize_t (*)(int, void const*, size_t);
  static Fn real = next<Fn>("write");
  setUp();
  return around(installer && toFile(fd), [&] { return real(fd, data, size); });
}

// The open calls: the mode is there only when the flags create a file.
#define WRAP_OPEN(name, params, args)                              \
  extern "C" int name params {                                     \
    using Fn = int(*) params;                                      \
    static Fn real = next<Fn>(#name);                              \
    mode_t mode = 0;                                               \
    if (flags & (O_CREAT | __O_TMPFILE)) {                         \
      va_list list;                                                \
      va_start(list, flags);                                       \
      mode = static_cast<mode_t>(va_arg(list, int));               \
      va_end(list);                                                \
    }                                                              \
    return around(changes(flags), [&] { return real args; });      \
  }

WRAP_OPEN(open, (char const* path, int flags, ...), (path, flags, mode))
WRAP_OPEN(open64, (char const* path, int flags, ...), (path, flags, mode))
WRAP_OPEN(openat, (int dir, char const* path, int flags, ...), (dir, path, flags, mode))
WRAP_OPEN(openat64, (int dir, char const* path, int flags, ...), (dir, path, flags, mode))
