// Requests: a command fills a RequestRecord with a name pattern, its parameters and a
// callback, takes SceneLock and hands it to DispatchRequest, which calls the callback for
// every object the pattern matches.
//
// Patterns: a path such as a/b, a prefix such as a/*, an alias @x, a path below an alias
// @x/child, and any of them with a leading '<' to address the game scene's render list while
// the system screen is shown. Children of a matched Group object receive the request too
// (matched with "*"), depth first after their parent; tree walks go in sibling order, alias
// walks in render-list order. The pattern is restored before DispatchRequest returns (less a
// leading '<', remembered in the record), so one record can be dispatched over several
// namespaces.
//
// Threads and locks: every dispatch runs with SceneLock held by the issuing command; the
// callbacks run under it and may delete objects (DeleteMatchedObject only).
#pragma once

#include <cstdint>

#include "scene/scene_object.h"

struct RequestRecord;
// Non-zero when the request was applied to the object.
using RequestCallback = int (*)(SceneObject* object, RequestRecord* record);

// Built cleared on the issuing command's stack. Fields marked "dispatch" are read by the
// dispatch; the others are agreed between each command and its callback.
struct RequestRecord {
  int32_t namespaceId = -1;  // DeleteMatchedObject deletes within it
  int32_t duration = 0;      // ms
  uint32_t parameter1 = 0;
  uint32_t parameter2 = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t words[8] = {};
  uint16_t halfWords[4] = {};
  uint32_t keywordHash = 0;  // SetShade and SetTone
  uint32_t moreWords[8] = {};
  const char* valueTexts[4] = {};  // alpha; x and y; z
  int32_t points[8] = {};
  int32_t vertexX = 0;
  int32_t vertexY = 0;
  int32_t volume = 0;
  const char* curveName = nullptr;
  const char* keyword = nullptr;
  const char* effectName = nullptr;
  int32_t flag = 0;             // dispatch: the idle flag of CheckAnimating
  uint32_t includeChildren = 0;  // dispatch: visit the children of every match
  uint32_t gameScene = 0;        // dispatch: set when the pattern began with '<'
  char pattern[kObjectNameSize] = {};  // dispatch
  char secondText[kObjectNameSize] = {};
  void* objects[4] = {};
  ObjectCallback awaitedTick = nullptr;
  RequestCallback callback = nullptr;  // dispatch
  uint32_t extraWords[32] = {};
  uint32_t deletions = 0;  // dispatch: objects DeleteMatchedObject removed so far
};

// Copies the pattern into the record; 0 (record unchanged) for a null text or one longer than
// kObjectNameSize - 1 bytes, which no object could match.
int SetRequestPattern(RequestRecord* record, const char* pattern);

// The whole walk; the first sibling is NamespaceFirstChild(record's namespace). For a single
// segment the result is DispatchRequestLevel's; for longer patterns 1 unless a deeper
// dispatch gave 0. 0 for a null record, or a missing sibling list without '@' or '<'.
int DispatchRequest(SceneObject* firstSibling, RequestRecord* record);
// The last segment: 1 when a callback gave non-zero for some object.
int DispatchRequestLevel(SceneObject* firstSibling, RequestRecord* record);

// Does nothing and gives 0. A callback that puts it into the record ends the walk.
int ReturnZero(SceneObject* object, RequestRecord* record);

// Callbacks the dispatch treats by identity. DeleteMatchedObject is object_deletion.h's; the
// others belong to the waits, buttons, property requests and keywords.
int DeleteMatchedObject(SceneObject* object, RequestRecord* record);
// 1 (and the record's flag cleared) while the object still runs the awaited activity; the
// walk stops at the first such object.
int CheckAnimating(SceneObject* object, RequestRecord* record);
int UpdateButton(SceneObject* object, RequestRecord* record);
int ApplyAlias(SceneObject* object, RequestRecord* record);
// Hands the record's keyword to the object's keyword handler.
int CallKeywordHandler(SceneObject* object, RequestRecord* record);
