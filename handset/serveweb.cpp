// The web view (serveweb.h): the routes, the event streams and the pump that
// gathers what the streams send.
//
// One pump thread sleeps on the screen (ScreenFeed) and, between frames, at
// most 100 ms: it notes the newest frame, reads the event log's new events
// into a short history and, every 250 ms, the device's state. Each event
// stream is one server thread that sleeps until the pump has news for it.
// A stream never queues frames: it says once which frame is the newest and
// says it again only after its page has fetched a frame, so a page that
// falls behind gets the newest frame and nothing in between.

#include "serveweb.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "cli.h"
#include "devicechange.h"
#include "device/devicestate.h"
#include "device/eventlog.h"
#include "device/store.h"
#include "device/text.h"
#include "device/uirequests.h"
#include "network.h"
#include "serveassets.h"
#include "serveguard.h"
#include "servescreen.h"

namespace handset {
namespace {

using Clock = std::chrono::steady_clock;

// An open event stream occupies one of these threads for as long as it lives, so this must stay
// above kMaxStreams: with 8 streams open, 8 threads remain for frames, input and the page's files.
constexpr int kServerThreads = 16;
// Event streams at once; a page has one.
constexpr int kMaxStreams = 8;
constexpr int kLogPollMs = 100;
constexpr int kStatePollMs = 250;
// Events kept for the streams, and sent to a page that has just connected.
constexpr size_t kLogKept = 500;
constexpr size_t kLogOnConnect = 100;
// Events in one log message at most.
constexpr size_t kLogBatch = 200;
constexpr auto kKeepAlive = std::chrono::seconds(15);
// Request bodies are a few parameters; typed text is at most 4,096 bytes.
constexpr size_t kMaxBody = 64 * 1024;
const char kTokenHeader[] = "X-Handset-Token";

// Bytes from 0x80 up go through as they are, so s must already be UTF-8. The loop variable is
// unsigned because as signed chars those bytes would be negative and fall under the 0x20 test.
std::string JsonString(const std::string &s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += (char)c;
            }
        }
    }
    return out + "\"";
}

// The device's state as the page shows it.
std::string StateJson(device::Store *store)
{
    if (!store)
        return "{}";
    const device::BatteryState b = device::ReadBattery(store);
    const vtnet::NetworkState net = vtnet::LoadState(store);
    const vtnet::Behaviour beh = vtnet::LoadBehaviour(store);
    // The fields come in a fixed order, which Pump relies on: it compares the whole text with the
    // previous one to tell whether anything changed.
    std::string j = "{\"battery\":{\"percent\":" + std::to_string(b.percent) + ",\"flags\":" +
                    std::to_string(b.flags) + ",\"ac\":" + (b.ac_online ? "true" : "false") + "}";
    j += ",\"led\":" + JsonString(device::LedState(store));
    j += ",\"sip\":" + std::string(store->Setting("sip.up", "0") == "1" ? "true" : "false");
    j += ",\"network\":{";
    for (int c = 0; c < vtnet::kConditionCount; ++c) {
        const vtnet::ConditionState &s = net.conditions[c];
        j += (c ? "," : "") + JsonString(vtnet::ConditionName(c)) + ":{\"on\":" + (s.active ? "true" : "false") +
             ",\"number\":" + JsonString(device::ToUtf8(s.number)) + "}";
    }
    // These fields belong to the same network object as the conditions, so its closing brace comes
    // here, followed by that of the whole state.
    j += ",\"noans_time\":" + std::to_string(net.noans_time) + ",\"silent\":" + (beh.silent ? "true" : "false") +
         ",\"fail_query\":" + std::to_string(beh.fail_next_query) +
         ",\"fail_set\":" + std::to_string(beh.fail_next_set) + ",\"delay_ms\":" + std::to_string(beh.delay_ms) +
         "}}";
    return j;
}

std::string EventJson(const device::Event &e)
{
    return "{\"seq\":" + std::to_string(e.seq) + ",\"kind\":" + JsonString(e.kind) +
           ",\"line\":" + JsonString(device::FormatEvent(e)) + "}";
}

