// The web view's server side, in this process on a fresh image, the test
// playing the screen's owner: only requests addressed to the served address
// and from its page get in, and changes only with the run's token; it
// listens on the address it was given and nowhere else; a page that reads
// slowly is told of the newest frame once and then given the newest frame,
// never a queue; a frame request with a known frame gets the changed part
// only; the page's input reaches the UI request queue, bad input is
// refused with the reason; stopping ends the open streams.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "device/screen.h"
#include "device/uirequests.h"
#include "serveguard.h"
#include "servescreen.h"
#include "serveweb.h"
#include "testing/testsupport.h"

namespace {

using handset::WebView;
using handset::WebViewOptions;

// Sets up a claimed 240x320 screen with one frame already published, and leaves starting the view
// to each test, because the listen address varies. Each Publish moves the frame's sequence on by
// 2, so a test begins at sequence 2 and the exact numbers checked further down count from there.
class ServeTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first: the claim below needs the image directory.
        FreshImageTest::SetUp();
        std::string why;
        owner_ = device::ScreenOwner::Claim(image_dir(), &why);
        ASSERT_TRUE(owner_) << why;
        surface_.assign((size_t)240 * 320, 0x00FFFFFFu);
        // Covers the whole surface in the default colour 0, so the first frame is all zero and a
        // later non-zero pixel is a real change.
        Publish({0, 0, 240, 320});
    }
    void TearDown() override
    {
        // The view stops before the screen's owner and the image go away beneath it. gtest runs
        // TearDown even when SetUp failed, and one test has already stopped the view itself, so
        // Stop is also called on a view that never started or no longer runs.
        view_.Stop();
        owner_.reset();
        FreshImageTest::TearDown();
    }
    void StartView(const std::string &listen = "127.0.0.1")
    {
        WebViewOptions o;
        o.image = image_dir();
        o.listen = listen;
        // Port 0 lets the system pick a free port, so tests can run side by side; the port really
        // used is read back from view_.port().
        o.port = 0;
        std::string why;
        // A failed ASSERT in a helper leaves only the helper: the calling test is marked failed
        // but runs on.
        ASSERT_TRUE(view_.Start(o, &why)) << why;
    }
    // Paints a rectangle of the surface a new colour and publishes it.
    void Publish(device::ScreenRect r, uint32_t colour = 0)
    {
        // Right and bottom are exclusive: {30, 40, 50, 45} paints columns 30 to 49 of rows 40 to
        // 44, which is 20 by 5 pixels.
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                surface_[(size_t)y * 240 + x] = colour;
        std::string why;
        // The stride is given in bytes, 240 pixels of 4 bytes, while the index above counts in
        // pixels. The 1 is the number of rectangles.
        ASSERT_TRUE(owner_->Publish(surface_.data(), 240 * 4, 240, 320, &r, 1, &why)) << why;
    }
    // Meaningful only after StartView, since the port is not known before.
    std::string Host() const { return "127.0.0.1:" + std::to_string(view_.port()); }
    // An empty origin or token leaves its header out altogether instead of sending it empty. The
    // host is a parameter so that a test can connect to the view and yet claim to be addressing
    // something else.
    httplib::Headers Headers(const std::string &host, const std::string &origin = "",
                             const std::string &token = "") const
    {
        httplib::Headers h = {{"Host", host}};
        if (!origin.empty())
            h.emplace("Origin", origin);
        if (!token.empty())
            h.emplace("X-Handset-Token", token);
        return h;
    }
    httplib::Client Client() const
    {
        httplib::Client c("127.0.0.1", view_.port());
        // Ten seconds, so that an answer that never comes fails the test instead of hanging it.
        c.set_read_timeout(10, 0);
        return c;
    }
    std::vector<device::UiRequest> Queued()
    {
        std::vector<device::UiRequest> all;
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // stand in a function that returns one.
        EXPECT_EQ(device::Status::Ok, device::ListUiRequests(store(), &all));
        return all;
    }

    std::unique_ptr<device::ScreenOwner> owner_;
    std::vector<uint32_t> surface_;
    WebView view_;
};

