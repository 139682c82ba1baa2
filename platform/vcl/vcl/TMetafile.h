#pragma once
// Vector pictures: the layer's enhanced metafile.
//  [X] Inch 0: pixels and 0.01 mm convert through the reference device named in the
//      recording's header, halves rounded away from zero.
//  [X] Width and Height in pixels, MMWidth and MMHeight in 0.01 mm; a size set on a picture
//      without a recording is kept until it gets one.
//  [X] The recording is immutable and shared by reference: Assign shares it, and it lives
//      on in every picture that shares it.
//  [X] Text: what the recording's text records draw.
//  [ ] Inch other than 0, placeable metafiles, files and streams, the old metafile format.

#include "vcl/TGraphic.h"

#include "win32/emf.h"

namespace vcl {

class TMetafile : public TGraphic {
public:
    void SetInch(int inch) { m_inch = inch; }

    int Width() const override;
    int Height() const override;
    void SetWidth(int pixels);
    void SetHeight(int pixels);
    int MMWidth() const;
    int MMHeight() const;
    bool Empty() const override { return !m_recording; }
    void Draw(TCanvas& canvas, const RECT& rect) const override;
    std::unique_ptr<TGraphic> Clone() const override;
    String Text() const override;

    void Assign(const TMetafile& source);

    HENHMETAFILE Handle() const { return m_recording.get(); }
    const win32::EnhMetafileRecording& Recording() const { return m_recording; }
    void SetRecording(win32::EnhMetafileRecording recording);

private:
    win32::EnhMetafileRecording m_recording;
    // The reference device named in the recording's header.
    SIZE m_devicePixels {};
    SIZE m_deviceMillimetres {};
    int m_inch { 0 };
    // The size in 0.01 mm, as it stands in the recording's frame or was set before there was one.
    int m_mmWidth { 0 };
    int m_mmHeight { 0 };
    // Pixels set on a picture without a recording, converted when the recording comes.
    int m_pendingWidth { 0 };
    int m_pendingHeight { 0 };
};

}
