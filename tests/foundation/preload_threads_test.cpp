// Memory files read while another thread releases and reloads their preload entries.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "foundation/file_object.h"
#include "foundation/preload_cache.h"
#include "tests/support/temp_folder.h"

// One thread releases and reloads the entry 200 times while this one keeps opening and reading the
// file. An entry released in the middle of a read must stay intact until its reader lets go.
TEST(PreloadThreads, ReadersKeepTheirEntryWhileItIsReleased) {
  TempGameFolder game;
  const std::string content(5000, 'z');
  game.Write("bg/a.png", content);
  ASSERT_EQ(PreloadFile("bg/a.png", 0), 1);
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    for (int i = 0; i < 200; ++i) {
      ReleasePreloaded("bg/a.png");
      PreloadFile("bg/a.png", 0);
    }
    stop = true;
  });
  int bad = 0;
  while (!stop) {
    FileObject f;
    OpenFile(&f, "bg/a.png");
    // A failed load is not counted, only loaded bytes that differ from content.
    if (f.load(&f) && std::string(reinterpret_cast<char*>(f.buffer), f.size) != content) ++bad;
    f.release(&f);
  }
  churn.join();
  EXPECT_EQ(bad, 0);
  ReleasePreloaded(nullptr);
}
