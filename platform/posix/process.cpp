// The process set up on POSIX: closed standard descriptors held, thread stacks and malloc arenas
// bounded.
#include "kestrom/platform/process.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <fstream>
#include <string>
#include <thread>

#include "process_state.hpp"

namespace kestrom::process {

namespace {

// The threads' code is shallow; glibc would give each the main stack's limit (8 MiB by default)
// of address space, which a memory limit counts.
constexpr std::size_t kThreadStack = std::size_t{1} << 20;

bool closed_at_start[3] = {false, false, false};

void hold_closed_standard_descriptors() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    // /dev/null takes the lowest free number, which is this one.
    const int stand_in = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    closed_at_start[fd] = stand_in == fd;
    if (stand_in >= 0 && stand_in != fd) ::close(stand_in);
  }
}

void bound_thread_memory() {
#ifdef M_ARENA_MAX
  // Each malloc arena reserves 64 MiB of address space; the threads allocate little and rarely.
  ::mallopt(M_ARENA_MAX, 2);
#endif
#ifdef __GLIBC__
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return;
  if (::pthread_attr_setstacksize(&attributes, kThreadStack) == 0) {
    ::pthread_setattr_default_np(&attributes);
  }
  ::pthread_attr_destroy(&attributes);
#endif
}

}  // namespace

void prepare() {
  hold_closed_standard_descriptors();
  bound_thread_memory();
}

namespace {

// The processors that a cgroup v2 CPU quota ("QUOTA PERIOD" in cpu.max) amounts to, rounded up;
// 0 where there is none.
unsigned cgroup_processors() {
  std::ifstream cgroup("/proc/self/cgroup");
  std::string line;
  std::string path;
  while (std::getline(cgroup, line)) {
    if (line.starts_with("0::")) path = line.substr(3);
  }
  if (path.empty()) return 0;
  std::ifstream limits("/sys/fs/cgroup" + path + "/cpu.max");
  std::string quota;
  double period = 0;
  if (!(limits >> quota >> period) || quota == "max" || period <= 0) return 0;
  const double processors = std::stod(quota) / period;
  return processors > 0 ? static_cast<unsigned>(std::ceil(processors)) : 0;
}

}  // namespace

unsigned available_processors() {
  unsigned processors = std::max(1u, std::thread::hardware_concurrency());
#ifdef CPU_COUNT
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    processors = static_cast<unsigned>(CPU_COUNT(&allowed));
  }
#endif
  try {
    if (const unsigned quota = cgroup_processors(); quota > 0)
      processors = std::min(processors, quota);
  } catch (const std::exception&) {
    // A cpu.max that says nothing readable: no quota is known.
  }
  return std::max(processors, 1u);
}

bool standard_descriptor_closed(int fd) {
  return fd >= 0 && fd < 3 && closed_at_start[fd];
}

}  // namespace kestrom::process
