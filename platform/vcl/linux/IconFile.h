#pragma once
// The program's icon file read for its window icon.
//  [X] The 32-bit images up to 48 pixels, square, as the classic icon file keeps them.
//  [ ] Images stored as PNG (the 256-pixel one), larger images, other depths, the masks.

#include <QIcon>

class QByteArray;

namespace vcl {

// The icon file's 32-bit bitmaps up to 48 pixels, read straight from its bytes: its images as
// the classic icon file keeps them (a header of 40 bytes with twice the height, then the rows
// bottom-up in blue, green, red and alpha). Going through the toolkit's image readers would
// look through its image format plugins and load the icon one at every start. The icon is
// empty where the file holds no such image or is no icon file.
QIcon SmallImagesOf(const QByteArray& file);

}
