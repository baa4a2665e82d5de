/*
 * Keeps the scene's objects in two structures at once: a tree per namespace, which paths are
 * resolved in, and two flat render lists, which give the drawing order and the search order of
 * aliases. Creating a node checks the path, deletes an object already there, links the new record
 * as the last sibling, fills it with defaults and what it takes from its parent, and appends it to
 * the shown list. A release in object_deletion.cpp undoes both memberships. The tree, the lists
 * and the root canvas are shared state without a lock of their own, so node creation and the
 * lookups rely on the caller holding SceneLock.
 */
#include "scene/object_tree.h"

#include <atomic>
#include <cstring>
#include <new>

#include "foundation/bounded_text.h"
#include "foundation/memory_block.h"
#include "foundation/sjis_text.h"
#include "foundation/system_block.h"
#include "graphics/graphics_services.h"
#include "platform/clock.h"
#include "scene/object_callbacks.h"
#include "scene/object_deletion.h"
#include "scene/requests.h"
#include "scene/scene_lock.h"
#include "script/variables.h"

// The first namespace record is static and so is never freed; id -1 marks it unused, and records
// from AllocBlock are chained behind it.
ObjectNamespace NamespaceList{-1, {}, nullptr, nullptr};
RenderList RenderLists[2];
CanvasRecord RootCanvas;

