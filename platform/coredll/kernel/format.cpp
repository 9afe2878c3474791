// wsprintfW and wvsprintfW: the device's small formatter.
//
// Conversions: %s (WCHAR string), %S (char string), %c (WCHAR), %C (char),
// %d, %i, %u, %x, %X, %%, with the flags '-', '0', '#', a width, a precision
// (the most units of a string, the least digits of a number) and the size
// prefixes h (a short or char argument) and l / w (32 bits or WCHAR: no
// change for numbers). Arguments are int sized, as on the device. The output
// stops at 1024 units including the terminator; the result is the number of
// units written without it. Any other conversion is copied as it stands and
// takes no argument.

#include <windows.h>

namespace {

// Widths and precisions beyond this give the same (capped) output; parsing
// stops growing them so that no digit string can overflow an int.
constexpr int kMaxField = 100000;

struct Out {
    WCHAR *buf;
    size_t len = 0;
    static constexpr size_t kMax = WSPRINTF_MAX_UNITS - 1;
    void Put(WCHAR c)
    {
        if (len < kMax)
            buf[len++] = c;
    }
    void Repeat(WCHAR c, size_t n)
    {
        for (size_t i = 0; i < n && len < kMax; ++i)
            buf[len++] = c;
    }
};

size_t PadCount(int width, size_t n) { return width > 0 && (size_t)width > n ? (size_t)width - n : 0; }

template <typename Unit>
void PutString(Out &out, const Unit *s, size_t n, int width, bool left)
{
    size_t pad = PadCount(width, n);
    if (!left)
        out.Repeat(u' ', pad);
    for (size_t i = 0; i < n; ++i)
        out.Put(sizeof(Unit) == 1 ? (WCHAR)(unsigned char)s[i] : (WCHAR)s[i]);
    if (left)
        out.Repeat(u' ', pad);
}

int ParseNumber(const WCHAR *&p)
{
    int n = 0;
    while (*p >= u'0' && *p <= u'9') {
        if (n < kMaxField)
            n = n * 10 + (*p - u'0');
        ++p;
    }
    return n < kMaxField ? n : kMaxField;
}

}  // namespace

extern "C" {

int wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list ap)
{
    if (!lpOut)
        return 0;
    Out out{lpOut};
    if (!lpFmt) {
        lpOut[0] = 0;
        return 0;
    }
    for (const WCHAR *p = lpFmt; *p; ++p) {
        if (*p != u'%') {
            out.Put(*p);
            continue;
        }
        const WCHAR *start = p++;
        bool left = false, zero = false, alt = false;
        for (;; ++p) {
            if (*p == u'-')
                left = true;
            else if (*p == u'0')
                zero = true;
            else if (*p == u'#')
                alt = true;
            else
                break;
        }
        int width = ParseNumber(p);
        int precision = -1;
        if (*p == u'.') {
            ++p;
            precision = ParseNumber(p);
        }
        bool narrow = false, wide = false;
        if (*p == u'h') {
            narrow = true;
            ++p;
        } else if (*p == u'l' || *p == u'w') {
            wide = true;
            ++p;
        }
        switch (*p) {
        case u'%':
            out.Put(u'%');
            break;
        case u'c':
        case u'C': {
            // %c is a WCHAR and %C a char; h makes either a char, l or w a WCHAR.
            bool is_char = (*p == u'C') ? !wide : narrow;
            int arg = va_arg(ap, int);
            WCHAR c = is_char ? (WCHAR)(unsigned char)arg : (WCHAR)arg;
            PutString(out, &c, 1, width, left);
            break;
        }
        case u's':
        case u'S': {
            bool is_char = (*p == u'S') ? !wide : narrow;
            if (is_char) {
                const char *s = va_arg(ap, const char *);
                if (!s)
                    s = "(null)";
                size_t n = precision >= 0 ? strnlen(s, (size_t)precision) : strlen(s);
                PutString(out, s, n, width, left);
            } else {
                const WCHAR *s = va_arg(ap, const WCHAR *);
                if (!s)
                    s = u"(null)";
                size_t n = precision >= 0 ? wcsnlen(s, (size_t)precision) : wcslen(s);
                PutString(out, s, n, width, left);
            }
            break;
        }
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X': {
            unsigned int raw = va_arg(ap, unsigned int);
            bool is_signed = *p == u'd' || *p == u'i';
            bool neg = false;
            uint32_t v;
            if (is_signed) {
                int32_t sv = narrow ? (int32_t)(int16_t)(uint16_t)raw : (int32_t)raw;
                neg = sv < 0;
                v = neg ? 0u - (uint32_t)sv : (uint32_t)sv;
            } else {
                v = narrow ? (uint16_t)raw : (uint32_t)raw;
            }
            unsigned base = (*p == u'x' || *p == u'X') ? 16 : 10;
            const char *digits = *p == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            WCHAR rev[16];
            size_t n = 0;
            // As in printf, a precision of 0 prints no digits for 0.
            for (uint32_t rest = v; rest || (n == 0 && precision != 0); rest /= base)
                rev[n++] = (WCHAR)digits[rest % base];
            WCHAR prefix[3];
            size_t np = 0;
            if (neg)
                prefix[np++] = u'-';
            if (alt && base == 16 && v != 0) {
                prefix[np++] = u'0';
                prefix[np++] = *p == u'X' ? u'X' : u'x';
            }
            // Zeros: up to the precision, or (flag '0', no precision) up to the
            // width, between the sign or prefix and the digits.
            size_t zeros = precision > 0 && (size_t)precision > n ? (size_t)precision - n : 0;
            if (zero && !left && precision < 0)
                zeros = PadCount(width, np + n);
            size_t pad = PadCount(width, np + zeros + n);
            if (!left)
                out.Repeat(u' ', pad);
            for (size_t i = 0; i < np; ++i)
                out.Put(prefix[i]);
            out.Repeat(u'0', zeros);
            while (n)
                out.Put(rev[--n]);
            if (left)
                out.Repeat(u' ', pad);
            break;
        }
        default:
            // Unknown conversion: copied as it stands, consuming no argument.
            for (const WCHAR *q = start; q <= p && *q; ++q)
                out.Put(*q);
            if (!*p)
                --p;
            break;
        }
    }
    lpOut[out.len] = 0;
    return (int)out.len;
}

int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...)
{
    va_list ap;
    va_start(ap, lpFmt);
    int n = wvsprintfW(lpOut, lpFmt, ap);
    va_end(ap);
    return n;
}

}  // extern "C"
