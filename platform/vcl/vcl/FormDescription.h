#pragma once
// Form descriptions: the text that declares a window, its controls and their properties.
//
//   object Form1: TForm1
//     Caption = 'Form1'
//     Font.Height = -12
//     BorderIcons = [biSystemMenu]
//     object Button1: TButton
//       OnClick = Button1Click
//     end
//   end
//
// Values are integers, strings in single quotes (holding no quote and no line break),
// identifiers and sets of identifiers. Every error names the file and the line.

#include "vcl/Exception.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

struct FormValue {
    enum class Kind { Integer, String, Identifier, Set };
    Kind kind { Kind::Integer };
    long long integer { 0 };
    String text;
    std::vector<String> set;
};

struct FormProperty {
    String name;
    FormValue value;
    int line { 0 };
};

struct FormObject {
    String name;
    String className;
    int line { 0 };
    std::vector<FormProperty> properties;
    std::vector<FormObject> children;
};

// Makes the message of an error in a value: the file and line, then what is wrong.
using ValueError = std::function<String(const String& what)>;

// A name a description gives a value of an enumeration or a set.
struct NamedValue {
    std::u16string_view name;
    unsigned value;
};

// Reads a description; throws EReadError naming the file and line of the first error.
FormObject ParseFormDescription(const std::string& utf8Text, const String& fileName);

// "FILE の LINE 行目: WHAT", as every description error reads.
String DescriptionError(const String& fileName, int line, const String& what);

// The text of a description that vcl_embed_form_description embedded in the program under its
// file name; none where the program holds none of that name. Each backend finds it where the
// build put it: a Qt resource, or the program's RCDATA.
std::optional<std::string> EmbeddedFormDescription(const String& fileName);

}
