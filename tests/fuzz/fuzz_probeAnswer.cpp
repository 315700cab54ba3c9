#include "comfy/ProbeAnswer.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Feeds arbitrary bytes to the finder's answer reader, as if they had arrived so far and as if
// the other side had then closed. Closing after a whole answer changes nothing about it, a closed
// answer is never still incomplete, and a body never holds more than arrived.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const ProbeAnswer::Result open = ProbeAnswer::read(input, false);
    const ProbeAnswer::Result closed = ProbeAnswer::read(input, true);
    if (closed.verdict == ProbeAnswer::Verdict::More)
        __builtin_trap();
    for (const ProbeAnswer::Result &r : {open, closed}) {
        if (r.body.size() > input.size())
            __builtin_trap();
        if (r.verdict == ProbeAnswer::Verdict::Whole ? (r.status < 100 || r.status > 999) : (r.status != 0 || !r.body.isEmpty()))
            __builtin_trap();
    }
    if (open.verdict == ProbeAnswer::Verdict::Whole
        && (closed.verdict != open.verdict || closed.status != open.status || closed.body != open.body))
        __builtin_trap();
    return 0;
}