// The blank line ends the event. data must hold no raw line break, since that would begin a new
// field; the JSON passed in meets this because JsonString escapes line breaks.
std::string Message(const char *event, const std::string &data) { return std::string("event: ") + event + "\ndata: " + data + "\n\n"; }

void Reply(httplib::Response &res, int status, const std::string &text)
{
    res.status = status;
    res.set_content(text + "\n", "text/plain; charset=utf-8");
}

void ReplyJson(httplib::Response &res, int status, const std::string &json)
{
    res.status = status;
    res.set_content(json, "application/json");
}

void Refuse(httplib::Response &res, const std::string &why) { ReplyJson(res, 400, "{\"error\":" + JsonString(why) + "}"); }

std::string Param(const httplib::Request &req, const char *name)
{
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

// False both when the parameter is absent and when it does not parse, so a caller for whom it is
// optional sets a default first or asks has_param.
bool IntParam(const httplib::Request &req, const char *name, int64_t *out)
{
    return req.has_param(name) && ParseInt64(req.get_param_value(name), out);
}

}  // namespace

struct WebView::Impl {
    WebViewOptions options;
    // Start writes served, token and port before the listener thread exists, so the request
    // handlers read them without taking mu.
    ServedAddress served;
    std::string token;
    int port = 0;
    httplib::Server server;
    std::thread listener, pump;
    ScreenFeed feed;

    // What the streams send, guarded by mu; `news` wakes the streams.
    std::mutex mu;
    std::condition_variable news;
    bool stopping = false;
    uint64_t frame_seq = 0;
    // The sequence numbers ascend, so back() shows whether a stream is behind, and the single
    // number log_sent is enough for it to know where to go on.
    std::deque<std::pair<int64_t, std::string>> log;  // seq, JSON; the newest last
    std::string state;
    uint64_t state_version = 0;
    struct Stream {
        // Cleared when a frame is announced and set again by ServeFrame when the page fetches one,
        // which keeps at most one announcement outstanding.
        bool credit = true;     // the page may be told of a new frame
        uint64_t told = 0;      // the frame it was told of or given last
        int64_t log_sent = 0;   // the last event it got
        uint64_t state_sent = 0;
        Clock::time_point last_write;
    };
    // A map, because StreamStep holds a reference to its entry across a wait that releases mu;
    // adding or erasing other streams must not move that entry. Ids start at 1, so client 0 in a
    // frame request matches no stream.
    std::map<int64_t, Stream> streams;
    int64_t next_stream = 1;

    void Routes();
    void Pump();
    bool StreamStep(int64_t id, httplib::DataSink &sink);
    void ServeFrame(const httplib::Request &req, httplib::Response &res);
    // Queues a request for the screen's owner and answers with its id.
    void Submit(const device::UiRequest &r, httplib::Response &res);
};

WebView::WebView() : impl_(new Impl) {}

WebView::~WebView() { Stop(); }

int WebView::port() const { return impl_->port; }

const std::string &WebView::token() const { return impl_->token; }

std::string WebView::Address() const
{
    const std::string &l = impl_->options.listen;
    // The any-address is opened in a browser here as 127.0.0.1.
    std::string host = l == "0.0.0.0" || l == "::" ? "127.0.0.1" : l;
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(impl_->port) + "/";
}

