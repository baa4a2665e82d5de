/*
 * Prepares the script engine's shared state for a test and scans texts into standalone contexts.
 * The constructor resets the globals and the read history, Scan lays a text out as a loaded file
 * and remembers its context, and the static readers turn the resulting frame list into strings to
 * compare. FreeAll hands the remembered contexts and the two global chains to FreeContext; the
 * destructor runs it before the last resets.
 */
#include "tests/support/script_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/bounded_text.h"
#include "foundation/file_object.h"
#include "foundation/locks.h"
#include "foundation/memory_block.h"
#include "foundation/system_block.h"
#include "foundation/system_ini.h"
#include "scene/scene_standins.h"
#include "script/block_scanner.h"
#include "script/read_history.h"

ScriptFixture::ScriptFixture() {
  InitThreadsAndLocks();
  ResetSceneStandins();
  SetResourcePathPrefix("");
  SetFileSearchPaths("", "");
  FreeReadHistory();
  gSystem.EngineState = StateRunning;
}

ScriptFixture::~ScriptFixture() {
  FreeAll();
  FreeReadHistory();
  ResetSceneStandins();
}

ScriptFixture& ScriptFixture::Write(const std::string& name, std::string_view text) {
  folder_.Write(name, text);
  return *this;
}

ScriptContext* ScriptFixture::Scan(std::string_view text, int* result, int slot, const char* path) {
  ScriptContext* context = AllocStandaloneContext();
  // Remembered before the scan, so the context is freed with the fixture even when ScanBlocks
  // reports a failure.
  standalone_.push_back(context);
  FileObject& file = context->files[slot];
  CopyTextField(file.path, path);
  file.buffer = static_cast<uint8_t*>(AllocBlock(text.size() + 1));
  std::memcpy(file.buffer, text.data(), text.size());
  file.size = static_cast<uint32_t>(text.size());
  file.release = ReleaseFile;
  const int scanned = ScanBlocks(context, slot, reinterpret_cast<char*>(file.buffer));
  if (result) *result = scanned;
  return context;
}

std::string ScriptFixture::Frames(const ScriptContext* context) {
  std::string out;
  for (const ScriptFrame* f = &context->rootFrame; f; f = f->next) {
    if (!f->inUse) continue;
    if (!out.empty()) out += ' ';
    // Anonymous blocks are named by serial numbers, which differ from run to run.
    out += std::to_string(f->kind) + ":" + (f->kind == BlockAnonymous ? std::string("*") : std::string(f->name));
  }
  return out;
}

ScriptFrame* ScriptFixture::Frame(const ScriptContext* context, const char* name) {
  for (const ScriptFrame* f = &context->rootFrame; f; f = f->next) {
    if (f->inUse && std::strcmp(f->name, name) == 0) return const_cast<ScriptFrame*>(f);
  }
  return nullptr;
}

std::string ScriptFixture::Body(const ScriptFrame* frame) {
  // bodyEnd points at the last character, not past it, hence the + 1 below; equal pointers give
  // one character.
  if (!frame || !frame->bodyStart || !frame->bodyEnd || frame->bodyEnd < frame->bodyStart) return "";
  return std::string(frame->bodyStart, frame->bodyEnd + 1);
}

std::string ScriptFixture::From(const char* p, const char* stop) {
  if (!p) return "";
  const size_t n = *stop ? std::strcspn(p, stop) : std::strlen(p);
  return std::string(p, n);
}

void ScriptFixture::FreeAll() {
  for (ScriptContext* c : standalone_) FreeContext(c);
  standalone_.clear();
  // The heads live inside gScriptEngineArea, so the chain behind each goes first and the head
  // follows if it is in use. FreeContext has to unlink head->next, or the loop would not end.
  for (ScriptContext* head : {&gScriptEngineArea.MainScriptContext, &gScriptEngineArea.IntrudeScriptContext}) {
    while (head->next) FreeContext(head->next);
    if (head->inUse) FreeContext(head);
  }
}
