/*
 * Opens libcurl with dlopen, binds each CurlApi pointer by symbol name, then calls
 * curl_global_init; LoadCurl runs this once and hands every caller the same cached table or the
 * same error.
 */
#include <dlfcn.h>

#include "lib/format.h"
#include "lib/http/curl_api.h"

namespace quelmo::lib::http {

namespace {

constexpr const char kLibrary[] = "libcurl.so.4";

template <class F>
Error Bind(void* lib, const char* name, F& slot) {
  void* sym = dlsym(lib, name);
  if (sym == nullptr) return Errorf("%s has no %s", kLibrary, name);
  slot = reinterpret_cast<F>(sym);
  return {};
}

Result<const CurlApi*> Load() {
  // Static so the returned pointer stays valid after Load returns.
  static CurlApi api;
  // RTLD_NOW resolves all of the library's symbols here, so a missing dependency fails the load
  // rather than a later call; RTLD_LOCAL keeps them out of the global symbol scope.
  void* lib = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = dlerror();
    return {nullptr, Errorf("loading %s: %s", kLibrary, why ? why : "unknown error")};
  }
  // The library stays loaded for the life of the process.
  for (Error e : {
           Bind(lib, "curl_global_init", api.global_init),
           Bind(lib, "curl_easy_init", api.easy_init),
           Bind(lib, "curl_easy_cleanup", api.easy_cleanup),
           Bind(lib, "curl_easy_setopt", api.easy_setopt),
           Bind(lib, "curl_easy_getinfo", api.easy_getinfo),
           Bind(lib, "curl_easy_pause", api.easy_pause),
           Bind(lib, "curl_easy_strerror", api.easy_strerror),
           Bind(lib, "curl_slist_append", api.slist_append),
           Bind(lib, "curl_slist_free_all", api.slist_free_all),
           Bind(lib, "curl_multi_init", api.multi_init),
           Bind(lib, "curl_multi_cleanup", api.multi_cleanup),
           Bind(lib, "curl_multi_add_handle", api.multi_add_handle),
           Bind(lib, "curl_multi_remove_handle", api.multi_remove_handle),
           Bind(lib, "curl_multi_perform", api.multi_perform),
           Bind(lib, "curl_multi_poll", api.multi_poll),
           Bind(lib, "curl_multi_info_read", api.multi_info_read),
           Bind(lib, "curl_multi_strerror", api.multi_strerror),
       }) {
    // Every Bind has already run while the list was built; the first failure in list order is the
    // one reported.
    if (e) return {nullptr, e};
  }
  if (CURLcode rc = api.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    return {nullptr, Errorf("initialising %s: %s", kLibrary, api.easy_strerror(rc))};
  }
  return {&api, {}};
}

}  // namespace

Result<const CurlApi*> LoadCurl() {
  // A function-local static is initialised once even if threads race to the first call, so Load,
  // and with it curl_global_init, runs once here.
  static const Result<const CurlApi*> loaded = Load();
  return loaded;
}

}  // namespace quelmo::lib::http