bool WebView::Start(const WebViewOptions &options, std::string *why)
{
    Impl &v = *impl_;
    v.options = options;
    if (!CheckListenAddress(options.listen, why))
        return false;
    // The token must exist before the listener runs: it is written into the served page, and
    // SameToken refuses whatever is compared with an empty one.
    if (!MakeToken(&v.token)) {
        *why = "cannot make the page's token: the system's random source cannot be read";
        return false;
    }
    // The server calls this when it starts listening and owns the pool it gets.
    v.server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    v.server.set_payload_max_length(kMaxBody);
    // Each frame is fetched by a request of its own, so a busy page sends many over one
    // connection.
    v.server.set_keep_alive_max_count(1000);
    // A response's headers and body go out as separate writes: without
    // TCP_NODELAY the body waits for the page's delayed acknowledgement
    // (some 40 ms on loopback) behind the headers.
    v.server.set_tcp_nodelay(true);
    // An idle connection is let go after two seconds, so stopping does not
    // wait long for one.
    v.server.set_keep_alive_timeout(2);
    v.Routes();
    if (options.port == 0) {
        // The system picks the port here. The real number has to be known before
        // MakeServedAddress, because HostAllowed compares it with the one in the Host header.
        v.port = v.server.bind_to_any_port(options.listen);
        if (v.port <= 0) {
            *why = "cannot listen on " + options.listen;
            return false;
        }
    } else {
        if (!v.server.bind_to_port(options.listen, options.port)) {
            *why = "cannot listen on " + options.listen + " port " + std::to_string(options.port) +
                   " (in use, or not an address of this machine)";
            return false;
        }
        v.port = options.port;
    }
    // Must be complete before the listener thread starts, as handlers read it without a lock. The
    // failures above return before a thread has been started, so they have nothing to end.
    v.served = MakeServedAddress(options.listen, v.port);
    v.feed.Start(options.image);
    v.pump = std::thread([&v] { v.Pump(); });
    v.listener = std::thread([&v] { v.server.listen_after_bind(); });
    // Until the server runs, its stop would be lost (and the listener then
    // never end): Start returns once it runs.
    while (!v.server.is_running() && v.listener.joinable())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void WebView::Stop()
{
    Impl &v = *impl_;
    {
        std::lock_guard<std::mutex> lock(v.mu);
        // The destructor calls Stop again after an explicit one, and that second call returns
        // here. The flag is not cleared again, so a stopped view cannot be started anew.
        if (v.stopping)
            return;
        v.stopping = true;
    }
    // Event streams sleep inside server threads, and joining the listener waits for those threads,
    // so the streams are woken before the join.
    v.news.notify_all();
    v.feed.WakeAll();
    // After a Start that failed there is no listener to stop.
    if (v.listener.joinable()) {
        v.server.stop();
        v.listener.join();
    }
    if (v.pump.joinable())
        v.pump.join();
    // Comes last because the pump sleeps on feed and frame handlers read from it. The pump needs
    // no more than about one log period to notice stopping, as its sleep ends at the next due
    // time.
    v.feed.Stop();
}

void WebView::Impl::Pump()
{
    device::Store *store = device::Store::Get();
    int64_t log_seq = 0;
    {
        // The newest events at the start; the streams send the last ones.
        bool ok = true;
        // Reading and formatting are done outside mu, here and in the loop, so streams and
        // handlers are held up just for the hand-over.
        std::vector<device::Event> last = device::ReadLastEvents(store, 0, "", kLogKept, &ok);
        std::lock_guard<std::mutex> lock(mu);
        for (const device::Event &e : last)
            log.emplace_back(e.seq, EventJson(e));
        // The reads in the loop go on after this event; with an empty log they start from 0.
        if (!log.empty())
            log_seq = log.back().first;
    }
    // Both are due at once, so the first round already fills the state.
    auto next_log = Clock::now(), next_state = Clock::now();
    uint64_t seen = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mu);
            if (stopping)
                return;
        }
        const auto now = Clock::now();
        const auto wake = std::min(next_log, next_state);
        // The cast cuts off fractions, and the added millisecond carries the sleep past the due
        // time. With 0.4 ms left the wait would otherwise be 0, and the loop would spin until the
        // time came.
        const int wait_ms =
            wake > now ? (int)std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1 : 0;
        const uint64_t seq = feed.WaitForNewer(seen, wait_ms, nullptr);
        bool changed = false;
        std::vector<std::pair<int64_t, std::string>> fresh;
        std::string new_state;
        if (seq != seen) {
            seen = seq;
            changed = true;
        }
        if (Clock::now() >= next_log) {
            // Counted from now rather than from the time that was due, so a long delay is followed
            // by one read and not by a burst of them.
            next_log = Clock::now() + std::chrono::milliseconds(kLogPollMs);
            bool ok = true;
            for (const device::Event &e : device::ReadEvents(store, log_seq, "", kLogKept, &ok)) {
                fresh.emplace_back(e.seq, EventJson(e));
                log_seq = e.seq;
            }
        }
        if (Clock::now() >= next_state) {
            next_state = Clock::now() + std::chrono::milliseconds(kStatePollMs);
            new_state = StateJson(store);
        }
        {
            std::lock_guard<std::mutex> lock(mu);
            frame_seq = seen;
            for (auto &f : fresh)
                log.push_back(std::move(f));
            // The oldest events go first. A stream that had not got to them yet goes on with the
            // oldest one left.
            while (log.size() > kLogKept)
                log.pop_front();
            // The loop above moved the contents out but left the elements in place, so fresh still
            // tells whether events came.
            changed = changed || !fresh.empty();
            // An empty new_state means the state was not due this round, since StateJson gives at
            // least {}. The first text differs from the empty initial one and makes version 1,
            // which a new stream, starting at state_sent 0, has yet to get.
            if (!new_state.empty() && new_state != state) {
                state = new_state;
                ++state_version;
                changed = true;
            }
        }
        if (changed)
            news.notify_all();
    }
}

