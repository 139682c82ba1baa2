/*
 * Runs a form whose first button draws a short text into a metafile and shows it in the image, and
 * whose second button gives the image a fixed size. Drawing takes two passes over one metafile:
 * the first canvas only measures the text, then the metafile takes that size and a second canvas
 * draws. Each canvas has its own block, so that it is destroyed before the metafile is resized or
 * assigned.
 */
#include "QuillmarkUnit.h"

#include "vcl/TMetafile.h"

#include <cstdint>
#include <memory>

using namespace vcl;

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner)
    : TForm(Owner)
{
    ReadDescription(u"TForm1", u"QuillmarkUnit.dfm",
        { Field(u"Image1", Image1), Field(u"Button1", Button1), Field(u"Button2", Button2) },
        { Handler(u"Button1Click", this, &TForm1::Button1Click), Handler(u"Button2Click", this, &TForm1::Button2Click) });
}

void TForm1::Button1Click(TObject*)
{
    auto font = std::make_unique<TFont>();
    font->SetSize(20);
    MakeTextMetafile(Image1, u"談話室", font.get());
}

void TForm1::Button2Click(TObject*)
{
    Image1->SetWidth(230);
    Image1->SetHeight(130);
}

void TForm1::MakeTextMetafile(TImage* Image, const String& Text, TFont* Font)
{
    Image->Picture()->Assign(nullptr);

    auto metafile = std::make_unique<TMetafile>();
    metafile->SetInch(0);

    SIZE extent;
    {
        auto canvas = std::make_unique<TMetafileCanvas>(metafile.get(), nullptr);
        canvas->Font()->Assign(*Font);
        extent = canvas->TextExtent(Text);
    }

    metafile->SetWidth(extent.cx);
    metafile->SetHeight(extent.cy);

    {
        auto canvas = std::make_unique<TMetafileCanvas>(metafile.get(), nullptr);
        canvas->Font()->Assign(*Font);
        // This must follow the font assignment, because it derives the width from the font the
        // canvas holds at that moment.
        FixFontWidth(canvas.get());
        canvas->Brush()->SetStyle(TBrushStyle::bsClear);
        RECT rect { 0, 0, extent.cx, extent.cy };
        DrawTextW(canvas->Handle(), Text.c_str(), -1, &rect, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }

    Image->SetBounds(0, 0, extent.cx, extent.cy);
    Image->Picture()->Assign(metafile.get());
}

void TForm1::FixFontWidth(TMetafileCanvas* Canvas)
{
    LOGFONTW logFont;
    GetObjectW(Canvas->Font()->Handle(), sizeof logFont, &logFont);
    // A width of 0 leaves the choice to the font mapper; a font with an explicit width is kept as
    // it is.
    if (logFont.lfWidth != 0)
        return;

    TEXTMETRICW metrics;
    GetTextMetricsW(Canvas->Handle(), &metrics);
    if (metrics.tmHeight == 0)
        return;
    // The product is a 32-bit signed integer that wraps as the classic arithmetic does, and the
    // division truncates toward zero.
    const std::uint32_t product = (0u - std::uint32_t(logFont.lfHeight)) * std::uint32_t(metrics.tmAveCharWidth);
    // For example, lfHeight -20, an average width of 10 and tmHeight 25 give 20 * 10 / 25 = 8.
    logFont.lfWidth = std::int32_t(product) / metrics.tmHeight;

    Canvas->Font()->SetHandle(CreateFontIndirectW(&logFont));
}
