/*
 * Quotes and escapes paths for batch commands, deciding on quotes from the path before its percent
 * signs are doubled.
 */
#include "BatchQuoting.h"

using namespace vcl;

bool NeedsQuotes(const String& Path)
{
    return Path.find_first_of(u" &|<>^(),;=") != String::npos;
}

String QuotedPath(const String& Path)
{
    return NeedsQuotes(Path) ? u"\"" + Path + u"\"" : Path;
}

String ScriptCommandLine(const String& Script) { return QuotedPath(Script); }

String ListingLine(const String& Listing)
{
    String escaped;
    for (char16_t c : Listing) {
        escaped += c;
        if (c == u'%')
            escaped += u'%';
    }
    // For example, D:\50%\a.txt gives DIR>D:\50%%\a.txt, without quotes.
    return u"DIR>" + (NeedsQuotes(Listing) ? u"\"" + escaped + u"\"" : escaped);
}