// A raw connection to the view: what a page's event stream receives,
// read only when the test chooses (a page that has fallen behind).
class RawStream {
public:
    RawStream(int port, const std::string &request)
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, (sockaddr *)&a, sizeof a) == 0;
        // A short write counts as not connected, so a test never waits on half a request.
        if (connected_)
            connected_ = write(fd_, request.data(), request.size()) == (ssize_t)request.size();
    }
    ~RawStream() { close(fd_); }
    bool connected() const { return connected_; }
    // Reads what has arrived, waiting up to wait_ms for the first bytes and
    // then taking whatever follows at once. False at the end of the stream.
    bool ReadSome(int wait_ms)
    {
        // True does not mean that something arrived: a wait that runs out also gives true. Callers
        // look at got() for the content and use the result only to tell whether the stream is
        // still open.
        pollfd p = {fd_, POLLIN, 0};
        int timeout = wait_ms;
        while (poll(&p, 1, timeout) > 0) {
            char buf[65536];
            ssize_t n = read(fd_, buf, sizeof buf);
            // A closed connection and a read error both count as the end. Bytes taken earlier in
            // the same call stay in got_.
            if (n <= 0)
                return false;
            got_.append(buf, (size_t)n);
            // After the first bytes, 20 ms of silence ends the call, so pieces sent close together
            // are gathered in one go without waiting wait_ms again.
            timeout = 20;
        }
        return true;
    }
    const std::string &got() const { return got_; }
    int Count(const std::string &what) const
    {
        int n = 0;
        // Searches all that was received since the connection opened, not just the last read, so
        // counts add up from one ReadSome to the next.
        for (size_t at = got_.find(what); at != std::string::npos; at = got_.find(what, at + 1))
            ++n;
        return n;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string got_;
};

TEST_F(ServeTest, OnlyTheServedAddressAndItsPageGetInAndChangesNeedTheToken)
{
    StartView();
    const std::string port = std::to_string(view_.port());
    const std::string ours = "http://127.0.0.1:" + port;
    const std::string &token = view_.token();
    ASSERT_EQ(32u, token.size());
    std::string wrong = token;
    // Only the last of the 32 characters differs, so a comparison that stops early would take it.
    // Swapping 0 and 1 makes sure that the character really changes.
    wrong[31] = wrong[31] == '0' ? '1' : '0';
    // Each row varies the Host, the Origin or the token and names the status it must give. If the
    // view were on port 4000, the row for another port would send 4001 and the port prefix row
    // 40000, so the port has to match as a whole. The last two rows show that a correct token does
    // not make up for a foreign origin or host.
    struct Case {
        const char *what;
        bool post;
        std::string host, origin, token;
        int status;
    } cases[] = {
        {"our address", false, "127.0.0.1:" + port, "", "", 200},
        {"localhost", false, "localhost:" + port, "", "", 200},
        {"a name in capitals", false, "LocalHost:" + port, "", "", 200},
        {"our page as the origin", false, "127.0.0.1:" + port, ours, "", 200},
        {"another site's name pointed here", false, "attacker.example:" + port, "", "", 403},
        {"another port", false, "127.0.0.1:" + std::to_string(view_.port() + 1), "", "", 403},
        {"no port", false, "127.0.0.1", "", "", 403},
        {"a port prefix", false, "127.0.0.1:" + port + "0", "", "", 403},
        {"another site's page", false, "127.0.0.1:" + port, "http://attacker.example", "", 403},
        {"a sandboxed page", false, "127.0.0.1:" + port, "null", "", 403},
        {"our address over https", false, "127.0.0.1:" + port, "https://127.0.0.1:" + port, "", 403},
        {"a change without the token", true, "127.0.0.1:" + port, ours, "", 403},
        {"a change with another token", true, "127.0.0.1:" + port, ours, wrong, 403},
        {"a change with the token", true, "127.0.0.1:" + port, ours, token, 200},
        {"the token from another site's page", true, "127.0.0.1:" + port, "http://attacker.example", token, 403},
        {"the token under another name", true, "attacker.example:" + port, "", token, 403},
    };
    httplib::Client c = Client();
    size_t queued = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Reads go to /state and changes to /ui/key, so one table covers both the rules for
        // reading and the stricter ones for changes.
        auto res = k.post ? c.Post("/ui/key", Headers(k.host, k.origin, k.token), "vk=49",
                                   "application/x-www-form-urlencoded")
                          : c.Get("/state", Headers(k.host, k.origin, k.token));
        // A null result means that no HTTP answer came at all; a refusal is still an answer, with
        // status 403.
        ASSERT_TRUE(res);
        EXPECT_EQ(k.status, res->status) << res->body;
        // Counted from the table, so a new row that is let in needs no change to the check below.
        if (k.post && k.status == 200)
            ++queued;
    }
    // Only the change that carried the token reached the phone.
    std::vector<device::UiRequest> all = Queued();
    // An ASSERT, since all[0] is read next and must exist.
    ASSERT_EQ(queued, all.size());
    EXPECT_EQ(device::UiKind::Key, all[0].kind);
    EXPECT_EQ(49, all[0].x);
}

