/* Linked into every program of the sanitizer build made with g++: points
 * UBSan's reports at the log_path that UBSAN_OPTIONS names.
 *
 * g++ gives UBSan a runtime of its own beside ASan's. When UBSan reads its
 * options it sets its report path through the exported function, which the
 * ASan runtime (loaded first) answers, so UBSan's own reports would go to
 * standard error, where a child's output is often read or dropped by the test
 * that started it. This sets the path through UBSan's own copy of that
 * function before main. A program loaded without UBSan's runtime, or run
 * without a log_path, is left as it is. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

__attribute__((constructor)) static void tarvelo_ubsan_report_path(void) {
  const char* options = getenv("UBSAN_OPTIONS");
  if (options == NULL) return;
  const char* at = options;
  while ((at = strstr(at, "log_path=")) != NULL && at != options && at[-1] != ':') ++at;
  if (at == NULL) return;
  at += strlen("log_path=");
  char path[4096];
  size_t length = strcspn(at, ":");
  if (length == 0 || length >= sizeof path) return;
  memcpy(path, at, length);
  path[length] = '\0';
  void* ubsan = dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD);
  if (ubsan == NULL) return;
  void (*set_path)(const char*) =
      (void (*)(const char*))dlsym(ubsan, "__sanitizer_set_report_path");
  if (set_path != NULL) set_path(path);
}