namespace {

// Handles are never reused, so a stale handle (in a save or a link) can never name a newer
// object by accident.
std::atomic<uint32_t> gLastObjectHandle{0};

// A "scope/name" path: two fields and the separator.
constexpr size_t kScopedPathSize = 2 * kObjectNameSize;

ObjectNamespace* FindNamespace(int32_t id) {
  // An unused first record carries -1 as its id, so without this test a search for -1 would return
  // it.
  if (id == -1) return nullptr;
  for (ObjectNamespace* ns = &NamespaceList; ns; ns = ns->next) {
    if (ns->id == id) return ns;
  }
  return nullptr;
}

ObjectNamespace* NamespaceOfRoot(const SceneObject* root) {
  for (ObjectNamespace* ns = &NamespaceList; ns; ns = ns->next) {
    if (&ns->root == root) return ns;
  }
  return nullptr;
}

void InitRootObject(ObjectNamespace* ns) {
  SceneObject& root = ns->root;
  root = SceneObject{};
  // Assigning a fresh SceneObject also drops the root's child link, so the children must have been
  // released before a record is set up again.
  CopyTextField(root.name, "ROOT");
  root.canvas = &RootCanvas;
  // All roots share the one canvas, and its owner is the root set up last.
  RootCanvas.owner = &root;
  root.namespaceId = ns->id;
  root.priority = 0;
  root.lock = 0;
  // With group 0 on the root, InitObjectNode starts top-level objects at 0, 0, 0 instead of
  // copying a position from it.
  root.group = 0;
}

SceneObject* NewObjectRecord() {
  void* block = AllocBlock(sizeof(SceneObject));
  // The record is built inside a memory block, so it is ended by an explicit destructor call
  // followed by FreeBlock, never by delete.
  return block ? new (block) SceneObject() : nullptr;
}

// A segment of len bytes (not NUL-terminated) against a name.
bool NameMatches(const char* name, const char* segment, size_t len) {
  const void* star = std::memchr(segment, '*', len);
  if (star) {
    const size_t n = static_cast<const char*>(star) - segment;
    // Only the bytes before the star count: "ab*cd" matches every name beginning with "ab", and
    // "*" alone compares zero bytes and so matches any name.
    return std::strncmp(name, segment, n) == 0;
  }
  return len > 0 && std::strlen(name) == len && std::memcmp(name, segment, len) == 0;
}

SceneObject* FindSiblingN(SceneObject* first, const char* segment, size_t len) {
  // A segment that could not be stored as a name with its NUL cannot match, so it is turned away
  // before the walk.
  if (!first || len == 0 || len >= static_cast<size_t>(kObjectNameSize)) return nullptr;
  for (SceneObject* s = first; s; s = s->nextSibling) {
    if (NameMatches(s->name, segment, len)) return s;
  }
  return nullptr;
}

SceneObject* FindObjectByAliasN(const char* text, size_t len);

SceneObject* FindObjectByPathN(SceneObject* first, const char* path, size_t len) {
  if (!first || !path || len == 0) return nullptr;
  for (;;) {
    // Tested for each segment, not just the first: an '@' further along leaves the current branch
    // and continues from the aliased object.
    if (path[0] == '@') return FindObjectByAliasN(path + 1, len - 1);
    const void* slash = std::memchr(path, '/', len);
    const size_t segmentLength = slash ? static_cast<const char*>(slash) - path : len;
    SceneObject* match = FindSiblingN(first, path, segmentLength);
    if (!match) return nullptr;
    // For "a/b" (len 3) the first segment has length 1, and 1 + 1 is below 3, so the loop goes on
    // with "b". For "a/" (len 2) the sum reaches len and a itself is the result.
    if (segmentLength + 1 >= len) return match;  // the path ends here, or after one '/'
    path += segmentLength + 1;
    len -= segmentLength + 1;
    // A match without children makes this null, and FindSiblingN then ends the search with null
    // unless the next segment is an alias.
    first = match->firstChild;
  }
}

// The alias a lookup compares: a "$" or "#" word that names an existing variable stands for
// the variable's text. Returns false when the word cannot be any alias.
bool ResolveAlias(const char* word, size_t len, char (&out)[kVariableTextSize]) {
  if (len >= sizeof(out)) return false;
  std::memcpy(out, word, len);
  out[len] = '\0';
  if (len > 0 && (word[0] == '$' || word[0] == '#') && len < kVariableNameSize) {
    char text[kVariableTextSize];
    // When no such variable exists the word stays as it was given, marker included, and is
    // compared as an alias itself.
    if (GetVariableText(out, text, sizeof(text))) std::memcpy(out, text, sizeof(out));
  }
  return true;
}

SceneObject* FindObjectByAliasN(const char* text, size_t len) {
  // Aliases are searched in the shown render list, not in a namespace, so the result can belong to
  // any namespace, and with equal aliases the list order decides.
  RenderList* list = ShownRenderList();
  if (const void* star = std::memchr(text, '*', len)) {
    const size_t n = static_cast<const char*>(star) - text;
    for (RenderListNode* node = list->head.next; node; node = node->next) {
      // The wildcard form compares the text before the star as it stands, without looking up a
      // variable.
      if (std::strncmp(node->object->alias, text, n) == 0) return node->object;
    }
    return nullptr;
  }
  const void* slash = std::memchr(text, '/', len);
  const size_t aliasLength = slash ? static_cast<const char*>(slash) - text : len;
  char alias[kVariableTextSize];
  if (!ResolveAlias(text, aliasLength, alias)) return nullptr;
  for (RenderListNode* node = list->head.next; node; node = node->next) {
    if (!StrEqual(node->object->alias, alias)) continue;
    if (!slash) return node->object;
    // Only the first object with this alias is entered; when the rest of the path fails below it,
    // no other bearer of the alias is tried.
    return FindObjectByPathN(node->object->firstChild, text + aliasLength + 1,
                             len - aliasLength - 1);
  }
  return nullptr;
}

// Builds "scope/name" (or the name alone for an empty scope) into out; false when it does not
// fit, which no object path could then match.
bool ScopedPath(const char* scope, const char* name, char (&out)[kScopedPathSize]) {
  const size_t nameLength = std::strlen(name);
  const size_t scopeLength = scope ? std::strlen(scope) : 0;
  if (scopeLength == 0) {
    if (nameLength >= sizeof(out)) return false;
    std::memcpy(out, name, nameLength + 1);
    return true;
  }
  // The 1 is for the separator, and >= keeps a byte for the NUL: scope "ab" with name "cd" gives 2
  // + 1 + 2 = 5 and needs a buffer of at least 6.
  if (scopeLength + 1 + nameLength >= sizeof(out)) return false;
  std::memcpy(out, scope, scopeLength);
  out[scopeLength] = '/';
  std::memcpy(out + scopeLength + 1, name, nameLength + 1);
  return true;
}

// Links a new record and sets it up; undoes the link when it cannot join a render list.
SceneObject* LinkNewNode(SceneObject* parent, SceneObject* previous) {
  SceneObject* node = NewObjectRecord();
  if (!node) return nullptr;
  node->parent = parent;
  node->previousSibling = previous;
  if (previous) {
    previous->nextSibling = node;
  } else {
    parent->firstChild = node;
  }
  // Must follow the linking of the parent, since the defaults for position, mask, canvas and
  // camera are read through it.
  InitObjectNode(node);
  if (!AddToRenderList(node)) {
    if (previous) {
      // Clearing the one link is a full undo, because a new node is always the last sibling or the
      // first child of a childless parent.
      previous->nextSibling = nullptr;
    } else {
      parent->firstChild = nullptr;
    }
    node->~SceneObject();
    FreeBlock(node);
    return nullptr;
  }
  return node;
}

bool DrawsBefore(const SceneObject* a, const SceneObject* b) {
  if (a->priority != b->priority) return a->priority < b->priority;
  // Equal priorities fall back to creation order, so the later object comes after the earlier one.
  return a->creationNumber < b->creationNumber;
}

bool CreatedBefore(const SceneObject* a, const SceneObject* b) {
  return a->creationNumber < b->creationNumber;
}

// Orders the list by exchanging the objects of its nodes (nodes never move; nothing is
// allocated). Insertion keeps the usual case, one object added to a sorted list, linear.
void SortNodes(RenderList* list, bool (*before)(const SceneObject*, const SceneObject*)) {
  if (!list->head.next) return;
  for (RenderListNode* node = list->head.next->next; node; node = node->next) {
    SceneObject* object = node->object;
    RenderListNode* place = node;
    // Priorities 1, 3, 5 with a new 2 at the end: 5 and 3 each move one node back and 2 lands in
    // the second node. A node pointer kept across a sort may therefore hold another object
    // afterwards.
    while (place->previous != &list->head && before(object, place->previous->object)) {
      place->object = place->previous->object;
      place = place->previous;
    }
    place->object = object;
  }
}

}  // namespace