TEST_F(ServeTest, ThePageHoldsTheTokenOfItsRunAndIsNotToBeFramed)
{
    StartView();
    httplib::Client c = Client();
    auto page = c.Get("/", Headers(Host()));
    ASSERT_TRUE(page);
    EXPECT_EQ(200, page->status);
    EXPECT_NE(std::string::npos, page->body.find("content=\"" + view_.token() + "\"")) << page->body;
    // The placeholder must be gone from the page, not merely have the token beside it.
    EXPECT_EQ(std::string::npos, page->body.find("{{TOKEN}}"));
    EXPECT_EQ("DENY", page->get_header_value("X-Frame-Options"));
    EXPECT_EQ("frame-ancestors 'none'", page->get_header_value("Content-Security-Policy"));
    for (const char *asset : {"/phone.js", "/phone.css"}) {
        auto res = c.Get(asset, Headers(Host()));
        ASSERT_TRUE(res);
        EXPECT_EQ(200, res->status) << asset;
    }

    // Another run has another token.
    WebView other;
    // A second view on the same image while the first still runs; port 0 keeps the two from
    // colliding. As both share the image, different tokens show that the token does not come from
    // the image.
    WebViewOptions o;
    o.image = image_dir();
    o.port = 0;
    std::string why;
    ASSERT_TRUE(other.Start(o, &why)) << why;
    EXPECT_NE(view_.token(), other.token());
    other.Stop();
}

TEST(ServeGuard, TokensCompareWholeAndListenAddressesAreAddresses)
{
    EXPECT_TRUE(handset::SameToken("0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef"));
    // The two differ in the last character alone; the next pair has one as the exact beginning of
    // the other. Neither a near match nor a prefix may pass.
    EXPECT_FALSE(handset::SameToken("0123456789abcdef0123456789abcdee", "0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(handset::SameToken("0123456789abcdef", "0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(handset::SameToken("", ""));
    std::string why;
    for (const char *good : {"127.0.0.1", "0.0.0.0", "::1", "192.0.2.7"})
        EXPECT_TRUE(handset::CheckListenAddress(good, &why)) << good;
    for (const char *bad : {"localhost", "example.com", "127.0.0.1:80", "", "1.2.3"})
        EXPECT_FALSE(handset::CheckListenAddress(bad, &why)) << bad;
    // Another listen address is named as it is; IPv6 in brackets; the
    // any-address by this machine's own addresses, never by another name.
    const handset::ServedAddress one = handset::MakeServedAddress("192.0.2.7", 8230);
    EXPECT_TRUE(handset::HostAllowed(one, "192.0.2.7:8230"));
    // The name localhost is accepted for a loopback address such as ::1 below, but not for an
    // address that is not loopback.
    EXPECT_FALSE(handset::HostAllowed(one, "localhost:8230"));
    const handset::ServedAddress v6 = handset::MakeServedAddress("::1", 8230);
    EXPECT_TRUE(handset::HostAllowed(v6, "[::1]:8230"));
    EXPECT_TRUE(handset::HostAllowed(v6, "localhost:8230"));
    const handset::ServedAddress any = handset::MakeServedAddress("0.0.0.0", 8230);
    EXPECT_TRUE(handset::HostAllowed(any, "127.0.0.1:8230"));
    EXPECT_FALSE(handset::HostAllowed(any, "attacker.example:8230"));
    // The right port without a host before it is not enough.
    EXPECT_FALSE(handset::HostAllowed(any, ":8230"));
}

TEST_F(ServeTest, ItListensOnTheGivenAddressOnly)
{
    StartView("127.0.0.2");
    const int port = view_.port();
    EXPECT_EQ("http://127.0.0.2:" + std::to_string(port) + "/", view_.Address());
    // 127.0.0.1 is another address of this machine: nothing listens there.
    {
        RawStream at1(port, "");
        EXPECT_FALSE(at1.connected());
    }
    // Built by hand because the fixture's Client() and Host() are fixed to 127.0.0.1.
    httplib::Client c("127.0.0.2", port);
    auto res = c.Get("/state", Headers("127.0.0.2:" + std::to_string(port)));
    ASSERT_TRUE(res);
    EXPECT_EQ(200, res->status);

    // The command line refuses what is not an address or a port.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"serve", "--listen", "localhost"}, {"serve", "--port", "70000"},
          {"serve", "--port"}, {"serve", "extra"}}) {
        // The image option goes before the verb, giving for example: --image DIR serve --port
        // 70000. That port is refused because ports end at 65535.
        std::vector<std::string> full = {"--image", image_dir()};
        full.insert(full.end(), args.begin(), args.end());
        testing_support::ProcessResult r = testing_support::RunProgram("handset", full);
        EXPECT_EQ(2, r.exit_code) << r.output;
    }
}

