// The mounted list is read by every thread that opens files, without a lock; each opened
// entry reads through a stream of its own.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/archive.h"
#include "foundation/file_object.h"
#include "tests/support/archive_builder.h"
#include "tests/support/temp_folder.h"

// Both archives hold the same eight contents, compressed in a.tva and stored in b.tva. Mounting
// ends before the first thread starts and release waits for the last join, because the list has no
// lock.
TEST(ArchiveThreads, EntriesLoadAndStreamFromSeveralThreadsAtOnce) {
  TempGameFolder folder;
  ReleaseArchives();
  ArchiveBuilder deflated, stored;
  stored.Stored();
  std::vector<std::vector<uint8_t>> contents;
  for (int i = 0; i < 8; ++i) {
    contents.push_back(NoiseBytes(6000 + 100 * i, i));
    deflated.Add("e" + std::to_string(i), contents.back());
    stored.Add("e" + std::to_string(i), contents.back());
  }
  ASSERT_TRUE(deflated.WriteTo(folder.path() / "a.tva"));
  ASSERT_TRUE(stored.WriteTo(folder.path() / "b.tva"));
  ASSERT_EQ(ScanArchives(), 1);

  // Each thread writes only its own slot, so plain ints are enough; they are read after the joins.
  std::vector<int> failures(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &contents, &failures] {
      for (int round = 0; round < 20; ++round) {
        // Thread 7 takes entries 7, 0, 1 and so on, which spreads the threads over different
        // entries.
        const int i = (t + round) % 8;
        const std::vector<uint8_t>& want = contents[i];
        FileObject f;
        const std::string whole = "a/e" + std::to_string(i);
        if (!OpenFile(&f, whole.c_str()) || !f.load(&f) ||
            std::vector<uint8_t>(f.buffer, f.buffer + f.size) != want)
          ++failures[t];
        // The same object is reused for the stream, so it is released first, even after a failure.
        f.release(&f);
        const std::string streamed = "b/e" + std::to_string(i);
        // Ten spare bytes let a read that runs past the entry's end show up as a wrong count.
        std::vector<uint8_t> got(want.size() + 10);
        if (!OpenFile(&f, streamed.c_str()) || !f.open(&f) ||
            f.read(&f, got.data(), 1, static_cast<uint32_t>(got.size())) != want.size() ||
            !std::equal(want.begin(), want.end(), got.begin()))
          ++failures[t];
        f.release(&f);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures, std::vector<int>(8, 0));
  ReleaseArchives();
}
