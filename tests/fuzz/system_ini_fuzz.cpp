// System.ini as a game folder brings it: the bytes are applied as the settings text with every
// section reader, in a scratch game folder whose data folder is scratch too (the save folder
// the product section names is made there). The value store starts, so the sound and voice
// sections create and read their variables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/locks.h"
#include "foundation/system_ini.h"
#include "script/variables.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

bool Prepare() {
  const std::string folder = EnterScratchFolder("ini");
  if (folder.empty()) return false;
  const std::string data = folder + "/data";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("HOME", folder.c_str(), 1);
  return InitThreadsAndLocks() == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Prepare();
  if (!ready) return 0;
  ApplySystemIniText(reinterpret_cast<const char*>(data), size);
  IsCharacterVoiceEnabled("\x82\xa0");
  ClearGlobalVariables();
  ClearLocalVariables();
  return 0;
}