void ClearObjectTree() {
  // Before the first start the locks may not exist yet; then no other thread does either.
  SceneLockScope scene;
  for (ObjectNamespace* ns = &NamespaceList; ns; ns = ns->next) {
    // Objects go first, while namespaces and render lists are still whole: each release walks both
    // lists to detach borrowers and to take out its own node.
    if (ns->root.firstChild) ReleaseSubtree(ns->root.firstChild);
  }
  // Starts at the second record, because the first is static and is only reset below.
  ObjectNamespace* ns = NamespaceList.next;
  while (ns) {
    ObjectNamespace* next = ns->next;
    ns->~ObjectNamespace();
    FreeBlock(ns);
    ns = next;
  }
  NamespaceList.id = -1;
  NamespaceList.root = SceneObject{};
  NamespaceList.next = nullptr;
  NamespaceList.previous = nullptr;
  for (RenderList& list : RenderLists) {
    RenderListNode* node = list.head.next;
    while (node) {
      RenderListNode* next = node->next;
      FreeBlock(node);
      node = next;
    }
    // Besides the links this puts the list's creation counter and sorted flag back to their
    // initial values.
    list = RenderList{};
  }
  RootCanvas.owner = nullptr;
}

int CreateNamespace(int32_t namespaceId) {
  SceneLockScope scene;
  if (!scene.held() || namespaceId == -1) return 0;
  ObjectNamespace* ns = &NamespaceList;
  // The static record is taken whenever it is unused, even with other namespaces behind it; only
  // otherwise is a new one appended.
  if (NamespaceList.id != -1) {
    ObjectNamespace* last = &NamespaceList;
    while (last->next) last = last->next;
    void* block = AllocBlock(sizeof(ObjectNamespace));
    if (!block) return 0;
    ns = new (block) ObjectNamespace();
    ns->previous = last;
    ns->next = nullptr;
    last->next = ns;
  }
  // A reused first record keeps the records behind it.
  ns->id = namespaceId;
  InitRootObject(ns);
  return 1;
}

