#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/single_instance.h"

namespace {

std::atomic<int> gRaises{0};
void CountRaise() { ++gRaises; }

TEST(SingleInstance, SecondAcquireKnocksAndFails) {
  gRaises = 0;
  const char* name = "single-instance-test";
  bool other = true;
  plat::InstanceLock* first = plat::AcquireInstanceLock(name, CountRaise, &other);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(other);
  plat::InstanceLock* second = plat::AcquireInstanceLock(name, nullptr, &other);
  EXPECT_EQ(second, nullptr);
  EXPECT_TRUE(other);
  for (int i = 0; i < 2000 && gRaises == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(gRaises, 1);
  plat::ReleaseInstanceLock(first);
  // Once released, the next start is the first instance again.
  plat::InstanceLock* again = plat::AcquireInstanceLock(name, nullptr, &other);
  EXPECT_NE(again, nullptr);
  plat::ReleaseInstanceLock(again);
}

TEST(SingleInstance, NameCannotChangeThePath) {
  bool other = true;
  plat::InstanceLock* lock = plat::AcquireInstanceLock("../../etc/x", nullptr, &other);
  ASSERT_NE(lock, nullptr);
  plat::ReleaseInstanceLock(lock);
}

}  // namespace
