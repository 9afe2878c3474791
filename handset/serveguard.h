// What the web view (handset serve) lets in. The phone is served to the
// workstation's own browser: a request must name the served address in its
// Host header (a page of another site that re-points its name at 127.0.0.1
// is refused), a request that comes from a page must come from ours
// (Origin), and a request that changes anything must carry the token of
// the page this run served, which another site's page cannot read.
#pragma once

#include <string>
#include <vector>

namespace handset {

// The address the view listens on, its port, and the names a request may
// give it in its Host header (without the port).
struct ServedAddress {
    std::string listen;  // 127.0.0.1 unless --listen said otherwise (an IP address)
    int port = 0;
    std::vector<std::string> hosts;
};

// The served address of a listen address and port: its hosts are the
// listen address itself (IPv6 in brackets), with 127.0.0.1 and localhost
// for a loopback one; for the any-address (0.0.0.0, ::) every address of
// this machine's interfaces and the loopback names.
ServedAddress MakeServedAddress(const std::string &listen, int port);

// Whether `listen` is an address to bind: an IPv4 address in dotted form or
// an IPv6 address (no host names: a name could resolve to anywhere). False
// with the reason.
bool CheckListenAddress(const std::string &listen, std::string *why);
// Whether the address is a loopback one (127.0.0.0/8, ::1).
bool IsLoopbackAddress(const std::string &listen);

// The Host header names the served address: one of its hosts and the
// port, which must be there and be the served one. Compared without regard
// to the case of a name.
bool HostAllowed(const ServedAddress &served, const std::string &host);
// The Origin header, when a request has one, is http:// and an allowed host.
bool OriginAllowed(const ServedAddress &served, const std::string &origin);

// A new token for one serve run: 32 hexadecimal digits from the system's
// random source. False when the source cannot be read (the view is not
// started without one).
bool MakeToken(std::string *token);
// Compares a presented token with the run's in time that does not depend on
// where they differ. An empty token never matches.
bool SameToken(const std::string &presented, const std::string &token);

}  // namespace handset
