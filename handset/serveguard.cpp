// The web view's checks of a request's Host, Origin and token (serveguard.h).

#include "serveguard.h"

#include <arpa/inet.h>
#include <sys/random.h>

#include <cctype>
#include <cstdint>

namespace handset {
namespace {

std::string Lower(std::string s)
{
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

bool HostAllowed(const ServedAddress &served, const std::string &host)
{
    const std::string port = ":" + std::to_string(served.port);
    const std::string h = Lower(host);
    if (IsLoopbackAddress(served.listen)) {
        if (h == "127.0.0.1" + port || h == "localhost" + port)
            return true;
    }
    return h == Lower(HostForm(served.listen)) + port;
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
    if (token.empty() || presented.size() != token.size())
        return false;
    // Every byte is looked at whatever the earlier ones held.
    volatile uint8_t diff = 0;
    for (size_t i = 0; i < token.size(); ++i)
        diff = diff | (uint8_t)(presented[i] ^ token[i]);
    return diff == 0;
}

}  // namespace handset
