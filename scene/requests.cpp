/*
 * Applies a request's callback to the objects that its path pattern selects. DispatchRequest takes
 * the pattern apart at each '/', recursing into the children of every match, and hands the last
 * segment to DispatchRequestLevel, which runs the callback. A segment names siblings in the tree
 * or, behind '@', aliases in a render list. The one RequestRecord is shared by the whole
 * recursion: its pattern is overwritten on the way down and must be put back before a caller goes
 * on with its siblings.
 */
#include "scene/requests.h"

#include <cstring>

#include "foundation/sjis_text.h"
#include "foundation/system_block.h"
#include "scene/object_tree.h"

namespace {

// The pattern in force while a walk runs; put back on every return.
class PatternSave {
 public:
  // Besides restoring the pattern, the copy gives the walk a stable text to compare with while
  // record->pattern already holds the remaining path.
  explicit PatternSave(RequestRecord* record) : record_(record) {
    std::memcpy(saved_, record->pattern, sizeof(saved_));
  }
  ~PatternSave() { std::memcpy(record_->pattern, saved_, sizeof(saved_)); }
  PatternSave(const PatternSave&) = delete;
  PatternSave& operator=(const PatternSave&) = delete;
  const char* text() const { return saved_; }

 private:
  RequestRecord* record_;
  char saved_[kObjectNameSize];
};

RenderList* AliasWalkList(const RequestRecord* record) {
  return record->gameScene ? &RenderLists[GameSceneList] : ShownRenderList();
}

// The walk ends at the first object that a CheckAnimating request finds still animating.
bool StopRule(const RequestRecord* record, bool matched) {
  // Without the matched test, a flag that is 0 on entry would end the walk at the first object
  // that does not match.
  return record->callback == CheckAnimating && matched && record->flag == 0;
}

// Children of a matched Group receive the request as "*".
int DispatchToChildren(SceneObject* object, RequestRecord* record) {
  // The restore on return matters to DispatchRequestLevel, whose segment and star pointers point
  // into record->pattern and are used again for the next sibling.
  PatternSave save(record);
  std::memset(record->pattern, 0, sizeof(record->pattern));
  record->pattern[0] = '*';
  return DispatchRequestLevel(object->firstChild, record);
}

}  // namespace

int SetRequestPattern(RequestRecord* record, const char* pattern) {
  if (!record || !pattern) return 0;
  const size_t length = std::strlen(pattern);
  // A pattern that does not fit with its NUL is refused, and the record keeps the old one. The
  // pattern passed in must not lie in the record's own buffer, which is cleared before the copy.
  if (length >= sizeof(record->pattern)) return 0;
  std::memset(record->pattern, 0, sizeof(record->pattern));
  std::memcpy(record->pattern, pattern, length);
  return 1;
}

// Doubles as a marker: DispatchRequestLevel compares the callback with this function and then
// visits no object.
int ReturnZero(SceneObject*, RequestRecord*) { return 0; }

int DispatchRequest(SceneObject* firstSibling, RequestRecord* record) {
  if (!record) return 0;
  // An alias walk starts from a render list, so it needs no siblings; a '<' may still have an '@'
  // behind it.
  if (!firstSibling && record->pattern[0] != '@' && record->pattern[0] != '<') return 0;
  // The '<' is removed before any PatternSave exists, so this change stays in the record after the
  // call: "<@bg/x" becomes "@bg/x" with gameScene set.
  if (record->pattern[0] == '<' && !record->gameScene) {
    record->gameScene = 1;
    std::memmove(record->pattern, record->pattern + 1, sizeof(record->pattern) - 1);
    record->pattern[sizeof(record->pattern) - 1] = '\0';
  }
  const char* slash = std::strchr(record->pattern, '/');
  if (!slash) return DispatchRequestLevel(firstSibling, record);

  PatternSave save(record);
  const char* P = save.text();
  const size_t segmentLength = slash - record->pattern;
  const void* star = std::memchr(P, '*', segmentLength);
  const size_t n = star ? static_cast<const char*>(star) - P : segmentLength;
  {
    // Going through a zeroed buffer clears the tail of the old pattern as well.
    char rest[kObjectNameSize] = {};
    std::memcpy(rest, P + segmentLength + 1, std::strlen(P + segmentLength + 1));
    std::memcpy(record->pattern, rest, sizeof(rest));
  }
  // One matched branch that returns 0 turns the whole result to 0. A walk in which no name matches
  // leaves it at 1.
  int result = 1;
  bool matched = false;

  if (P[0] == '@') {
    // Alias walk over the render list; the segment after the '@' is the alias.
    RenderList* list = AliasWalkList(record);
    RenderListNode* node = list->head.next;
    while (node) {
      const char* alias = node->object->alias;
      const bool match = star ? std::strncmp(alias, P + 1, n - 1) == 0
                              : std::strlen(alias) == segmentLength - 1 &&
                                    std::memcmp(alias, P + 1, segmentLength - 1) == 0;
      if (match) {
        matched = true;
        const uint32_t deletionsBefore = record->deletions;
        if (DispatchRequest(node->object->firstChild, record) == 0) result = 0;
        // A deletion may have removed nodes ahead of us: start again from the head. Only a
        // deletion does that, so a pass that deletes nothing never repeats.
        if (record->callback == DeleteMatchedObject && record->deletions != deletionsBefore) {
          node = list->head.next;
          continue;
        }
      }
      if (StopRule(record, matched)) break;
      node = node->next;
    }
    return result;
  }

  // Tree walk. An empty first segment (the pattern began with '/') matches no name.
  for (SceneObject* s = firstSibling; s && !gSystem.QuitFlag.load(); s = s->nextSibling) {
    // The segment in P ends at a slash, not at a NUL, so an exact match has to compare the length
    // and then the bytes.
    const bool match = segmentLength > 0 &&
                       (star ? std::strncmp(s->name, P, n) == 0
                             : std::strlen(s->name) == segmentLength &&
                                   std::memcmp(s->name, P, segmentLength) == 0);
    if (match) {
      matched = true;
      if (DispatchRequest(s->firstChild, record) == 0) result = 0;
    }
    if (StopRule(record, matched)) break;
  }
  return result;
}

