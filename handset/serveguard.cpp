// The web view's checks of a request's Host, Origin and token (serveguard.h).

#include "serveguard.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/random.h>

#include <cctype>
#include <cstdint>

namespace handset {
namespace {

std::string Lower(std::string s)
{
    // tolower is undefined for negative values, and a plain char above 0x7F may be negative, hence
    // the detour through unsigned char.
    for (char &c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

// The host part as a Host header writes it: IPv6 in brackets.
std::string HostForm(const std::string &listen)
{
    return listen.find(':') != std::string::npos ? "[" + listen + "]" : listen;
}

}  // namespace

bool CheckListenAddress(const std::string &listen, std::string *why)
{
    // Sixteen bytes hold the larger of the two forms, an IPv6 address. Just the result of the
    // parse counts; the bytes are dropped.
    unsigned char buf[16];
    if (inet_pton(AF_INET, listen.c_str(), buf) == 1 || inet_pton(AF_INET6, listen.c_str(), buf) == 1)
        return true;
    *why = "--listen takes an IP address (127.0.0.1, 0.0.0.0, ::1, ...), not '" + listen + "'";
    return false;
}

bool IsLoopbackAddress(const std::string &listen)
{
    unsigned char buf[16];
    if (inet_pton(AF_INET, listen.c_str(), buf) == 1)
        return buf[0] == 127;
    return listen == "::1";
}

ServedAddress MakeServedAddress(const std::string &listen, int port)
{
    ServedAddress s;
    s.listen = listen;
    s.port = port;
    s.hosts.push_back(Lower(HostForm(listen)));
    const bool any = listen == "0.0.0.0" || listen == "::";
    if (IsLoopbackAddress(listen) || any) {
        s.hosts.push_back("127.0.0.1");
        s.hosts.push_back("localhost");
        s.hosts.push_back("[::1]");
    }
    if (any) {
        struct ifaddrs *list = nullptr;
        if (getifaddrs(&list) == 0) {
            for (struct ifaddrs *i = list; i; i = i->ifa_next) {
                // An interface entry may come without an address; reading its family would then
                // dereference null.
                if (!i->ifa_addr)
                    continue;
                char text[INET6_ADDRSTRLEN] = "";
                if (i->ifa_addr->sa_family == AF_INET)
                    inet_ntop(AF_INET, &((struct sockaddr_in *)i->ifa_addr)->sin_addr, text, sizeof text);
                else if (i->ifa_addr->sa_family == AF_INET6)
                    inet_ntop(AF_INET6, &((struct sockaddr_in6 *)i->ifa_addr)->sin6_addr, text, sizeof text);
                // An address of another family leaves text empty and is passed over.
                if (text[0])
                    s.hosts.push_back(Lower(HostForm(text)));
            }
            freeifaddrs(list);
        }
    }
    return s;
}

bool HostAllowed(const ServedAddress &served, const std::string &host)
{
    const std::string port = ":" + std::to_string(served.port);
    const std::string h = Lower(host);
    // With port 8080 the header must end in ":8080" with something before it: "LocalHost:8080"
    // leaves "localhost", while ":8080" and "localhost:18080" fail. The size test also keeps the
    // subtraction from wrapping.
    if (h.size() <= port.size() || h.compare(h.size() - port.size(), port.size(), port) != 0)
        return false;
    const std::string name = h.substr(0, h.size() - port.size());
    for (const std::string &allowed : served.hosts)
        if (name == allowed)
            return true;
    return false;
}

bool OriginAllowed(const ServedAddress &served, const std::string &origin)
{
    const std::string scheme = "http://";
    if (origin.compare(0, scheme.size(), scheme) != 0)
        return false;
    return HostAllowed(served, origin.substr(scheme.size()));
}

bool MakeToken(std::string *token)
{
    uint8_t bytes[16];
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked for, so the rest is requested until the buffer
    // is full.
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0)
            return false;
        got += (size_t)n;
    }
    static const char kHex[] = "0123456789abcdef";
    token->clear();
    for (uint8_t b : bytes) {
        token->push_back(kHex[b >> 4]);
        token->push_back(kHex[b & 15]);
    }
    return true;
}

bool SameToken(const std::string &presented, const std::string &token)
{
    // The lengths must agree before the loop, which indexes both strings by the token's size.
    if (token.empty() || presented.size() != token.size())
        return false;
    // Every byte is looked at whatever the earlier ones held.
    volatile uint8_t diff = 0;
    for (size_t i = 0; i < token.size(); ++i)
        diff = diff | (uint8_t)(presented[i] ^ token[i]);
    return diff == 0;
}

}  // namespace handset