// One turn of an event stream: sleeps until there is something for its
// page (or a second passes, so a page that has gone is noticed), then
// writes it. False ends the stream.
bool WebView::Impl::StreamStep(int64_t id, httplib::DataSink &sink)
{
    std::string out;
    {
        std::unique_lock<std::mutex> lock(mu);
        auto it = streams.find(id);
        if (it == streams.end())
            return false;
        Stream &s = it->second;
        // frame_seq 0 means no frame has been seen yet. A stream without credit sleeps through new
        // frames but still wakes for events and state.
        auto has_news = [&] {
            return stopping || (s.credit && frame_seq != 0 && frame_seq != s.told) ||
                   (!log.empty() && log.back().first > s.log_sent) || state_version != s.state_sent;
        };
        news.wait_for(lock, std::chrono::seconds(1), has_news);
        // done finishes the chunked response properly, so this returns true; false would break the
        // connection off. The lock is released first because done writes to the socket.
        if (stopping) {
            lock.unlock();
            sink.done();
            return true;
        }
        if (state_version != s.state_sent && !state.empty()) {
            out += Message("state", state);
            s.state_sent = state_version;
        }
        if (!log.empty() && log.back().first > s.log_sent) {
            std::string batch;
            size_t n = 0;
            // log_sent advances with each event, so a batch cut at kLogBatch is resumed right
            // after its last one. With 450 events waiting, three turns send 200, 200 and 50, the
            // later two without sleeping because has_news already holds.
            for (const auto &e : log) {
                if (e.first <= s.log_sent)
                    continue;
                batch += (n ? "," : "") + e.second;
                s.log_sent = e.first;
                if (++n == kLogBatch)
                    break;
            }
            out += Message("log", "[" + batch + "]");
        }
        if (s.credit && frame_seq != 0 && frame_seq != s.told) {
            out += Message("frame", "{\"seq\":" + std::to_string(frame_seq) + "}");
            s.told = frame_seq;
            s.credit = false;
        }
        // A turn that timed out with nothing to say stays silent until kKeepAlive has passed since
        // the last write.
        if (out.empty() && Clock::now() - s.last_write < kKeepAlive)
            return true;
        // A line that begins with a colon is a comment in the event stream format: the browser
        // drops it, yet the connection has carried something.
        if (out.empty())
            out = ": the phone is there\n\n";
        s.last_write = Clock::now();
    }
    // The write may block while the page does not read; nothing piles up
    // meanwhile, as the next turn looks at what is newest then.
    return sink.write(out.data(), out.size());
}

