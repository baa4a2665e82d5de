#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/file_object.h"
#include "foundation/memory_block.h"
#include "script/read_history.h"

namespace {

// A loaded script text as the loaders leave it: buffer terminated behind the text.
struct LoadedText {
  explicit LoadedText(const std::string& text) {
    std::memset(&file, 0, sizeof file);
    std::strcpy(file.path, "shared.s");
    file.buffer = static_cast<uint8_t*>(AllocBlock(text.size() + 1));
    std::memcpy(file.buffer, text.data(), text.size());
    file.size = static_cast<uint32_t>(text.size());
  }
  ~LoadedText() { FreeBlock(file.buffer); }
  FileObject file;
};

// The text display and routine threads mark and test a file while a script thread scans new
// versions of it, which resets and replaces the entry's flags.
TEST(ReadHistoryThreads, MarksWhileTheEntryIsReplaced) {
  FreeReadHistory();
  LoadedText shortText("a;\nb;\n");
  LoadedText longText("a;\nb;\nc;\n");
  ASSERT_EQ(RegisterReadHistory(&shortText.file), 1);
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&, t] {
      for (int i = 0; i < 3000; ++i) {
        const FileObject& f = (i + t) % 2 ? shortText.file : longText.file;
        MarkTextRead(&f, static_cast<uint32_t>(i % 12));
        IsTextRead(&f, static_cast<uint32_t>(i % 12));
        MarkRangeRead(&f, 0, 20);
      }
    });
  }
  std::thread scanner([&] {
    for (int i = 0; i < 300; ++i) {
      RegisterReadHistory(i % 2 ? &shortText.file : &longText.file);
      if (i % 50 == 0) {
        uint32_t size = 0;
        FreeBlock(BuildReadHistoryImage(&size));
      }
    }
  });
  for (std::thread& r : readers) r.join();
  scanner.join();
  EXPECT_EQ(CountReadHistoryEntries(), 1);
  FreeReadHistory();
}

}  // namespace
