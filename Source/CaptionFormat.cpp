/*
 * Fills the one value of a caption with printf-style formatting, after SoleConversion has read the
 * whole text and told which conversion it holds; a caption that does not fit the value is returned
 * unchanged.
 */
#include "CaptionFormat.h"

#include <cstring>

namespace
{
// The conversion letter of the caption's only conversion, or 0 when it has
// none, more than one, a '*' width or precision, a length modifier or a
// dangling '%'.
char SoleConversion(const char* caption)
{
    char found = 0;
    for (const char* p = caption; *p; p++)
    {
        if (*p != '%')
            continue;
        p++;
        if (*p == '%')
            continue;
        while (*p && std::strchr("-+ #0", *p))
            p++;
        while (*p >= '0' && *p <= '9')
            p++;
        if (*p == '.')
        {
            p++;
            while (*p >= '0' && *p <= '9')
                p++;
        }
        // The end of the text is tested first because strchr also finds the terminating zero. A
        // second conversion gives 0, so "%d/%d" is refused while "%d%%" yields d.
        if (!*p || found || !std::strchr("diuxXs", *p))
            return 0;
        found = *p;
    }
    return found;
}
} // namespace

CommonString FormatCaptionInt(const CommonString& caption, int value)
{
    const char* format = caption.GetDataConst() ? caption.GetDataConst() : "";
    const char kind = SoleConversion(format);
    // An integer must not reach %s, which would take it for a pointer.
    if (kind == 0 || kind == 's')
        return caption;
    CommonString result;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    result.Format(format, value);
#pragma GCC diagnostic pop
    return result;
}

CommonString FormatCaptionText(const CommonString& caption, const CommonString& text)
{
    const char* format = caption.GetDataConst() ? caption.GetDataConst() : "";
    if (SoleConversion(format) != 's')
        return caption;
    CommonString result;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    result.Format(format, text.GetDataConst() ? text.GetDataConst() : "");
#pragma GCC diagnostic pop
    return result;
}
