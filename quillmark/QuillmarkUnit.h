/*
 * Declares a form that renders text as a metafile picture sized to fit it.
 */
#pragma once

#include "vcl/TButton.h"
#include "vcl/TForm.h"
#include "vcl/TImage.h"
#include "vcl/TMetafileCanvas.h"

class TForm1 : public vcl::TForm {
public:
    /* The control pointers start null; the constructor passes them by name to ReadDescription. */
    vcl::TImage* Image1 { nullptr };
    vcl::TButton* Button1 { nullptr };
    vcl::TButton* Button2 { nullptr };

    void Button1Click(vcl::TObject* Sender);
    void Button2Click(vcl::TObject* Sender);

    explicit TForm1(vcl::TComponent* Owner);

    void MakeTextMetafile(vcl::TImage* Image, const vcl::String& Text, vcl::TFont* Font);
    void FixFontWidth(vcl::TMetafileCanvas* Canvas);
};

extern TForm1* Form1;
