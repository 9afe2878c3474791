// The web view of handset serve: an HTTP server (cpp-httplib) on the
// workstation that serves the phone's page, pushes the live screen, the
// event log and the device's state to it as server-sent events, and turns
// the page's input into requests for the screen's owner. It touches only
// the image's interfaces (the framebuffer, the UI request queue, the event
// log, the settings), so it serves whatever process owns the screen.
//
//   GET  /                the page (with this run's token)
//   GET  /phone.js /phone.css
//   GET  /events          server-sent events: hello (the page's client id),
//                         frame (the newest frame's sequence: one notice,
//                         then none until the page has asked for a frame),
//                         log (new events of the log), state (battery, LED,
//                         soft keyboard, network), at least a comment every
//                         15 seconds
//   GET  /frame?have=SEQ&client=ID
//                         the newest frame as a PNG of the part that changed
//                         since frame SEQ (headers X-Frame-Seq, X-Frame-Size
//                         "WxH", X-Frame-Rect "x,y,w,h"; w 0: no change)
//   GET  /state           the state event's JSON
//   POST /ui/key vk action      /ui/tap x y      /ui/pen x y phase
//   POST /ui/text text          /ui/sip up       /ui/rotate size
//   POST /network/call number   /network/forward condition on number
//   POST /network/fail what count               /network/silent on
//   POST /battery percent state
//
// Every request must name the served address in Host and, when it has an
// Origin, come from it; a POST must carry the run's token in
// X-Handset-Token (serveguard.h). The page is not to be framed by another
// site's page.
#pragma once

#include <memory>
#include <string>

namespace handset {

struct WebViewOptions {
    std::string image;                // the image folder
    std::string listen = "127.0.0.1";  // an IP address
    int port = 8230;                  // 0: a free port
};

class WebView {
public:
    WebView();
    ~WebView();
    WebView(const WebView &) = delete;
    WebView &operator=(const WebView &) = delete;

    // Binds the address and starts serving. False with *why when the
    // address cannot be bound (in use, not this machine's) or no token can
    // be made.
    bool Start(const WebViewOptions &options, std::string *why);
    // Ends the event streams and the server; returns when every thread of
    // the view has ended.
    void Stop();

    int port() const;
    // http://127.0.0.1:PORT/ (the listen address for another one).
    std::string Address() const;
    const std::string &token() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace handset
