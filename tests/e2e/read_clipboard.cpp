// read_clipboard: prints the text the X clipboard (CLIPBOARD) holds, as UTF-8, for window tests
// that read what the page shows by selecting and copying it (no clipboard tool is installed).
// Exit status 0 with the text on standard output, 1 when no owner answers within 5 seconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <thread>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "read_clipboard: cannot open the display\n");
    return 1;
  }
  const Window own = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom into = XInternAtom(display, "READ_CLIPBOARD", False);
  XConvertSelection(display, clipboard, utf8, into, own, CurrentTime);
  XFlush(display);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 1;
  while (std::chrono::steady_clock::now() < deadline) {
    if (XPending(display) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != SelectionNotify) continue;
    if (event.xselection.property == None) break;  // the owner cannot give text
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, own, into, 0, 1 << 24, True, AnyPropertyType, &type, &format, &items, &left,
                           &data) == Success &&
        data != nullptr && format == 8) {
      std::fwrite(data, 1, items, stdout);
      status = 0;
    }
    if (data != nullptr) XFree(data);
    break;
  }
  XDestroyWindow(display, own);
  XCloseDisplay(display);
  if (status != 0) std::fprintf(stderr, "read_clipboard: the clipboard gave no text\n");
  return status;
}