int RemoveNamespace(int32_t namespaceId) {
  {
    SceneLockScope scene;
    if (!scene.held() || !FindNamespace(namespaceId)) return 0;
    // DeleteObjects passes over Locked objects, so every object of the namespace is first sent the
    // UnLock keyword.
    RequestRecord unlock;
    unlock.namespaceId = namespaceId;
    SetRequestPattern(&unlock, "*");
    unlock.keyword = "UnLock";
    unlock.callback = CallKeywordHandler;
    DispatchRequest(NamespaceFirstChild(namespaceId), &unlock);
  }
  // Called after the block above has given up its hold on SceneLock, because the deletion waits
  // for the tree gates before it takes the lock.
  DeleteObjects(namespaceId, "*");
  SceneLockScope scene;
  if (!scene.held()) return 1;
  // Looked up again because the lock was free in between and another thread may already have
  // removed the record.
  ObjectNamespace* ns = FindNamespace(namespaceId);
  if (!ns) return 1;
  // Whatever is still below the root (an object locked again meanwhile) goes with it, so no
  // object is left pointing at a freed root.
  if (ns->root.firstChild) ReleaseSubtree(ns->root.firstChild);
  if (RootCanvas.owner == &ns->root) RootCanvas.owner = nullptr;
  // The static record cannot be freed or unlinked; id -1 hides it from lookups while its next link
  // still leads to the other namespaces.
  if (ns == &NamespaceList) {
    ns->id = -1;
    return 1;
  }
  if (ns->previous) ns->previous->next = ns->next;
  if (ns->next) ns->next->previous = ns->previous;
  ns->~ObjectNamespace();
  FreeBlock(ns);
  return 1;
}

SceneObject* NamespaceRoot(int32_t namespaceId) {
  ObjectNamespace* ns = FindNamespace(namespaceId);
  return ns ? &ns->root : nullptr;
}

// Null means either an unknown namespace or an empty one; a caller that must tell them apart asks
// NamespaceRoot.
SceneObject* NamespaceFirstChild(int32_t namespaceId) {
  ObjectNamespace* ns = FindNamespace(namespaceId);
  return ns ? ns->root.firstChild : nullptr;
}

int SetNamespaceFirstChild(int32_t namespaceId, SceneObject* object) {
  if (!object) return 0;
  ObjectNamespace* ns = FindNamespace(namespaceId);
  if (!ns) return 0;
  // Only the root's link changes; the object's own parent and sibling links are left to the
  // caller.
  ns->root.firstChild = object;
  return 1;
}

int32_t NamespaceIdOfObject(const SceneObject* object) {
  if (!object) return -1;
  while (object->parent) object = object->parent;
  const ObjectNamespace* ns = NamespaceOfRoot(object);
  return ns ? ns->id : -1;
}

int IsRootObject(const SceneObject* object) {
  // Having no parent is not enough, as a record outside the tree has none either; its address must
  // be that of a namespace's root.
  return object && !object->parent && NamespaceOfRoot(object) ? 1 : 0;
}

