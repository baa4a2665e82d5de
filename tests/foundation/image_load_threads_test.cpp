// The special image names must not take ImageLoadLock: scene code that holds SceneLock loads
// "VIDEO" and "SCENE", and ImageLoadLock is taken before SceneLock everywhere else.
#include "foundation/image_load.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "foundation/cpu_image.h"
#include "foundation/locks.h"
#include "graphics/graphics_services.h"

namespace {

TEST(LoadImageFileLocks, SnapshotNamesDoNotWaitForImageLoadLock) {
  ASSERT_EQ(InitThreadsAndLocks(), 1);
  CpuImage* snapshot = CreateImage(800, 600, 0x224466, 255);
  SceneSnapshot = snapshot;

  std::promise<void> holding;
  std::promise<void> done;
  std::shared_future<void> doneFuture = done.get_future().share();
  // Another thread is in the middle of a file load.
  std::thread loader([&] {
    AcquireLock(ImageLoadLock);
    holding.set_value();
    doneFuture.wait_for(std::chrono::seconds(30));
    ReleaseLock(ImageLoadLock);
  });
  holding.get_future().wait();

  // This thread is the scene: it holds SceneLock and loads the scene picture.
  auto result = std::async(std::launch::async, [] {
    SceneLockGuard sceneLock(SceneLock);
    return LoadImageFile("SCENE");
  });
  const bool finished = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  done.set_value();
  loader.join();
  CpuImage* image = result.get();
  EXPECT_TRUE(finished) << "LoadImageFile(\"SCENE\") waited for ImageLoadLock";
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->flags, ImageScreenCapture);
  DestroyImage(&image);
  SceneSnapshot = nullptr;
  DestroyImage(&snapshot);
}

}  // namespace
