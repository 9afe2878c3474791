// wsprintfW and wvsprintfW: the device's small formatter.
//
// Conversions: %s (WCHAR string), %S (char string), %c, %C, %d, %i, %u, %x,
// %X, %%, with the flags '-', '0', '#', a width, a precision for strings, and
// the size prefixes h and l (32-bit: l changes nothing). Arguments are int
// sized, as on the device. The output stops at 1024 units including the
// terminator; the result is the number of units written without it.

#include <windows.h>

namespace {

// Bounded output: Put silently drops units once kMax are stored, which keeps one cell free for the
// terminator that wvsprintfW writes at buf[len].
struct Out {
    WCHAR *buf;
    size_t len = 0;
    static constexpr size_t kMax = WSPRINTF_MAX_UNITS - 1;
    void Put(WCHAR c)
    {
        if (len < kMax)
            buf[len++] = c;
    }
};

// Pads to at least width and never shortens: 42 with width 5 gets three pad units in front, or
// three spaces behind when left is set.
void PutPadded(Out &out, const WCHAR *s, size_t n, int width, bool left, WCHAR pad)
{
    size_t w = width > 0 ? (size_t)width : 0;
    if (!left)
        for (size_t i = n; i < w; ++i)
            out.Put(pad);
    for (size_t i = 0; i < n; ++i)
        out.Put(s[i]);
    if (left)
        for (size_t i = n; i < w; ++i)
            out.Put(u' ');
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
        // Remembers where the conversion began, so that an unknown one can be copied out from its
        // percent sign.
        const WCHAR *start = p++;
        bool left = false, zero = false, alt = false;
        // Flags may come in any order and repeat. In %08x the 0 is taken here and the 8 becomes
        // the width; in %10d the 1 ends the flags, so its 0 belongs to the width.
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
        int width = 0;
        while (*p >= u'0' && *p <= u'9')
            width = width * 10 + (*p++ - u'0');
        // -1 means no precision was given, while a lone dot means 0 and prints none of the string.
        int precision = -1;
        if (*p == u'.') {
            ++p;
            precision = 0;
            while (*p >= u'0' && *p <= u'9')
                precision = precision * 10 + (*p++ - u'0');
        }
        bool narrow = false, wide = false;
        if (*p == u'h') {
            narrow = true;
            ++p;
        } else if (*p == u'l' || *p == u'w') {
            wide = true;
            ++p;
        }
        WCHAR tmp[40];
        switch (*p) {
        case u'%':
            out.Put(u'%');
            break;
        case u'c':
        case u'C': {
            // A character passed through ... arrives promoted to int, so it must be fetched as
            // one.
            WCHAR c = (WCHAR)va_arg(ap, int);
            PutPadded(out, &c, 1, width, left, u' ');
            break;
        }
        case u's':
        case u'S': {
            // %s takes WCHAR text unless h is given; %S takes char text unless l or w is given.
            bool is_char = (*p == u'S') ? !wide : narrow;
            if (is_char) {
                const char *s = va_arg(ap, const char *);
                if (!s)
                    s = "(null)";
                size_t n = strlen(s);
                if (precision >= 0 && (size_t)precision < n)
                    n = (size_t)precision;
                WCHAR conv[WSPRINTF_MAX_UNITS];
                // Cuts the copy to the size of conv; Out would accept no more than that anyway.
                size_t m = n < WSPRINTF_MAX_UNITS ? n : WSPRINTF_MAX_UNITS;
                for (size_t i = 0; i < m; ++i)
                    conv[i] = (WCHAR)(unsigned char)s[i];
                PutPadded(out, conv, m, width, left, u' ');
            } else {
                const WCHAR *s = va_arg(ap, const WCHAR *);
                if (!s)
                    s = u"(null)";
                // With a precision, wcsnlen looks at no more than that many units, so the string
                // then needs no terminator.
                size_t n = precision >= 0 ? wcsnlen(s, (size_t)precision) : wcslen(s);
                PutPadded(out, s, n, width, left, u' ');
            }
            break;
        }
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X': {
            unsigned int raw = va_arg(ap, unsigned int);
            bool neg = false;
            uint32_t v = raw;
            if ((*p == u'd' || *p == u'i') && (int32_t)raw < 0) {
                neg = true;
                // Unsigned negation gives the magnitude without overflow, even for the lowest int:
                // 0x80000000 becomes 2147483648.
                v = 0u - raw;
            }
            if (narrow)
                v = (*p == u'd' || *p == u'i') && neg ? (uint16_t)v : (uint16_t)v;
            unsigned base = (*p == u'x' || *p == u'X') ? 16 : 10;
            const char *digits = *p == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            size_t n = 0;
            WCHAR rev[16];
            // The body runs at least once, so zero still prints a digit. Digits come out lowest
            // first, at most 10 of them for 32 bits, and are reversed into tmp below.
            do {
                rev[n++] = (WCHAR)digits[v % base];
                v /= base;
            } while (v);
            size_t k = 0;
            if (neg)
                tmp[k++] = u'-';
            if (alt && base == 16 && raw != 0) {
                tmp[k++] = u'0';
                tmp[k++] = *p == u'X' ? u'X' : u'x';
            }
            // For 255 with %#06x, tmp holds 0x and two digits wait in rev, so two zeros are added
            // to give 0x00ff. The limit in the loop keeps 16 cells of tmp free, the full size of
            // rev.
            size_t prefix = k;
            // Zero padding goes between the sign or prefix and the digits.
            if (zero && !left)
                while (k + n < (size_t)width && k < sizeof tmp / sizeof tmp[0] - 16)
                    tmp[k++] = u'0';
            while (n)
                tmp[k++] = rev[--n];
            (void)prefix;
            PutPadded(out, tmp, k, width, left, u' ');
            break;
        }
        default:
            // Unknown conversion: copied as it stands, consuming no argument.
            for (const WCHAR *q = start; q <= p && *q; ++q)
                out.Put(*q);
            // The format ended inside the conversion. Stepping back lets the loop's own ++p land
            // on the terminator again instead of beyond it.
            if (!*p)
                --p;
            break;
        }
    }
    // Always in bounds, because Put never lets len exceed kMax.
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
