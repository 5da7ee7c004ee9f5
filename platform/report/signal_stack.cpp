#include "platform/report/signal_stack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

namespace talvoro::reporter {
namespace {

// Ample for the handler, which only copies a rendered envelope and writes it.
constexpr std::size_t kStackBytes = 64 * 1024;

// The thread's own stack, mapped with a guard page below it, so an overflow
// of the handler itself faults instead of writing over other memory.
class ThreadSignalStack {
 public:
  ThreadSignalStack() = default;
  ThreadSignalStack(ThreadSignalStack const&) = delete;
  ThreadSignalStack& operator=(ThreadSignalStack const&) = delete;

  ~ThreadSignalStack() {
    if (mapping == nullptr) return;
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == usable()) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      if (::sigaltstack(&off, nullptr) != 0) return;  // still in use: leave it mapped
    }
    ::munmap(mapping, mappedBytes);
  }

  bool installed() const { return mapping != nullptr; }

  void install() {
    long const page = ::sysconf(_SC_PAGESIZE);
    std::size_t const guard = page > 0 ? static_cast<std::size_t>(page) : 4096;
    std::size_t const size = std::max<std::size_t>(kStackBytes, static_cast<std::size_t>(SIGSTKSZ));
    void* memory = ::mmap(nullptr, size + guard, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;
    ::mprotect(memory, guard, PROT_NONE);
    stack_t ss{};
    ss.ss_sp = static_cast<char*>(memory) + guard;
    ss.ss_size = size;
    if (::sigaltstack(&ss, nullptr) != 0) {
      ::munmap(memory, size + guard);
      return;
    }
    mapping = memory;
    mappedBytes = size + guard;
    guardBytes = guard;
  }

 private:
  void* usable() const { return static_cast<char*>(mapping) + guardBytes; }

  void* mapping = nullptr;
  std::size_t mappedBytes = 0;
  std::size_t guardBytes = 0;
};

thread_local ThreadSignalStack threadStack;

}  // namespace

void ensureSignalStack() {
  if (threadStack.installed()) return;
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 && current.ss_size > 0) return;
  threadStack.install();
}

}  // namespace talvoro::reporter
