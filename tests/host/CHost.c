/* A host written in C: it loads the library, reaches each of the graph's 22 slots by its number in the table
 * of virtual functions, and checks the answers. Usage: vindral_c_host LIBRARY FIXTURE_DIR WORK_DIR
 * Paths may hold any character: a Windows host takes its arguments and makes every call in UTF-16, a POSIX
 * one in UTF-8; the library is handed UTF-16 either way. */
#if !defined(_WIN32)
#define _GNU_SOURCE /* dlinfo */
#endif
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
/* After the system header, which it needs. */
#include <shellapi.h>
/* Text as the system's calls take it. */
typedef wchar_t Native;
#define NATIVE(text) L##text
#define NATIVE_FORMAT "%ls"
static void* openLibrary(const Native* path) {
  /* The folder of the library is searched for its own dependencies, wherever the host runs from. That search
   * needs a fully qualified path: given one that is only rooted (\folder\file.dll, or the same with /), the
   * loader falls back to the default order and misses the dependencies beside the library. */
  static wchar_t full[8192];
  DWORD length = GetFullPathNameW(path, (DWORD)(sizeof full / sizeof *full), full, NULL);
  if (length == 0 || length >= sizeof full / sizeof *full) return NULL;
  return (void*)LoadLibraryExW(full, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
}
static void* findSymbol(void* library, const char* name) {
  FARPROC address = GetProcAddress((HMODULE)library, name);
  void* symbol;
  memcpy(&symbol, &address, sizeof symbol);
  return symbol;
}
/* Through the C runtime, which updates the process's environment too, so that a component that reads either
 * sees the value. */
static void setVariable(const Native* name, const Native* value) {
  _wputenv_s(name, value);
}
static FILE* openForWriting(const Native* path) {
  return _wfopen(path, L"w");
}
/* The inference runtime's threading library. */
static const Native* const threadingLibrary = L"tbb12.dll";
/* The full path of the loaded module `file` into `path`; false when the process has none of that name. */
static bool loadedPath(const Native* file, Native* path, size_t size) {
  HMODULE module = GetModuleHandleW(file);
  DWORD length = module ? GetModuleFileNameW(module, path, (DWORD)size) : 0;
  return length > 0 && length < size;
}
static bool fullPath(const Native* file, Native* path, size_t size) {
  DWORD length = GetFullPathNameW(file, (DWORD)size, path, NULL);
  return length > 0 && length < size;
}
/* UTF-16 already. */
static void toUtf16(const Native* text, uint16_t* out, size_t size) {
  size_t i = 0;
  for (; text[i] && i + 1 < size; ++i) out[i] = (uint16_t)text[i];
  out[i] = 0;
}
/* The arguments in UTF-16: `main`'s are in the ANSI code page, which cannot hold every name. */
static Native** arguments(int* count, char** narrow) {
  (void)narrow;
  return CommandLineToArgvW(GetCommandLineW(), count);
}
#else
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
typedef char Native;
#define NATIVE(text) text
#define NATIVE_FORMAT "%s"
static void* openLibrary(const Native* path) {
  return dlopen(path, RTLD_NOW);
}
static void* findSymbol(void* library, const char* name) {
  return dlsym(library, name);
}
static void setVariable(const Native* name, const Native* value) {
  setenv(name, value, 1);
}
static FILE* openForWriting(const Native* path) {
  return fopen(path, "w");
}
static const Native* const threadingLibrary = "libtbb.so.12";
static bool loadedPath(const Native* file, Native* path, size_t size) {
  void* library = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
  struct link_map* map = NULL;
  bool found = library && size >= PATH_MAX && dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map &&
               map->l_name && realpath(map->l_name, path) != NULL;
  if (library) dlclose(library);
  return found;
}
static bool fullPath(const Native* file, Native* path, size_t size) {
  return size >= PATH_MAX && realpath(file, path) != NULL;
}
/* UTF-8 to UTF-16; a byte that starts no valid sequence stands for itself. */
static void toUtf16(const Native* text, uint16_t* out, size_t size) {
  const unsigned char* at = (const unsigned char*)text;
  size_t n = 0;
  while (*at && n + 2 < size) {
    uint32_t code = *at;
    int more = code >= 0xF0 && code < 0xF8 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
    if (more) code &= 0x3Fu >> more;
    int taken = 1;
    for (; taken <= more && (at[taken] & 0xC0) == 0x80; ++taken) code = (code << 6) | (at[taken] & 0x3Fu);
    if (taken <= more) code = *at, taken = 1;
    at += taken;
    if (code >= 0x10000) {
      out[n++] = (uint16_t)(0xD800 + ((code - 0x10000) >> 10));
      out[n++] = (uint16_t)(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out[n++] = (uint16_t)code;
    }
  }
  out[n] = 0;
}
static Native** arguments(int* count, char** narrow) {
  (void)count;
  return narrow;
}
#endif

/* `folder`, a separator and `name`, into `out` of `size` units. */
static void joinPath(const Native* folder, const Native* name, Native* out, size_t size) {
  size_t n = 0;
  for (; *folder && n + 1 < size; ++folder) out[n++] = *folder;
  if (n + 1 < size) out[n++] = '/';
  for (; *name && n + 1 < size; ++name) out[n++] = *name;
  out[n] = 0;
}

/* Writes `text` with every character of a path as UTF-8 on a POSIX system, UTF-16 on Windows. */
static void writeNative(FILE* file, const Native* text) {
#if defined(_WIN32)
  char utf8[4096];
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, (int)sizeof utf8, NULL, NULL);
  if (length > 0) fputs(utf8, file);
#else
  fputs(text, file);
#endif
}

/* The folder part of `path`, cut in place at its last separator. */
static void cutToFolder(Native* path) {
  Native* last = NULL;
  for (Native* at = path; *at; ++at)
    if (*at == '/' || *at == '\\') last = at;
  if (last) *last = 0;
}

/* The input description as laid out by the library's header: 48 bytes, padding at 12. */
typedef struct {
  int32_t kind, imageExtra, textExtra;
  const void* pData;
  int32_t length, height, width, channel, dim0, stride;
} InputDesc;
_Static_assert(sizeof(InputDesc) == 48, "InputDesc is 48 bytes");
_Static_assert(offsetof(InputDesc, pData) == 16, "pData at 16");

typedef int32_t (*CreateGraphByPath)(const uint16_t* const*, int32_t, const uint16_t*, void**);
typedef int32_t (*CreateGraph)(const char*, void**);
typedef int32_t (*DestroyGraph)(void**);
typedef void (*Slot0)(void*);
typedef int32_t (*SlotName)(void*, const char*);
typedef int32_t (*SlotNameDesc)(void*, const char*, const InputDesc*);
typedef int32_t (*SlotVoid)(void*);
typedef int32_t (*SlotShape)(void*, const char*, int32_t*, int32_t*, int32_t*, int32_t*);
typedef int32_t (*SlotNamePtr)(void*, const char*, void*);
typedef int32_t (*SlotCount)(void*, int32_t*);
typedef int32_t (*SlotIndexInt)(void*, int32_t, int32_t*);
typedef int32_t (*SlotIndexText)(void*, int32_t, char*);
typedef int32_t (*SlotSize)(void*, size_t*);
typedef int32_t (*SlotText)(void*, char*);

static int failures = 0;
#define CHECK(condition)                                              \
  do {                                                                \
    if (!(condition)) {                                               \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                     \
    }                                                                 \
  } while (0)

/* Where slot `index` of the object's table of virtual functions stands. */
static void** slotAddress(void* object, int index) {
  void** table;
  memcpy(&table, object, sizeof table);
  return &table[index];
}
#define SLOT(type, object, index) (*(type*)slotAddress(object, index))

static void* symbol(void* library, const char* name) {
  void* address = findSymbol(library, name);
  if (!address) {
    fprintf(stderr, "missing export %s\n", name);
    exit(2);
  }
  return address;
}

/* Whether two paths name the same folder, separators aside. */
static bool samePath(const Native* a, const Native* b) {
  for (; *a && *b; ++a, ++b)
    if (*a != *b && !((*a == '/' || *a == '\\') && (*b == '/' || *b == '\\'))) return false;
  return *a == *b;
}

int main(int argc, char** narrow) {
  Native** argv = arguments(&argc, narrow);
  if (!argv || argc != 4) {
    fprintf(stderr, "usage: vindral_c_host LIBRARY FIXTURE_DIR WORK_DIR\n");
    return 2;
  }
  void* library = openLibrary(argv[1]);
  if (!library) {
    fprintf(stderr, "cannot load " NATIVE_FORMAT "\n", argv[1]);
    return 2;
  }
  /* The process had no threading library of that name before: the copy beside the library is the one. */
  static Native loaded[8192], beside[8192];
  CHECK(loadedPath(threadingLibrary, loaded, sizeof loaded / sizeof *loaded));
  CHECK(fullPath(argv[1], beside, sizeof beside / sizeof *beside));
  cutToFolder(loaded);
  cutToFolder(beside);
  if (!samePath(loaded, beside))
    fprintf(stderr, NATIVE_FORMAT " came from " NATIVE_FORMAT ", not from " NATIVE_FORMAT "\n",
            threadingLibrary, loaded, beside);
  CHECK(samePath(loaded, beside));

  CreateGraphByPath createGraphByPath;
  CreateGraph createGraph;
  DestroyGraph destroyGraph;
  void* address = symbol(library, "createGraphByPath");
  memcpy(&createGraphByPath, &address, sizeof address);
  address = symbol(library, "createGraph");
  memcpy(&createGraph, &address, sizeof address);
  address = symbol(library, "destroyGraph");
  memcpy(&destroyGraph, &address, sizeof address);

  char configText[1024];
  Native nativeConfig[1024];
  uint16_t directory[1024];
  uint16_t configPath[1024];
  joinPath(argv[2], NATIVE("graph.json"), nativeConfig, sizeof nativeConfig / sizeof *nativeConfig);
  toUtf16(argv[2], directory, sizeof directory / sizeof *directory);
  toUtf16(nativeConfig, configPath, sizeof configPath / sizeof *configPath);
  const uint16_t* directories[] = {directory};

  void* graph = NULL;
  CHECK(createGraphByPath(directories, 1, configPath, &graph) == 0 && graph != NULL);
  if (!graph) return 1;

  /* Slot 1: an image of 2 × 3 pixels of 3 channels; slot 4 reads its shape back. */
  unsigned char pixels[18];
  for (int i = 0; i < 18; ++i) pixels[i] = (unsigned char)(i * 7);
  InputDesc image = {0, 1, 0, pixels, 0, 2, 3, 3, 1, 0};
  CHECK(SLOT(SlotNameDesc, graph, 1)(graph, "image", &image) == 0);
  int32_t height = 0, width = 0, channel = 0, dim0 = 0;
  CHECK(SLOT(SlotShape, graph, 4)(graph, "image", &height, &width, &channel, &dim0) == 0);
  CHECK(height == 2 && width == 3 && channel == 3 && dim0 == 1);

  const uint16_t text[] = {'h', 'i'};
  InputDesc textInput = {1, 0, 0, text, 2, 0, 0, 0, 0, 0};
  CHECK(SLOT(SlotNameDesc, graph, 1)(graph, "text", &textInput) == 0);
  const int32_t words[] = {2, 2, 3, 4, 2, 5, 6}; /* two rows of (x, y) */
  InputDesc wordInput = {2, 0, 0, words, 7, 0, 0, 0, 0, 0};
  CHECK(SLOT(SlotNameDesc, graph, 1)(graph, "words", &wordInput) == 0);
  /* Slot 2 removes the text; slot 3 runs, and the final node releases the words. */
  CHECK(SLOT(SlotName, graph, 2)(graph, "text") == 0);
  CHECK(SLOT(SlotVoid, graph, 3)(graph) == 0);
  CHECK(SLOT(SlotShape, graph, 4)(graph, "words", &height, &width, &channel, &dim0) == 8);
  CHECK(SLOT(SlotShape, graph, 4)(graph, "text", &height, &width, &channel, &dim0) == 8);

  /* Slots 15 to 17: the outputs are the fixture's files and the nodes' results, never the input names. */
  int32_t count = -1;
  CHECK(SLOT(SlotCount, graph, 15)(graph, &count) == 0);
  CHECK(count == 5); /* angle, graph.json, nonEmpty, points, readme.txt */
  bool sawConfig = false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t length = 0;
    char name[256];
    CHECK(SLOT(SlotIndexInt, graph, 16)(graph, i, &length) == 0);
    CHECK(length > 1 && length < 256);
    CHECK(SLOT(SlotIndexText, graph, 17)(graph, i, name) == 0);
    CHECK((int32_t)strlen(name) + 1 == length);
    if (strcmp(name, "graph.json") == 0) sawConfig = true;
  }
  CHECK(sawConfig);
  CHECK(SLOT(SlotIndexInt, graph, 16)(graph, count, &count) == 7);
  CHECK(SLOT(SlotIndexText, graph, 17)(graph, -1, configText) == 7);

  /* Slots 5, 13 and 7: the path of graph.json as a wide string. */
  int32_t size = 0, bytes = 0;
  CHECK(SLOT(SlotNamePtr, graph, 5)(graph, "graph.json", &size) == 0);
  CHECK(SLOT(SlotNamePtr, graph, 13)(graph, "graph.json", &bytes) == 0);
  CHECK(bytes == 2 * size + 2);
  uint16_t* path = calloc((size_t)size, sizeof *path);
  CHECK(SLOT(SlotNamePtr, graph, 7)(graph, "graph.json", path) == 0);
  CHECK(path[size - 1] == 0);
  CHECK(size > 11 && path[size - 2] == 'n' && path[size - 11] == 'g');
  CHECK(SLOT(SlotNamePtr, graph, 7)(graph, "graph.json", path) == 8); /* taken by the first call */
  free(path);

  /* Slot 14 hands the other file's path to the wide-string getter. */
  CHECK(SLOT(SlotNamePtr, graph, 5)(graph, "readme.txt", &size) == 0);
  path = calloc((size_t)size, sizeof *path);
  CHECK(SLOT(SlotNamePtr, graph, 14)(graph, "readme.txt", path) == 0);
  CHECK(path[size - 1] == 0 && path[size - 2] == 't');
  free(path);

  /* Slots 8 to 12: each copies its own kind only. */
  float floats[4] = {9, 9, 9, 9};
  int32_t ints[4] = {9, 9, 9, 9};
  int32_t integer = 0;
  float real = 0;
  bool flag = false;
  CHECK(SLOT(SlotNamePtr, graph, 5)(graph, "points", &size) == 0 && size == 4);
  CHECK(SLOT(SlotNamePtr, graph, 9)(graph, "points", ints) == 0 && ints[0] == 9); /* not a box list */
  CHECK(SLOT(SlotNamePtr, graph, 8)(graph, "points", floats) == 0);
  CHECK(floats[0] == 3 && floats[1] == 4 && floats[2] == 5 && floats[3] == 6);
  CHECK(SLOT(SlotNamePtr, graph, 8)(graph, "none", floats) == 0);
  CHECK(SLOT(SlotNamePtr, graph, 10)(graph, "angle", &integer) == 8); /* a float, not an int */
  CHECK(SLOT(SlotNamePtr, graph, 12)(graph, "angle", &flag) == 8);
  CHECK(SLOT(SlotNamePtr, graph, 11)(graph, "angle", &real) == 0 && real == 4);
  CHECK(SLOT(SlotNamePtr, graph, 11)(graph, "angle", &real) == 8); /* taken */
  CHECK(SLOT(SlotNamePtr, graph, 11)(graph, "nonEmpty", &real) == 8);
  CHECK(SLOT(SlotNamePtr, graph, 12)(graph, "nonEmpty", &flag) == 0 && flag);
  CHECK(SLOT(SlotNamePtr, graph, 10)(graph, "none", &integer) == 8);

  /* Slot 6 copies the image out and removes it. */
  unsigned char copy[18] = {0};
  CHECK(SLOT(SlotNamePtr, graph, 13)(graph, "image", &bytes) == 0 && bytes == 18);
  CHECK(SLOT(SlotNamePtr, graph, 6)(graph, "image", copy) == 0);
  CHECK(memcmp(copy, pixels, sizeof copy) == 0);
  CHECK(SLOT(SlotNamePtr, graph, 6)(graph, "image", copy) == 8);

  /* Slots 18 and 19: the text of a refused input. */
  InputDesc bad = {7, 0, 0, pixels, 0, 0, 0, 0, 0, 0};
  CHECK(SLOT(SlotNameDesc, graph, 1)(graph, "bad", &bad) == 5);
  size_t errorLength = 0;
  char error[512];
  CHECK(SLOT(SlotSize, graph, 18)(graph, &errorLength) == 0);
  CHECK(errorLength == strlen("input majon type is invalid!") + 1);
  CHECK(SLOT(SlotText, graph, 19)(graph, error) == 0);
  CHECK(strcmp(error, "input majon type is invalid!") == 0);

  /* Slots 20 and 21 are reserved. */
  CHECK(SLOT(SlotVoid, graph, 20)(graph) == 0);
  CHECK(SLOT(SlotVoid, graph, 21)(graph) == 0);

  CHECK(destroyGraph(&graph) == 0 && graph == NULL);

  /* createGraph through the stand-in model manager beside the library; slot 0 destroys. */
  Native appFile[1024];
  joinPath(argv[3], NATIVE("hostapp.txt"), appFile, sizeof appFile / sizeof *appFile);
  FILE* app = openForWriting(appFile);
  if (!app) return 2;
  fputs("config ", app);
  writeNative(app, nativeConfig);
  fputs("\ndir ", app);
  writeNative(app, argv[2]);
  fputs("\n", app);
  fclose(app);
  setVariable(NATIVE("VORMODELMANAGER_APPS"), argv[3]);
  void* byName = NULL;
  CHECK(createGraph("hostapp", &byName) == 0 && byName != NULL);
  if (byName) {
    CHECK(SLOT(SlotNameDesc, byName, 1)(byName, "words", &wordInput) == 0);
    CHECK(SLOT(SlotVoid, byName, 3)(byName) == 0);
    CHECK(SLOT(SlotCount, byName, 15)(byName, &count) == 0 && count == 5);
    SLOT(Slot0, byName, 0)(byName);
    byName = NULL;
  }
  CHECK(createGraph("no-such-app", &byName) == 1 && byName == NULL);

  if (failures)
    fprintf(stderr, "%d checks failed\n", failures);
  else
    printf("all slots answered as expected\n");
  return failures ? 1 : 0;
}
