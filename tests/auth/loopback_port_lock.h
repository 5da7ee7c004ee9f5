// The callback server's ports are fixed, and every build on this machine
// runs these tests: a test program that listens on them holds a machine-wide
// file lock for its whole run, so two runs never meet on the ports.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace talvoro::testing {

class LoopbackPortLock : public ::testing::Environment {
 public:
  void SetUp() override {
    fd = open("/tmp/talvoro-auth-loopback-ports.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
  }
  void TearDown() override {
    if (fd >= 0) close(fd);
  }

 private:
  int fd = -1;
};

inline ::testing::Environment* const kLoopbackPortLock = ::testing::AddGlobalTestEnvironment(new LoopbackPortLock());

}  // namespace talvoro::testing
