/* The run-time half of lazily linked libraries (see ../lazy_library.cmake): the
 * first call of a function of such a library lands here, through the stub the
 * build generated for it; the library is opened (once), the function looked
 * up, and its address kept in the stub's slot, so later calls go straight to
 * it. A library or function that cannot be found ends the process with a
 * message naming it: there is no way to return an error from an arbitrary
 * function. Thread-safe: concurrent first calls look the same function up
 * twice and store the same address. */
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

/* Laid out by the generated stubs; keep in step with stubs.cmake. */
struct tarvelo_lazy_library {
  const char* soname;
  const char* names;             /* the functions' names, NUL-terminated, one after the other */
  const unsigned int* offsets;   /* offsets of each name in `names` */
  void** slots;                  /* each function's address once known */
  void* handle;                  /* the opened library */
};

static pthread_mutex_t open_lock = PTHREAD_MUTEX_INITIALIZER;

static void fail(const char* what, const char* name) {
  const char* why = dlerror();
  fprintf(stderr, "tarvelo: %s %s: %s\n", what, name, why ? why : "not found");
  abort();
}

__attribute__((visibility("hidden"))) void* tarvelo_lazy_bind(struct tarvelo_lazy_library* library,
                                                              unsigned long index) {
  void* handle = __atomic_load_n(&library->handle, __ATOMIC_ACQUIRE);
  if (!handle) {
    pthread_mutex_lock(&open_lock);
    handle = library->handle;
    if (!handle) {
      /* Global, as if it had been linked: libraries it opens in turn see it. */
      handle = dlopen(library->soname, RTLD_NOW | RTLD_GLOBAL);
      if (!handle) fail("cannot load the library", library->soname);
      __atomic_store_n(&library->handle, handle, __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock(&open_lock);
  }
  const char* name = library->names + library->offsets[index];
  void* address = dlsym(handle, name);
  if (!address) fail("cannot find the function", name);
  __atomic_store_n(&library->slots[index], address, __ATOMIC_RELEASE);
  return address;
}
