/*
 * Answers the web view's requests for the app scheme from the embedded assets. on_request reduces
 * the URI to a path, finds the asset, decompresses it and passes the bytes to respond. A URI
 * outside the app's origin ends in the same 404 as an unknown path.
 */
#include "app/asset_scheme.h"

#include <string>

#include "app/app_origin.h"
#include "app/embedded_assets.h"

namespace vorl::app {
namespace {

// The response and the stream hold their own references, so both local ones are dropped at the
// end. body stays owned by the caller, who releases it after the call.
void respond(WebKitURISchemeRequest* request, GBytes* body, const char* content_type, int status, const char* reason) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void not_found(WebKitURISchemeRequest* request) {
  static const char text[] = "Not Found";
  // The length leaves out the closing NUL, giving 9 bytes. The text is static because GLib keeps
  // the pointer and does not copy it.
  GBytes* body = g_bytes_new_static(text, sizeof text - 1);
  respond(request, body, "text/plain", 404, "Not Found");
  g_bytes_unref(body);
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto path = app_path(uri != nullptr ? uri : "");
  const EmbeddedAsset* asset = path ? find_asset(*path) : nullptr;
  if (asset == nullptr) return not_found(request);
  auto bytes = decompress_asset(*asset);
  if (!bytes) {
    // An asset that does not decode fails the load itself instead of sending an HTTP status.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, bytes.error().text().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // g_bytes_new copies the data, so the stream can still be read after bytes is destroyed at the
  // end of this function.
  GBytes* body = g_bytes_new(bytes->data(), bytes->size());
  respond(request, body, asset->content_type, 200, "OK");
  g_bytes_unref(body);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kAppScheme, on_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace vorl::app
