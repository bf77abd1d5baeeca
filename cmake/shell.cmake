# The desktop window: GTK 3 + WebKit2GTK 4.1, with the page's build output embedded.
pkg_check_modules(GTK3 IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT IMPORTED_TARGET webkit2gtk-4.1)
if(NOT GTK3_FOUND OR NOT WEBKIT_FOUND)
  message(WARNING "GTK 3 / WebKit2GTK 4.1 not found: the window is not built")
  return()
endif()
