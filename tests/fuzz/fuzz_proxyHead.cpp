#include "comfy/ProxyRequestHead.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {
const QByteArray kPrefix("/k/ABCD-EFGH");
const QByteArray kClose("Connection: close\r\n\r\n");
} // namespace

// Feeds arbitrary bytes to the head judge as the proxy would: the bytes before the first
// "\r\n\r\n", or all of them. An accepted head, rewritten, must pass again unchanged with an
// empty prefix: the rewrite can never make something the rules would have refused.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype end = ProxyRequestHead::headEnd(input);
    const QByteArray head = end < 0 ? input : input.left(end - 4);
    const ProxyRequestHead::Result result = ProxyRequestHead::judge(head, kPrefix);
    if (result.verdict != ProxyRequestHead::Verdict::Forward) {
        if (!result.head.isEmpty())
            __builtin_trap();
        return 0;
    }
    if (result.bodyLength < 0 || !result.head.endsWith(kClose))
        __builtin_trap();
    if (ProxyRequestHead::headEnd(result.head) != result.head.size())
        __builtin_trap(); // exactly one head end, at the end
    for (const char c : result.head) {
        if ((uchar(c) < 0x20 && c != '\r' && c != '\n') || uchar(c) == 0x7f)
            __builtin_trap();
    }
    const ProxyRequestHead::Result again = ProxyRequestHead::judge(result.head.chopped(4), QByteArray());
    if (again.verdict != ProxyRequestHead::Verdict::Forward || again.head != result.head
        || again.bodyLength != result.bodyLength)
        __builtin_trap();
    return 0;
}
