// Form descriptions of any bytes read into a real form on Qt's offscreen platform, with the
// fields and handlers of both programs' windows: the form either takes the description or the
// reading ends with the read error; either way nothing crashes and no object is left behind.

#include "vcl/TApplication.h"
#include "vcl/TButton.h"
#include "vcl/TForm.h"
#include "vcl/TImage.h"
#include "vcl/testing.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace vcl;

namespace {

class TFuzzForm : public TForm {
public:
    TImage* Image1 { nullptr };
    TButton* Button1 { nullptr };
    TButton* Button2 { nullptr };

    explicit TFuzzForm(TComponent* owner)
        : TForm(owner)
    {
    }

    void Button1Click(TObject*) { }
    void Button2Click(TObject*) { }

    void Read(const std::string& text)
    {
        ReadDescriptionText(u"TForm1", u"Fuzz.dfm", text,
            { Field(u"Image1", Image1), Field(u"Button1", Button1), Field(u"Button2", Button2) },
            { Handler(u"Button1Click", this, &TFuzzForm::Button1Click),
                Handler(u"Button2Click", this, &TFuzzForm::Button2Click) });
    }
};

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Application->Initialize();
    // libFuzzer ends with exit(); the toolkit must stop before the static objects go.
    std::atexit([] { Application->Finalize(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const long objects = vcl::testing::LiveObjects();
    {
        TFuzzForm form(nullptr);
        try {
            form.Read(std::string(reinterpret_cast<const char*>(data), size));
        } catch (const EReadError& error) {
            if (!error.Message().starts_with(u"Fuzz.dfm の "))
                std::abort();
        }
    }
    if (vcl::testing::LiveObjects() != objects)
        std::abort();
    return 0;
}