void WebView::Impl::ServeFrame(const httplib::Request &req, httplib::Response &res)
{
    // Defaults for missing parameters: have 0 asks for the whole screen, client 0 belongs to no
    // stream.
    int64_t have = 0, client = 0;
    IntParam(req, "have", &have);
    IntParam(req, "client", &client);
    FramePart part;
    std::string why;
    // Called without mu, so that reading and encoding a frame does not hold up the pump and the
    // streams; feed has locks of its own.
    if (!feed.Frame((uint64_t)have, &part, &why)) {
        Reply(res, 503, why);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mu);
        auto it = streams.find(client);
        if (it != streams.end()) {
            // told takes the frame really delivered, which may be newer than the one announced. If
            // 10 was announced and the page gets 14, the stream stays quiet about 14 and speaks
            // again when 16 comes.
            it->second.credit = true;
            it->second.told = part.seq;
        }
    }
    news.notify_all();
    // These headers tell where the PNG belongs on the screen. When nothing changed since have, w
    // and h are 0 and the body is empty.
    res.set_header("X-Frame-Seq", std::to_string(part.seq));
    res.set_header("X-Frame-Size", std::to_string(part.width) + "x" + std::to_string(part.height));
    res.set_header("X-Frame-Rect", std::to_string(part.x) + "," + std::to_string(part.y) + "," +
                                       std::to_string(part.w) + "," + std::to_string(part.h));
    res.set_content(part.png, "image/png");
}

void WebView::Impl::Submit(const device::UiRequest &r, httplib::Response &res)
{
    // 400 means the request itself is wrong, 500 that it could not be queued. 200 says it is
    // queued, not that the screen's owner has carried it out.
    std::string why;
    if (!device::CheckUiRequest(r, &why)) {
        Refuse(res, why);
        return;
    }
    int64_t id = 0;
    if (!device::SubmitUiRequest(device::Store::Get(), r, &id, &why)) {
        ReplyJson(res, 500, "{\"error\":" + JsonString(why) + "}");
        return;
    }
    ReplyJson(res, 200, "{\"id\":" + std::to_string(id) + "}");
}

