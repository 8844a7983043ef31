/*
 * Walks a GIF's block structure from front to back without decoding a pixel. IsCompleteGif moves
 * one Cursor through the bytes, and the skip helpers return false once the data runs out. Bytes
 * after the trailer are not looked at.
 */
#include "gifcheck.h"

namespace {

class Cursor
{
public:
    explicit Cursor(QByteArrayView bytes) : m_bytes(bytes) {}

    bool has(qsizetype count) const { return count >= 0 && m_at + count <= m_bytes.size(); }
    // Neither this nor skip() checks bounds, so has() must come first. The cast keeps a byte such
    // as 0xFF at 255 where char is signed.
    int byte(qsizetype offset = 0) const { return static_cast<unsigned char>(m_bytes[m_at + offset]); }
    void skip(qsizetype count) { m_at += count; }

    // Sub-blocks: a size byte and that many bytes, until a size of 0.
    bool skipSubBlocks()
    {
        while (has(1)) {
            const int size = byte();
            skip(1);
            if (size == 0)
                return true;
            if (!has(size))
                return false;
            skip(size);
        }
        return false;
    }

    // A colour table of 2^(n+1) RGB entries follows when bit 7 of flags is set.
    bool skipColourTable(int flags)
    {
        if (!(flags & 0x80))
            return true;
        // Three bytes an entry: flags 0xF7 has n = 7, so 256 entries and 768 bytes.
        const qsizetype size = 3 * (qsizetype(1) << ((flags & 0x07) + 1));
        if (!has(size))
            return false;
        skip(size);
        return true;
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

} // namespace

bool IsCompleteGif(QByteArrayView bytes)
{
    if (!bytes.startsWith("GIF87a") && !bytes.startsWith("GIF89a"))
        return false;
    Cursor gif(bytes);
    gif.skip(6);
    if (!gif.has(7))
        return false;
    // Width and height take two bytes each, which puts the flags at offset 4.
    const int screenFlags = gif.byte(4);
    gif.skip(7);
    if (!gif.skipColourTable(screenFlags))
        return false;
    bool image = false;
    while (gif.has(1)) {
        const int introducer = gif.byte();
        gif.skip(1);
        if (introducer == 0x3B) // trailer
            return image;
        if (introducer == 0x21) { // extension: a label, then sub-blocks
            if (!gif.has(1))
                return false;
            gif.skip(1);
            if (!gif.skipSubBlocks())
                return false;
        } else if (introducer == 0x2C) { // image: descriptor, colour table, code size, data
            if (!gif.has(9))
                return false;
            const int imageFlags = gif.byte(8);
            gif.skip(9);
            if (!gif.skipColourTable(imageFlags) || !gif.has(1))
                return false;
            // The code size byte stands before the sub-blocks; read as a block size, it would
            // throw the walk off.
            gif.skip(1);
            if (!gif.skipSubBlocks())
                return false;
            image = true;
        } else {
            return false;
        }
    }
    // The bytes ended at a block boundary without a trailer.
    return false;
}