TEST_F(ServeTest, APageThatFallsBehindIsToldOnceAndThenGetsTheNewestFrame)
{
    StartView();
    // No token and no Origin: following the events is a read, for which the right Host is enough.
    const std::string request = "GET /events HTTP/1.1\r\nHost: " + Host() + "\r\n\r\n";
    RawStream page(view_.port(), request);
    ASSERT_TRUE(page.connected());
    ASSERT_TRUE(page.ReadSome(5000));
    ASSERT_NE(std::string::npos, page.got().find("event: hello")) << page.got();

    // The screen changes 200 times while the page reads nothing.
    for (int i = 0; i < 200; ++i) {
        // One pixel in a new place each time: i = 7 paints (7, 100) with 0x87. The surface was 0
        // there, so each of the 200 publishes is a true change.
        Publish({i % 200, 100, i % 200 + 1, 101}, 0x000080u + (uint32_t)i);
        // Spreads the changes over at least 400 ms, giving the view time to notice many separate
        // frames; published in one burst they might pass as a single change and prove nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Lets late notices arrive before they are counted, as the check is that there are no more
    // than one.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(page.ReadSome(1000));
    // One notice of a frame, not one for each: the page has not fetched.
    EXPECT_EQ(1, page.Count("event: frame")) << page.got();

    // The frame it then fetches is the newest one, whole (it had none).
    const uint64_t newest = 2 + 2 * 200;
    httplib::Client c = Client();
    auto res = c.Get("/frame?have=0&client=1", Headers(Host()));
    ASSERT_TRUE(res);
    ASSERT_EQ(200, res->status);
    // That is 402: sequence 2 from SetUp, then 2 for each of the 200 changes.
    EXPECT_EQ(std::to_string(newest), res->get_header_value("X-Frame-Seq"));
    EXPECT_EQ("240x320", res->get_header_value("X-Frame-Size"));
    // The header gives x, y, width and height, unlike ScreenRect, which holds left, top, right and
    // bottom.
    EXPECT_EQ("0,0,240,320", res->get_header_value("X-Frame-Rect"));
    EXPECT_EQ(std::string("\x89PNG", 4), res->body.substr(0, 4));

    // Fetching gave the page its turn again: the next change is told once
    // more, and the frame that follows is only the part that changed.
    Publish({30, 40, 50, 45}, 0x00C000u);
    ASSERT_TRUE(page.ReadSome(5000));
    // Two in total: the notice counted before and the new one.
    EXPECT_EQ(2, page.Count("event: frame"));
    res = c.Get("/frame?have=" + std::to_string(newest) + "&client=1", Headers(Host()));
    ASSERT_TRUE(res);
    EXPECT_EQ(std::to_string(newest + 2), res->get_header_value("X-Frame-Seq"));
    // The published {30, 40, 50, 45} as position and size: 50 - 30 = 20 wide and 45 - 40 = 5 high.
    EXPECT_EQ("30,40,20,5", res->get_header_value("X-Frame-Rect"));
    // Nothing new since: an empty part.
    res = c.Get("/frame?have=" + std::to_string(newest + 2) + "&client=1", Headers(Host()));
    ASSERT_TRUE(res);
    // A page that already has the newest frame gets a zero rectangle and no PNG, so it must look
    // at the rectangle before decoding the body.
    EXPECT_EQ("0,0,0,0", res->get_header_value("X-Frame-Rect"));
    EXPECT_TRUE(res->body.empty());
}

TEST_F(ServeTest, ASlowPageFetchingFramesGetsTheNewestEachTime)
{
    StartView();
    std::atomic<bool> painting{true};
    // Starts at 2, the sequence of the frame that SetUp published.
    std::atomic<uint64_t> published{2};
    // While this thread runs it alone uses Publish, and so the surface and the owner; the test
    // thread reads just the atomic counter.
    std::thread painter([&] {
        for (int i = 0; painting; ++i) {
            Publish({i % 240, 10, i % 240 + 1, 11}, (uint32_t)i);
            // Raised after Publish returns, so the counter may lag behind the real sequence but
            // never runs ahead of it. Raised earlier, it could demand a frame that does not exist
            // yet.
            published = published + 2;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    httplib::Client c = Client();
    uint64_t have = 0;
    for (int i = 0; i < 5; ++i) {
        // Taken before the request goes out, which makes it a lower bound: newer frames may appear
        // while the request is on its way.
        const uint64_t before = published;
        auto res = c.Get("/frame?have=" + std::to_string(have), Headers(Host()));
        ASSERT_TRUE(res);
        ASSERT_EQ(200, res->status);
        const uint64_t got = std::stoull(res->get_header_value("X-Frame-Seq"));
        // At least as new as what was published before asking.
        EXPECT_GE(got, before);
        have = got;
        // The painter pauses about 1 ms between frames, so many go by in this gap. A view that
        // queued them would answer with an old one.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The painter must be finished before TearDown releases the owner it publishes through.
    painting = false;
    painter.join();
}

TEST_F(ServeTest, ThePagesInputReachesThePhoneAndBadInputIsRefused)
{
    StartView();
    httplib::Client c = Client();
    const std::string form = "application/x-www-form-urlencoded";
    // The token goes with each post, so a refusal below is about the input and not about access.
    const httplib::Headers h = Headers(Host(), "", view_.token());
    // The order of the rows matters. The first eight are the ones that end up in the queue, and
    // the checks after the loop address them by position. The row saying that noans has no number
    // yet relies on no earlier row having given it one.
    struct Case {
        const char *path, *body;
        int status;
        const char *answer;  // in the body
    } cases[] = {
        {"/ui/key", "vk=114&action=press", 200, "\"id\""},
        {"/ui/tap", "x=12&y=34", 200, "\"id\""},
        {"/ui/pen", "x=5&y=6&phase=down", 200, "\"id\""},
        {"/ui/text", "text=h%C3%A9", 200, "\"id\""},
        {"/ui/sip", "up=1", 200, "\"id\""},
        {"/ui/rotate", "size=480x800", 200, "\"id\""},
        {"/ui/rotate", "", 200, "\"id\""},
        {"/network/call", "number=%2B49+30+1234", 200, "\"id\""},
        {"/ui/key", "vk=300", 400, "not 300"},
        {"/ui/key", "vk=13&action=twice", 400, "not 'twice'"},
        {"/ui/key", "", 400, "needs vk"},
        {"/ui/tap", "x=-4&y=2", 400, "not -1,2"},
        {"/ui/pen", "x=1&y=2&phase=hover", 400, "not 'hover'"},
        {"/ui/text", "text=", 400, "text of 1 to 4096 bytes"},
        {"/ui/sip", "up=maybe", 400, "up (1) or down (0)"},
        {"/ui/rotate", "size=300x300", 400, "no 300x300 screen"},
        {"/ui/rotate", "size=big", 400, "WIDTHxHEIGHT"},
        {"/network/call", "number=1%3B+rm", 400, ""},
        {"/network/forward", "condition=busy&on=1&number=030+555", 200, "{}"},
        {"/network/forward", "condition=noans&on=1", 400, "noans has no number yet"},
        {"/network/forward", "condition=sometimes&on=1", 400, "allcall, busy"},
        {"/network/fail", "what=query&count=2", 200, "{}"},
        {"/network/fail", "what=everything", 400, "query or set"},
        {"/network/silent", "on=1", 200, "{}"},
        {"/battery", "percent=14&state=charging", 200, "{}"},
        {"/battery", "percent=140", 400, "0-100"},
        {"/battery", "percent=50&state=boiling", 400, "unknown battery state"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.path) + " " + k.body);
        auto res = c.Post(k.path, h, k.body, form.c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(k.status, res->status) << res->body;
        EXPECT_NE(std::string::npos, res->body.find(k.answer)) << res->body;
    }
    std::vector<device::UiRequest> all = Queued();
    // The seven /ui rows that succeed and the call. Refused rows add nothing, and the accepted
    // forward, fail, silent and battery rows are answered with {} and change state without
    // queueing a request.
    ASSERT_EQ(8u, all.size());
    EXPECT_EQ(device::UiKind::Key, all[0].kind);
    EXPECT_EQ(114, all[0].x);
    EXPECT_EQ(device::UiKind::Pen, all[2].kind);
    // A pen request carries its phase in the text field.
    EXPECT_EQ("down", all[2].text);
    EXPECT_EQ("h\xC3\xA9", all[3].text);
    EXPECT_EQ(device::UiKind::Rotate, all[5].kind);
    // A rotation to 480x800 carries the width in x.
    EXPECT_EQ(480, all[5].x);
    EXPECT_EQ(device::UiKind::Call, all[7].kind);
    // Form decoding turns %2B into a plus sign and each bare + into a space.
    EXPECT_EQ("+49 30 1234", all[7].text);

    // The state the page shows follows the changes.
    auto state = c.Get("/state", Headers(Host()));
    ASSERT_TRUE(state);
    EXPECT_NE(std::string::npos, state->body.find("\"busy\":{\"on\":true,\"number\":\"030 555\"}")) << state->body;
    // Still 14: the later row with 50 percent was refused for its state, and its valid percentage
    // was not stored either.
    EXPECT_NE(std::string::npos, state->body.find("\"percent\":14")) << state->body;
    EXPECT_NE(std::string::npos, state->body.find("\"silent\":true,\"fail_query\":2")) << state->body;
}

TEST_F(ServeTest, StoppingEndsTheOpenStreams)
{
    StartView();
    RawStream page(view_.port(), "GET /events HTTP/1.1\r\nHost: " + Host() + "\r\n\r\n");
    ASSERT_TRUE(page.connected());
    // Waits for the first bytes, so the stream is known to be open on the server's side before the
    // stop.
    ASSERT_TRUE(page.ReadSome(5000));
    // Stopping runs on a thread of its own so that this one can go on reading the stream
    // meanwhile.
    std::thread stopper([&] { view_.Stop(); });
    // The stream ends (the last chunk, then the connection closes).
    bool open = true;
    // Up to 100 reads of 100 ms each, so a silent stream that stays open fails the test after
    // about ten seconds.
    for (int i = 0; i < 100 && open; ++i)
        open = page.ReadSome(100);
    // Joined before TearDown calls Stop on the same view again.
    stopper.join();
    EXPECT_FALSE(open);
}

TEST(ServeFrames, TheChangedRectangleHoldsEveryChangedPixel)
{
    device::ScreenImage a, b;
    a.width = b.width = 8;
    a.height = b.height = 6;
    a.pixels.assign(48, 1);
    b.pixels = a.pixels;
    int x, y, w, h;
    // Equal images give false, and the outputs are not looked at.
    EXPECT_FALSE(handset::ChangedRect(a, b, &x, &y, &w, &h));
    // Pixels are stored row by row, so (6, 1) is at 1 * 8 + 6 = 14 and (2, 4) at 4 * 8 + 2 = 34.
    b.pixels[1 * 8 + 6] = 2;  // (6, 1)
    b.pixels[4 * 8 + 2] = 2;  // (2, 4)
    ASSERT_TRUE(handset::ChangedRect(a, b, &x, &y, &w, &h));
    // The rectangle runs from the smallest x and y, 2 and 1, to the largest, 6 and 4, both ends
    // included: 6 - 2 + 1 = 5 wide and 4 - 1 + 1 = 4 high. Its top left corner (2, 1) did not
    // change itself.
    EXPECT_EQ(2, x);
    EXPECT_EQ(1, y);
    EXPECT_EQ(5, w);
    EXPECT_EQ(4, h);
    b.pixels = a.pixels;
    // Index 47 is 5 * 8 + 7, the pixel (7, 5); a scan that stopped one row or column short would
    // miss it.
    b.pixels[47] = 9;  // the last pixel alone
    ASSERT_TRUE(handset::ChangedRect(a, b, &x, &y, &w, &h));
    EXPECT_EQ(7, x);
    EXPECT_EQ(5, y);
    EXPECT_EQ(1, w);
    EXPECT_EQ(1, h);
}

}  // namespace
