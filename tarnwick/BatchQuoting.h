#pragma once
// How the paths of the batch command are written for the command interpreter, which reads a
// blank and the characters & | < > ^ ( ) , ; = as the end of a name or as an operator, and
// "%" as the start of a parameter. The same rules hold whichever interpreter runs the script.

#include "vcl/SysUtils.h"

// True when the path must be put in double quotes to stay one name.
bool NeedsQuotes(const vcl::String& Path);

// The path in double quotes where it needs them, else exactly as it is.
vcl::String QuotedPath(const vcl::String& Path);

// The command line that starts the script: its path, quoted where it needs it.
vcl::String ScriptCommandLine(const vcl::String& Script);

// The script's listing line: "DIR>" and the listing's path, quoted where it needs it, with
// every "%" doubled so that it stands for itself.
vcl::String ListingLine(const vcl::String& Listing);