int DispatchRequestLevel(SceneObject* firstSibling, RequestRecord* record) {
  if (!record) return 0;
  if (!firstSibling && record->pattern[0] != '@') return 0;
  int applied = 0;
  bool matched = false;

  if (record->pattern[0] == '@') {
    const char* segment = record->pattern + 1;
    const char* star = std::strchr(segment, '*');
    const size_t n = star ? star - segment : 0;
    RenderList* list = AliasWalkList(record);
    RenderListNode* node = list->head.next;
    while (node && record->callback != ReturnZero) {
      SceneObject* object = node->object;
      // Objects without an alias are left out, even for "@*", where n is 0 and the comparison
      // alone would accept any text.
      const bool match = object->alias[0] != '\0' &&
                         (star ? std::strncmp(object->alias, segment, n) == 0
                               : std::strcmp(object->alias, segment) == 0);
      if (match) {
        matched = true;
        if (record->callback == DeleteMatchedObject) {
          // After a successful deletion node may be gone, so it is not read again. A failed one
          // falls through to the next node, since restarting would meet the same object again.
          if (record->callback(object, record)) {
            applied = 1;
            node = list->head.next;  // the list has changed
            continue;
          }
        } else {
          if (record->callback(object, record)) applied = 1;
          if (object->firstChild && object->group && record->callback != UpdateButton &&
              DispatchToChildren(object, record)) {
            applied = 1;
          }
        }
      }
      if (StopRule(record, matched)) break;
      node = node->next;
    }
    return applied;
  }

  // Tree walk of the last segment; an empty segment matches every node, as "*" does.
  const char* segment = record->pattern;
  const size_t length = std::strlen(segment);
  const char* star = std::strchr(segment, '*');
  const size_t n = star ? star - segment : length;
  // The sum is a quick filter for exact names; different names can share one, so strcmp still
  // decides. An object's nameSum must follow its name, or exact patterns no longer find it.
  const uint32_t sum = StringByteSum(segment);
  SceneObject* s = firstSibling;
  while (s && record->callback != ReturnZero) {
    const bool match = length == 0 || (star ? std::strncmp(s->name, segment, n) == 0
                                            : s->nameSum == sum && std::strcmp(s->name, segment) == 0);
    SceneObject* next = s->nextSibling;
    if (match) {
      matched = true;
      if (record->callback == DeleteMatchedObject) {
        // The next sibling is taken before this one goes.
        if (record->callback(s, record)) applied = 1;
        s = next;
        continue;
      }
      if (record->callback(s, record)) applied = 1;
      // A group, or includeChildren, passes the request on to the children. Aliases and keywords
      // stay with the matched object itself, and so does UpdateButton.
      if (record->callback != UpdateButton && s->firstChild &&
          (s->group || record->includeChildren) && record->callback != ApplyAlias &&
          record->callback != CallKeywordHandler && DispatchToChildren(s, record)) {
        applied = 1;
      }
      // Read again because the callback or the children's requests may have changed the sibling
      // chain since next was taken.
      next = s->nextSibling;
    }
    if (StopRule(record, matched)) break;
    s = next;
  }
  return applied;
}
