// Texts that describe the machine: operating system, processor, physical memory, display
// adapter and the graphics-interface version. Start-up copies them into the SystemBlock and
// scripts read them through the "#SYSTEM_information_" variables. All texts are Shift-JIS.
#pragma once

#include <string>

namespace plat {

struct SystemInfoTexts {
  std::string os;       // e.g. "Linux 6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))"
  std::string cpu;      // e.g. "AMD Ryzen 7 5800X 8-Core Processor (16 CPUs)"
  std::string memory;   // e.g. "32768MB RAM"
  std::string video;    // e.g. "amdgpu (1002:73bf)"; "Unknown display adapter" when none is found
  std::string directX;  // a fixed text: the engine's graphics interface level
};

// Any thread; reads /proc, /sys, /etc/os-release and uname. Never fails: a text that cannot be
// read is a short fallback ("Unknown ..."), never empty.
SystemInfoTexts ReadSystemInfoTexts();

}  // namespace plat
