#pragma once

#include <QByteArrayView>

// Whether bytes hold a whole GIF file: the signature, the screen descriptor and colour table, then
// extension and image blocks, each with all its sub-blocks, up to the trailer, with at least one
// image. A transfer cut short, or bytes that are not a GIF at all, fail. The image data itself is
// not decompressed.
bool IsCompleteGif(QByteArrayView bytes);