void WebView::Impl::Routes()
{
    // Every request: the served address in Host, our page as its Origin
    // when it has one, and the token on whatever changes something.
    server.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        // Set before the checks, so that refusals carry these headers too.
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Content-Type-Options", "nosniff");
        // A missing Host header reads as an empty string, which HostAllowed refuses.
        if (!HostAllowed(served, req.get_header_value("Host"))) {
            Reply(res, 403, "this phone answers only at its own address (Host)");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Browsers leave Origin out of many plain requests, such as opening the page, so it is
        // judged only when present.
        if (req.has_header("Origin") && !OriginAllowed(served, req.get_header_value("Origin"))) {
            Reply(res, 403, "this phone takes requests only from its own page (Origin)");
            return httplib::Server::HandlerResponse::Handled;
        }
        // GET and HEAD pass without a token, as the page must be fetched before it can know one
        // and a browser's EventSource cannot send headers of its own. A route that changes
        // anything must therefore not be registered with Get.
        if (req.method != "GET" && req.method != "HEAD" && !SameToken(req.get_header_value(kTokenHeader), token)) {
            Reply(res, 403, "this phone takes changes only from the page it served (token)");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    for (size_t i = 0; i < kWebAssetCount; ++i) {
        // The handler outlives this loop, but the reference it captures is to an element of a
        // static array and stays valid.
        const WebAsset &a = kWebAssets[i];
        const std::string path = std::string("/") + (std::string(a.name) == "index.html" ? "" : a.name);
        server.Get(path, [this, &a](const httplib::Request &, httplib::Response &res) {
            // The token is written into this copy, not into the built-in data. The explicit size
            // lets a file hold zero bytes.
            std::string body(reinterpret_cast<const char *>(a.data), a.size);
            if (std::string(a.name) == "index.html") {
                const std::string mark = "{{TOKEN}}";
                size_t at = body.find(mark);
                if (at != std::string::npos)
                    body.replace(at, mark.size(), token);
                // Another site's page must not frame this one and steer a
                // person's clicks into it.
                res.set_header("X-Frame-Options", "DENY");
                res.set_header("Content-Security-Policy", "frame-ancestors 'none'");
            }
            res.set_content(body, a.type);
        });
    }

    server.Get("/events", [this](const httplib::Request &, httplib::Response &res) {
        int64_t id;
        {
            std::lock_guard<std::mutex> lock(mu);
            // Counting and inserting happen under one lock, so two pages that connect together
            // cannot both take the last place.
            if ((int)streams.size() >= kMaxStreams) {
                Reply(res, 503, "too many pages are open on this phone");
                return;
            }
            id = next_stream++;
            Stream s;
            // Whatever is at or before this event counts as sent. With 500 kept, index 399 is
            // taken and 400 to 499, the last 100, go out; with 100 or fewer, 0 holds nothing back.
            s.log_sent = log.size() > kLogOnConnect ? log[log.size() - kLogOnConnect - 1].first : 0;
            s.last_write = Clock::now();
            streams[id] = s;
        }
        // Asks a reverse proxy that knows this header to pass messages on as they come.
        res.set_header("X-Accel-Buffering", "no");
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, id, hello = true](size_t, httplib::DataSink &sink) mutable {
                // The first call just introduces the stream. A frame request hands this id back as
                // client, which is how ServeFrame finds the stream whose credit it renews.
                if (hello) {
                    hello = false;
                    // A page that loses the stream tries again after half a second.
                    const std::string m =
                        "retry: 500\n" + Message("hello", "{\"client\":" + std::to_string(id) + "}");
                    return sink.write(m.data(), m.size());
                }
                return StreamStep(id, sink);
            },
            [this, id](bool) {
                // Runs when the response is over, however it ended. Without the erase, closed
                // pages would use up the places under kMaxStreams.
                std::lock_guard<std::mutex> lock(mu);
                streams.erase(id);
            });
    });

    server.Get("/frame", [this](const httplib::Request &req, httplib::Response &res) { ServeFrame(req, res); });

    server.Get("/state", [this](const httplib::Request &, httplib::Response &res) {
        // Read afresh from the store rather than taken from the pump's copy, so it may be ahead of
        // what the streams last sent.
        ReplyJson(res, 200, StateJson(device::Store::Get()));
    });

    server.Post("/ui/key", [this](const httplib::Request &req, httplib::Response &res) {
        int64_t vk = 0;
        if (!IntParam(req, "vk", &vk))
            return Refuse(res, "a key needs vk, its virtual key");
        const std::string a = Param(req, "action");
        // A request without an action is a full press.
        device::UiKeyAction action = device::kUiKeyPress;
        if (a == "down")
            action = device::kUiKeyDown;
        else if (a == "up")
            action = device::kUiKeyUp;
        else if (!a.empty() && a != "press")
            return Refuse(res, "a key is pressed, held down or let up, not '" + a + "'");
        // Clamped before the narrowing cast, which would otherwise wrap: 65537 becomes 65535 and
        // negative values become 0.
        Submit(device::UiKeyRequest((uint32_t)std::max<int64_t>(0, std::min<int64_t>(vk, 0xFFFF)), action), res);
    });
    server.Post("/ui/tap", [this](const httplib::Request &req, httplib::Response &res) {
        int64_t x, y;
        if (!IntParam(req, "x", &x) || !IntParam(req, "y", &y))
            return Refuse(res, "a tap needs x and y");
        // Clamped to -1 to 1048576 so that the cast to int cannot turn a far-off value into a
        // point on the screen: 4294967296 would become 0.
        Submit(device::UiTapRequest((int)std::max<int64_t>(-1, std::min<int64_t>(x, 1 << 20)),
                                    (int)std::max<int64_t>(-1, std::min<int64_t>(y, 1 << 20))),
               res);
    });
    server.Post("/ui/pen", [this](const httplib::Request &req, httplib::Response &res) {
        int64_t x, y;
        if (!IntParam(req, "x", &x) || !IntParam(req, "y", &y))
            return Refuse(res, "the pen needs x and y");
        Submit(device::UiPenRequest((int)std::max<int64_t>(-1, std::min<int64_t>(x, 1 << 20)),
                                    (int)std::max<int64_t>(-1, std::min<int64_t>(y, 1 << 20)), Param(req, "phase")),
               res);
    });
    server.Post("/ui/text", [this](const httplib::Request &req, httplib::Response &res) {
        Submit(device::UiTextRequest(Param(req, "text")), res);
    });
    server.Post("/ui/sip", [this](const httplib::Request &req, httplib::Response &res) {
        const std::string up = Param(req, "up");
        if (up != "1" && up != "0")
            return Refuse(res, "the soft keyboard goes up (1) or down (0)");
        Submit(device::UiSipRequest(up == "1"), res);
    });
    server.Post("/ui/rotate", [this](const httplib::Request &req, httplib::Response &res) {
        const std::string size = Param(req, "size");
        int64_t w = 0, h = 0;
        const size_t x = size.find('x');
        // For "240x320" x is 3, and the parts are 240 and 320. An empty size skips the tests and
        // leaves 0 and 0, the form that asks for a turn. The bound is checked before the casts to
        // int.
        if (!size.empty() && (x == std::string::npos || !ParseInt64(size.substr(0, x), &w) ||
                              !ParseInt64(size.substr(x + 1), &h) || w < 0 || h < 0 || w > 32767 || h > 32767))
            return Refuse(res, "a rotation takes a size WIDTHxHEIGHT, or none to turn the screen");
        Submit(device::UiRotateRequest((int)w, (int)h), res);
    });
    server.Post("/network/call", [this](const httplib::Request &req, httplib::Response &res) {
        const std::string number = Param(req, "number");
        std::string why;
        if (!CheckDialString(number, &why))
            return Refuse(res, why);
        Submit(device::UiCallRequest(number), res);
    });
    server.Post("/network/forward", [](const httplib::Request &req, httplib::Response &res) {
        int condition;
        // From here on the routes act on the store directly instead of through Submit, so their
        // answers carry no request id.
        if (!vtnet::ParseCondition(Param(req, "condition"), &condition))
            return Refuse(res, "the conditions are allcall, busy, noans and unavailable");
        const std::string on = Param(req, "on");
        if (on != "1" && on != "0")
            return Refuse(res, "a condition is turned on (1) or off (0)");
        // An empty number field: the number the network keeps.
        const std::string number = Param(req, "number");
        std::string why;
        if (!SetForwarding(device::Store::Get(), condition, on == "1", number.empty() ? nullptr : &number, &why))
            return Refuse(res, why);
        ReplyJson(res, 200, "{}");
    });
    server.Post("/network/fail", [](const httplib::Request &req, httplib::Response &res) {
        const std::string what = Param(req, "what");
        int64_t count = 1;
        // A missing count means 1, but one that is present and does not parse is refused rather
        // than replaced by the default. The range test also makes the cast to uint32_t lossless.
        if ((what != "query" && what != "set") || (req.has_param("count") && !IntParam(req, "count", &count)) ||
            count < 0 || count > 1000)
            return Refuse(res, "the network fails the next query or set, 0 to 1,000 times");
        if (!vtnet::SetFailNext(device::Store::Get(), what == "query", (uint32_t)count))
            return ReplyJson(res, 500, "{\"error\":\"cannot store the network's state in the device image\"}");
        ReplyJson(res, 200, "{}");
    });
    server.Post("/network/silent", [](const httplib::Request &req, httplib::Response &res) {
        const std::string on = Param(req, "on");
        if (on != "1" && on != "0")
            return Refuse(res, "the network goes silent (1) or answers again (0)");
        if (!vtnet::SetSilent(device::Store::Get(), on == "1"))
            return ReplyJson(res, 500, "{\"error\":\"cannot store the network's state in the device image\"}");
        ReplyJson(res, 200, "{}");
    });
    server.Post("/battery", [](const httplib::Request &req, httplib::Response &res) {
        device::BatteryState b;
        std::string why;
        // Words that make no battery state are the caller's mistake and give 400; a failed write
        // below gives 500.
        if (!BatteryFromWords(Param(req, "percent"), Param(req, "state"), &b, &why))
            return Refuse(res, why);
        if (!device::WriteBattery(device::Store::Get(), b))
            return ReplyJson(res, 500, "{\"error\":\"cannot write the battery to the image\"}");
        ReplyJson(res, 200, "{}");
    });
}

}  // namespace handset
