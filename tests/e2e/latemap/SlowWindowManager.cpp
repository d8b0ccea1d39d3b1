/*
 * Runs a window manager that answers late. start connects, takes substructure redirect on the root
 * so that map and configure requests come to this client, and only then starts a thread on run.
 * That thread waits for input, sleeps, drains every queued event, grants each map request and
 * passes each configure request through unchanged, then flushes. The destructor sets the shared
 * stop flag and joins the thread.
 */
#include "SlowWindowManager.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include <poll.h>

namespace e2e {

// Owns the xcb connection and disconnects it on destruction, so each early return from start,
// which drops the half-built manager, also closes it.
struct SlowWindowManager::Connection {
  xcb_connection_t* c = nullptr;
  ~Connection() {
    if (c) xcb_disconnect(c);
  }
};

std::unique_ptr<SlowWindowManager> SlowWindowManager::start(const std::string& display, std::string* whyNot) {
  std::unique_ptr<SlowWindowManager> manager(new SlowWindowManager);
  manager->connection_ = std::make_unique<Connection>();
  xcb_connection_t* c = manager->connection_->c = xcb_connect(display.c_str(), nullptr);
  // xcb_connect returns a connection object even when it fails; the failure shows only through
  // this check.
  if (xcb_connection_has_error(c)) {
    if (whyNot) *whyNot = "cannot connect to " + display;
    return nullptr;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // Redirect makes the server hand requests for the root's children to this client instead of
  // carrying them out; only one client may hold it.
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  // The checked request is waited for, so a refusal is known before any thread starts.
  if (xcb_generic_error_t* error =
          xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask))) {
    std::free(error);
    if (whyNot) *whyNot = "another window manager runs on " + display;
    return nullptr;
  }
  // The raw pointer stays valid because the destructor joins the thread before any member goes.
  manager->thread_ = std::thread([m = manager.get()] { m->run(); });
  return manager;
}

SlowWindowManager::~SlowWindowManager() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void SlowWindowManager::run() {
  xcb_connection_t* c = connection_->c;
  while (!stop_) {
    pollfd ready{xcb_get_file_descriptor(c), POLLIN, 0};
    // Without input for 50 ms the loop goes round to look at stop_ again, so stopping waits at
    // most about one poll plus one sleep.
    if (poll(&ready, 1, 50) <= 0) continue;
    // Busy elsewhere: what came in meanwhile is read in one go.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      // The top bit only marks events sent by another client, so masking it handles those the same
      // way.
      switch (event->response_type & 0x7F) {
        case XCB_MAP_REQUEST:
          // Granted even when the client has since withdrawn the window.
          xcb_map_window(c, reinterpret_cast<xcb_map_request_event_t*>(event)->window);
          break;
        case XCB_CONFIGURE_REQUEST: {
          const auto* request = reinterpret_cast<xcb_configure_request_event_t*>(event);
          // The server reads values in the order of the mask bits, which these pushes follow: a
          // request with X and WIDTH set gives {x, width}.
          std::vector<std::uint32_t> values;
          const std::uint16_t mask = request->value_mask;
          if (mask & XCB_CONFIG_WINDOW_X) values.push_back(static_cast<std::uint32_t>(request->x));
          if (mask & XCB_CONFIG_WINDOW_Y) values.push_back(static_cast<std::uint32_t>(request->y));
          if (mask & XCB_CONFIG_WINDOW_WIDTH) values.push_back(request->width);
          if (mask & XCB_CONFIG_WINDOW_HEIGHT) values.push_back(request->height);
          if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) values.push_back(request->border_width);
          if (mask & XCB_CONFIG_WINDOW_SIBLING) values.push_back(request->sibling);
          if (mask & XCB_CONFIG_WINDOW_STACK_MODE) values.push_back(request->stack_mode);
          xcb_configure_window(c, request->window, mask, values.data());
          break;
        }
        default: break;  // a withdrawal sent to the root, among others
      }
      // Each event from xcb_poll_for_event is allocated for the caller, who frees it.
      std::free(event);
    }
    // The map and configure requests made above reach the server only here.
    xcb_flush(c);
  }
}

}  // namespace e2e
