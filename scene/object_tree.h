// The namespaces, the making of nodes by path, the two render lists and every name lookup.
//
// Paths are '/'-separated segments: the first is a top-level object (a child of the
// namespace's root), each further one a child of the object before. A segment is compared
// exactly, unless it holds a '*': then only the bytes before the first '*' must begin the name
// ("*" alone matches every node). A segment beginning with '@' ends the walk: the rest of the
// path is looked up by alias over the shown scene's render list. Segments and names longer
// than kObjectNameSize - 1 bytes match nothing and make nothing.
//
// The shown scene is the system screen's render list while EngineState is 400, else the game
// scene's, chosen anew at every call.
//
// Threads and locks: every function here runs with SceneLock held by the caller, except
// CreateNamespace and RemoveNamespace, which take it themselves. CreateObjectNode drops
// SceneLock while it waits on TreeChangeGate for a replacement.
#pragma once

#include <cstdint>

#include "scene/scene_object.h"


// The first namespace record: static, never freed, free while its id is -1.
extern ObjectNamespace NamespaceList;

// Clears the namespace list and both render lists for a new run of the object system, first
// releasing every object and namespace record a previous run left behind. SceneLock.
void ClearObjectTree();

// Namespaces.
int CreateNamespace(int32_t namespaceId);  // 1, or 0 for -1 or no memory
int RemoveNamespace(int32_t namespaceId);  // 1 when the id was found
SceneObject* NamespaceRoot(int32_t namespaceId);
SceneObject* NamespaceFirstChild(int32_t namespaceId);
int SetNamespaceFirstChild(int32_t namespaceId, SceneObject* object);
// The namespace id of the root above the object, or -1 (also for a null object).
int32_t NamespaceIdOfObject(const SceneObject* object);
// 1 when the object is a namespace's own root node. A root is recognised by identity, never
// by its name, so an object named "ROOTS" is an ordinary object.
int IsRootObject(const SceneObject* object);

// Nodes. CreateObjectNode replaces an object already at the path (deleting it and its
// subtree first); null for -1, a null, empty or over-long path, a path that begins or ends
// with '/', a parent that cannot be found, a Locked object at the path, or no memory.
SceneObject* CreateObjectNode(int32_t namespaceId, const char* path);
SceneObject* AppendSiblingNode(SceneObject* child);
SceneObject* AppendChildNode(SceneObject* parent);
int InitObjectNode(SceneObject* object);
// A new own handle: a serial number, never 0, never reused while the process runs.
uint32_t NewObjectHandle();

// Render lists.
RenderList* ShownRenderList();
int AddToRenderList(SceneObject* object);       // 1, or 0 with no memory
int RemoveFromRenderList(SceneObject* object);  // 1 when a node held the object
void SortRenderList(int forceGameList);
void SortRenderListByCreation();
// The last node of the shown scene whose object is not a state child, or null.
RenderListNode* LastDrawableNode();

// Lookups.
SceneObject* FindObjectByPath(SceneObject* firstSibling, const char* path);
SceneObject* FindSibling(SceneObject* firstSibling, const char* segment);
SceneObject* FindObjectByAlias(const char* text);
// The x, y, z of the first object any namespace finds by path; 1, or 0 when none.
int FindObjectPosition(const char* path, int32_t* x, int32_t* y, int32_t* z);
CpuImage* FindObjectImage(const char* name, const char* scope, int32_t namespaceId);
TextLayout* FindObjectTextWindow(const char* path);
SoundChannel* FindObjectSound(const char* path);
int ObjectExists(const char* name, const char* scope, int32_t namespaceId);
