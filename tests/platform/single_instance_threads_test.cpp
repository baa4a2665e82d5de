#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/single_instance.h"

namespace {

std::atomic<int> gRaises{0};
void CountRaise() { ++gRaises; }

TEST(SingleInstance, SecondAcquireKnocksAndFails) {
  gRaises = 0;
  // Named after the process, so that copies of the suite running at once do not meet.
  const std::string unique = "single-instance-test-" + std::to_string(::getpid());
  const char* name = unique.c_str();
  bool other = true;
  plat::InstanceLock* first = plat::AcquireInstanceLock(name, CountRaise, &other);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(other);
  plat::InstanceLock* second = plat::AcquireInstanceLock(name, nullptr, &other);
  EXPECT_EQ(second, nullptr);
  EXPECT_TRUE(other);
  // The knock is answered on the first instance's listening thread; the limit only guards
  // against a hang.
  for (int i = 0; i < 10000 && gRaises == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(gRaises, 1);
  plat::ReleaseInstanceLock(first);
  // Once released, the next start is the first instance again.
  plat::InstanceLock* again = plat::AcquireInstanceLock(name, nullptr, &other);
  EXPECT_NE(again, nullptr);
  plat::ReleaseInstanceLock(again);
}

TEST(SingleInstance, NameCannotChangeThePath) {
  bool other = true;
  const std::string name = "../../etc/x" + std::to_string(::getpid());
  plat::InstanceLock* lock = plat::AcquireInstanceLock(name.c_str(), nullptr, &other);
  ASSERT_NE(lock, nullptr);
  plat::ReleaseInstanceLock(lock);
}

}  // namespace