SceneObject* CreateObjectNode(int32_t namespaceId, const char* path) {
  if (namespaceId == -1 || !path) return nullptr;
  // The path's shape is checked first, so that a creation that must fail never deletes the
  // object it would have replaced.
  const size_t length = std::strlen(path);
  // Empty paths and a slash at either end would leave a segment without a name.
  if (length == 0 || path[0] == '/' || path[length - 1] == '/') return nullptr;
  const char* lastSlash = std::strrchr(path, '/');
  const char* name = lastSlash ? lastSlash + 1 : path;
  if (std::strlen(name) >= static_cast<size_t>(kObjectNameSize)) return nullptr;
  if (!NamespaceRoot(namespaceId)) return nullptr;

  if (SceneObject* old = FindObjectByPath(NamespaceFirstChild(namespaceId), path)) {
    plat::Event* gate = nullptr;
    if (TreeChangeGate.load()) {
      // DeleteObjects closes this gate before it takes SceneLock. Waiting here with the lock held
      // would keep it from finishing and reopening the gate.
      UnlockScene();
      gate = WaitForTreeGate(TreeChangeGate);
      CloseTreeGate(gate);
      const bool relocked = LockScene() != 0;
      // The tree may have changed while SceneLock was free: nothing found before is trusted.
      if (!relocked || !NamespaceRoot(namespaceId)) {
        OpenTreeGate(gate);
        return nullptr;
      }
      old = FindObjectByPath(NamespaceFirstChild(namespaceId), path);
    }
    // The second search may find nothing, which is fine; a Locked object refuses deletion, so it
    // stays and the creation fails.
    if (old && !DeleteObject(old, namespaceId)) {
      OpenTreeGate(gate);
      return nullptr;
    }
    OpenTreeGate(gate);
  }

  SceneObject* node = nullptr;
  if (!lastSlash) {
    SceneObject* first = NamespaceFirstChild(namespaceId);
    node = first ? AppendSiblingNode(first) : AppendChildNode(NamespaceRoot(namespaceId));
  } else {
    // For "a/b/c" the last slash is at offset 3, so the parent is looked up as "a/b" and the new
    // name is "c".
    const size_t parentLength = lastSlash - path;
    SceneObject* parent =
        path[0] == '@' ? FindObjectByAliasN(path + 1, parentLength - 1)
                       : FindObjectByPathN(NamespaceFirstChild(namespaceId), path, parentLength);
    if (!parent) return nullptr;
    node = parent->firstChild ? AppendSiblingNode(parent->firstChild) : AppendChildNode(parent);
  }
  if (!node) return nullptr;
  std::memset(node->name, 0, sizeof(node->name));
  CopyTextField(node->name, name);
  // Taken from the parent rather than the argument, because an aliased parent may lie in another
  // namespace.
  node->namespaceId = node->parent->namespaceId;
  // Computed from the stored name, so it has to come after the copy.
  node->nameSum = StringByteSum(node->name);
  return node;
}

SceneObject* AppendSiblingNode(SceneObject* child) {
  if (!child) return nullptr;
  SceneObject* last = child;
  while (last->nextSibling) last = last->nextSibling;
  // Any sibling will do as the starting point, since the new node goes behind the last one.
  return LinkNewNode(last->parent, last);
}

SceneObject* AppendChildNode(SceneObject* parent) {
  // A parent that already has children is refused: linking would overwrite firstChild and cut them
  // off from the tree.
  if (!parent || parent->firstChild) return nullptr;
  return LinkNewNode(parent, nullptr);
}

