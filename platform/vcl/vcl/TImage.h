#pragma once
// Image views.
//  [X] Picture; Stretch (the picture replayed into the whole client rectangle, width and
//      height scaled independently), Transparent (a metafile always is: no background of
//      its own); an empty view draws nothing; a change of size or picture repaints.
//  [X] Seen by assistive technology as an image named by the text its picture draws, or
//      "画像なし" (no picture) while it holds none.
//  [ ] Center, Proportional, bitmaps.

#include "vcl/TControl.h"
#include "vcl/TPicture.h"

namespace vcl {

class TCanvas;

class TImage : public TControl {
public:
    explicit TImage(TComponent* owner);

    TPicture* Picture() { return &m_picture; }
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool stretch);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool transparent);

    bool SetProperty(const FormProperty& property, const ValueError& error) override;
    // The whole view is drawn again at its new size, the picture stretched anew.
    void SetBounds(int left, int top, int width, int height) override;

    // Draws the view's content on the canvas, as its window does when it paints.
    void Paint(TCanvas& canvas);

    // The view's name for assistive technology: the text its picture draws, or EmptyName
    // while it shows no picture.
    String AccessibleName() const;
    static constexpr const char16_t* EmptyName = u"画像なし";

private:
    // The picture changed: repaint, and tell assistive technology the new name.
    void PictureChanged();

    TPicture m_picture;
    bool m_stretch { false };
    bool m_transparent { false };
};

}
