// The fetch's reading of a page body: lines, code-page settlement, the stop marker. The text must not
// depend on how the network cut the body into blocks.

#include "fuzzinput.h"
#include "net/fetch.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const qsizetype blockSize = 1 + input.byte() * 97;
    const QString marker = QString::fromUtf8(input.part('\x01'));
    const QByteArrayView body = input.rest();

    PageText whole(marker);
    whole.feed(body);
    const QString wholeText = whole.finish();

    PageText inBlocks(marker);
    for (qsizetype at = 0; at < body.size(); at += blockSize) {
        if (!inBlocks.feed(body.sliced(at, std::min(blockSize, body.size() - at))))
            break;
    }
    const QString blocksText = inBlocks.finish();
    FUZZ_CHECK(wholeText == blocksText);

    GuessPageEncoding(body);
    return 0;
}
