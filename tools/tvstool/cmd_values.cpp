// tvstool values FILE: every variable of a TVSG or TVSL value file (packed or plain), one a
// line: name, kind, number, text, tag, separated by TABs, text converted to UTF-8.
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/file_object.h"
#include "foundation/memory_block.h"
#include "foundation/packed_block.h"
#include "platform/text_convert.h"
#include "script/value_files.h"
#include "script/variables.h"
#include "tools/tvstool/commands.h"
#include "tools/tvstool/tool_files.h"

static int PrintEntry(VariableEntry* e, void*) {
  const char* kind = e->kind == VariableText ? "text" : e->kind == VariableNumber ? "number" : "unset";
  // Number and text are both printed whatever the kind, so the columns stay fixed. Seventeen
  // significant digits identify a double exactly, which is why 0.1 shows as 0.10000000000000001.
  std::printf("%s\t%s\t%.17g\t%s\t%s\n", plat::SjisToUtf8(e->name).c_str(), kind, e->number,
              plat::SjisToUtf8(e->text).c_str(), plat::SjisToUtf8(e->tag).c_str());
  return 1;
}

static int RunValues(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tvstool values FILE\n");
    return 2;
  }
  std::vector<unsigned char> bytes;
  // The size limit keeps the narrowing to 32 bits below from losing anything.
  if (!ReadHostFile(argv[1], &bytes) || bytes.size() > UINT32_MAX) {
    std::fprintf(stderr, "tvstool values: cannot read %s\n", argv[1]);
    return 1;
  }
  uint8_t* content = nullptr;
  uint32_t size = static_cast<uint32_t>(bytes.size());
  if (size >= 4 && std::memcmp(bytes.data(), "TVSF", 4) == 0) {
    // On success size becomes that of the expanded data. The key comes from the path given, so a
    // renamed packed file may not expand.
    if (!ExpandBlock(bytes.data(), size, PackedBlockKey(argv[1]), &content, &size)) {
      std::fprintf(stderr, "tvstool values: %s does not expand under its name\n", argv[1]);
      return 1;
    }
  }
  const uint8_t* data = content ? content : bytes.data();
  // The length is tested again because expanded content can be shorter than four bytes. Whatever
  // lacks the TVSL mark goes to the global reader, whose result decides whether it is accepted.
  const bool local = size >= 4 && std::memcmp(data, "TVSL", 4) == 0;
  const int ok = local ? ReadLocalVals(data, size) : ReadGlobalVals(data, size);
  // Freed before the result is tested so both outcomes release it; data may point into this block
  // and must not be used from here on.
  FreeBlock(content);
  if (!ok) {
    std::fprintf(stderr, "tvstool values: %s is not a value file\n", argv[1]);
    return 1;
  }
  WalkVariables(local ? '$' : '#', PrintEntry, nullptr);
  return 0;
}

TVSTOOL_COMMAND(values, "values", "FILE", RunValues);
