/*
 * Proves at start that the embedded page is usable: it looks up the entry document, decodes each
 * asset once and counts them. The decoding runs on a separate thread with an enlarged stack. That
 * thread writes its outcome into a variable of the waiting caller.
 */
#include "app/app_context.h"

#include <pthread.h>

#include <exception>

#include "app/app_error.h"
#include "app/app_origin.h"
#include "app/embedded_assets.h"

namespace vorl::app {

Result<AppContext> build_app_context() {
  if (find_asset("/index.html") == nullptr) return fail(AppError::PageNotEmbedded);
  AppContext ctx{kAppEntryUri, 0};
  for (const auto& asset : embedded_assets()) {
    auto bytes = decompress_asset(asset);
    if (!bytes) return fail(bytes.error());
    ++ctx.asset_count;
  }
  return ctx;
}

namespace {

void* build_on_this_thread(void* arg) {
  auto* out = static_cast<Result<AppContext>*>(arg);
  // An exception that leaves a thread's start function ends the process, so a std::exception
  // becomes a failed result here.
  try {
    *out = build_app_context();
  } catch (const std::exception& e) {
    *out = fail(e.what());
  }
  return nullptr;
}

}  // namespace

Result<AppContext> build_app_context_on_big_stack() {
  Result<AppContext> result = fail(AppError::StartupThread);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return result;
  pthread_attr_setstacksize(&attr, kContextStackBytes);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, build_on_this_thread, &result);
  pthread_attr_destroy(&attr);
  // The thread writes through a pointer to result, so the join must come before result is read or
  // destroyed.
  if (rc != 0 || pthread_join(thread, nullptr) != 0) return fail(AppError::StartupThread);
  return result;
}

}  // namespace vorl::app