int InitObjectNode(SceneObject* object) {
  object->image = nullptr;
  object->sprite = nullptr;
  object->text = nullptr;
  object->sound = nullptr;
  object->movie = nullptr;
  object->process = nullptr;
  object->slider = nullptr;
  object->effectState = nullptr;
  object->maskHook = nullptr;
  object->fadeTick = object->zoomTick = object->moveTick = NoOpCallback;
  object->rotateTick = object->shakeTick = object->transitionTick = NoOpCallback;
  object->frameCallback = object->processCallback = object->drawCallback = NoOpCallback;
  object->effectFrameHook = NoOpCallback;
  object->drawRoutine = DrawTexture;
  object->keywordHandler = HandleBaseRequest;
  object->drawSelection = nullptr;
  object->priority = 0;
  object->buttonState = 0;
  object->clock = plat::NowMs();
  // Each render list counts for itself, so creation numbers are comparable only between objects of
  // the same list.
  object->creationNumber = ++ShownRenderList()->creationCounter;
  object->hoverInitialised = object->updateExempt = object->clickable = 0;
  object->hideable = object->disused = object->lock = object->stateChild = 0;
  object->ready = object->active = 0;
  // Group is on by default, so children of this object will start at its position; saveable is
  // cleared later if a component it borrows is taken away.
  object->group = object->saveable = 1;
  object->handle = NewObjectHandle();
  object->identity = object->handle;
  const SceneObject* parent = object->parent;
  if (parent && parent->group) {
    object->x = parent->x;
    object->y = parent->y;
    object->z = parent->z;
  } else {
    object->x = object->y = object->z = 0;
    std::memset(object->parentOrigin, 0, sizeof(object->parentOrigin));
  }
  // These three are borrowed: their owner field still names another object, so releasing this one
  // leaves them alone, and releasing the owner clears the pointers here.
  object->mask = parent ? parent->mask : nullptr;
  object->canvas = parent ? parent->canvas : nullptr;
  object->camera = parent ? parent->camera : nullptr;
  std::memset(object->alias, 0, sizeof(object->alias));
  object->statement.clear();
  object->scope.clear();
  std::memset(object->effectName, 0, sizeof(object->effectName));
  object->fade = object->move = object->zoom = TweenSlot{};
  object->rotate = object->shake = object->transition = TweenSlot{};
  for (SceneObject*& neighbour : object->focus) neighbour = nullptr;
  object->blurTrail = BlurTrail{};
  object->button = 0;
  for (int32_t& t : object->buttonTimes) t = -1;
  return 1;
}

uint32_t NewObjectHandle() {
  uint32_t handle = ++gLastObjectHandle;
  // Handle 0 is never given out: when the counter wraps to 0 it is advanced once more.
  if (handle == 0) handle = ++gLastObjectHandle;
  return handle;
}

RenderList* ShownRenderList() {
  // The engine state at the time of the call decides, so objects made while the system screen is
  // up join that screen's list.
  return &RenderLists[gSystem.EngineState.load() == StateSystemScreen ? SystemScreenList
                                                                       : GameSceneList];
}

int AddToRenderList(SceneObject* object) {
  void* block = AllocBlock(sizeof(RenderListNode));
  if (!block) return 0;
  RenderList* list = ShownRenderList();
  RenderListNode* last = &list->head;
  while (last->next) last = last->next;
  RenderListNode* node = new (block) RenderListNode{1, object, last, nullptr};
  last->next = node;
  // The node goes to the end whatever its priority; clearing the flag makes the next
  // SortRenderList put it in place.
  list->sorted = 0;
  return 1;
}

int RemoveFromRenderList(SceneObject* object) {
  // Both lists are searched, because the scene shown now may differ from the one shown when the
  // object was created.
  for (RenderList& list : RenderLists) {
    for (RenderListNode* node = list.head.next; node; node = node->next) {
      if (node->object != object) continue;
      // Needs no special case for the first node, whose previous is the list's head.
      node->previous->next = node->next;
      if (node->next) node->next->previous = node->previous;
      *node = RenderListNode{};
      FreeBlock(node);
      return 1;
    }
  }
  return 0;
}

void SortRenderList(int forceGameList) {
  RenderList* list = forceGameList ? &RenderLists[GameSceneList] : ShownRenderList();
  // A list of fewer than two nodes is already in order.
  if (list->sorted || !list->head.next || !list->head.next->next) return;
  SortNodes(list, DrawsBefore);
  list->sorted = 1;
}

void SortRenderListByCreation() {
  RenderList* list = &RenderLists[GameSceneList];
  SortNodes(list, CreatedBefore);
  // Creation order is not drawing order, so the flag is cleared and the next SortRenderList
  // restores the order by priority.
  list->sorted = 0;
}

RenderListNode* LastDrawableNode() {
  RenderList* list = ShownRenderList();
  RenderListNode* last = &list->head;
  while (last->next) last = last->next;
  // Walks back from the end past state children. The node found is the last in drawing order only
  // while the list is sorted.
  for (RenderListNode* node = last; node != &list->head; node = node->previous) {
    if (!node->object->stateChild) return node;
  }
  return nullptr;
}

SceneObject* FindObjectByPath(SceneObject* firstSibling, const char* path) {
  return path ? FindObjectByPathN(firstSibling, path, std::strlen(path)) : nullptr;
}

SceneObject* FindSibling(SceneObject* firstSibling, const char* segment) {
  return segment ? FindSiblingN(firstSibling, segment, std::strlen(segment)) : nullptr;
}

SceneObject* FindObjectByAlias(const char* text) {
  return text ? FindObjectByAliasN(text, std::strlen(text)) : nullptr;
}

namespace {
// The first object that a namespace, in list order, finds by path and that the test accepts.
template <typename Accept>
SceneObject* FindInAnyNamespace(const char* path, Accept accept) {
  if (!path || !*path) return nullptr;
  for (ObjectNamespace* ns = &NamespaceList; ns; ns = ns->next) {
    if (ns->id == -1) continue;
    SceneObject* object = FindObjectByPath(ns->root.firstChild, path);
    // An object the test rejects does not end the search: the next namespace may have an accepted
    // one under the same path.
    if (object && accept(object)) return object;
  }
  return nullptr;
}
}  // namespace

int FindObjectPosition(const char* path, int32_t* x, int32_t* y, int32_t* z) {
  SceneObject* object = FindInAnyNamespace(path, [](SceneObject*) { return true; });
  // On failure the outputs keep their old values; any of the three pointers may be null.
  if (!object) return 0;
  if (x) *x = object->x;
  if (y) *y = object->y;
  if (z) *z = object->z;
  return 1;
}

CpuImage* FindObjectImage(const char* name, const char* scope, int32_t namespaceId) {
  if (!name || !*name) return nullptr;
  // Namespace -1 searches them all and ignores the scope; here a sprite's image takes precedence
  // over the object's own.
  if (namespaceId == -1) {
    SceneObject* object =
        FindInAnyNamespace(name, [](SceneObject* o) { return o->sprite || o->image; });
    if (!object) return nullptr;
    return object->sprite ? object->sprite->image : object->image;
  }
  SceneObject* object = nullptr;
  if (name[0] == '@') {
    // An alias is looked up in the shown list, so scope and namespace play no part in it.
    object = FindObjectByAlias(name + 1);
  } else {
    // Scopes marked with a leading byte 1 are used without it.
    if (scope && scope[0] == '\x01') ++scope;
    char path[kScopedPathSize];
    if (!ScopedPath(scope, name, path)) return nullptr;
    object = FindObjectByPath(NamespaceFirstChild(namespaceId), path);
  }
  return object ? object->image : nullptr;
}

TextLayout* FindObjectTextWindow(const char* path) {
  SceneObject* object =
      FindInAnyNamespace(path, [](SceneObject* o) { return o->sprite || o->image; });
  return object ? object->text : nullptr;
}

SoundChannel* FindObjectSound(const char* path) {
  // Requiring a channel in the test lets the search pass over a silent object and find a sounding
  // one at the same path in a later namespace.
  SceneObject* object = FindInAnyNamespace(path, [](SceneObject* o) { return o->sound != nullptr; });
  return object ? object->sound : nullptr;
}

int ObjectExists(const char* name, const char* scope, int32_t namespaceId) {
  if (!name || !*name) return 0;
  if (name[0] == '@') return FindObjectByAlias(name + 1) ? 1 : 0;
  char path[kScopedPathSize];
  // A path too long for the buffer is longer than two names and counts as not existing.
  if (!ScopedPath(scope, name, path)) return 0;
  return FindObjectByPath(NamespaceFirstChild(namespaceId), path) ? 1 : 0;
}
